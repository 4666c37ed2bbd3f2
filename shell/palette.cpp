#include "shell/palette.h"
