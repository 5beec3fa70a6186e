// The yes/no requester.
#include "src/ui/boolreq.h"

#include <iterator>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/memory_setup.h"
#include "src/ui/buttons.h"
#include "src/ui/highlight.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

// Source-file name of this file's error entries.
constexpr char kSource[] = "src\\ui\\boolreq";

namespace {

// Puts a question with two buttons on the screen and holds the caller until it is answered.
// Ask_question keeps the answer in a local variable, whose address travels through the Init record
// into the window. A button's function writes 1 or 0 to that address and deletes the window
// Ask_question is waiting on. The class and the button records are static and filled once, while
// the label cells are filled again by each Init.
constexpr int16_t kWidth = 260, kHeight = 74;

// The button records point at these cells and not at the texts, so the records can stay fixed
// while the labels change from question to question.
uint32_t g_label_cells[2];
ButtonRecord g_answer_buttons[2];
UiClass g_class;
UiMethodEntry g_methods[6];

// The order matters: the parent handle comes from the button and the result address from the
// window, so both are read before the window is deleted. A result address that fails the check is
// skipped, but the window still closes.
void answer(uint32_t button, uint16_t value) {
    const uint16_t parent = Game_ToHostAs<UiObject>(button)->parent;
    const uint32_t window = Get_object_data(parent, 31, kSource);
    if (!window) return;
    if (auto* cell = static_cast<uint16_t*>(Game_ToHostChecked(Game_ToHostAs<YesNoWindow>(window)->result, 2)))
        *cell = value;
    Delete_object(parent);
}

}  // namespace

uint32_t Yes_no_window_class() {
    // The methods field is 0 until the first call and so marks whether the tables are filled. The
    // button records are filled in the same pass, because Init_yes_no_window needs them as soon as
    // an object of this class is added.
    if (!g_class.methods) {
        const UiMethodEntry rows[] = {
            {UI_INIT, Game_RoutineId(&Init_yes_no_window)},
            {UI_EXIT, Game_RoutineId(&Exit_window)},
            {UI_DRAW, Game_RoutineId(&Draw_yes_no_window)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
            {0, 0},
        };
        // Stops the build when a row is added without enlarging g_methods.
        static_assert(sizeof rows == sizeof g_methods);
        for (size_t i = 0; i < std::size(rows); i++) g_methods[i] = rows[i];
        g_class = UiClass{UI_OBJECT_WINDOW, sizeof(YesNoWindow), Game_ToGame(g_methods)};
        g_answer_buttons[0] = ButtonRecord{BUTTON_TEXT, BUTTON_PUSH, 0, BUTTON_NO_DESCRIPTION,
                                           Game_ToGame(&g_label_cells[0]), Game_RoutineId(&Choose_first_answer)};
        g_answer_buttons[1] = ButtonRecord{BUTTON_TEXT, BUTTON_PUSH, 0, BUTTON_NO_DESCRIPTION,
                                           Game_ToGame(&g_label_cells[1]), Game_RoutineId(&Choose_second_answer)};
    }
    return Game_ToGame(&g_class);
}

uint16_t Ask_question(uint32_t question, uint32_t first_label, uint32_t second_label) {
    // Preset to the second answer: a quit during the wait must not return an
    // answer nobody gave as if it were the first.
    uint16_t result = 0;
    // The record and the result cell live in this stack frame, so the function must not return
    // while the window can still write its answer.
    YesNoRecord record{question, first_label, second_label, Game_ToGame(&result)};
    Push_module(Game_ToGame(&WindowModule));
    const uint16_t h = Add_object(0, Yes_no_window_class(), Game_ToGame(&record), int16_t((Screen_width - kWidth) / 2),
                                  int16_t((Status_area_top - kHeight) / 2), kWidth, kHeight);
    Execute_method(h, UI_DRAW, 0);
    Wait_for_object(h);
    return result;
}

uint16_t Ask_yes_no(uint32_t question) {
    return Ask_question(question, SystemTextTable[SYSTEXT_YES], SystemTextTable[SYSTEXT_NO]);
}

uint32_t Init_yes_no_window(uint32_t window, uint32_t data, uint32_t) {
    const auto* r = static_cast<const YesNoRecord*>(Game_ToHostChecked(data, sizeof(YesNoRecord)));
    if (!r) return 0;
    YesNoWindow* w = Game_ToHostAs<YesNoWindow>(window);
    w->question = r->question;
    w->result = r->result;
    const uint16_t h = Game_ToHostAs<UiObject>(window)->handle;
    Open_window(window);
    g_label_cells[0] = r->first_label;
    g_label_cells[1] = r->second_label;
    // The two buttons sit evenly in the 260 wide window: 25 + 100 = 125, a gap of 10, then 135 +
    // 100 = 235, which leaves 25 on the right.
    Add_object(h, Button_class(), Game_ToGame(&g_answer_buttons[0]), 25, 50, 100, 11);
    Add_object(h, Button_class(), Game_ToGame(&g_answer_buttons[1]), 135, 50, 100, 11);
    return 0;
}

uint32_t Draw_yes_no_window(uint32_t window, uint32_t, uint32_t) {
    const uint16_t h = Game_ToHostAs<UiObject>(window)->handle;
    Draw_window(window);
    const YesNoWindow* w = Game_ToHostAs<YesNoWindow>(window);
    if (w->question) {
        const uint32_t map = Game_ToGame(&w->base.drawing_map);
        // The text area set below keeps two pixels clear inside this box: 13 + 2 = 15 and 12 + 2 =
        // 14 for the corner, 233 - 4 = 229 and 32 - 4 = 28 for the size. Change them together.
        Draw_pressed_box(map, 13, 12, 233, 32);
        // Print areas are screen positions; the box lies inside the window.
        UiRect area{int16_t(w->base.header.x + 15), int16_t(w->base.header.y + 14), 229, 28};
        TEXT_PushPA(Game_ToGame(&area));
        TEXT_SetDefaultInk(1);
        TEXT_DisplayProcessedText(map, w->question, 0);
        TEXT_PopPA();
    }
    // The buttons come last, so that the window drawn above does not cover them.
    Execute_child_methods(h, UI_DRAW, 0);
    return 0;
}

void Choose_first_answer(uint32_t button) { answer(button, 1); }
void Choose_second_answer(uint32_t button) { answer(button, 0); }
