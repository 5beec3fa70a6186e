// Seeded fuzzer of the UI's input dispatch and object pool: each input is a
// script of operations on the headless test game (tests/support/ui_game.h):
// objects of classes with various methods and flags added under random
// parents and deleted, layers and modules pushed and popped, drags started,
// SDL mouse and key events delivered through the platform, the click machine
// and Handle_input, ticks passing; handlers that delete themselves or their
// parent, add children, pop the layer, end the drag or move the focus while
// a walk is running.
//
//   prog_ui_input_fuzz [SECONDS [SEED]]
//
// After every operation: the pool check (packing, table, links, every object
// in exactly one chain), the stack depths, and a focus that names a live
// object or none. At the end of an input every layer is popped and the base
// chain deleted: the pool must then be empty.
#include <SDL.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/ui_game.h"

extern const char kFuzzName[] = "ui_input";
void fuzz_setup();
void fuzz_one(const uint8_t* data, size_t size);
void fuzz_teardown();
std::vector<std::string> fuzz_seeds();
std::vector<std::string> fuzz_dictionary();

#include "support/fuzz_driver.h"

namespace {

ui_game::Game g_game;
OPM g_maps[8];
uint32_t g_classes[8];
uint8_t g_behaviour[UI_MAX_OBJECTS + 1];
ModuleRecord g_modules[2];
uint64_t g_methods = 0, g_inputs = 0;
const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;

uint8_t next_byte() { return g_at < g_size ? g_data[g_at++] : 0; }

uint16_t pick_live(uint8_t b) {
    uint16_t live[UI_MAX_OBJECTS];
    int n = 0;
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++)
        if (Object_pool.table[h]) live[n++] = h;
    return n ? live[b % n] : 0;
}

uint32_t fuzz_handler(uint32_t object, uint32_t, uint32_t entry) {
    g_methods++;
    const uint16_t h = Game_ToHostAs<UiObject>(object)->handle;
    const uint16_t m = Game_ToHostAs<UiMethodEntry>(entry)->id;
    if (m == UI_INIT || m == UI_EXIT) return 1;
    switch (g_behaviour[h] % 8) {
        case 1: Delete_object(h); break;
        case 2: Delete_object(UI_Object(h) ? UI_Object(h)->parent : 0); break;
        case 3: Add_object(h, g_classes[h % 8], 0, 1, 1, 20, 20); break;
        case 4: Pop_object_layer(); break;
        case 5: Stop_drag(); break;
        case 6: Highlighted_object = pick_live(uint8_t(h * 7)); break;
        case 7: return 0;
        default: break;
    }
    return 1;
}

void end_drag(uint32_t) { Stop_drag(); }
void module_hook(uint32_t) {}

struct ClassStore {
    UiClass cls;
    UiMethodEntry entries[16];
};
ClassStore g_store[8];

void check_state(const char* where) {
    fuzz::check(Check_object_pool() == 0, where);
    fuzz::check(Object_layer_depth < UI_LAYER_LEVELS && Module_depth < UI_MODULE_LEVELS, "stack depth");
    fuzz::check(Highlighted_object == 0 || Object_exists(Highlighted_object), "focus on a deleted object");
    fuzz::check(Feedback_object == 0 || Object_exists(Feedback_object), "feedback on a deleted object");
}

}  // namespace

void fuzz_setup() {
    const uint32_t id = Game_RoutineId(&fuzz_handler);
    const std::vector<std::vector<uint16_t>> methods = {
        {UI_INIT, UI_EXIT, UI_TOUCHED, UI_LEFT_CLICK},
        {UI_TOUCHED, UI_LEFT_CLICK, UI_LEFT_DOUBLE_CLICK, UI_RIGHT_CLICK},
        {UI_KEY, UI_UPDATE, UI_EXIT, UI_TOUCHED},
        {UI_DROP, UI_DROP_CHECK, UI_DOUBLE_CLICK_DROP, UI_TOUCHED},
        {UI_MOUSE_FILTER, UI_LEFT_CLICK, UI_RIGHT_DOUBLE_CLICK, UI_TOUCHED},
        {UI_RIGHT_CLICK, UI_KEY, UI_UPDATE, UI_LEFT_DOUBLE_CLICK, UI_TOUCHED},
        {},
        {UI_TOUCHED, UI_DROP, UI_KEY},
    };
    const uint16_t flags[8] = {0, UI_OBJECT_WINDOW, 0, UI_OBJECT_CONTAINER, UI_OBJECT_NO_MOUSE, 0, UI_OBJECT_WINDOW, 0};
    const uint16_t sizes[8] = {26, 40, 64, 30, 100, 26, 200, 48};
    for (int c = 0; c < 8; c++) {
        ClassStore& s = g_store[c];
        s.cls = UiClass{flags[c], sizes[c], Game_ToGame(s.entries)};
        size_t i = 0;
        for (uint16_t m : methods[c]) s.entries[i++] = UiMethodEntry{m, id};
        s.entries[i] = UiMethodEntry{0, 0};
        g_classes[c] = Game_ToGame(&s.cls);
    }
    for (int i = 0; i < 2; i++) {
        g_modules[i] = ModuleRecord{};
        g_modules[i].flags = i ? MODULE_INPUT_IGNORED : 0;
        g_modules[i].step = g_modules[i].init = g_modules[i].exit = Game_RoutineId(&module_hook);
    }
    for (OPM& m : g_maps) OPM_New(8, 8, 1, Game_ToGame(&m), 0);
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!g_game.start(0)) fuzz::check(false, "the test game does not start");
    g_data = data;
    g_size = size;
    g_at = 0;
    std::memset(g_behaviour, 0, sizeof g_behaviour);
    uint32_t tick = g_game.ticks();
    while (g_at < g_size) {
        const uint8_t op = next_byte();
        switch (op % 16) {
            case 0: {
                // Top-level objects around the pointer, children near their parent's corner.
                const uint8_t p = next_byte();
                const uint16_t parent = p < 64 ? 0 : pick_live(p);
                const uint32_t cls = g_classes[next_byte() % 8];
                int16_t x = int16_t(next_byte() / 4 - 8), y = int16_t(next_byte() / 4 - 8);
                if (parent == 0) {
                    x = int16_t(mouse_pos.x - next_byte() / 2);
                    y = int16_t(mouse_pos.y - next_byte() / 2);
                }
                Add_object(parent, cls, 0, x, y, uint16_t(next_byte() + 1), uint16_t(next_byte() + 1));
                break;
            }
            case 1: Delete_object(pick_live(next_byte())); break;
            case 2: Push_object_layer(Game_ToGame(&g_maps[next_byte() % 8])); break;
            case 3: Pop_object_layer(); break;
            case 4: g_game.move(++tick, next_byte() * 360 / 256, next_byte() * 240 / 256); break;
            case 5: g_game.press(++tick, (op & 16) ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT); break;
            case 6: g_game.release(++tick, (op & 16) ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT); break;
            case 7: {
                const SDL_Keycode keys[] = {SDLK_a, SDLK_RETURN, SDLK_ESCAPE, SDLK_F10, SDLK_x, SDLK_LEFT};
                tick += 2;
                g_game.key(tick, keys[next_byte() % 6]);
                break;
            }
            case 8: {
                const uint32_t n = 1 + next_byte() % 30;
                g_game.advance(n);
                if (tick < g_game.ticks()) tick = g_game.ticks();
                break;
            }
            case 9:
            case 10:
                for (int n = 1 + next_byte() % 4; n > 0; n--, g_inputs++) Handle_input();
                break;
            case 11:
                g_game.frames(1 + next_byte() % 4);
                if (tick < g_game.ticks()) tick = g_game.ticks();
                break;
            case 12:
                if (op & 16) Stop_drag();
                else Start_drag(next_byte(), Game_RoutineId(&end_drag), 0, 0);
                break;
            case 13: {
                const uint16_t h = pick_live(next_byte());
                g_behaviour[h] = next_byte();
                break;
            }
            case 14:
                if (op & 16) Pop_module();
                else Push_module(Game_ToGame(&g_modules[next_byte() % 2]));
                break;
            default:
                Highlighted_object = pick_live(next_byte());
                break;
        }
        check_state("pool check after an operation");
    }
    // Everything the script made goes with the layers and the base chain.
    while (Object_layer_depth > 0 || Refused_layer_pushes > 0) Pop_object_layer();
    while (Object_layers[0].root && Object_exists(Object_layers[0].root)) Delete_object(Object_layers[0].root);
    fuzz::check(Object_pool.count == 0 && Object_pool.used == 0, "objects left that no chain reaches");
    Reset_module_stack();
    g_game.stop();
}

void fuzz_teardown() {
    ui_game::close_window();
    std::printf("ui_input fuzz: %llu method calls, %llu input cycles\n", static_cast<unsigned long long>(g_methods),
                static_cast<unsigned long long>(g_inputs));
}

// A longer script: a tree of objects with behaviours, then rounds of
// clicks, drags, keys, moves and frames.
std::string busy_seed(uint8_t salt) {
    std::string s;
    auto op = [&s](std::initializer_list<int> bytes) {
        for (int b : bytes) s.push_back(char(b));
    };
    for (int i = 0; i < 12; i++) op({0x00, i < 4 ? 0 : 0x80 + i * 11, i + salt, 20, 20, 40 + i, 40 + i, 60, 60});
    for (int i = 0; i < 6; i++) op({0x0D, i * 37 + salt, i + 1});
    for (int r = 0; r < 8; r++) {
        op({0x05 | (r & 1) << 4, 0x0B, 1, 0x06 | (r & 1) << 4, 0x0B, 2});
        op({0x04, (r * 53 + salt) & 0xFF, (r * 29) & 0xFF, 0x09, 2});
        if (r == 3) op({0x0C, 1, 0x05, 0x06, 0x0B, 3, 0x1C});
        if (r == 5) op({0x02, 1, 0x00, 0x00, 3, 10, 10, 0xFF, 0xFF, 0x0B, 2, 0x03});
        op({0x07, r, 0x08, 25, 0x0B, 2});
    }
    return s;
}

std::vector<std::string> fuzz_seeds() {
    // Objects, a click, a drag with a drop, keys, a window layer with a deleting handler.
    return {busy_seed(0), busy_seed(3),
        std::string("\x00\x00\x00\x60\x40\x90\x90\x00\xC8\x01\x20\x20\x40\x40\x05\x08\x05\x06\x0B\x08\x08\x20", 22),
        std::string("\x00\x00\x03\x40\x40\xFF\xFF\x0C\x01\x05\x06\x0B\x10\x08\x20\x15\x16\x0B\x04", 19),
        std::string("\x00\x00\x02\x50\x50\xFF\xFF\x07\x00\x07\x03\x0B\x05\x1F\x05\x07\x0B\x05", 18),
        std::string("\x02\x01\x00\x00\x01\x40\x40\xFF\xFF\x0D\x00\x01\x05\x06\x08\x20\x0B\x04\x03\x0E\x00\x1E", 22),
    };
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x05\x06", 2), std::string("\x05\x06\x05\x06", 4), std::string("\x08\x15", 2),
            std::string("\x0C\x01", 2), std::string("\x0B\x03", 2), std::string("\x0D\x00\x01", 3)};
}

