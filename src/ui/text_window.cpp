// Text windows.
#include "src/ui/text_window.h"

#include "platform/gamemem.h"
#include "src/game_errors.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/memory_setup.h"
#include "src/ui/ui_services.h"
#include "src/ui/pointers.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "src/ui/userface.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

namespace {

// Shows a text, with or without a picture, in a window at the top of the screen and returns once
// the player has finished with it. show does the work: it lays the text out, sizes the window from
// the result, pushes its module, mouse area and print area, saves the screen, draws, lets the
// player read, then undoes these steps. The other entry points find the text or set the ink first;
// Show_text_window_with_picture does not go through the hook.
constexpr const char* kSource = "src\\ui\\text_window";
constexpr int16_t kX = 20, kWidth = 320;
constexpr uint16_t kLayoutHeight = 162;
constexpr uint16_t kDisplayFlags = 5;  // wait for the player, after a 40-tick pause

struct Shown {
    uint32_t text;
    uint16_t pw, ph;
    uint32_t picture_handle, offset;
    bool picture;
};

void show(const Shown& s) {
    const uint32_t screen = DSA_Screen.map;
    // Both cases end at x 330: a picture 64 wide gives x 100 and width 230, no picture gives 30
    // and 300. pw must stay below 294, as the width is unsigned.
    const int16_t area_x = s.picture ? int16_t(s.pw + 36) : 30;
    const uint16_t area_w = s.picture ? uint16_t(294 - s.pw) : 300;

    TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
    // Laid out at the width the text is later shown in, so the line breaks stay valid; the top is
    // set once the height is known.
    PrintArea layout{area_x, 0, area_w, kLayoutHeight};
    TEXT_PushPA(Game_ToGame(&layout));
    ProcessedText processed{};
    TEXT_ProcessText(s.text, Game_ToGame(&processed));
    TEXT_PopPA();

    const TextWindowGeometry g = Text_window_geometry(processed.height, s.ph);
    const uint16_t H = g.height;
    Push_module(Game_ToGame(&WindowModule));
    UiRect mouse_area{kX, 0, uint16_t(kWidth), H};
    Push_mouse_area(Game_ToGame(&mouse_area));
    PrintArea shown{area_x, g.text_top, area_w, uint16_t(H - 20)};
    TEXT_PushPA(Game_ToGame(&shown));

    Init_game_file_types();
    const uint32_t background = MEM_Allocate(uint32_t(kWidth) * H, 0, Game_ToGame(&Background_buffer_type));
    OPM saved{};
    if (background) {
        // Claimed until the screen is put back, so the block cannot move.
        OPM_New(kWidth, H, 1, Game_ToGame(&saved), MEM_ClaimPointer(background));
        OPM_CopyOPMOPM(screen, Game_ToGame(&saved), kX, 0, kWidth, H, 0, 0);
        const uint32_t dark = Game_ToGame(ShadingTables[0]);
        // The three boxes do not overlap, so no pixel goes through the table twice: the right
        // strip ends at row H - 6, the bottom strip starts at H - 5.
        GFX_RecolourBox(screen, 30, H - 5, 310, 5, dark);
        GFX_RecolourBox(screen, 335, 10, 5, H - 15, dark);
        GFX_RecolourBox(screen, 27, 7, 306, H - 14, dark);
        Draw_window_border(screen, kX, 0, uint16_t(kWidth), H);
        if (s.picture) {
            Draw_pressed_box(screen, 32, int16_t(g.picture_y - 1), uint16_t(s.pw + 2), uint16_t(s.ph + 2));
            // Claimed for the copy alone; a claim that yields 0 leaves the frame empty and the
            // text still appears.
            if (const uint32_t pixels = MEM_ClaimPointer(s.picture_handle)) {
                GFX_PutMaskedBlock(screen, 33, g.picture_y, s.pw, s.ph, pixels + s.offset);
                MEM_ReleasePointer(s.picture_handle);
            }
        }
        TEXT_DisplayTextBlock(screen, Game_ToGame(&processed), kDisplayFlags);
    } else {
        // Nothing is drawn over a screen that could not be saved.
        Push_game_error(GAME_ERR_OUT_OF_MEMORY, 74, kSource);
        Exit_reason = 1;
        Quit_flag = 1;
    }

    TEXT_FreeProcessedText(Game_ToGame(&processed));
    if (background) {
        OPM_CopyOPMOPM(Game_ToGame(&saved), screen, 0, 0, kWidth, H, kX, 0);
        OPM_Del(Game_ToGame(&saved));
        MEM_ReleasePointer(background);
        MEM_FreeMemory(background);
    }
    // The pushes were made whether or not the screen could be saved, so these pops run in both
    // cases, in reverse order.
    TEXT_PopPA();
    Pop_mouse_area();
    Pop_module();
    TEXT_PopStyle();
    Wait_for_button_release();
}

}  // namespace

// A text 30 high gives H = 50, raised to 64, and top = 10 + (44 - 30) / 2 = 17. From 162 up, H is
// 182 and top stays 10.
TextWindowGeometry Text_window_geometry(uint32_t text_height, uint16_t picture_height) {
    int32_t H = text_height < kLayoutHeight ? int32_t(text_height) + 20 : 182;
    if (H < 64) H = 64;
    int32_t top = 10;
    if (text_height <= uint32_t(H - 20)) top += (H - 20 - int32_t(text_height)) / 2;
    const int32_t p = 10 + (H - int32_t(picture_height) - 20) / 2;
    return TextWindowGeometry{uint16_t(H), int16_t(top), int16_t(p)};
}

void (*Show_text_window_hook)(uint32_t text) = nullptr;

void Show_text_window(uint32_t text) {
    if (Show_text_window_hook) {
        Show_text_window_hook(text);
        return;
    }
    show(Shown{text, 0, 0, 0, 0, false});
}

void Show_narration_window(uint32_t text) {
    TEXT_SetDefaultInk(NARRATION_INK);
    Show_text_window(text);
}

void Show_text_window_with_picture(uint32_t text, uint16_t pw, uint16_t ph, uint32_t picture_handle,
                                   uint32_t offset) {
    show(Shown{text, pw, ph, picture_handle, offset, true});
}

void Show_block_text(uint32_t block_handle, uint16_t n) {
    // The text is looked up through the claimed address, so the claim lasts until the window has
    // closed.
    const uint32_t block = MEM_ClaimPointer(block_handle);
    if (!block) return;
    Show_text_window(Get_text_from_block(block, n));
    MEM_ReleasePointer(block_handle);
}

void Show_narration_block_text(uint32_t block_handle, uint16_t n) {
    // Set before the block is claimed, so the ink changes even when no window appears.
    TEXT_SetDefaultInk(NARRATION_INK);
    Show_block_text(block_handle, n);
}

void Show_block_text_with_picture(uint32_t block_handle, uint16_t n, uint16_t pw, uint16_t ph,
                                  uint32_t picture_handle, uint32_t offset) {
    const uint32_t block = MEM_ClaimPointer(block_handle);
    if (!block) return;
    Show_text_window_with_picture(Get_text_from_block(block, n), pw, ph, picture_handle, offset);
    MEM_ReleasePointer(block_handle);
}
