// The number requester and its slider.
#include "src/ui/inputnr.h"

#include <cstdio>
#include <iterator>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/memory_setup.h"
#include "src/gfx_put.h"
#include "src/overlay.h"
#include "src/ui/buttons.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/scrollbar.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

// Source-file name of this file's error entries.
constexpr char kSource[] = "src\\ui\\inputnr";

namespace {

constexpr int16_t kWindowWidth = 200, kWindowHeight = 92;
constexpr int kKnobWidth = 29;
// Speeds are in 1/256 value steps per call: 96 adds nothing yet, 256 adds one value, and the limit
// of 16384 adds 64 values per call.
constexpr int16_t kSpeedStart = 96, kSpeedStep = 8, kSpeedLimit = 16384;

const char kLess[] = "<";
const char kMore[] = ">";

// The button records hold the addresses of these cells, not of the texts, so a label can be filled
// in after its record was built. The init handlers do that before they create the buttons.
uint32_t g_ok_label, g_less_label, g_more_label;
ButtonRecord g_ok_button, g_more_button, g_less_button;
UiClass g_window_class, g_slider_class;
UiMethodEntry g_window_methods[6], g_slider_methods[7];

UiSlider* slider_at(uint32_t slider) { return Game_ToHostAs<UiSlider>(slider); }
// The value lives in the caller's cell and the slider keeps no copy. Without a host address for
// the cell, reads give the minimum and writes are dropped.
int32_t* value_cell(const UiSlider& s) { return static_cast<int32_t*>(Game_ToHostChecked(s.value_address, 4)); }
int32_t current_value(const UiSlider& s) {
    const int32_t* v = value_cell(s);
    return v ? *v : s.minimum;
}
void set_value(const UiSlider& s, int32_t v) {
    if (int32_t* cell = value_cell(s)) *cell = v;
}
// 53 is the 24 pixels outside the track plus the 29 of the knob. A slider 104 wide has a span of
// 51, so its knob takes positions 0 to 51.
int knob_span(const UiSlider& s) { return int(s.header.width) - 53; }

// Value for a knob position, in 64 bits so that wide ranges do not overflow.
int32_t value_at_knob(const UiSlider& s, int knob) {
    const int span = knob_span(s);
    if (span <= 0) return s.minimum;
    // The division rounds down: with limits 0 and 100 and a span of 51, knob 25 gives 2500 / 51 =
    // 49.
    return int32_t((int64_t(s.maximum) - s.minimum) * knob / span + s.minimum);
}

void one_frame() {
    Run_module_frame();
    Refresh_display();
}

void call_change(uint32_t slider) {
    if (auto* f = Game_RoutinePtr<SliderChange>(slider_at(slider)->change)) f(slider, slider);
}

// At most 9 characters and the terminator, as the knob's 10-byte buffer holds.
void copy_text(char* out, const char* text) {
    size_t n = 0;
    for (; n < 9 && text[n]; n++) out[n] = text[n];
    out[n] = 0;
}

// Looks the slider up again after calls that may have moved or deleted it. A result of 0 means it
// is gone, and callers must stop using the old address.
uint32_t again(uint16_t handle) { return Get_object_data(handle, 76, kSource); }

// Shows a page step whose value is already in the cell. The knob is drawn pressed for one frame,
// the button release is awaited, then the knob is drawn normal and the change function runs once.
// The slider is looked up again after the frame and after the wait, as either may delete it.
void step_display(uint32_t slider) {
    const uint16_t h = slider_at(slider)->header.handle;
    UiSlider* s = slider_at(slider);
    s->knob = Slider_knob_position(*s);
    s->flags |= SLIDER_PRESSED;
    Redraw_slider(slider);
    one_frame();
    if (!(slider = again(h))) return;
    slider_at(slider)->flags &= ~SLIDER_PRESSED;
    Wait_for_button_release();
    if (!(slider = again(h))) return;
    Redraw_slider(slider);
    call_change(slider);
    one_frame();
}

void drag(uint32_t slider, int px) {
    const uint16_t h = slider_at(slider)->header.handle;
    UiSlider* s = slider_at(slider);
    const int left = s->header.x + 12, span = knob_span(*s);
    s->flags |= SLIDER_PRESSED;
    // The area is span + 1 pixels wide, so the pointer can reach each knob position from 0 to
    // span: 52 pixels for a slider 104 wide.
    UiRect area{int16_t(left), s->header.y, uint16_t(s->header.width - 52), s->header.height};
    Hide_mouse_pointer();
    GFX_HideOverlays();
    const int k = s->knob > span ? span : s->knob;
    // Remembers where the knob was grabbed. The pointer is then put on the knob's left end, so
    // that its distance from the track start is the knob position. With the knob at 10 and a press
    // at left + 22 the offset is 12; a release at knob 30 puts the pointer back at left + 42.
    const int offset = px - (left + k);
    Push_mouse_area(Game_ToGame(&area));
    mouse_pos.x = left + k;
    // Starting from the current knob means that a press without movement leaves the value as it
    // is, instead of replacing it by the rounded value of that pixel.
    int last = s->knob;
    for (;;) {
        if (!(slider = again(h))) break;
        s = slider_at(slider);
        if (s->knob != last) {
            if (s->knob > span) s->knob = uint16_t(span);
            // The value must be stored before the redraw, which prints it from the cell, and
            // before the change function, which may read it.
            set_value(*s, value_at_knob(*s, s->knob));
            Redraw_slider(slider);
            call_change(slider);
            if (!(slider = again(h))) break;
            // Read back from the object because the change function may have set the value and
            // with it the knob. Comparing with the older position would take that for another
            // movement.
            last = slider_at(slider)->knob;
        } else {
            Redraw_slider(slider);
        }
        one_frame();
        Poll_input_events();
        if (!(Mouse_state.buttons & UI_BUTTON_LEFT_HELD) || Quit_flag) break;
        if (!(slider = again(h))) break;
        s = slider_at(slider);
        // The mouse area keeps the pointer over the knob's range; the position
        // is clamped here as well, so the knob never leaves the track.
        const int knob = int(Mouse_state.x) - (s->header.x + 12);
        s->knob = uint16_t(knob < 0 ? 0 : knob > span ? span : knob);
    }
    // Each way out of the loop comes through here, also when the slider is gone. The pushed area
    // is a local variable, so it has to be popped before the function returns.
    Pop_mouse_area();
    mouse_pos.x = int(Mouse_state.x) + offset;
    mouse_pos.y = Mouse_state.y;
    Show_mouse_pointer();
    if ((slider = again(h))) {
        s = slider_at(slider);
        s->flags &= ~SLIDER_PRESSED;
        // The knob settles on the position computed from the value, which may be a pixel to the
        // left: knob 25 gave 49 of 100, and 49 gives 51 * 49 / 100 = 24.
        s->knob = Slider_knob_position(*s);
        Redraw_slider(slider);
    }
    GFX_ShowOverlays();
}

int32_t open_requester(int32_t value, const NumberInputRecord& fields) {
    int32_t cell = value;
    NumberInputRecord record = fields;
    // The slider writes straight into this local cell, so the function must not return while the
    // window lives; Wait_for_object holds it here. A start value outside the limits comes back
    // unchanged if the slider is not used.
    record.value_address = Game_ToGame(&cell);
    Push_module(Game_ToGame(&WindowModule));
    const uint16_t h = Add_object(0, Number_window_class(), Game_ToGame(&record),
                                  int16_t((Screen_width - kWindowWidth) / 2),
                                  int16_t((Status_area_top - kWindowHeight) / 2), kWindowWidth, kWindowHeight);
    Execute_method(h, UI_DRAW, 0);
    Wait_for_object(h);
    return cell;
}

}  // namespace

uint16_t Slider_knob_position(const UiSlider& s) {
    const int span = knob_span(s);
    // Equal limits would divide by zero below; the knob then rests at the left end. Otherwise the
    // result rounds down: value 50 of 0 to 99 on a span of 51 gives 2550 / 99 = 25.
    if (s.maximum == s.minimum || span <= 0) return 0;
    // 64-bit, and kept on the track: a value outside the range (an initial
    // value is not clamped) still gives a knob within 0..span.
    const int64_t k = int64_t(span) * (int64_t(current_value(s)) - s.minimum) / (int64_t(s.maximum) - s.minimum);
    return uint16_t(k < 0 ? 0 : k > span ? span : k);
}

uint32_t Number_window_class() {
    // The method list address doubles as the built mark: it is 0 until the first call fills the
    // static records, and later calls return the same class.
    if (!g_window_class.methods) {
        const UiMethodEntry rows[] = {
            {UI_INIT, Game_RoutineId(&Init_number_window)},
            {UI_EXIT, Game_RoutineId(&Exit_window)},
            {UI_DRAW, Game_RoutineId(&Draw_number_window)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
            {0, 0},
        };
        static_assert(sizeof rows == sizeof g_window_methods);
        for (size_t i = 0; i < std::size(rows); i++) g_window_methods[i] = rows[i];
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(NumberWindow), Game_ToGame(g_window_methods)};
        g_ok_button = ButtonRecord{BUTTON_TEXT, BUTTON_PUSH, 0, SYSTEXT_OK_DESCRIPTION, Game_ToGame(&g_ok_label),
                                   Game_RoutineId(&Accept_number)};
    }
    return Game_ToGame(&g_window_class);
}

// Besides the class this builds the two arrow records, so it has to run before a slider creates
// its arrows.
uint32_t Slider_class() {
    if (!g_slider_class.methods) {
        const UiMethodEntry rows[] = {
            {UI_INIT, Game_RoutineId(&Init_slider)},
            {UI_DRAW, Game_RoutineId(&Draw_slider)},
            {UI_LEFT_CLICK, Game_RoutineId(&Slider_left_click)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {UI_GET_VALUE, Game_RoutineId(&Get_slider_value)},
            {UI_SET_VALUE, Game_RoutineId(&Set_slider_value)},
            {0, 0},
        };
        static_assert(sizeof rows == sizeof g_slider_methods);
        for (size_t i = 0; i < std::size(rows); i++) g_slider_methods[i] = rows[i];
        g_slider_class = UiClass{0, sizeof(UiSlider), Game_ToGame(g_slider_methods)};
        g_more_button = ButtonRecord{BUTTON_TEXT, BUTTON_REPEAT, 0, BUTTON_NO_DESCRIPTION,
                                     Game_ToGame(&g_more_label), Game_RoutineId(&Slider_increase)};
        g_less_button = ButtonRecord{BUTTON_TEXT, BUTTON_REPEAT, 0, BUTTON_NO_DESCRIPTION,
                                     Game_ToGame(&g_less_label), Game_RoutineId(&Slider_decrease)};
    }
    return Game_ToGame(&g_slider_class);
}

int32_t Input_number(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt) {
    return open_requester(value, NumberInputRecord{0, minimum, maximum, prompt, 0, 0, 0, 0, 0});
}

int32_t Input_amount(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt, uint16_t icon_width,
                     uint16_t icon_height, uint32_t icon_handle, uint32_t icon_offset) {
    if (maximum >= 100 && maximum <= 255) maximum = 99;
    return open_requester(
        value, NumberInputRecord{0, minimum, maximum, prompt, 0, icon_width, icon_height, icon_handle, icon_offset});
}

// The limits count tenths like the value, so a maximum of 25 allows 2.5. Mode 1 makes the window
// give its slider Format_tenths.
int32_t Input_decimal_amount(int32_t value, int32_t minimum, int32_t maximum, uint32_t prompt, uint16_t icon_width,
                             uint16_t icon_height, uint32_t icon_handle, uint32_t icon_offset) {
    return open_requester(
        value, NumberInputRecord{0, minimum, maximum, prompt, 1, icon_width, icon_height, icon_handle, icon_offset});
}

uint32_t Format_tenths(uint32_t buffer, int32_t value, uint32_t) {
    char* out = static_cast<char*>(Game_ToHostChecked(buffer, 10));
    if (!out) return buffer;
    // Division truncates toward zero and leaves the sign in the rest: -25 gives -2 and -5, printed
    // as "-2.5".
    const int32_t whole = value / 10;
    const int32_t rest = value - whole * 10;
    const unsigned tenths = unsigned(rest < 0 ? -rest : rest);
    // -0.5 keeps its sign: a whole part of 0 would drop it.
    char text[32];
    if (value < 0 && whole == 0) std::snprintf(text, sizeof text, "-0.%u", tenths);
    else std::snprintf(text, sizeof text, "%ld.%u", long(whole), tenths);
    copy_text(out, text);
    return buffer;
}

uint32_t Init_number_window(uint32_t window, uint32_t data, uint32_t) {
    const auto* r = static_cast<const NumberInputRecord*>(Game_ToHostChecked(data, sizeof(NumberInputRecord)));
    if (!r) return 0;
    NumberWindow* w = Game_ToHostAs<NumberWindow>(window);
    w->value_address = r->value_address;
    w->minimum = r->minimum;
    w->maximum = r->maximum;
    w->prompt = r->prompt;
    w->icon_width = r->icon_width;
    w->icon_height = r->icon_height;
    w->icon_handle = r->icon_handle;
    w->icon_offset = r->icon_offset;
    const uint16_t h = Game_ToHostAs<UiObject>(window)->handle;
    Open_window(window);
    // A local record is enough, since Init_slider copies its fields while Add_object runs. The
    // positions centre both children in the 200-pixel window: 48 + 104 + 48 and 75 + 50 + 75.
    SliderInit slider{r->value_address, r->minimum, r->maximum, 0, r->mode ? Game_RoutineId(&Format_tenths) : 0};
    Add_object(h, Slider_class(), Game_ToGame(&slider), 48, 50, 104, 12);
    g_ok_label = SystemTextTable[SYSTEXT_OK];
    Add_object(h, Button_class(), Game_ToGame(&g_ok_button), 75, 68, 50, 11);
    return 0;
}

uint32_t Draw_number_window(uint32_t window, uint32_t, uint32_t) {
    const uint16_t h = Game_ToHostAs<UiObject>(window)->handle;
    Draw_window(window);
    // The fields are copied so that the calls below need no further lookup. The map address must
    // come from the object itself, because drawing has to reach the window's own map and not the
    // copy.
    const NumberWindow w = *Game_ToHostAs<NumberWindow>(window);
    const uint32_t map = Game_ToGame(&Game_ToHostAs<NumberWindow>(window)->base.drawing_map);
    if (w.icon_width && w.icon_height) {
        const int y0 = 13 + (30 - int(w.icon_width)) / 2;
        Draw_pressed_box(map, 13, int16_t(y0 - 1), uint16_t(w.icon_width + 2), uint16_t(w.icon_height + 2));
        // The block address is used between claim and release and not kept; icon_offset selects
        // the picture inside the block.
        const uint32_t block = MEM_ClaimPointer(w.icon_handle);
        if (block) GFX_PutMaskedBlock(map, 14, y0, w.icon_width, w.icon_height, block + w.icon_offset);
        MEM_ReleasePointer(w.icon_handle);
    }
    if (w.prompt) {
        // The text area ends at window x 184 in both layouts. A 16-pixel icon moves its start to
        // 35 and leaves 149 pixels; without an icon it starts at 15 and has 169.
        const int16_t x = w.icon_width ? int16_t(w.icon_width + 19) : int16_t(15);
        // Print areas are screen positions; the box lies inside the window.
        UiRect area{int16_t(w.base.header.x + x), int16_t(w.base.header.y + 14), uint16_t(184 - x), 28};
        Draw_pressed_box(map, int16_t(x - 2), 12, uint16_t(area.width + 4), 32);
        TEXT_PushPA(Game_ToGame(&area));
        TEXT_SetDefaultInk(1);
        TEXT_DisplayProcessedText(map, w.prompt, 0);
        TEXT_PopPA();
    }
    // The children come last, because the window drawing would otherwise cover them.
    Execute_child_methods(h, UI_DRAW, 0);
    return 0;
}

// Deleting the window also deletes this button, so its address must not be used afterwards. The
// number needs no handing over: the slider has kept the requester's cell up to date, and the end
// of the window ends the wait in open_requester.
void Accept_number(uint32_t button) { Delete_object(Game_ToHostAs<UiObject>(button)->parent); }

uint32_t Init_slider(uint32_t slider, uint32_t data, uint32_t) {
    const auto* r = static_cast<const SliderInit*>(Game_ToHostChecked(data, sizeof(SliderInit)));
    if (!r) return 0;
    UiSlider* s = slider_at(slider);
    s->value_address = r->value_address;
    s->minimum = r->minimum;
    s->maximum = r->maximum;
    s->change = r->change;
    s->format = r->format;
    // Needs the limits and the value address stored above.
    s->knob = Slider_knob_position(*s);
    g_less_label = Game_ToGame(kLess);
    g_more_label = Game_ToGame(kMore);
    const uint16_t h = s->header.handle, width = s->header.width;
    Slider_class();  // the arrow records
    Add_object(h, Button_class(), Game_ToGame(&g_less_button), 0, 0, 10, 12);
    Add_object(h, Button_class(), Game_ToGame(&g_more_button), int16_t(width - 10), 0, 10, 12);
    return 0;
}

void Redraw_slider(uint32_t slider) {
    // Works on a copy, so a format function that changes the pool does not disturb the rest of the
    // drawing. Later changes to the object do not show until the next redraw.
    const UiSlider s = *slider_at(slider);
    const uint32_t map = Current_OPM;
    const int x = s.header.window_x + 12, y = s.header.window_y;
    const int w = s.header.width - 24, h = s.header.height;
    const uint32_t shade = Game_ToGame(ShadingTables[2]);
    Draw_window_background(map, int16_t(x - 1), int16_t(y - 1), uint16_t(w + 2), uint16_t(h + 2));
    Draw_pressed_box(map, int16_t(x - 1), int16_t(y - 1), uint16_t(w + 2), uint16_t(h + 2));
    GFX_RecolourBox(map, x, y, w, 1, shade);
    GFX_RecolourBox(map, x, y + 1, 1, h - 1, shade);
    const int kx = x + s.knob;
    Draw_slider_box(map, kx, y, kKnobWidth, h, s.flags & SLIDER_PRESSED);
    TEXT_SetDefaultInk(1);
    char text[10] = {};
    // A format function may return the address of another text than the buffer it was given, so
    // its result is what gets printed.
    uint32_t shown = Game_ToGame(text);
    if (auto* f = Game_RoutinePtr<SliderFormat>(s.format)) shown = f(Game_ToGame(text), current_value(s), slider);
    else {
        char plain[16];
        std::snprintf(plain, sizeof plain, "%ld", long(current_value(s)));
        copy_text(text, plain);
    }
    TEXT_PrintCentred(map, int16_t(kx), int16_t(y + 2), kKnobWidth, shown);
    // Shades the track column just right of the knob. At the last position that column would lie
    // at x + w, already outside the track, so it is left out.
    if (s.knob < knob_span(s)) GFX_RecolourBox(map, kx + kKnobWidth, y + 1, 1, h - 1, shade);
}

uint32_t Draw_slider(uint32_t slider, uint32_t, uint32_t) {
    // A full Draw also resets the pressed look. Redraw_slider leaves the arrows alone, so they are
    // drawn here as children.
    slider_at(slider)->flags &= ~SLIDER_PRESSED;
    const uint16_t h = slider_at(slider)->header.handle;
    Redraw_slider(slider);
    Execute_child_methods(h, UI_DRAW, 0);
    return 0;
}

uint32_t Get_slider_value(uint32_t slider, uint32_t, uint32_t) { return uint32_t(current_value(*slider_at(slider))); }

// Clamps, stores and shows the value, and runs a frame so that each repeat of a held arrow becomes
// visible. The change function is not called, so it may itself set the value without being entered
// again.
uint32_t Set_slider_value(uint32_t slider, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const int32_t*>(Game_ToHostChecked(data, 4));
    if (!cell) return 0;
    UiSlider* s = slider_at(slider);
    int32_t v = *cell;
    if (v > s->maximum) v = s->maximum;
    if (v < s->minimum) v = s->minimum;
    set_value(*s, v);
    s->knob = Slider_knob_position(*s);
    Redraw_slider(slider);
    one_frame();
    return 0;
}

uint32_t Slider_left_click(uint32_t slider, uint32_t, uint32_t) {
    UiSlider* s = slider_at(slider);
    const int px = Mouse_state.x, left = s->header.x + 12;
    // Presses outside the track are ignored; the arrows at both ends are objects of their own.
    if (px < left || px >= left + int(s->header.width) - 24) return 0;
    const int knob_left = left + s->knob;
    if (px >= knob_left && px <= knob_left + kKnobWidth) {
        drag(slider, px);
        return 0;
    }
    const uint16_t range = uint16_t(uint32_t(s->maximum) - uint32_t(s->minimum));
    // A page is a tenth of the range, at least 1: limits 0 and 99 give 9, limits 0 and 5 give 1.
    const int64_t step = range >= 10 ? range / 10 : 1;
    const int64_t v = current_value(*s);
    if (px < knob_left) {
        if (v <= s->minimum) return 0;
        // The last page stops at the limit: value 4 with a step of 9 and minimum 0 becomes 0. The
        // 64-bit sum cannot wrap before this comparison.
        set_value(*s, int32_t(v - step < s->minimum ? s->minimum : v - step));
    } else {
        if (v >= s->maximum) return 0;
        set_value(*s, int32_t(v + step > s->maximum ? s->maximum : v + step));
    }
    step_display(slider);
    return 0;
}

namespace {
// Serves both arrows, with direction 1 or -1. The value is read and written through the slider's
// own methods, so Set value does the clamping, the redraw and the frame.
void arrow(uint32_t button, int direction) {
    const auto* b = Game_ToHostAs<UiButton>(button);
    const uint16_t parent = b->header.parent;
    const uint32_t slider = Get_object_data(parent, 382, kSource);
    if (!slider) return;
    UiSlider* s = slider_at(slider);
    // 64 bits: a step past a maximum near the end of the 32-bit range must not wrap.
    int64_t v = int32_t(Execute_method(parent, UI_GET_VALUE, 0));
    if (direction > 0 ? v < s->maximum : v > s->minimum) {
        // A call with a nonzero button state moves one value and restarts the speed. The following
        // calls move by the speed's whole part while it grows by 8: from 96 it takes 20 calls that
        // add nothing to reach 256, then the value moves by one per call and gradually faster.
        if (b->state) {
            v += direction;
            s->speed = int16_t(direction * kSpeedStart);
        } else {
            v += s->speed / 256;
            // An overshoot lands on the limit: 98 with speed 512 and maximum 99 would give 100 and
            // becomes 99.
            if (direction > 0 ? v > s->maximum : v < s->minimum) {
                v = direction > 0 ? s->maximum : s->minimum;
                s->speed = 0;
            } else {
                const int speed = s->speed + direction * kSpeedStep;
                s->speed = int16_t(speed > kSpeedLimit ? kSpeedLimit : speed < -kSpeedLimit ? -kSpeedLimit : speed);
            }
        }
    }
    int32_t cell = int32_t(v);
    Execute_method(parent, UI_SET_VALUE, Game_ToGame(&cell));
}
}  // namespace

void Slider_increase(uint32_t button) { arrow(button, 1); }
void Slider_decrease(uint32_t button) { arrow(button, -1); }
