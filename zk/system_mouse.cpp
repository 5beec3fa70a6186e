// The mouse-pointer state shared by the SYSTEM library and the screen library.
#include "zk/system_mouse.h"

uint16_t MousePointerShown = 0;
uint16_t SYSTEM_ScreenBusy = 0;
OPM mouseback[2], mouseoldback[2];
OPM bmouseback, bmouseoldback;

void SYSTEM_HideMousePointer() {
    MousePointerShown = 0;
    SYSTEM_RestoreMouseBackground();
}

// No pointer is drawn before the SYSTEM library's pointer drawing lands; the
// screen library's hand-off calls already run through here.
void SYSTEM_DrawMousePointer() {}
void SYSTEM_RestoreMouseBackground() {}
