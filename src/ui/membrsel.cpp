// Member selection.
#include "src/ui/membrsel.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

namespace {

// Shows the party's portraits in a row and returns the member the player clicks.
// Select_party_member builds a six-entry table from the caller's test, gives up if no entry is 0,
// and otherwise opens a window and waits for it. init_window creates one slot for each member the
// table does not leave out. The slots look up their refusals in that table through their parent
// window, and a permitted click writes the member number through the result address. Table and
// result live on the caller's stack, so they must outlive the window.
constexpr const char* kSource = "src\\ui\\membrsel";
constexpr int kBrighten = 5, kDarken = 3, kRefused = 10;  // shading tables

enum class Look { Normal, Highlighted, Pressed };

uint32_t shading(int k) { return Game_ToGame(ShadingTables[k]); }

// The slots are direct children of the window, so one step up the parent chain is enough. The
// result can be null, and both callers check it.
MemberWindow* window_of_slot(const MemberSlot* slot, uint16_t line) {
    return Game_ToHostAs<MemberWindow>(Get_object_data(slot->header.parent, line, kSource));
}

// The slot's refusal text, 0 when the member may be chosen.
uint16_t refusal_of(const MemberSlot* slot, uint16_t line) {
    const MemberWindow* w = window_of_slot(slot, line);
    if (!w || slot->member < 1 || slot->member > 6) return 0;
    return Game_ToHostAs<uint16_t>(w->init.table)[slot->member - 1];
}

void show_status(uint32_t text) { Execute_method(Status_line_object, UI_SET_VALUE, text); }

// A number past the end of the table gives 0 instead of a read beyond it.
uint32_t system_text(uint16_t n) { return n < SYSTEM_TEXT_COUNT ? SystemTextTable[n] : 0; }

// The frame is one pixel larger than the portrait on every side: 36 x 39 around 34 x 37. The
// refusal tint comes after the frame and before the masked portrait, so it shows where the
// portrait leaves the ground visible.
uint32_t draw_slot(uint32_t object, Look look) {
    const MemberSlot slot = *Game_ToHostAs<MemberSlot>(object);
    const uint16_t refusal = refusal_of(&slot, 60);
    const uint32_t map = Current_OPM;
    const int16_t x = slot.header.window_x, y = slot.header.window_y;
    if (look == Look::Pressed) {
        Draw_pressed_box(map, int16_t(x - 1), int16_t(y - 1), MEMBER_SLOT_WIDTH + 2, MEMBER_SLOT_HEIGHT + 2);
    } else {
        // The background is laid again before the deep box, so that an earlier pressed frame or
        // tint does not remain.
        Draw_window_background(map, int16_t(x - 1), int16_t(y - 1), MEMBER_SLOT_WIDTH + 2, MEMBER_SLOT_HEIGHT + 2);
        Draw_deep_box(map, int16_t(x - 1), int16_t(y - 1), MEMBER_SLOT_WIDTH + 2, MEMBER_SLOT_HEIGHT + 2);
    }
    if (refusal) GFX_RecolourBox(map, x, y, MEMBER_SLOT_WIDTH, MEMBER_SLOT_HEIGHT, shading(kRefused));
    // The check guards the index member - 1 below; the frame is already drawn by then.
    if (slot.member < 1 || slot.member > 6) return 0;
    const uint32_t portrait = PartyMemberHandles[slot.member - 1].small_portrait;
    if (const uint32_t pixels = MEM_ClaimPointer(portrait)) {
        // The portrait needs 34 * 37 = 1258 bytes, one for each pixel. A smaller block is not
        // drawn, but its claim is still released below.
        if (MEM_GetBlockSize(portrait) >= uint32_t(MEMBER_SLOT_WIDTH) * MEMBER_SLOT_HEIGHT) {
            GFX_PutMaskedBlock(map, x, y, MEMBER_SLOT_WIDTH, MEMBER_SLOT_HEIGHT, pixels);
            // The same pixels serve as the shape for the shading, laid over the portrait just
            // drawn: darker when pressed, brighter when highlighted.
            if (look != Look::Normal)
                GFX_PutShadowBlock(map, x, y, MEMBER_SLOT_WIDTH, MEMBER_SLOT_HEIGHT, pixels,
                                   shading(look == Look::Pressed ? kDarken : kBrighten));
        }
        MEM_ReleasePointer(portrait);
    }
    return 0;
}

// data is the address of a u16 local to init_window's loop, so the number is copied into the slot
// here.
uint32_t init_slot(uint32_t object, uint32_t data, uint32_t) {
    Game_ToHostAs<MemberSlot>(object)->member = *Game_ToHostAs<uint16_t>(data);
    return 0;
}
uint32_t draw_slot_normal(uint32_t object, uint32_t, uint32_t) { return draw_slot(object, Look::Normal); }
uint32_t draw_slot_highlighted(uint32_t object, uint32_t, uint32_t) { return draw_slot(object, Look::Highlighted); }
uint32_t draw_slot_pressed(uint32_t object, uint32_t, uint32_t) { return draw_slot(object, Look::Pressed); }

uint32_t describe_slot(uint32_t object, uint32_t, uint32_t) {
    const uint16_t member = Game_ToHostAs<MemberSlot>(object)->member;
    if (member < 1 || member > 6) return 0;
    // The buffer has room for 16 characters and the closing zero.
    char name[17] = {};  // stays empty when the name cannot be had
    Get_character_name(PartyMemberHandles[member - 1].character_data, Game_ToGame(name));
    show_status(Game_ToGame(name));
    return 0;
}

// A refused member's reason appears before the press is tracked, and the click then ends with the
// result unchanged. For a permitted member the number is written first and the window closed last,
// because w points into the window object.
uint32_t slot_left_click(uint32_t object, uint32_t, uint32_t) {
    const MemberSlot slot = *Game_ToHostAs<MemberSlot>(object);
    const uint16_t refusal = refusal_of(&slot, 112);
    if (refusal) show_status(system_text(refusal));
    if (!Track_left_click(object) || refusal) return 0;
    MemberWindow* w = window_of_slot(&slot, 116);
    if (!w) return 0;
    *Game_ToHostAs<uint16_t>(w->init.result) = slot.member;
    Execute_method(slot.header.parent, UI_CLOSE, 0);
    return 0;
}

// The members to show are gathered before the window is opened, since the position of the first
// slot depends on how many there are. Refused members get a slot too; only MEMBER_NO_SLOT leaves
// one out.
uint32_t init_window(uint32_t window, uint32_t data, uint32_t) {
    MemberWindow* w = Game_ToHostAs<MemberWindow>(window);
    w->init = *Game_ToHostAs<MemberWindowInit>(data);
    const uint16_t handle = w->window.header.handle;
    const uint16_t* table = Game_ToHostAs<uint16_t>(w->init.table);
    uint16_t listed[6];
    uint16_t n = 0;
    for (uint16_t m = 1; m <= 6; m++)
        if (table[m - 1] != MEMBER_NO_SLOT) listed[n++] = m;
    Open_window(window);
    // Slots stand 38 apart, 34 wide with a gap of 4, so n of them take 38 * n - 4 of the window's
    // 270. For n = 6 the first starts at 23 and the last ends at 247, leaving 23 on the right; for
    // n = 1 the margins are 118.
    const int16_t first = int16_t((274 - 38 * n) / 2);
    for (uint16_t i = 0; i < n; i++) {
        uint16_t member = listed[i];
        Add_object(handle, Member_slot_class(), Game_ToGame(&member), int16_t(first + 38 * i), 11,
                   MEMBER_SLOT_WIDTH, MEMBER_SLOT_HEIGHT);
    }
    return 0;
}

uint32_t draw_member_window(uint32_t window, uint32_t, uint32_t) {
    Draw_window(window);
    const MemberWindow* w = Game_ToHostAs<MemberWindow>(window);
    const uint16_t handle = w->window.header.handle;
    if (const uint32_t title = w->init.title) {
        const uint32_t map = window + offsetof(WindowObject, drawing_map);
        // The box starts below the portraits, which end at y 48. The print area is inset by 2 on
        // each side, giving 239 x 28.
        Draw_pressed_box(map, 13, 55, 243, 32);
        // Print areas are screen positions; the box lies inside the window.
        PrintArea area{int16_t(w->window.header.x + 15), int16_t(w->window.header.y + 57), 239, 28};
        TEXT_PushPA(Game_ToGame(&area));
        TEXT_SetDefaultInk(1);
        TEXT_DisplayProcessedText(map, title, 0);
        TEXT_PopPA();
    }
    Execute_child_methods(handle, UI_DRAW, 0);
    return 0;
}

// With a text set, a right click shows it and the window stays open; with 0 it closes and the
// result keeps its 0xFFFF.
uint32_t member_window_right_click(uint32_t window, uint32_t data, uint32_t entry) {
    const uint16_t text = Game_ToHostAs<MemberWindow>(window)->init.right_click_text;
    if (text) {
        show_status(system_text(text));
        return 0;
    }
    return Close_window(window, data, entry);
}

UiMethodEntry g_window_methods[9];
UiMethodEntry g_slot_methods[8];
UiClass g_window_class, g_slot_class;

}  // namespace

uint16_t (*Select_party_member_hook)(uint32_t, uint32_t, uint16_t) = nullptr;

// Built on the first call, while the class's methods field is still zero, and reused afterwards.
// The object size covers the init record behind the window part, which init_window fills.
uint32_t Member_window_class() {
    if (!g_window_class.methods) {
        g_window_methods[0] = {UI_INIT, Game_RoutineId(&init_window)};
        g_window_methods[1] = {UI_EXIT, Game_RoutineId(&Exit_window)};
        g_window_methods[2] = {UI_DRAW, Game_RoutineId(&draw_member_window)};
        g_window_methods[3] = {UI_UPDATE, Game_RoutineId(&Update_window)};
        g_window_methods[4] = {UI_RIGHT_CLICK, Game_RoutineId(&member_window_right_click)};
        // A slot's choice closes the window through this entry, so it works even when a right
        // click is set to show a text.
        g_window_methods[5] = {UI_CLOSE, Game_RoutineId(&Close_window)};
        g_window_methods[6] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_window_methods[7] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)};
        g_window_methods[8] = {0, 0};
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(MemberWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Member_slot_class() {
    if (!g_slot_class.methods) {
        g_slot_methods[0] = {UI_INIT, Game_RoutineId(&init_slot)};
        g_slot_methods[1] = {UI_DRAW, Game_RoutineId(&draw_slot_normal)};
        g_slot_methods[2] = {UI_PRESSED, Game_RoutineId(&draw_slot_pressed)};
        g_slot_methods[3] = {UI_HIGHLIGHT, Game_RoutineId(&draw_slot_highlighted)};
        g_slot_methods[4] = {UI_DESCRIBE, Game_RoutineId(&describe_slot)};
        g_slot_methods[5] = {UI_LEFT_CLICK, Game_RoutineId(&slot_left_click)};
        g_slot_methods[6] = {UI_TOUCHED, Game_RoutineId(&Touch_active_object)};
        g_slot_methods[7] = {0, 0};
        g_slot_class = UiClass{0, sizeof(MemberSlot), Game_ToGame(g_slot_methods)};
    }
    return Game_ToGame(&g_slot_class);
}

uint16_t Select_party_member(uint32_t title, uint32_t test, uint16_t right_click_text) {
    if (Select_party_member_hook) return Select_party_member_hook(title, test, right_click_text);
    // Unlike an item test, a member test receives the character-data handle, not a claimed
    // address. Without a test every present member may be chosen.
    MemberTest* fn = Game_RoutinePtr<MemberTest>(test);
    uint16_t table[6];
    uint16_t choosable = 0;
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) table[m - 1] = MEMBER_NO_SLOT;
        else table[m - 1] = fn ? fn(PartyMemberHandles[m - 1].character_data) : 0;
        // Counts the zero entries. A table of {0, 7, 0xFFFF, 0, 0xFFFF, 0xFFFF} gives 2 choosable
        // members but three slots, as the refused member 2 is shown as well.
        choosable += table[m - 1] == 0;
    }
    // Refused members alone do not open the window, so the caller must tell this 0 from the 0xFFFF
    // of a window closed without a choice.
    if (!choosable) return 0;
    uint16_t result = 0xFFFF;
    MemberWindowInit init{title, Game_ToGame(&result), Game_ToGame(table), right_click_text};
    Push_module(Game_ToGame(&WindowModule));
    const int16_t x = int16_t((int32_t(Screen_width) - MEMBER_WINDOW_WIDTH) / 2);
    // Centred in the space above the status area, not on the whole screen as the item window is.
    const int16_t y = int16_t((int32_t(Status_area_top) - MEMBER_WINDOW_HEIGHT) / 2);
    const uint16_t w = Add_object(0, Member_window_class(), Game_ToGame(&init), x, y, MEMBER_WINDOW_WIDTH,
                                  MEMBER_WINDOW_HEIGHT);
    Execute_method(w, UI_DRAW, 0);
    // init, table and result are locals that the window reaches by address, so the function must
    // not return before the window is gone.
    Wait_for_object(w);
    return result;
}
