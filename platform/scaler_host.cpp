// Scaler plug-in host: a plain first version without plug-ins.
#include "platform/scaler_host.h"

int ScalerPlugin_Startup() { return 2; }
void ScalerPlugin_scale(int, const uint32_t*, uint32_t*, int, int, int) {}
int ScalerPlugin_get_maximum_scale_factor() { return 0; }
void ScalerPlugin_Shutdown() {}
