// Interface start-up and exit.
#include "src/ui/interface.h"

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/overlay.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/pointers.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

namespace {
// Brings the user interface to its base state and frees its fonts at the end. Start_interface
// resets the shared object, module and mouse state, ties layer 0 to the given pixel map, adds the
// root object and then runs Init_interface. Font_handles carries the glyph memory from there to
// Exit_interface.
constexpr uint16_t kFontFileType = 15;  // FONTS0.XLD
}

uint32_t Font_handles[2];

uint16_t Start_interface(uint32_t screen_opm) {
    Reset_object_system();
    Object_layer_depth = 0;
    Object_layers[0].root = 0;
    Object_layers[0].opm = screen_opm;
    Current_OPM = screen_opm;
    Reset_module_stack();
    Reset_mouse_areas();
    GFX_ResetOverlays();
    const uint16_t root = Add_object(0, Screen_root_class(), 0, 0, 0, Screen_width, Screen_height);
    Init_interface();
    return root;
}

void Init_interface() {
    // A font that fails to load keeps handle 0 (the loader has reported it):
    // its styles then print nothing.
    Font_handles[0] = Load_subfile(kFontFileType, 1);
    Font_handles[1] = Load_subfile(kFontFileType, 2);
    TEXT_InitFonts();
    // The five styles of a font share one handle, which is why Exit_interface frees per font and
    // not per style.
    for (int f = 0; f < 2; f++)
        for (int s = 0; s < 5; s++) TEXT_FontStyles[f][s].glyph_handle = Font_handles[f];
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font1));
    // A margin of 3 pixels on each side takes 6 off both sizes.
    ScreenPrintArea.x = 3;
    ScreenPrintArea.y = 3;
    ScreenPrintArea.width = uint16_t(Screen_width - 6);
    ScreenPrintArea.height = uint16_t(Screen_height - 6);
    TEXT_ResetStyleStack();
    TEXT_ResetPA();
    TEXT_FreeCachedLines();
}

void Exit_interface() {
    MEM_FreeMemory(Font_handles[0]);
    MEM_FreeMemory(Font_handles[1]);
    Font_handles[0] = Font_handles[1] = 0;
}
