// Text library: the print-area stack and the text areas (saved backgrounds
// under print areas).
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "zk/text_internal.h"

PrintArea ScreenPrintArea = {3, 3, 354, 234};
FileType Background_buffer_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
uint32_t TEXT_PAStack[TEXT_PA_STACK_SIZE];
uint16_t TEXT_PADepth = 0;
PrintAreaLevel TEXT_PALevels[TEXT_PA_STACK_SIZE];

namespace {
const char kBackgroundName[] = "Background buffer";
}  // namespace

void TEXT_InitBackgroundBufferType() {
    if (Background_buffer_type.name) return;
    Background_buffer_type.mover = Game_RoutineId(&MEM_DefaultMover);
    Background_buffer_type.name = Game_ToGame(kBackgroundName);
}

namespace {

// Pushes refused on a full stack; their matching pops change nothing.
uint16_t refused_pa_pushes = 0;

const PrintArea* area_at(uint16_t depth) {
    return static_cast<const PrintArea*>(Game_ToHostChecked(TEXT_PAStack[depth], sizeof(PrintArea)));
}

// Releases a level's saved background: the claim held since it was made,
// its pixel map and its block.
void release_level(PrintAreaLevel& level) {
    if (level.background == 0) return;
    MEM_ReleasePointer(level.background);
    OPM_Del(Game_ToGame(&level.view));
    MEM_FreeMemory(level.background);
    level.background = 0;
}

// The current print area's rectangle in the coordinates of `map`: every
// virtual map on the way down to the root map moves it by its place in its base.
bool area_in(uint32_t map_address, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    const PrintArea* a = area_at(TEXT_PADepth);
    if (!a) return false;
    int32_t ax = a->x, ay = a->y;
    const OPM* map = OPM_Record(map_address);
    for (int hops = 0; map && (map->flags & OPM_FLAG_VIRTUAL) && hops < 16; hops++) {
        ax -= map->base_x;
        ay -= map->base_y;
        map = OPM_Record(map->base);
    }
    *x = ax;
    *y = ay;
    *w = a->width;
    *h = a->height;
    return true;
}

}  // namespace

void TEXT_ResetPA() {
    TEXT_PADepth = 0;
    refused_pa_pushes = 0;
    TEXT_PAStack[0] = Game_ToGame(&ScreenPrintArea);
    TEXT_CurrentPAWidth = ScreenPrintArea.width;
}

void TEXT_PushPA(uint32_t area) {
    if (TEXT_PAStack[0] == 0) TEXT_ResetPA();
    if (TEXT_PADepth >= TEXT_PA_STACK_SIZE - 1) {
        TEXT_Error(TEXT_ERR_PA_OVERFLOW);
        refused_pa_pushes++;
        return;
    }
    TEXT_PADepth++;
    TEXT_PAStack[TEXT_PADepth] = area;
    // A background still held at this level (kept across a reset) is given
    // back rather than forgotten.
    release_level(TEXT_PALevels[TEXT_PADepth]);
    const PrintArea* a = area_at(TEXT_PADepth);
    TEXT_CurrentPAWidth = a ? a->width : 0;
}

void TEXT_PopPA() {
    if (refused_pa_pushes > 0) {
        refused_pa_pushes--;
        return;
    }
    if (TEXT_PADepth == 0) {
        TEXT_Error(TEXT_ERR_PA_UNDERFLOW);
        return;
    }
    // The level's background goes with it whatever the style in effect now,
    // so no block outlives its print area.
    release_level(TEXT_PALevels[TEXT_PADepth]);
    TEXT_PADepth--;
    const PrintArea* a = area_at(TEXT_PADepth);
    TEXT_CurrentPAWidth = a ? a->width : 0;
}

void TEXT_CreateTextArea(uint32_t map) {
    if (text_top_style().paper != TEXT_NO_PAPER) return;
    PrintAreaLevel& level = TEXT_PALevels[TEXT_PADepth];
    release_level(level);
    int32_t x, y, w, h;
    if (!area_in(map, &x, &y, &w, &h) || w < 1 || h < 1) return;
    TEXT_InitBackgroundBufferType();
    const uint32_t handle = MEM_Allocate(uint32_t(w * h), 0, Game_ToGame(&Background_buffer_type));
    if (handle == 0) return;
    // The claim is held until the area is deleted: the pixel map points into
    // the block, which must not move meanwhile.
    const uint32_t data = MEM_ClaimPointer(handle);
    if (data == 0 || !OPM_New(w, h, 1, Game_ToGame(&level.view), data)) {
        if (data) MEM_ReleasePointer(handle);
        MEM_FreeMemory(handle);
        return;
    }
    level.background = handle;
    OPM_CopyOPMOPM(map, Game_ToGame(&level.view), x, y, w, h, 0, 0);
}

void TEXT_DrawTextArea(uint32_t map) {
    int32_t x, y, w, h;
    if (!area_in(map, &x, &y, &w, &h)) return;
    const TextStyle& style = text_top_style();
    const PrintAreaLevel& level = TEXT_PALevels[TEXT_PADepth];
    if (style.paper != TEXT_NO_PAPER) OPM_FillBox(map, x, y, w, h, style.paper & 0xFF);
    else if (level.background != 0)
        OPM_CopyOPMOPM(Game_ToGame(&level.view), map, 0, 0, w, h, x, y);
    else OPM_FillBox(map, x, y, w, h, 255);
}

void TEXT_DeleteTextArea() {
    if (text_top_style().paper != TEXT_NO_PAPER) return;
    release_level(TEXT_PALevels[TEXT_PADepth]);
}
