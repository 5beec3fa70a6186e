// The game's screens.
#include "src/game_screens.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/memory_setup.h"
#include "src/ui/colours.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/dsa.h"
#include "zk/mem.h"

// Sets up and takes down the game's display: the screen's pixel map, a back buffer filled from the
// slab file, and a copy of the back buffer's lower right corner. Each map is a record here whose
// pixels lie in a memory block reached through a handle. Init_screens must succeed before the
// records are used, and Exit_screens closes the screen before it frees the pixels.
uint16_t Screen_width = 360;
uint16_t Screen_height = 240;
uint16_t Status_area_top = 192;
uint16_t Status_line_left = 181;
uint16_t Status_line_top = 195;

OPM Screen_OPM;
OPM Back_buffer_OPM;
OPM Corner_copy_OPM;
uint32_t Screen_handle = 0;
uint32_t Back_buffer_handle = 0;
uint32_t Corner_copy_handle = 0;

namespace {

const char kSource[] = "src\\game";
constexpr uint32_t kOpenFlags = 0x10000;

uint16_t fail(uint16_t code, uint16_t line) {
    Push_game_error(code, line, kSource);
    return 0;
}

uint32_t map(OPM& m) { return Game_ToGame(&m); }

// A pixel map over the handle's block, which is claimed only while the
// record is made (a relocatable block's mover keeps the record pointing at it).
bool make_map(uint32_t handle, int width, int height, OPM& m) {
    // A claim that yields 0 counts as failure and OPM_New is not called.
    const uint32_t pixels = MEM_ClaimPointer(handle);
    const int made = pixels ? OPM_New(width, height, 1, map(m), pixels) : 0;
    MEM_ReleasePointer(handle);
    return made == 1;
}

}  // namespace

void Set_screen_layout() {
    // Stores the starting values again, so Init_screens sizes its block from them whatever the
    // variables held before.
    Screen_width = 360;
    Screen_height = 240;
    Status_area_top = 192;
    Status_line_left = 181;
    Status_line_top = 195;
}

uint16_t Init_screens() {
    Init_game_file_types();
    Set_screen_layout();
    // 360 x 240 gives 86400 bytes, more than 16 bits can hold.
    const uint32_t screen_bytes = uint32_t(Screen_width) * Screen_height;

    Screen_handle = MEM_Allocate(screen_bytes, map(Screen_OPM), Game_ToGame(&OPM_file_type));
    if (!Screen_handle) return fail(GAME_ERR_OUT_OF_MEMORY, 639);
    if (!make_map(Screen_handle, Screen_width, Screen_height, Screen_OPM)) return fail(GAME_ERR_OPM, 657);

    Screen_palette.count = 256;
    if (DSA_OpenScreen(map(Screen_OPM), kOpenFlags) != 1) return fail(GAME_ERR_SCREEN, 927);
    DSA_Screen.palette = Game_ToGame(&Screen_palette);
    Init_colours();
    Init_mouse_pointers();

    // The slab must fill the back buffer: a shorter file is refused rather
    // than read beyond its end.
    const uint32_t slab = Load_file(SLAB_FILE_TYPE);
    if (!slab) return fail(GAME_ERR_FILE_ACCESS, 679);
    if (MEM_GetBlockSize(slab) < SCREEN_BYTES) {
        // From here on the slab is a temporary block, and each later way out of this function must
        // have killed it first.
        MEM_KillMemory(slab);
        return fail(GAME_ERR_FILE_ACCESS, 679);
    }

    Back_buffer_handle = MEM_Allocate(SCREEN_BYTES, map(Back_buffer_OPM), Game_ToGame(&Relocatable_OPM_type));
    if (!Back_buffer_handle) {
        MEM_KillMemory(slab);
        return fail(GAME_ERR_OUT_OF_MEMORY, 692);
    }
    // The blocks are claimed after the allocation and stay claimed through the copy, because a
    // relocatable block may move while nobody claims it.
    const uint32_t from = MEM_ClaimPointer(slab);
    const uint32_t to = MEM_ClaimPointer(Back_buffer_handle);
    if (from && to && OPM_New(360, 240, 1, map(Back_buffer_OPM), to) == 1)
        std::memcpy(Game_ToHost(to), Game_ToHost(from), SCREEN_BYTES);
    MEM_ReleasePointer(Back_buffer_handle);
    MEM_ReleasePointer(slab);
    MEM_KillMemory(slab);

    Corner_copy_handle = MEM_Allocate(uint32_t(CORNER_WIDTH) * CORNER_HEIGHT, map(Corner_copy_OPM),
                                      Game_ToGame(&Relocatable_OPM_type));
    if (!Corner_copy_handle) return fail(GAME_ERR_OUT_OF_MEMORY, 730);
    make_map(Corner_copy_handle, CORNER_WIDTH, CORNER_HEIGHT, Corner_copy_OPM);
    // Takes the corner from (360 - CORNER_WIDTH, 240 - CORNER_HEIGHT), while the back buffer still
    // holds the plain slab picture.
    OPM_CopyOPMOPM(map(Back_buffer_OPM), map(Corner_copy_OPM), Back_buffer_OPM.width - CORNER_WIDTH,
                   Back_buffer_OPM.height - CORNER_HEIGHT, CORNER_WIDTH, CORNER_HEIGHT, 0, 0);

    OPM_FillBox(map(Screen_OPM), 0, 0, Screen_width, Screen_height, 0);
    OPM_CopyOPMOPM(map(Back_buffer_OPM), map(Screen_OPM), 0, 0, 360, 240, 0, 0);
    Refresh_display();
    return 1;
}

void Exit_screens() {
    Exit_mouse_pointers();
    // The open screen was given Screen_OPM, so it is closed before that map and its pixels go.
    DSA_CloseScreen();
    // Each map record is deleted before the block that holds its pixels, and the handle is then
    // set to 0 so that no stale handle remains.
    OPM_Del(map(Back_buffer_OPM));
    MEM_FreeMemory(Back_buffer_handle);
    Back_buffer_handle = 0;
    OPM_Del(map(Screen_OPM));
    MEM_FreeMemory(Screen_handle);
    Screen_handle = 0;
}
