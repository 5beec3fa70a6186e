#include "src/saveload_standin.h"

uint16_t Restoring_flag = 0;
