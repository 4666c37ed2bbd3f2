#include "shell/startup_tune.h"
