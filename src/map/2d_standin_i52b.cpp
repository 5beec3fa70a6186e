// STAND-IN; see 2d_standin_i52b.h.
#include "src/map/2d_standin_i52b.h"

#include "platform/gamemem.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/ui/control.h"
#include "zk/mem.h"

// Stands in for the services around the 2D map with bodies that mostly just log their own name, so
// the order of calls can be read back afterwards. State is plain globals: whoever fills
// Standin_2d_figures and its count decides which figures Draw_party_2D hands to the view.
// Get_map_trigger_modes is a real lookup in the loaded map's event data and, like
// Map2D_object_class, leaves no entry in the log.
const char* Standin_2d_log[64];
uint16_t Standin_2d_log_count = 0;

namespace {
// Keeps the pointer, not a copy, so names must outlive the log; string literals do. Once 64 are
// held, later calls go unrecorded.
void note(const char* name) {
    if (Standin_2d_log_count < 64) Standin_2d_log[Standin_2d_log_count++] = name;
}
UiClass g_map_object_class = {0, 26, 0};
}  // namespace

int32_t party_pixel_x = 0, party_pixel_y = 0;
uint16_t pending_trail_steps = 0;
uint16_t trail_speed = 0;
uint16_t follower_spacing_unit = 0;
uint16_t party_hidden = 0;
uint16_t Standin_party_figures_result = 1;
uint32_t Standin_2d_figures[8];
uint16_t Standin_2d_figure_count = 0;
uint16_t NPC_contact_distance = 0;
uint32_t Standin_last_substeps = 0, Standin_total_substeps = 0;

// Restores the result to 1, so a different value for Init_party_figures must be set after this
// call. Old log pointers stay in the array; only the count makes them valid.
void Standin_2d_reset() {
    Standin_2d_log_count = 0;
    Standin_2d_figure_count = 0;
    Standin_party_figures_result = 1;
    Standin_last_substeps = Standin_total_substeps = 0;
    pending_trail_steps = 0;
    party_hidden = 0;
}

uint16_t Init_party_figures() {
    note("Init_party_figures");
    trail_speed = follower_spacing_unit = big_figures ? 4 : 2;
    return Standin_party_figures_result;
}
void Exit_party_figures() { note("Exit_party_figures"); }
void Draw_party_2D() {
    note("Draw_party_2D");
    for (uint16_t i = 0; i < Standin_2d_figure_count && i < 8; i++) Add_2D_figure(Standin_2d_figures[i]);
}
void Update_party_trail() { note("Update_party_trail"); }
void Reset_party_trail() { note("Reset_party_trail"); }

void Init_2D_NPCs() { note("Init_2D_NPCs"); }
void Exit_2D_NPCs() { note("Exit_2D_NPCs"); }

void Update_game_time(uint32_t substeps) {
    note("Update_game_time");
    Standin_last_substeps = substeps;
    Standin_total_substeps += substeps;
}


void Mark_special_items_2D() { note("Mark_special_items_2D"); }
void Draw_special_items_2D(uint16_t) { note("Draw_special_items_2D"); }

uint32_t Map2D_object_class() { return Game_ToGame(&g_map_object_class); }

uint16_t Get_map_trigger_modes(uint16_t x, uint16_t y) {
    if (!MapInfo.loaded || y < 1 || y > MapInfo.height) return 0;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    uint16_t result = 0;
    if (base) {
        const auto* data = Game_ToHostAs<const uint8_t>(base);
        auto u16 = [&](uint32_t at) { return uint16_t(data[at] | data[at + 1] << 8); };
        // Each row is a 16-bit count followed by that many 6-byte entries: x, modes, and a word
        // that is 0xFFFF for an inactive entry. Row 0 is stepped over too: if it holds 2 entries,
        // row 1 starts 2 + 12 = 14 bytes on.
        uint32_t at = MapInfo.event_rows_offset;
        // Skip the rows before y; every read stays inside the block.
        for (uint16_t row = 0; row <= y && at + 2 <= size; row++) {
            const uint16_t n = u16(at);
            at += 2;
            if (row == y) {
                for (uint16_t i = 0; i < n && at + 6 <= size; i++, at += 6)
                    if (u16(at) == x && u16(at + 4) != 0xFFFF) {
                        result = u16(at + 2);
                        break;
                    }
                break;
            }
            at += 6u * n;
        }
    }
    MEM_ReleasePointer(MapInfo.data_handle);
    return result;
}
