// Seeded fuzzer of the widgets: each input builds a panel of buttons of every
// kind and mode, a radio group, a number slider and a scroll bar from its
// bytes (ranges, counts, sizes), then runs a script of pointer moves, button
// presses and releases, frames, ticks and Set value calls with any value on
// the headless test game (tests/support/ui_game.h).
//
//   prog_widget_fuzz [SECONDS [SEED]]
//
// After every operation: the pool check; the slider's value within its range
// once the slider moved it and its knob on the track; the scroll bar's
// position within 0..max_pos with value = position / row_height and
// first_item = value x per_row; no pointer left hidden and no mouse area left
// pushed outside a click. The scroll bar's callback checks the same mid-drag.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/buttons.h"
#include "src/ui/inputnr.h"
#include "src/ui/scrollbar.h"
#include "src/ui/pointers.h"
#include "support/ui_game.h"

extern const char kFuzzName[] = "widget";
void fuzz_setup();
void fuzz_one(const uint8_t* data, size_t size);
void fuzz_teardown();
std::vector<std::string> fuzz_seeds();
std::vector<std::string> fuzz_dictionary();

#include "support/fuzz_driver.h"

namespace {

ui_game::Game g_game;
const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;
uint64_t g_calls = 0, g_callbacks = 0;
uint16_t g_slider = 0, g_bar = 0;
bool g_slider_moved = false;
int32_t g_value;
uint32_t g_label_cell;
const char kLabel[] = "Go";
uint8_t g_graphic_pixels[3 * 8 * 6];
ButtonGraphic g_graphic;

uint8_t next_byte() { return g_at < g_size ? g_data[g_at++] : 0; }
uint16_t next_word() { return uint16_t(next_byte() | next_byte() << 8); }

void button_function(uint32_t) { g_calls++; }

void check_bar(const char* where) {
    const auto* b = static_cast<const UiScrollBar*>(Game_ToHost(Get_object_data(g_bar, 0, nullptr)));
    if (!b) return;
    fuzz::check(b->slider_pos <= b->max_pos, where);
    fuzz::check(b->row_height != 0 && b->value == b->slider_pos / b->row_height, where);
    fuzz::check(b->first_item == uint16_t(b->value * b->per_row), where);
    fuzz::check(b->slider_height <= b->header.height, where);
}

void bar_callback(uint32_t) {
    g_callbacks++;
    check_bar("scroll bar seen by its callback");
}

void check_state() {
    fuzz::check(Check_object_pool() == 0, "pool check after an operation");
    check_bar("scroll bar after an operation");
    if (const auto* s = static_cast<const UiSlider*>(Game_ToHost(Get_object_data(g_slider, 0, nullptr)))) {
        fuzz::check(s->knob <= s->header.width - 53, "knob beyond the track");
        if (g_slider_moved) fuzz::check(g_value >= s->minimum && g_value <= s->maximum, "slider value out of range");
    }
    fuzz::check(Pointer_hide_count == 0, "pointer left hidden");
    fuzz::check(Mouse_area_depth == 0, "mouse area left pushed");
}

uint16_t add_button(uint16_t parent, uint8_t kind, uint8_t mode, uint16_t value, int16_t x, int16_t y) {
    const uint32_t content = kind == BUTTON_TEXT ? Game_ToGame(&g_label_cell) : Game_ToGame(&g_graphic);
    ButtonRecord r{kind, mode, value, BUTTON_NO_DESCRIPTION, content, Game_RoutineId(&button_function)};
    return Add_object(parent, Button_class(), Game_ToGame(&r), x, y, uint16_t(8 + next_byte() % 40),
                      uint16_t(6 + next_byte() % 12));
}

}  // namespace

void fuzz_setup() {
    g_label_cell = Game_ToGame(kLabel);
    for (size_t i = 0; i < sizeof g_graphic_pixels; i++) g_graphic_pixels[i] = uint8_t(i % 5);
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!g_game.start(4000)) fuzz::check(false, "the test game does not start");
    g_data = data;
    g_size = size;
    g_at = 0;
    g_slider_moved = false;
    Reset_mouse_areas();
    // The graphic's pixels live in a memory block, as the game's do.
    const uint32_t block = MEM_AllocDefault(sizeof g_graphic_pixels);
    if (block) {
        std::memcpy(Game_ToHost(MEM_ClaimPointer(block)), g_graphic_pixels, sizeof g_graphic_pixels);
        MEM_ReleasePointer(block);
    }
    g_graphic = ButtonGraphic{uint16_t(next_byte() % 12), uint16_t(next_byte() % 8), block, 0};
    if (uint32_t(g_graphic.width) * g_graphic.height * 3 > sizeof g_graphic_pixels) g_graphic.width = g_graphic.height = 4;

    const uint16_t panel = Add_object(0, ui_game::make_class(0, 26, {UI_DRAW_BACKGROUND}), 0, 10, 10, 340, 200);
    for (int i = 0; i < 4; i++)
        add_button(panel, uint8_t(next_byte() % 4), uint8_t(next_byte() % 5), 0, int16_t(10 + 50 * i), 10);
    const uint16_t group = Add_object(panel, Radio_group_class(), 0, 0, 40, 200, 30);
    for (int i = 0; i < 3; i++) add_button(group, BUTTON_TEXT, BUTTON_RADIO, uint16_t(next_byte() % 4), int16_t(10 + 50 * i), 45);
    const int32_t minimum = int32_t(next_word()) - 30000;
    const int32_t maximum = minimum + int32_t(next_word()) * ((next_byte() & 1) ? 30000 : 1);
    g_value = minimum;
    SliderInit slider{Game_ToGame(&g_value), minimum, maximum, 0, (next_byte() & 1) ? Game_RoutineId(&Format_tenths) : 0};
    g_slider = Add_object(panel, Slider_class(), Game_ToGame(&slider), 10, 90, uint16_t(53 + next_byte() % 120), 12);
    ScrollBarInit bar{next_word(), uint16_t(next_byte() % 4), uint16_t(next_byte() % 20), Game_RoutineId(&bar_callback)};
    g_bar = Add_object(panel, Scroll_bar_class(), Game_ToGame(&bar), 300, 10, 6, uint16_t(next_byte() % 190));
    Execute_method(panel, UI_DRAW, 0);
    Execute_child_methods(panel, UI_DRAW, 0);
    check_state();

    uint32_t tick = g_game.ticks();
    while (g_at < g_size && !Quit_flag) {
        const uint8_t op = next_byte();
        switch (op % 8) {
            case 0: g_game.move(++tick, 10 + next_byte() * 340 / 256, 10 + next_byte() * 200 / 256); break;
            case 1: g_game.press(++tick); g_slider_moved = true; break;
            case 2: g_game.release(++tick); break;
            case 3:
                g_game.frames(1 + next_byte() % 8);
                if (tick < g_game.ticks()) tick = g_game.ticks();
                break;
            case 4: {
                const uint16_t targets[] = {g_slider, g_bar, group, uint16_t(panel + 1 + next_byte() % 8)};
                int32_t v = int32_t(next_word() | uint32_t(next_word()) << 16);
                const uint16_t target = targets[next_byte() % 4];
                Execute_method(target, UI_SET_VALUE, Game_ToGame(&v));
                if (target == g_slider) g_slider_moved = true;
                break;
            }
            case 5: {
                g_game.advance(1 + next_byte() % 10);
                if (tick < g_game.ticks()) tick = g_game.ticks();
                break;
            }
            default: {
                // A click right away: a press, frames, a release.
                g_game.press(++tick);
                tick += 1 + next_byte() % 6;
                g_game.release(tick);
                g_game.frames_until(tick + 2);
                if (tick < g_game.ticks()) tick = g_game.ticks();
                g_slider_moved = true;
                break;
            }
        }
        check_state();
    }
    // A button left held ends with a release.
    g_game.release(++tick);
    g_game.frames_until(tick + 2);
    check_state();
    Delete_object(panel);
    fuzz::check(Object_pool.count == 0, "objects left after the panel");
    if (block) MEM_FreeMemory(block);
    Reset_module_stack();
    g_game.stop();
}

void fuzz_teardown() {
    ui_game::close_window();
    std::printf("widget fuzz: %llu button calls, %llu scroll-bar callbacks\n", static_cast<unsigned long long>(g_calls),
                static_cast<unsigned long long>(g_callbacks));
}

std::vector<std::string> fuzz_seeds() {
    // Header bytes, then clicks over the panel's rows.
    std::string s("\x04\x03\x00\x03\x01\x02\x02\x00\x03\x01\x01\x02\x03\x10\x00\x05\x00\x00\x20\x14\x00\x02\x0A\x80", 24);
    std::string clicks;
    for (int i = 0; i < 24; i++) {
        clicks += char(0x00);
        clicks += char(i * 41);
        clicks += char((i % 6) * 40 + 10);
        clicks += char(0x07);
        clicks += char(i % 7);
        clicks += char(0x03);
        clicks += char(2);
    }
    std::string drag = s + std::string("\x00\xF2\x10\x01\x03\x04\x00\xF2\x80\x03\x04\x02\x03\x02", 14);
    return {s + clicks, drag, s + std::string("\x04\x00\x00\x00\xFF\x7F\x00\x04\x01\x00\xFF\xFF\xFF\x01", 14)};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x01\x03\x04\x02", 4), std::string("\x07\x03", 2), std::string("\x04\xFF\xFF\xFF\xFF", 5)};
}
