// Input dispatch and the module stack in the headless test game: SDL events
// through the platform's delivery, the SYSTEM mouse routine, the BLEV click
// machine and Handle_input; modal loops run by Push_module.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "src/debug.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "support/ui_game.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/text.h"

namespace {

using ui_game::Call;
using ui_game::call_log;
using ui_game::calls_of;
using ui_game::make_class;

// Pointer start of the test game: the screen's centre.
constexpr int PX = 179, PY = 119;

class UiInput : public ::testing::Test {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override { ASSERT_TRUE(game.start()); }
    void TearDown() override {
        EXPECT_FALSE(game.watchdog_fired());
        EXPECT_EQ(Check_object_pool(), 0);
        game.stop();
    }
    ui_game::Game game;
};

std::vector<uint16_t> methods_of(const std::vector<Call>& calls) {
    std::vector<uint16_t> out;
    for (const Call& c : calls) out.push_back(c.method);
    return out;
}

// Left button timing on a tree without and with a double-click method. Each
// case: what the player does, then the ticks of Left click and Left double
// click calls expected (the tick the handler ran at).
TEST_F(UiInput, LeftButtonBecomesTheMethodsOfTheClickRules) {
    struct Case {
        const char* what;
        bool double_method;
        std::function<void(ui_game::Game&)> script;
        std::vector<uint32_t> left_clicks;
        size_t double_clicks;
    };
    const Case cases[] = {
        {"no double-click method: Left click at the press, the single click swallowed", false,
         [](ui_game::Game& g) {
             g.press(5);
             g.release(8);
         },
         {5}, 0},
        {"double-click method: Touched at press and release, Left click 21 ticks after the press", true,
         [](ui_game::Game& g) {
             g.press(5);
             g.release(8);
         },
         {26}, 0},
        {"a held button still gets its single click after 21 ticks", true,
         [](ui_game::Game& g) {
             g.press(5);
             g.release(40);
         },
         {26}, 0},
        {"moving 50 pixels right does not end the wait", true,
         [](ui_game::Game& g) {
             g.press(5);
             g.move(6, PX + 50, PY);
             g.release(8);
         },
         {26}, 0},
        {"moving 2 pixels left ends it at the next tick", true,
         [](ui_game::Game& g) {
             g.press(5);
             g.move(6, PX - 2, PY);
             g.release(30);
         },
         {7}, 0},
        {"two quick clicks: only Left double click", true,
         [](ui_game::Game& g) {
             g.press(5);
             g.release(7);
             g.press(10);
             g.release(12);
         },
         {}, 1},
        {"two quick clicks without a double-click method: two Left clicks at the presses", false,
         [](ui_game::Game& g) {
             g.press(5);
             g.release(7);
             g.press(10);
             g.release(12);
         },
         {5, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.stop();
        ASSERT_TRUE(game.start());
        std::vector<uint16_t> methods = {UI_TOUCHED, UI_LEFT_CLICK};
        if (c.double_method) methods.push_back(UI_LEFT_DOUBLE_CLICK);
        const uint16_t big = Add_object(0, make_class(0, 30, methods), 0, 100, 50, 200, 150);
        c.script(game);
        game.frames_until(60);
        std::vector<uint32_t> ticks;
        for (const Call& k : calls_of(UI_LEFT_CLICK)) ticks.push_back(k.tick);
        EXPECT_EQ(ticks, c.left_clicks);
        EXPECT_EQ(calls_of(UI_LEFT_DOUBLE_CLICK).size(), c.double_clicks);
        for (const Call& k : call_log) EXPECT_EQ(k.handle, big);
        // Before the first other method the object saw Touched (press and release included).
        EXPECT_FALSE(calls_of(UI_TOUCHED).empty());
        EXPECT_EQ(Mouse_state.buttons & UI_BUTTON_LEFT_HELD, 0);
    }
}

// The swallowed single click matters when the press changed the tree: a
// press that opens a window whose tree has a double-click method must not
// click into it 21 ticks later.
TEST_F(UiInput, PressThatOpensAWindowDoesNotClickIntoIt) {
    static uint32_t window_class;
    static uint16_t window;
    window_class = make_class(0, 30, {UI_TOUCHED, UI_LEFT_CLICK, UI_LEFT_DOUBLE_CLICK});
    window = 0;
    const uint16_t opener = Add_object(0, make_class(0, 30, {UI_LEFT_CLICK}), 0, 100, 50, 200, 150);
    ui_game::actions[{opener, UI_LEFT_CLICK}] = [](uint16_t, uint32_t) {
        Push_object_layer(Current_OPM);
        window = Add_object(0, window_class, 0, 100, 50, 200, 150);
    };
    game.press(5);
    game.release(8);
    game.frames_until(40);
    ASSERT_NE(window, 0);
    EXPECT_EQ(calls_of(UI_LEFT_CLICK), (std::vector<Call>{{opener, UI_LEFT_CLICK, 5}}));
    EXPECT_FALSE(calls_of(UI_TOUCHED).empty());  // the window does get input
    Pop_object_layer();
}

// The hit walk: the deepest object first, then its ancestors; containers
// need no rectangle; bit 3 objects are skipped; the first-created of
// overlapping siblings wins and later siblings are not tried.
TEST_F(UiInput, MouseMethodsGoToTheDeepestObjectThatTakesThem) {
    const uint32_t takes = make_class(0, 30, {UI_LEFT_CLICK, UI_TOUCHED});
    const uint32_t passes = make_class(0, 30, {UI_TOUCHED});
    const uint16_t root = Add_object(0, takes, 0, 0, 0, 360, 240);
    const uint16_t box = Add_object(root, passes, 0, 150, 100, 60, 40);  // under the pointer, no Left click
    const uint16_t inner = Add_object(box, takes, 0, 0, 0, 60, 40);
    const uint16_t later = Add_object(box, takes, 0, 0, 0, 60, 40);  // overlaps inner, created later
    game.press(3);
    game.release(4);
    game.frames_until(10);
    ASSERT_EQ(calls_of(UI_LEFT_CLICK).size(), 1u);
    EXPECT_EQ(calls_of(UI_LEFT_CLICK)[0].handle, inner);

    // inner skipped by the mouse (bit 3): the walk goes on to later, its sibling.
    UI_Object(inner)->flags |= UI_OBJECT_NO_MOUSE;
    call_log.clear();
    game.press(12);
    game.release(13);
    game.frames_until(20);
    ASSERT_EQ(calls_of(UI_LEFT_CLICK).size(), 1u);
    EXPECT_EQ(calls_of(UI_LEFT_CLICK)[0].handle, later);
    // ...but it can still become the keyboard focus.
    EXPECT_EQ(Find_object_at(PX, PY), inner);

    // Neither child takes it: the box has no Left click, so its parent gets it.
    UI_Object(later)->flags |= UI_OBJECT_NO_MOUSE;
    call_log.clear();
    game.press(22);
    game.release(23);
    game.frames_until(30);
    ASSERT_EQ(calls_of(UI_LEFT_CLICK).size(), 1u);
    EXPECT_EQ(calls_of(UI_LEFT_CLICK)[0].handle, root);

    // A container lies under the pointer wherever it is; Is_mouse_over_object says no for it.
    const uint16_t far = Add_object(0, takes, 0, 0, 0, 10, 10);
    UI_Object(far)->flags |= UI_OBJECT_CONTAINER;
    EXPECT_EQ(Is_mouse_over_object(far), 0);
    EXPECT_EQ(Is_mouse_over_object(box), 1);
    EXPECT_EQ(Is_mouse_over_object(0), 0);
    UI_Object(root)->flags |= UI_OBJECT_NO_MOUSE;
    call_log.clear();
    game.press(32);
    game.release(33);
    game.frames_until(40);
    ASSERT_EQ(calls_of(UI_LEFT_CLICK).size(), 1u);
    EXPECT_EQ(calls_of(UI_LEFT_CLICK)[0].handle, far);
}

// Touched goes out as a touch (what it writes into the status line
// describes the object under the pointer); a click does not, and after each
// dispatch the mark is clear again.
std::vector<std::pair<uint16_t, uint16_t>> g_touch_marks;  // method, Touch_in_progress
TEST_F(UiInput, TouchedIsMarkedAsATouchAndAClickIsNot) {
    const uint32_t cls = make_class(0, 30, {UI_LEFT_CLICK, UI_TOUCHED});
    const uint16_t h = Add_object(0, cls, 0, 0, 0, 360, 240);
    g_touch_marks.clear();
    for (uint16_t m : {UI_LEFT_CLICK, UI_TOUCHED})
        ui_game::actions[{h, m}] = [](uint16_t, uint32_t) {
            g_touch_marks.emplace_back(ui_game::call_log.back().method, Touch_in_progress);
        };
    game.move(2, PX + 5, PY);
    game.press(4);
    game.release(5);
    game.frames_until(10);
    EXPECT_EQ(Touch_in_progress, 0);
    ASSERT_FALSE(g_touch_marks.empty());
    bool clicked = false;
    for (const auto& [method, mark] : g_touch_marks) {
        EXPECT_EQ(mark, method == UI_TOUCHED ? 1 : 0) << method;
        clicked = clicked || method == UI_LEFT_CLICK;
    }
    EXPECT_TRUE(clicked);
}

uint32_t g_end_calls = 0;
void end_drag(uint32_t drag) {
    g_end_calls++;
    EXPECT_EQ(drag, Game_ToGame(&Drag_record));
    Stop_drag();
}

// While dragging, a click is a drop: a refusing object's parent and then
// grandparent are tried (Drop check, then Drop); a later sibling never is.
TEST_F(UiInput, RefusedDropGoesUpTheAncestors) {
    const uint32_t dropper = make_class(0, 30, {UI_DROP, UI_DROP_CHECK, UI_TOUCHED});
    const uint16_t gp = Add_object(0, dropper, 0, 100, 50, 200, 150);
    const uint16_t parent = Add_object(gp, dropper, 0, 20, 20, 150, 100);
    const uint16_t child = Add_object(parent, dropper, 0, 30, 30, 50, 40);
    const uint16_t sibling = Add_object(parent, dropper, 0, 30, 30, 50, 40);
    ui_game::answers[{child, UI_DROP_CHECK}] = 0;
    ui_game::answers[{parent, UI_DROP_CHECK}] = 0;
    static uint32_t drop_cell;
    ui_game::actions[{gp, UI_DROP}] = [](uint16_t, uint32_t data) { drop_cell = *Game_ToHostAs<uint32_t>(data); };
    Start_drag(2, Game_RoutineId(&end_drag), 11, 22);
    EXPECT_EQ(Drag_active, 1);
    call_log.clear();
    game.press(3);
    game.release(5);
    game.frames_until(40);
    std::vector<Call> drops;
    for (const Call& c : call_log)
        if (c.method == UI_DROP || c.method == UI_DROP_CHECK) drops.push_back(c);
    ASSERT_EQ(drops.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>({drops[0].handle, drops[1].handle, drops[2].handle, drops[3].handle}),
              (std::vector<uint16_t>{child, parent, gp, gp}));
    EXPECT_EQ(methods_of(drops), (std::vector<uint16_t>{UI_DROP_CHECK, UI_DROP_CHECK, UI_DROP_CHECK, UI_DROP}));
    // The drop gets a cell holding the drag record's address.
    EXPECT_EQ(drop_cell, Game_ToGame(&Drag_record));
    for (const Call& c : call_log) EXPECT_NE(c.handle, sibling);
    EXPECT_EQ(uint16_t(Drag_record.kind), 2);
    EXPECT_EQ(uint32_t(Drag_record.value2), 22u);
    EXPECT_EQ(g_end_calls, 0u);
}

// A right click while dragging runs the end-of-drag function once and
// becomes Touched; its delayed single click is swallowed later.
TEST_F(UiInput, RightClickWhileDraggingEndsTheDragOnce) {
    const uint32_t cls = make_class(0, 30, {UI_RIGHT_CLICK, UI_DROP, UI_TOUCHED});
    const uint16_t h = Add_object(0, cls, 0, 100, 50, 200, 150);
    g_end_calls = 0;
    Start_drag(7, Game_RoutineId(&end_drag), 0, 0);
    game.press(3, SDL_BUTTON_RIGHT);
    game.release(5, SDL_BUTTON_RIGHT);
    game.frames_until(4);
    EXPECT_EQ(g_end_calls, 1u);
    EXPECT_EQ(Drag_active, 0);
    ASSERT_FALSE(call_log.empty());
    EXPECT_EQ(call_log.back().method, UI_TOUCHED);  // the right click became Touched
    EXPECT_EQ(call_log.back().tick, 3u);
    game.frames_until(40);
    EXPECT_EQ(g_end_calls, 1u);
    EXPECT_TRUE(calls_of(UI_RIGHT_CLICK).empty());
    EXPECT_TRUE(calls_of(UI_DROP).empty());
    EXPECT_EQ(Swallow_right_click, 0);
    EXPECT_TRUE(Object_exists(h));
}

uint16_t g_focus_target = 0;

// Keys go to the object under the pointer when they come after a cycle
// without a key, then stay with the focus while the pointer stays still; a
// key after the pointer moved is not delivered. Debug keys come first.
// Cycles are driven one by one here: an idle cycle between two keys would
// itself send the focus back to the pointer.
TEST_F(UiInput, KeysFollowThePointersFocus) {
    const uint32_t keyed = make_class(0, 30, {UI_KEY});
    const uint16_t left = Add_object(0, keyed, 0, 100, 100, 70, 40);
    const uint16_t right = Add_object(0, keyed, 0, 170, 100, 70, 40);  // under the pointer
    const uint16_t left_child = Add_object(left, make_class(0, 30, {}), 0, 0, 0, 10, 10);
    using Keys = std::vector<std::pair<uint16_t, uint32_t>>;
    static Keys got;
    got.clear();
    auto record = [](uint16_t h, uint32_t data) {
        got.push_back({h, Game_ToHostAs<InputEvent>(*Game_ToHostAs<uint32_t>(data))->key});
    };
    ui_game::actions[{left, UI_KEY}] = record;
    ui_game::actions[{right, UI_KEY}] = [](uint16_t h, uint32_t data) {
        got.push_back({h, Game_ToHostAs<InputEvent>(*Game_ToHostAs<uint32_t>(data))->key});
        Highlighted_object = g_focus_target;
    };
    // One input cycle after the clock has reached tick.
    auto cycle_at = [this](uint32_t tick) {
        game.advance(tick - game.ticks());
        Handle_input();
    };
    g_focus_target = left_child;  // right's Key handler hands the focus to a child of left
    game.key(3, SDLK_a);
    game.key(5, SDLK_b);
    cycle_at(3);  // the focus is taken under the pointer: right, which moves it
    cycle_at(5);  // the very next cycle, pointer still: left_child has no Key, its parent takes it
    EXPECT_EQ(got, (Keys{{right, 'a'}, {left, 'b'}}));

    // After an idle cycle the focus is taken under the pointer again.
    got.clear();
    ui_game::actions[{right, UI_KEY}] = record;
    cycle_at(6);
    game.key(8, SDLK_c);
    game.key(10, SDLK_d);
    cycle_at(8);
    cycle_at(10);
    EXPECT_EQ(got, (Keys{{right, 'c'}, {right, 'd'}}));
    EXPECT_EQ(Highlighted_object, right);

    // A key right after the pointer moved is a Touched cycle; the next key
    // takes the focus under the new position.
    got.clear();
    game.move(12, 120, 110);
    game.key(12, SDLK_e);
    game.key(14, SDLK_f);
    cycle_at(12);
    EXPECT_TRUE(got.empty());
    cycle_at(14);
    EXPECT_EQ(got, (Keys{{left, 'f'}}));

    // Pointer over no object: the key is dropped.
    got.clear();
    game.move(16, 5, 5);
    game.key(18, SDLK_g);
    cycle_at(17);
    cycle_at(18);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(Highlighted_object, 0);

    // Debug keys first: the key Handle_debug_key takes (Alt+F12, the debug
    // switch) and the one Run_debug_function_key takes (Alt+F11, the debug
    // level) reach no object.
    game.move(20, PX, PY);
    DebugMode = 1;
    game.alt_key(22, SDLK_F12);
    game.alt_key(28, SDLK_F11);
    game.key(34, SDLK_z);
    got.clear();
    game.frames_until(42);
    // Alt alone reaches the focus as a key without a number.
    got.erase(std::remove_if(got.begin(), got.end(), [](const auto& k) { return k.second == 0; }), got.end());
    EXPECT_EQ(got, (Keys{{right, 'z'}}));
    EXPECT_EQ(DebugSwitch, 1);
    EXPECT_EQ(DebugLevel, 1);
    EXPECT_EQ(Debug_key_busy, 0);
    DebugMode = DebugSwitch = DebugLevel = 0;
}

// Check_for_key_or_click reads everything pending; only keys and presses count.
TEST_F(UiInput, CheckForKeyOrClickDrainsTheRing) {
    for (uint32_t code : {BLEV_LEFT_UP, BLEV_LEFT_DOUBLE}) {
        InputEvent e{};
        e.code = code;
        BLEV_PutEvent(Game_ToGame(&e));
    }
    EXPECT_EQ(Check_for_key_or_click(), 0);
    EXPECT_EQ(BLEV_RingState, 0);
    game.press(2);
    game.advance(3);
    EXPECT_EQ(Check_for_key_or_click(), 1);
    game.key(5, SDLK_q);
    game.advance(3);
    EXPECT_EQ(Check_for_key_or_click(), 1);
    EXPECT_EQ(Check_for_key_or_click(), 0);
}

// ---- Modules ------------------------------------------------------------------------------------

std::vector<std::string> g_hooks;
uint32_t g_steps[10];
std::string hook_name(const char* what, uint32_t module) {
    return std::string(what) + std::to_string(Game_ToHostAs<ModuleRecord>(module)->kind);
}
void init_hook(uint32_t m) { g_hooks.push_back(hook_name("init", m)); }
void exit_hook(uint32_t m) { g_hooks.push_back(hook_name("exit", m)); }
void init_pops(uint32_t m) {
    g_hooks.push_back(hook_name("init", m));
    Pop_module();
}

ModuleRecord module_record(uint16_t kind, uint8_t flags, void (*step)(uint32_t), void (*init)(uint32_t) = init_hook) {
    ModuleRecord r{};
    r.flags = flags;
    r.kind = kind;
    r.step = Game_RoutineId(step);
    r.init = Game_RoutineId(init);
    r.exit = Game_RoutineId(&exit_hook);
    return r;
}

ModuleRecord g_inner;
// Module 1 pushes module 2 on its first step and pops itself on its third;
// module 2 pops itself on its third step.
void step_outer(uint32_t m) {
    const uint32_t n = ++g_steps[1];
    g_hooks.push_back(hook_name("step", m) + "@" + std::to_string(timer_value));
    if (n == 1) Push_module(Game_ToGame(&g_inner));
    if (n == 3) Pop_module();
}
void step_inner(uint32_t m) {
    const uint32_t n = ++g_steps[2];
    g_hooks.push_back(hook_name("step", m) + "@" + std::to_string(timer_value));
    if (n == 3) Pop_module();
}
void step_quits(uint32_t m) {
    g_hooks.push_back(hook_name("step", m));
    if (++g_steps[3] == 2) Quit_flag = 1;
}
void step_never(uint32_t m) { g_hooks.push_back(hook_name("step", m)); }

class UiModules : public UiInput {
protected:
    void SetUp() override {
        UiInput::SetUp();
        g_hooks.clear();
        for (uint32_t& s : g_steps) s = 0;
    }
};

TEST_F(UiModules, ModalLoopsNestAndEndOnTheirPop) {
    ModuleRecord outer = module_record(1, MODULE_MODAL, step_outer);
    g_inner = module_record(2, MODULE_MODAL, step_inner);
    // Every input cycle is seen as a Touched of this object.
    Add_object(0, make_class(0, 30, {UI_TOUCHED}), 0, 0, 0, 360, 240);
    const uint32_t t0 = timer_value;
    Push_module(Game_ToGame(&outer));
    const auto at = [t0](uint32_t d) { return "@" + std::to_string(t0 + d); };
    // Step, input, refresh (one tick): the inner loop runs inside the outer's first step.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"init1", "step1" + at(0), "init2", "step2" + at(0),
                                                 "step2" + at(1), "step2" + at(2), "exit2", "step1" + at(3),
                                                 "step1" + at(4), "exit1"}));
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Modal_count, 0);
    EXPECT_EQ(Frame_ticks, 3u);
    // Input cycles: inner 2 (its third step popped it), outer 2 after the inner loop (the third popped it).
    EXPECT_EQ(calls_of(UI_TOUCHED).size(), 4u);
    EXPECT_EQ(UI_service_counters.clear_message_calls, 1u + 4u);  // the reset, two pushes, two pops
}

TEST_F(UiModules, QuitFlagEndsEveryModalLoopAndTheModulesStay) {
    ModuleRecord outer = module_record(1, MODULE_MODAL, step_outer);
    g_inner = module_record(3, MODULE_MODAL, step_quits);
    const uint32_t t0 = timer_value;
    Push_module(Game_ToGame(&outer));
    EXPECT_EQ(g_hooks,
              (std::vector<std::string>{"init1", "step1@" + std::to_string(t0), "init3", "step3", "step3"}));
    EXPECT_EQ(Module_depth, 2);
    EXPECT_EQ(Get_module_kind(0), 3);
    EXPECT_EQ(Get_module_kind(1), 1);
    EXPECT_EQ(Get_module_kind(2), 0);
    EXPECT_EQ(Get_module_kind(3), 0);
    Module_stack[3].kind = 9;  // what a popped module leaves above the top
    EXPECT_EQ(Get_module_kind(0xFFFF), 0);  // must not wrap round to entry 3
    g_hooks.clear();
    Reset_module_stack();
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"exit3", "exit1"}));
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Modal_count, 0);
}

TEST_F(UiModules, InitThatPopsItsModuleReturnsBeforeAnyStep) {
    ModuleRecord m = module_record(4, MODULE_MODAL, step_never, init_pops);
    const uint32_t before = game.ticks();
    Push_module(Game_ToGame(&m));
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"init4", "exit4"}));
    EXPECT_EQ(game.ticks(), before);  // no refresh either
    EXPECT_EQ(Module_depth, 0);
}

TEST_F(UiModules, EighthPushChangesNothingAndARefusedModalLeavesNoPop) {
    ModuleRecord plain[7];
    for (int i = 0; i < 7; i++) {
        plain[i] = module_record(uint16_t(i + 1), 0, step_never);
        Push_module(Game_ToGame(&plain[i]));
    }
    EXPECT_EQ(Module_depth, 7);
    ModuleRecord eighth = module_record(9, MODULE_MODAL, step_never);
    g_hooks.clear();
    const ModuleRecord top_before = Module_stack[7];
    Push_module(Game_ToGame(&eighth));  // modal, yet returns at once
    EXPECT_TRUE(g_hooks.empty());
    EXPECT_EQ(Modal_count, 0);
    EXPECT_EQ(std::memcmp(&Module_stack[7], &top_before, sizeof(ModuleRecord)), 0);
    // A modal module that never ran has no pop to come: the next pop is real.
    Pop_module();
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"exit7"}));
    EXPECT_EQ(Module_depth, 6);
    // The base: no Exit, nothing flushed.
    Reset_module_stack();
    g_hooks.clear();
    game.press(game.ticks() + 1);
    game.advance(2);
    Pop_module();
    EXPECT_TRUE(g_hooks.empty());
    EXPECT_EQ(BLEV_RingState, 1);
}

// A modal module at full depth whose step opens another modal module (refused)
// and then pops itself: its loop ends.
ModuleRecord g_refused_modal;
void step_opens_and_pops(uint32_t m) {
    g_hooks.push_back(hook_name("step", m));
    Push_module(Game_ToGame(&g_refused_modal));
    Pop_module();
}

TEST_F(UiModules, ModalModuleAtFullDepthPopsItselfPastARefusedModal) {
    ModuleRecord plain[6];
    for (int i = 0; i < 6; i++) {
        plain[i] = module_record(uint16_t(i + 1), 0, step_never);
        Push_module(Game_ToGame(&plain[i]));
    }
    g_refused_modal = module_record(9, MODULE_MODAL, step_never);
    ModuleRecord top = module_record(7, MODULE_MODAL, step_opens_and_pops);
    g_hooks.clear();
    Push_module(Game_ToGame(&top));
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"init7", "step7", "exit7"}));
    EXPECT_EQ(Module_depth, 6);
    EXPECT_EQ(Quit_flag, 0) << "the watchdog ended the loop";
}

// The six stacks that refuse a push at full depth (modules, object layers,
// pointers, mouse areas, text styles, print areas): each refused push makes
// only its own stack's next pop a no-op.
TEST_F(UiModules, EachStackSkipsOnlyThePopsOfItsOwnRefusedPushes) {
    static ModuleRecord plain = module_record(1, 0, step_never, init_hook);
    static UiRect area{0, 0, 100, 100};
    static PrintArea print_area{0, 0, 100, 100};
    struct Stack {
        const char* name;
        void (*push)();
        void (*pop)();
        uint16_t (*depth)();
    };
    const Stack stacks[] = {
        {"modules", [] { Push_module(Game_ToGame(&plain)); }, Pop_module, [] { return Module_depth; }},
        {"layers", [] { Push_object_layer(DSA_Screen.map); }, Pop_object_layer,
         [] { return Object_layer_depth; }},
        {"pointers", [] { Push_mouse_pointer(Mouse_pointer_address(POINTER_NORMAL)); }, Pop_mouse_pointer,
         [] { return Pointer_depth; }},
        {"mouse areas", [] { Push_mouse_area(Game_ToGame(&area)); }, Pop_mouse_area,
         [] { return Mouse_area_depth; }},
        {"styles", [] { TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle)); }, TEXT_PopStyle,
         [] { return TEXT_StyleDepth; }},
        {"print areas", [] { TEXT_PushPA(Game_ToGame(&print_area)); }, TEXT_PopPA, [] { return TEXT_PADepth; }},
    };
    uint16_t start[std::size(stacks)], full[std::size(stacks)];
    for (size_t i = 0; i < std::size(stacks); i++) start[i] = stacks[i].depth();
    for (const Stack& refused : stacks) {
        SCOPED_TRACE(refused.name);
        for (size_t i = 0; i < std::size(stacks); i++) {
            for (int n = 0; n < 8; n++) stacks[i].push();  // full, the last pushes refused
            full[i] = stacks[i].depth();
            while (stacks[i].depth() == full[i]) stacks[i].pop();  // every refused push's pop
            stacks[i].push();
            ASSERT_EQ(stacks[i].depth(), full[i]) << stacks[i].name;
        }
        refused.push();
        for (size_t i = 0; i < std::size(stacks); i++) {
            if (&stacks[i] == &refused) continue;
            stacks[i].pop();
            EXPECT_EQ(stacks[i].depth(), full[i] - 1) << stacks[i].name;
        }
        const size_t r = size_t(&refused - stacks);
        refused.pop();
        EXPECT_EQ(refused.depth(), full[r]) << "the refused push's pop";
        refused.pop();
        EXPECT_EQ(refused.depth(), full[r] - 1);
        for (size_t i = 0; i < std::size(stacks); i++)
            while (stacks[i].depth() > start[i]) stacks[i].pop();
        ERROR_ClearStack();  // the text library's overflow entries
    }
}

TEST_F(UiModules, FrameTicksAndMessages) {
    ModuleRecord keep = module_record(5, 0, step_never);
    keep.message = MODULE_KEEP_MESSAGE;
    ModuleRecord clear = module_record(6, 0, step_never);
    clear.message = 1;
    const uint32_t cleared = UI_service_counters.clear_message_calls;
    Push_module(Game_ToGame(&clear));
    Push_module(Game_ToGame(&keep));
    EXPECT_EQ(Frame_ticks, 3u);
    EXPECT_EQ(Last_frame_tick, 0u);
    Pop_module();  // keeps the message
    EXPECT_EQ(UI_service_counters.clear_message_calls - cleared, 2u);
    Pop_module();
    EXPECT_EQ(UI_service_counters.clear_message_calls - cleared, 3u);

    // Frames: the first after a push measures 1; within a tick 1; backwards the other way round.
    game.advance(5);
    Run_module_frame();
    EXPECT_EQ(Frame_ticks, 1u);
    game.advance(4);
    Run_module_frame();
    EXPECT_EQ(Frame_ticks, 5u);
    Run_module_frame();
    EXPECT_EQ(Frame_ticks, 1u);
    Last_frame_tick = timer_value + 6;
    Run_module_frame();
    EXPECT_EQ(Frame_ticks, 7u);
}

TEST_F(UiModules, InputIgnoredModuleOnlyDrains) {
    Add_object(0, make_class(0, 30, {UI_TOUCHED, UI_LEFT_CLICK}), 0, 0, 0, 360, 240);
    ModuleRecord deaf = module_record(7, MODULE_INPUT_IGNORED, step_never);
    Push_module(Game_ToGame(&deaf));
    game.press(game.ticks() + 1);
    game.frames(5);
    EXPECT_TRUE(call_log.empty());
    EXPECT_EQ(BLEV_RingState, 0);
}

TEST_F(UiModules, WatchdogEndsALoopThatNeverPops) {
    game.stop();
    ASSERT_TRUE(game.start(50));
    ModuleRecord stuck = module_record(8, MODULE_MODAL, step_never);
    Push_module(Game_ToGame(&stuck));
    EXPECT_TRUE(game.watchdog_fired());
    EXPECT_EQ(game.ticks(), 50u);
    game.stop();
    ASSERT_TRUE(game.start());  // TearDown expects a quiet watchdog
}

}  // namespace
