// The status line, the message window and the message functions; see
// statarea.h.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/combat/combat.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/text_display.h"
#include "src/ui/text_window.h"
#include "zk/blev.h"

uint16_t Status_line_handle = 0;
uint16_t Status_message_window_handle = 0;
uint16_t Status_area_off = 0;
void (*Status_message_trace)(uint16_t, uint32_t) = nullptr;

static_assert(STATUS_TICKS_PER_UPDATE == COMBAT_TICKS_PER_STEP, "messages count on the combat clock");

namespace {

// The status line's hold and the message window's counting run on the
// timer's ticks, at the combat clock's rate: however many frames the machine
// draws a second, or however few, a message lasts as long.
struct LineHold {
    uint32_t since;         // tick at which the held text was set
    bool held;              // the line shows a text set outside a touch
    bool waiting;           // a touch's text waits for the hold to end
    bool empty;             // that touch emptied the line (Set value 0)
    char text[STATUS_LINE_CHARACTERS + 1];  // else its text
};
LineHold g_hold{};
uint32_t g_message_set = 0;      // tick at which the shown message was set
uint32_t g_message_counted = 0;  // ticks up to here are counted

// Ticks from `since` to now; a clock set back counts from now.
uint32_t ticks_since(uint32_t since) {
    const int32_t d = int32_t(timer_value - since);
    return d > 0 ? uint32_t(d) : 0;
}

StatusLine* line_at(uint32_t object) { return Game_ToHostAs<StatusLine>(object); }
StatusMessageWindow* window_at(uint32_t object) { return Game_ToHostAs<StatusMessageWindow>(object); }

// Restores the object's rectangle from the background and, while fresh,
// brightens it. The object's absolute position is its place on the screen,
// its window position the place in the status area.
void draw_ground(const UiObject& o, uint16_t counter) {
    const uint32_t map = Game_ToGame(&Status_area_OPM);
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), map, o.x, o.y, o.width, o.height, o.window_x, o.window_y);
    if (counter >= STATUS_FRESH)
        GFX_RecolourBox(map, o.window_x, o.window_y, o.width, o.height,
                        Game_ToGame(ShadingTables[STATUS_BRIGHTEN_TABLE]));
}

uint32_t draw_line(uint32_t object, uint32_t, uint32_t) {
    StatusLine* l = line_at(object);
    draw_ground(l->header, l->counter);
    if (l->counter == 0) return 0;
    const Status_clip clip(l->header.window_x, l->header.window_y, l->header.width, l->header.height);
    TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
    TEXT_DefaultStyle.ink = STATUS_TEXT_INK;
    TEXT_PrintCentred(Game_ToGame(&Status_area_OPM), l->header.window_x, int16_t(l->header.window_y + 1),
                      l->header.width, Game_ToGame(l->text));
    TEXT_PopStyle();
    return 0;
}

void put_line(StatusLine* l, const char* text) {
    if (!text) {
        l->text[0] = 0;
        l->counter = 0;
        Execute_method(l->header.handle, UI_DRAW, 0);
        return;
    }
    // A repeated Describe only restarts the count (and flashes once more).
    if (std::strncmp(text, l->text, STATUS_LINE_CHARACTERS) != 0 || l->counter == 0)
        std::strncpy(l->text, text, STATUS_LINE_CHARACTERS);
    l->counter = STATUS_SHOW_UPDATES;
}

bool hold_running() { return g_hold.held && ticks_since(g_hold.since) < STATUS_HOLD_TICKS; }

uint32_t update_line(uint32_t object, uint32_t, uint32_t) {
    StatusLine* l = line_at(object);
    if (g_hold.waiting && !hold_running()) {
        g_hold.waiting = g_hold.held = false;
        put_line(l, g_hold.empty ? nullptr : g_hold.text);
    }
    if (l->counter == 0) return 0;
    const uint16_t old = l->counter--;
    if (old >= STATUS_FRESH || old == 1) Execute_method(l->header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t set_line(uint32_t object, uint32_t data, uint32_t) {
    StatusLine* l = line_at(object);
    const char* text = data ? Game_ToHostAs<const char>(data) : nullptr;
    // What a touch describes waits while a text the game wrote otherwise (a
    // refusal, say) is younger than its hold: the player could not read it.
    if (Touch_in_progress && hold_running()) {
        g_hold.waiting = true;
        g_hold.empty = !text;
        std::strncpy(g_hold.text, text ? text : "", STATUS_LINE_CHARACTERS);
        return 0;
    }
    g_hold.waiting = false;
    g_hold.held = !Touch_in_progress && text != nullptr;
    g_hold.since = timer_value;
    put_line(l, text);
    return 0;
}

uint32_t init_window(uint32_t object, uint32_t, uint32_t) {
    StatusMessageWindow* w = window_at(object);
    w->area = PrintArea{int16_t(w->header.x + 2), int16_t(w->header.y + 1), uint16_t(w->header.width - 4),
                        uint16_t(w->header.height - 2)};
    return 0;
}

uint32_t draw_window(uint32_t object, uint32_t, uint32_t) {
    if (Status_area_off) return 0;
    StatusMessageWindow* w = window_at(object);
    draw_ground(w->header, w->counter);
    if (w->counter == 0) return 0;
    TEXT_PushPA(Game_ToGame(&w->area));
    TEXT_DefaultStyle.ink = STATUS_TEXT_INK;
    TEXT_DisplayTextBlock(Game_ToGame(&Screen_OPM), Game_ToGame(&w->text), 0);
    TEXT_PopPA();
    return 0;
}

uint32_t update_window(uint32_t object, uint32_t, uint32_t) {
    StatusMessageWindow* w = window_at(object);
    if (w->counter == 0) return 0;
    // The updates that the clock made since the last counted one, all at
    // once: a slow frame counts several, a fast one none.
    if (int32_t(timer_value - g_message_counted) < 0) g_message_counted = timer_value;
    const uint32_t updates = ticks_since(g_message_counted) / STATUS_TICKS_PER_UPDATE;
    if (updates == 0) return 0;
    g_message_counted += updates * STATUS_TICKS_PER_UPDATE;
    const uint16_t old = w->counter;
    w->counter = updates >= old ? 0 : uint16_t(old - updates);
    if (w->counter == 0) {
        TEXT_FreeProcessedText(Game_ToGame(&w->text));
        Execute_method(w->header.handle, UI_DRAW, 0);
    } else if (old >= STATUS_FRESH) {
        Execute_method(w->header.handle, UI_DRAW, 0);
    }
    return 0;
}

uint32_t set_message(uint32_t object, uint32_t data, uint32_t) {
    const uint16_t self = window_at(object)->header.handle;
    // During an animated round the old message stays readable for
    // Combat_message_speed of its updates, counted on the clock whatever the
    // frame rate; the frames may move the object.
    if (In_combat && Combat_scene_animated && Object_layers[Object_layer_depth].root && window_at(object)->counter) {
        const uint32_t stands = uint32_t(Combat_message_speed) * STATUS_TICKS_PER_UPDATE;
        while (ticks_since(g_message_set) < stands && !Quit_flag) Update_display();
        const UiObject* moved = UI_Object(self);
        if (!moved) return 0;
        object = Game_ToGame(moved);
    }
    StatusMessageWindow* w = window_at(object);
    if (w->counter) {
        w->counter = 0;
        TEXT_FreeProcessedText(Game_ToGame(&w->text));
    }
    if (data) {
        TEXT_PushPA(Game_ToGame(&w->area));
        // The laid-out lines keep the ink in force now: ink 1, whatever the
        // last drawing left (a refused menu entry's ink 6).
        TEXT_DefaultStyle.ink = STATUS_TEXT_INK;
        TEXT_ProcessText(data, Game_ToGame(&w->text));
        TEXT_PopPA();
        if (w->area.height < w->text.height) {
            w->counter = 0;
            TEXT_FreeProcessedText(Game_ToGame(&w->text));
            Show_text_window(data);
            // The text window's frames may have moved the object.
            if (!Object_exists(self)) return 0;
        } else {
            w->counter = STATUS_SHOW_UPDATES;
            g_message_set = g_message_counted = timer_value;
        }
    }
    Execute_method(self, UI_DRAW, 0);
    return 0;
}

UiMethodEntry g_line_methods[4], g_window_methods[5];
UiClass g_line_class, g_window_class;

// Update into the tree of every child, first to last; each is looked up
// again after the call before it, which may have deleted objects.
void update_children(uint32_t object) {
    const UiObject* o = Game_ToHostAs<UiObject>(object);
    uint16_t h = o ? o->child : 0;
    while (h != 0) {
        Execute_method_in_tree(h, UI_UPDATE, 0);
        const UiObject* c = UI_Object(h);
        if (!c) break;
        h = c->next;
    }
}

void show(uint32_t text) {
    if (Object_exists(Status_message_window_handle))
        Execute_method(Status_message_window_handle, UI_SET_VALUE, text);
}

}  // namespace

void Reset_status_timing() {
    g_hold = LineHold{};
    g_message_set = g_message_counted = timer_value;
}

uint32_t Status_line_class() {
    if (!g_line_class.methods) {
        g_line_methods[0] = {UI_DRAW, Game_RoutineId(&draw_line)};
        g_line_methods[1] = {UI_UPDATE, Game_RoutineId(&update_line)};
        g_line_methods[2] = {UI_SET_VALUE, Game_RoutineId(&set_line)};
        g_line_methods[3] = {0, 0};
        g_line_class = UiClass{0, sizeof(StatusLine), Game_ToGame(g_line_methods)};
    }
    return Game_ToGame(&g_line_class);
}

uint32_t Status_message_window_class() {
    if (!g_window_class.methods) {
        g_window_methods[0] = {UI_INIT, Game_RoutineId(&init_window)};
        g_window_methods[1] = {UI_DRAW, Game_RoutineId(&draw_window)};
        g_window_methods[2] = {UI_UPDATE, Game_RoutineId(&update_window)};
        g_window_methods[3] = {UI_SET_VALUE, Game_RoutineId(&set_message)};
        g_window_methods[4] = {0, 0};
        g_window_class = UiClass{0, sizeof(StatusMessageWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

void Show_system_message(uint16_t n) {
    // 0 is "no text" to every caller; the table holds 800 entries.
    if (n == 0 || n >= SYSTEM_TEXT_COUNT) return;
    if (Status_message_trace) Status_message_trace(n, SystemTextTable[n]);
    show(SystemTextTable[n]);
}

void Show_message(uint32_t text) {
    if (Status_message_trace) Status_message_trace(0, text);
    show(text);
}

void Clear_message() {
    UI_service_counters.clear_message_calls++;
    show(0);
}

uint32_t Update_window(uint32_t window, uint32_t, uint32_t) {
    if (Status_line_handle) Execute_method(Status_line_handle, UI_UPDATE, 0);
    update_children(window);
    return 0;
}

uint32_t Update_status_area(uint32_t object, uint32_t, uint32_t) {
    if (Status_area_off) return 0;
    if (Status_area_handle) Execute_method_in_tree(Status_area_handle, UI_UPDATE, 0);
    update_children(object);
    return 0;
}

uint32_t Status_area_screen_class() {
    static UiMethodEntry methods[2];
    static UiClass screen_class{};
    if (!screen_class.methods) {
        methods[0] = UiMethodEntry{UI_UPDATE, Game_RoutineId(&Update_status_area)};
        methods[1] = UiMethodEntry{0, 0};
        screen_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(methods)};
    }
    return Game_ToGame(&screen_class);
}
