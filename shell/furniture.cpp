#include "shell/furniture.h"
