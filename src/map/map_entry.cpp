// Map entry and exit; see map.h.
#include <cstring>

#include "platform/gamemem.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/data_loaders.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/automap_data.h"
#include "src/map/automap_explore.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/map_data.h"
#include "src/map/map_display.h"
#include "src/map/map_squares.h"
#include "src/event_data.h"
#include "src/trigger_lists.h"
#include "src/map/modlist.h"
#include "src/map/npc_slots.h"
#include "src/map/map_gadgets.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/blev.h"
#include "zk/mem.h"
#include "zk/opm.h"

void (*Map_entry_trace)(const char* step) = nullptr;

namespace {

constexpr const char* kSource = "src\\map\\map";
constexpr uint16_t kMapDataType = 0;
constexpr uint16_t kMapTextType = 22;
constexpr uint16_t kFileAccessError = 4;
constexpr uint16_t kIllegalX = 35;
constexpr uint16_t kIllegalY = 36;

void trace(const char* step) {
    if (Map_entry_trace) Map_entry_trace(step);
}

// Gives back a failed entry's map data and texts.
void drop_map_files() {
    if (MapInfo.text_handle) MEM_FreeMemory(MapInfo.text_handle);
    if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
    MapInfo.text_handle = MapInfo.data_handle = 0;
}

// Reads the header and walks the sections into MapInfo; false when the
// sections run past the sub-file.
bool read_map_data() {
    const uint32_t handle = MapInfo.data_handle;
    const uint32_t address = MEM_ClaimPointer(handle);
    const uint32_t size = MEM_GetBlockSize(handle);
    const auto* d = static_cast<const uint8_t*>(Game_ToHostChecked(address, size));
    MapSections s;
    const bool ok = d && Walk_map_sections(d, size, &s);
    if (ok) {
        const uint16_t flags = Game_ReadU16(d);
        MapInfo.is_3d = s.is_3d;
        MapInfo.no_fatigue = (flags & MAP_FLAG_NO_FATIGUE) ? 1 : 0;
        MapInfo.environment = (flags >> MAP_FLAG_ENVIRONMENT_SHIFT) & 3;
        MapInfo.palette = d[8];
        if (restoring_saved_game) {
            MapInfo.light_mode = GameState.light_mode;
            MapInfo.song = GameState.song;
        } else {
            MapInfo.light_mode = flags & MAP_FLAG_LIGHT_MASK;
            MapInfo.song = d[3];
        }
        MapInfo.width = s.width;
        MapInfo.height = s.height;
        MapInfo.square_count = uint32_t(s.width) * s.height;
        MapInfo.cycle_interval = d[9] ? d[9] : MAP_DEFAULT_CYCLE_INTERVAL;
        MapInfo.squares_offset = s.squares_offset;
        MapInfo.event_rows_offset = s.event_rows_offset;
        MapInfo.event_block_count = s.event_block_count;
        MapInfo.event_blocks_offset = s.event_blocks_offset;
        MapInfo.npc_positions_offset = s.npc_positions_offset;
        if (s.is_3d) {
            MapInfo.location_count = s.location_count;
            MapInfo.locations_offset = s.locations_offset;
            MapInfo.chain_markers_offset = s.chain_markers_offset;
        }
        MapInfo.chain_table_offset = s.chain_table_offset;
    }
    MEM_ReleasePointer(handle);
    return ok;
}

// The fallback square of the position check: 5, or the last column or row
// of a map smaller than that.
uint16_t fallback(uint16_t size) { return size < MAP_FALLBACK_SQUARE ? (size ? size : 1) : MAP_FALLBACK_SQUARE; }

void check_party_position() {
    if (int16_t(GameState.x) < 1 || int16_t(GameState.x) > int16_t(MapInfo.width)) {
        GameState.x = fallback(MapInfo.width);
        Push_game_error(kIllegalX, 301, kSource);
    }
    if (int16_t(GameState.y) < 1 || int16_t(GameState.y) > int16_t(MapInfo.height)) {
        GameState.y = fallback(MapInfo.height);
        Push_game_error(kIllegalY, 311, kSource);
    }
}

void show_map_screen() {
    trace("screen");
    Build_module_screen();
    Run_module_frame();
    Refresh_display();
    Refresh_display();
}

bool g_entered = false;  // a map module of ours is on the stack
// Where that module went: its level (0 when the full stack refused it) and
// its record. Leaving takes off that entry, not whatever lies on top (a
// script that ran the map exit, a mouse-steering module).
uint16_t g_level = 0;
const ModuleRecord* g_record = nullptr;

void push_map_module() {
    g_record = MapInfo.is_3d ? &Map3DModule : &Map2DModule;
    const uint16_t depth = Module_depth;
    Push_module(Game_ToGame(g_record));
    g_level = Module_depth > depth ? Module_depth : 0;
}

// 1 while our entry still lies at its level (a reset of the module stack
// takes it off without us).
bool own_entry_present() {
    if (g_level == 0 || g_level > Module_depth) return false;
    const ModuleRecord& m = Module_stack[g_level];
    return m.init == g_record->init && m.exit == g_record->exit && m.kind == g_record->kind;
}

}  // namespace

uint16_t Enter_map() {
    // 1. A screen that shows a solid blend colour (the end of a fade-out)
    // is held in that colour while the map is built.
    const PaletteBlend blend = Palette_blend;
    const bool held = blend.percentage == 100;
    if (held) {
        trace("hold");
        const uint32_t colour = GFX_FindClosestColour(blend.red, blend.green, blend.blue);
        OPM_FillBox(Game_ToGame(&Screen_OPM), 0, 0, Screen_width, Screen_height, colour);
        Set_palette_blend(blend.first, blend.count, blend.red, blend.green, blend.blue, 0);
        Refresh_display();
    }

    // 2.-5. The map data and texts, the header and the sections.
    trace("load");
    MapInfo.loaded = 0;
    const uint16_t map = GameState.map;
    MapInfo.data_handle = Load_subfile(kMapDataType, map);
    if (!MapInfo.data_handle) {
        Push_game_error(kFileAccessError, 227, kSource);
        return 0;
    }
    MapInfo.text_handle = Load_subfile(kMapTextType, map);
    if (!MapInfo.text_handle) {
        Push_game_error(kFileAccessError, 235, kSource);
        drop_map_files();
        return 0;
    }
    if (!read_map_data()) {
        // Sections that run past the sub-file: refused like missing data.
        Push_game_error(kFileAccessError, 227, kSource);
        drop_map_files();
        return 0;
    }

    // 6.-8. Party position, NPCs, the map module.
    trace("position");
    check_party_position();
    trace("npcs");
    Init_map_NPCs();
    MapInfo.cycle_last_tick = timer_value;
    MapInfo.cycle_phase = 0;
    trace("push");
    push_map_module();
    g_entered = true;

    // 9.-10. Modifications.
    MapInfo.loaded = 1;
    trace("modifications");
    Apply_map_modifications(map, Permanent_modification_list, Permanent_modification_count);
    if (restoring_saved_game) {
        Apply_map_modifications(map, Visit_modification_list, Visit_modification_count);
    } else {
        static const uint16_t kEmptyPackedList = 0;
        Replace_modification_list(TEMPORARY_MODIFICATIONS, Game_ToGame(&kEmptyPackedList), 2);
    }
    view_redraw_all = 1;

    // 11.-14. Trigger lists, sound, music, special items, the held screen.
    trace("triggers");
    Build_trigger_list(TRIGGER_EVERY_STEP);
    Build_trigger_list(TRIGGER_NPC);
    trace("sound");
    Enable_sound_effects();
    Enable_ambient_sounds();
    Play_song(MapInfo.song);
    trace("special items");
    Init_special_items();
    if (held) {
        trace("hold again");
        Set_palette_blend(blend.first, blend.count, blend.red, blend.green, blend.blue, 100);
    }

    // 15. A restored game: no Map init events and no arrival.
    if (restoring_saved_game) {
        show_map_screen();
        if (MapInfo.is_3d) {
            trace("automap");
            if (!Load_automap()) return 0;
            Mark_automap_explored(10);
        }
        trace("remember");
        Remember_party_position();
        return 1;
    }

    // 16. Map init events; one of them may have moved the party to another
    // map, which is then entered already.
    trace("map init");
    Trigger_all_map_events(TRIGGER_MAP_INIT);
    if (GameState.map != map) return 1;

    // 17.
    show_map_screen();
    if (MapInfo.is_3d) {
        trace("automap");
        Load_automap();
        Mark_automap_explored(10);
    }
    trace("remember");
    Remember_party_position();
    trace("arrival");
    Handle_party_arrival();
    return 1;
}

void Leave_map() {
    if (!g_entered) return;
    g_entered = false;
    if (Movement_module_flag) {
        trace("movement");
        Pop_module();
        Movement_module_flag = 0;
    }
    const bool own = own_entry_present();
    if (own) Remove_modules_above(g_level);
    trace("screen");
    if (own) Remove_module_screen();
    trace("sound");
    Disable_ambient_sounds();
    trace("special items");
    Exit_special_items();
    trace("pop");
    // A refused push still owes its pop, which only uses up the refusal.
    if (own || g_level == 0) Pop_module();
    g_level = 0;
    trace("modifications");
    Free_modification_list(Visit_modification_list);
    Visit_modification_list = 0;
    Visit_modification_count = 0;
    trace("triggers");
    Free_trigger_lists();
    if (MapInfo.is_3d) {
        trace("automap");
        Close_automap_data();
    }
    trace("free");
    MapInfo.loaded = 0;
    drop_map_files();
}
