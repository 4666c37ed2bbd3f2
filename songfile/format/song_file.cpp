#include "songfile/format/song_file.h"
