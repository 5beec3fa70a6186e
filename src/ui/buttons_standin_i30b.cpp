// STAND-IN of the text button; see buttons_standin_i30b.h.
#include "src/ui/buttons_standin_i30b.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/userface.h"
#include "zk/text.h"

namespace {

// Makes a push button out of a class record and a list of handlers that the object pool finds by
// method id. Button_class returns the record's address; init then copies the fields of a
// ButtonRecord into the new object, draw paints the box and label, and left_click runs the stored
// function once Track_left_click reports success.
uint32_t init(uint32_t object, uint32_t data, uint32_t) {
    UiButton* b = Game_ToHostAs<UiButton>(object);
    const ButtonRecord r = *Game_ToHostAs<ButtonRecord>(data);
    b->kind = r.kind;
    b->mode = r.mode;
    b->value = r.value;
    b->description = r.description;
    b->content = r.content;
    b->function = r.function;
    return 0;
}

uint32_t draw(uint32_t object, uint32_t, uint32_t) {
    const UiButton b = *Game_ToHostAs<UiButton>(object);
    Draw_box(Current_OPM, b.header.window_x, b.header.window_y, b.header.width, b.header.height);
    // content leads to a cell, not to the text, so storing another address in the cell changes the
    // label at the next draw.
    if (b.kind == 0 && b.content) {
        TEXT_SetDefaultInk(1);
        TEXT_PrintCentred(Current_OPM, b.header.window_x, int16_t(b.header.window_y + 2), b.header.width,
                          *Game_ToHostAs<uint32_t>(b.content));
    }
    return 0;
}

uint32_t left_click(uint32_t object, uint32_t, uint32_t) {
    if (!Track_left_click(object)) return 0;
    if (auto* fn = Game_RoutinePtr<ButtonFunction>(Game_ToHostAs<UiButton>(object)->function)) fn(object);
    return 0;
}

UiMethodEntry g_methods[5];
UiClass g_class;

}  // namespace

uint32_t Button_class() {
    g_methods[0] = {UI_INIT, Game_RoutineId(&init)};
    g_methods[1] = {UI_DRAW, Game_RoutineId(&draw)};
    g_methods[2] = {UI_LEFT_CLICK, Game_RoutineId(&left_click)};
    g_methods[3] = {UI_TOUCHED, Game_RoutineId(&Touch_active_object)};
    // The entry with id 0 must stay last, because find_method walks the list until it meets one.
    g_methods[4] = {0, 0};
    g_class = UiClass{0, sizeof(UiButton), Game_ToGame(g_methods)};
    return Game_ToGame(&g_class);
}
