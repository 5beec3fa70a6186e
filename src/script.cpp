// The script interpreter; see script.h.
#include "src/script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/animation.h"
#include "src/data_loaders.h"
#include "src/event_chains.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/main_program.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "src/statarea.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"

// Runs a script from start to finish inside one call. Run_script loads the text, adds its
// terminator and pushes Script_module, whose Init hook Init_script splits the text, runs the lines
// and takes down what it set up. ScriptState carries the text and the progress between these
// steps, while g_at remembers the stack levels the script occupies. The text must be in
// ScriptState before the push, and script_running stays set until the teardown is done.
ScriptStateRecord ScriptState{};
const char Script_source_name[] = "src\\script";

// set_own_kind changes the entry on the module stack, so this record keeps MODULE_MODAL for the
// next push. own_module recognises the entry by its Init routine id.
ModuleRecord Script_module = {MODULE_MODAL,
                              0,
                              0,
                              0,
                              Game_RoutineId(&Script_step),
                              Game_RoutineId(&Init_script),
                              0,
                              0,
                              Game_RoutineId(&Remove_script_screen),
                              Game_RoutineId(&Script_frame)};

namespace {

const char kModuleName[] = "Script";
constexpr uint32_t kPrintLimit = 200;
// Indexed by the SCRIPT_ERR_* code, so the order must match those constants. Arguments are always
// passed as line, then script number.
const char* const kMessages[4] = {
    "Illegal error code.",
    "Line %u in script %u could not be parsed.",
    "Tried to start script while executing script.",
    "Too many lines in script.",
};
constexpr uint16_t kModule2DMap = 1;
constexpr int kViewMaps = 4;

// Kept at file scope because Script_error passes on its address; each new error overwrites it.
ScriptErrorData g_error{};

// What the running script put in place, by level, so that it takes back
// its own entries only: a Map exit inside a command may have taken the
// module, its layer and pointer away already.
struct ScriptLevels {
    // Stack depths read just after each push, and the number Add_object gave; 0 means nothing of
    // ours is in place.
    uint16_t module, layer, pointer, object;
} g_at{};

// The screen pixel map.
uint32_t screen() { return DSA_Screen.map; }

uint32_t view_map(int i) { return Game_ToGame(&view_scroll_buffer.view_maps[i]); }

// The script's own module entry, null once it is gone.
ModuleRecord* own_module() {
    // The depth test alone is not enough: after a Map exit another module may sit at the same
    // level, so the Init id is compared too.
    if (!g_at.module || g_at.module > Module_depth) return nullptr;
    ModuleRecord& m = Module_stack[g_at.module];
    return m.init == Game_RoutineId(&Init_script) ? &m : nullptr;
}

bool own_layer() { return g_at.layer && g_at.layer <= Object_layer_depth; }

void set_own_kind(uint16_t kind) {
    if (ModuleRecord* m = own_module()) m->kind = kind;
}

void show_view_maps(bool on) {
    // Without the script's layer there is nothing to add to or remove from, so a second teardown
    // passes through here without effect.
    if (!own_layer()) return;
    for (int i = 0; i < kViewMaps; i++) {
        if (on) Add_display_OPM(view_map(i));
        else Remove_display_OPM(view_map(i));
    }
}

// Runs the lines of the claimed text and table.
void run_lines(const char* text, const ScriptLine* table) {
    for (uint16_t i = 0; i < ScriptState.script_line_count; i++) {
        ScriptState.script_line = uint16_t(i + 1);
        ScriptLine& line = const_cast<ScriptLine&>(table[i]);
        if (line.kind != SCRIPT_LINE_COMMAND) continue;
        const char* p = text + line.offset;
        const uint16_t k = Find_keyword_by_prefix(p, SCRIPT_COMMAND_COUNT, Script_keywords.data());
        if (k >= SCRIPT_COMMAND_COUNT) {
            // An unknown keyword only marks its line and reports it; the script goes on with the
            // next line.
            line.kind = SCRIPT_LINE_UNKNOWN;
            Script_error(SCRIPT_ERR_PARSE);
            continue;
        }
        while (*p && *p != ' ' && *p != ';') p++;
        // The handler gets the text from the delimiter on: "KEY 12;x" hands over " 12;x". A tab
        // does not end the keyword, so "KEY\t12 3" hands over " 3".
        ScriptState.script_result = Script_commands[k].handler(p);
        if (ScriptState.script_result || Quit_flag) break;
    }
}

}  // namespace

void Run_script(uint16_t script) {
    // Popped before the script's own push, so the module level Init_script records is counted
    // without it.
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    // ScriptState is still untouched here, so the error names the script and line already running,
    // not the refused script.
    if (ScriptState.script_running) {
        Script_error(SCRIPT_ERR_NESTED);
        return;
    }
    uint32_t text = Load_subfile(FT_SCRIPT, script);
    if (text) {
        // The terminating NUL behind the text.
        const uint32_t length = MEM_GetBlockSize(text);
        // Success is judged by reading the block size again: a 300-byte text must now measure 301,
        // with the NUL going to index 300. Otherwise the text is dropped and handled like a failed
        // load.
        MEM_ReallocMemory(text, length + 1);
        if (MEM_GetBlockSize(text) == length + 1) {
            char* p = static_cast<char*>(Game_ToHost(MEM_ClaimPointer(text)));
            if (p) p[length] = 0;
            MEM_ReleasePointer(text);
            if (!p) {
                MEM_KillMemory(text);
                text = 0;
            }
        } else {
            MEM_KillMemory(text);
            text = 0;
        }
    }
    if (!text) {
        Push_game_error(GAME_ERR_FILE_ACCESS, SCRIPT_LINE_LOAD_SCRIPT, Script_source_name);
        Request_game_exit();
        return;
    }
    // From here ScriptState owns the text. Init_script frees it and clears the field, which is how
    // the check after the push tells whether Init ran.
    ScriptState.script_text = text;
    ScriptState.script_number = script;
    Push_module(Game_ToGame(&Script_module));
    // A refused push never ran Init: the text is still ours to drop.
    if (ScriptState.script_text) {
        MEM_KillMemory(ScriptState.script_text);
        ScriptState.script_text = 0;
    }
}

uint32_t Script_screen_class() { return Status_area_screen_class(); }

void Init_script(uint32_t) {
    ScriptState.script_running = 1;
    // Each level is recorded right after its push, so Remove_script_screen can undo exactly what
    // exists at any moment a command triggers it.
    g_at = ScriptLevels{Module_depth, 0, 0, 0};
    Push_object_layer(screen());
    g_at.layer = Object_layer_depth;
    Push_mouse_pointer(Mouse_pointer_address(SCRIPT_POINTER));
    g_at.pointer = Pointer_depth;
    Add_display_OPM(Game_ToGame(&Status_area_OPM));
    g_at.object = Add_object(0, Script_screen_class(), 0, 0, 0, Screen_width, Status_area_top);

    const uint32_t text = ScriptState.script_text;
    // Room for 2000 entries of 5 bytes, 10000 bytes; the splitter shrinks it to the lines found.
    // If the allocation fails, the line count is 0 and only the teardown follows.
    const uint32_t lines = MEM_AllocDefault(uint32_t(SCRIPT_MAX_LINES) * sizeof(ScriptLine));
    ScriptState.script_lines = lines;
    if (lines) MEM_ClearMemory(lines);
    ScriptState.script_line = 0;
    ScriptState.script_line_count = lines && text ? Split_script_lines(text, lines) : 0;
    // Must precede Set_script_map_display: a value left at SCRIPT_DISPLAY_MAP by the previous
    // script would keep the view maps from being added.
    ScriptState.script_map_display = SCRIPT_DISPLAY_NONE;
    set_own_kind(0);
    if (Get_module_kind(1) == kModule2DMap) Set_script_map_display(SCRIPT_DISPLAY_MAP);

    if (ScriptState.script_line_count) {
        // Both claims are held for the whole run, because run_lines and the handlers work on raw
        // pointers into these blocks.
        const char* t = static_cast<const char*>(Game_ToHost(MEM_ClaimPointer(text)));
        const auto* table = static_cast<const ScriptLine*>(Game_ToHost(MEM_ClaimPointer(lines)));
        if (t && table) run_lines(t, table);
        MEM_ReleasePointer(lines);
        MEM_ReleasePointer(text);
    }
    // Modules that commands left above the script's go first, then its own. If a Map exit already
    // removed it, the stack is left alone, since its top now belongs to others.
    if (own_module()) {
        Remove_modules_above(g_at.module);
        Pop_module();
    }
    if (lines) MEM_FreeMemory(lines);
    if (text) MEM_KillMemory(text);
    ScriptState.script_lines = ScriptState.script_text = 0;

    Stop_animation();
    view_camera_locked = 0;
    Unlock_all_NPCs();
    if (Status_area_off) {
        Restore_script_status_strip();
        Status_area_off = 0;
        Reset_status_member_row();
    }
    Remove_script_screen(0);
    g_at = ScriptLevels{};
    // Cleared last, so Run_script refuses a nested start during the teardown as well.
    ScriptState.script_running = 0;
}

// The view maps go first, since removing them needs the layer still in place. The loops pop
// everything at or above the recorded level: with the pointer at 3 and a depth of 5, three pops
// leave 2. Zeroing the levels afterwards makes a second call do nothing.
void Remove_script_screen(uint32_t) {
    if (ScriptState.script_map_display == SCRIPT_DISPLAY_MAP) show_view_maps(false);
    if (own_layer()) {
        if (Object_exists(g_at.object)) Delete_object(g_at.object);
        Remove_display_OPM(Game_ToGame(&Status_area_OPM));
    }
    while (g_at.pointer && Pointer_depth >= g_at.pointer) Pop_mouse_pointer();
    while (g_at.layer && Object_layer_depth >= g_at.layer) Pop_object_layer();
    g_at.layer = g_at.pointer = g_at.object = 0;
}

// Like Script_frame, idle unless the map is displayed, so the map neither updates nor redraws
// under a picture or animation.
void Script_step(uint32_t) {
    if (ScriptState.script_map_display == SCRIPT_DISPLAY_MAP) Update_2D_map();
}

void Script_frame(uint32_t) {
    if (ScriptState.script_map_display == SCRIPT_DISPLAY_MAP) Update_2D_map_view();
}

// View maps are added only on entering the map display and removed only on leaving it, so setting
// the same mode twice never adds them twice.
void Set_script_map_display(uint8_t mode) {
    if (mode == SCRIPT_DISPLAY_MAP) {
        if (ScriptState.script_map_display != SCRIPT_DISPLAY_MAP) show_view_maps(true);
        set_own_kind(kModule2DMap);
    } else if (mode <= SCRIPT_DISPLAY_ANIMATION) {
        if (ScriptState.script_map_display == SCRIPT_DISPLAY_MAP) show_view_maps(false);
        set_own_kind(0);
    }
    ScriptState.script_map_display = mode;
}

// Walks the text once, overwriting line ends with NULs so that each line becomes a string of its
// own. For "  AB\r\nC" the entries get offsets 2 and 6. Blanks at the very end without a CR make
// no entry.
uint16_t Split_script_lines(uint32_t text_handle, uint32_t table_handle) {
    const uint32_t size = MEM_GetBlockSize(text_handle);
    const uint32_t length = size ? size - 1 : 0;  // the last byte is the terminator
    char* start = static_cast<char*>(Game_ToHost(MEM_ClaimPointer(text_handle)));
    auto* table = static_cast<ScriptLine*>(Game_ToHost(MEM_ClaimPointer(table_handle)));
    const uint32_t capacity = MEM_GetBlockSize(table_handle) / sizeof(ScriptLine);
    uint16_t count = 0;
    if (start && table) {
        const char* end = start + length;
        char* p = start;
        // Ends the line at a CR: NULs over it and a LF behind it.
        auto end_line = [&](char* cr) {
            *cr = 0;
            // p already stands behind the CR, so a following LF is swallowed here and does not
            // begin the next line.
            if (p < end && *p == '\n') *p++ = 0;
        };
        while (p < end && count < capacity) {
            ScriptLine& entry = table[count];
            entry = ScriptLine{SCRIPT_LINE_EMPTY, uint32_t(p - start)};
            bool ended = false;
            while (!ended && p < end) {
                char* at = p++;
                const char c = *at;
                if (c == ' ' || c == '\t') {
                    // The offset began at the line's start and moves on with each blank, ending at
                    // the first other character.
                    entry.offset++;
                } else if (c == '\r') {
                    end_line(at);
                    count++;
                    ended = true;
                } else {
                    entry.kind = c == ';' ? SCRIPT_LINE_COMMENT : SCRIPT_LINE_COMMAND;
                    count++;
                    while (p < end) {
                        char* q = p++;
                        if (*q == '\r') {
                            end_line(q);
                            break;
                        }
                    }
                    ended = true;
                }
            }
            // Reaching 2000 discards the whole table by returning 0, so 1999 lines is the most
            // that runs.
            if (count == SCRIPT_MAX_LINES) {
                Script_error(SCRIPT_ERR_TOO_MANY_LINES);
                count = 0;
                break;
            }
        }
    }
    MEM_ReleasePointer(table_handle);
    MEM_ReleasePointer(text_handle);
    // Done after both claims are released, as resizing may move the block. Twelve lines leave 60
    // bytes; with a count of 0 the table keeps its size and the caller frees it.
    if (count) MEM_ReallocMemory(table_handle, uint32_t(count) * sizeof(ScriptLine));
    return count;
}

const char* Read_script_number(const char* p, int32_t* value) {
    while (*p == ' ') p++;
    const bool negative = *p == '-';
    if (negative) p++;
    uint32_t v = 0;  // wraps past 32 bits
    // Digits past the 20th stay unread and would start the next argument. Unsigned arithmetic
    // makes the wrap well defined: 4294967297 gives 1.
    for (uint16_t digits = 0; digits < SCRIPT_NUMBER_DIGITS && *p >= '0' && *p <= '9'; digits++, p++)
        v = v * 10u + uint32_t(*p - '0');
    // Negating in unsigned form also covers values beyond the signed range; a lone "-" is consumed
    // and gives 0.
    if (negative) v = 0u - v;
    *value = int32_t(v);
    return p;
}

void Script_error(uint16_t code) {
    g_error = ScriptErrorData{code, ScriptState.script_line, ScriptState.script_number};
    ERROR_PushErrorDOS(&Print_script_error, Game_ToGame(kModuleName), sizeof g_error, Game_ToGame(&g_error));
}

void Print_script_error(uint32_t out, uint32_t data, uint32_t space) {
    char* text = static_cast<char*>(Game_ToHost(out));
    if (!text || space == 0) return;
    const auto* e = static_cast<const ScriptErrorData*>(Game_ToHostChecked(data, sizeof(ScriptErrorData)));
    uint16_t code = e ? e->code : SCRIPT_ERR_ILLEGAL;
    // Clamped before it indexes kMessages, which has four entries; missing data likewise gives the
    // illegal code message.
    if (code > SCRIPT_ERR_TOO_MANY_LINES) code = SCRIPT_ERR_ILLEGAL;
    const unsigned line = e ? e->line : 0, number = e ? e->number : 0;
    // The limit includes the terminating NUL, so a longer message is cut to fit the caller's space
    // or 200 bytes, whichever is smaller.
    const int written = std::snprintf(text, std::min(space, kPrintLimit), kMessages[code], line, number);
    if (written < 0) text[0] = '\0';
}

void Restore_script_status_strip() {
    // Copies the full width from Status_area_top down to the screen's bottom edge, to the same
    // position: a height of 240 and a top of 192 would give 48 rows.
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), screen(), 0, Status_area_top, Screen_width,
                   int32_t(Screen_height) - Status_area_top, 0, Status_area_top);
}

uint32_t Script_text_block() {
    const EventContext* ctx = Top_event_context();
    return ctx ? ctx->text_handle : 0;
}
