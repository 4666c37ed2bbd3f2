#include "shell/main_menu.h"
