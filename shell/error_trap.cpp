#include "shell/error_trap.h"
