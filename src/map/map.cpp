// The current map's record, its entry and its exit.
#include "src/map/map.h"

MapInfoRecord MapInfo{};
