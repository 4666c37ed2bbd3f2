#include "songfile/prompts/name_prompts.h"
