// The lock object; see lock.h.
#include "src/lock.h"

#include <cstring>
#include <string_view>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game_screens.h"
#include "src/gfx_put.h"
#include "src/invitems.h"
#include "src/item_claims.h"
#include "src/game_state.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"

namespace {

constexpr const char* kSource = "src\\door";
// Where the menu opens, measured from the lock's top left corner.
constexpr int16_t kMenuOffsetX = 16, kMenuOffsetY = 8;

// ' ' transparent; the shackle A-F (0xDA-0xDF); the body a-h (0xC2-0xC9);
// the keyhole k (0xED); the rim w-z (0xF0-0xF3).
constexpr std::string_view kPadlockRows[PADLOCK_SIZE] = {
    "       ABBBBBBA       ",
    "     ABCCCCCCCCBA     ",
    "    ABCD      DCBA    ",
    "   ABCD        DCBA   ",
    "   ABC          CBA   ",
    "   ABC          CBA   ",
    "   ABC          CBA   ",
    "   ABC          CBA   ",
    "   EFE          EFE   ",
    "  wwwwwwwwwwwwwwwwww  ",
    "  xaaaaaaaaaaaaaaaay  ",
    "  xabbbbbbbbbbbbbbgy  ",
    "  xabcccccckkccccbgy  ",
    "  xabcddddkkkkdddbgy  ",
    "  xabcddddkkkkdddbgy  ",
    "  xabceeeeekkeeeebgy  ",
    "  xabcfffffkkffffbgy  ",
    "  xabcfffffkkffffbgy  ",
    "  xabchhhhhhhhhhhbgy  ",
    "  xabbbbbbbbbbbbbbgy  ",
    "  xggggggggggggggggy  ",
    "  zzzzzzzzzzzzzzzzzz  ",
};

// Each run of letters maps to a run of palette indices: 'c' gives 0xC4 and 'D' gives 0xDD. 'k'
// lies outside a-h and has its own test; any other character, such as the space, gives 0.
constexpr uint8_t padlock_colour(char c) {
    if (c >= 'a' && c <= 'h') return uint8_t(0xC2 + (c - 'a'));
    if (c >= 'A' && c <= 'F') return uint8_t(0xDA + (c - 'A'));
    if (c == 'k') return 0xED;
    if (c >= 'w' && c <= 'z') return uint8_t(0xF0 + (c - 'w'));
    return 0;
}

// Turns the drawing into one block, row after row, the layout GFX_PutMaskedBlock is given. A
// position past a row's end would become transparent.
constexpr std::array<uint8_t, PADLOCK_SIZE * PADLOCK_SIZE> make_padlock() {
    std::array<uint8_t, PADLOCK_SIZE * PADLOCK_SIZE> out{};
    for (size_t y = 0; y < PADLOCK_SIZE; y++)
        for (size_t x = 0; x < PADLOCK_SIZE; x++)
            out[y * PADLOCK_SIZE + x] = x < kPadlockRows[y].size() ? padlock_colour(kPadlockRows[y][x]) : 0;
    return out;
}

// A wrong row length would otherwise go unnoticed, since make_padlock fills up short rows and cuts
// long ones. The assertion below stops the build instead.
constexpr bool rows_are_whole() {
    for (const std::string_view r : kPadlockRows)
        if (r.size() != PADLOCK_SIZE) return false;
    return true;
}
static_assert(rows_are_whole());

// Static because g_class keeps the table's game address long after Lock_object_class returns.
UiMethodEntry g_methods[10];
UiClass g_class{};
// Static for the same reason: LockMenu refers to it by address while the menu is open.
PopupMenuEntry g_menu_entry{};

LockObject* lock_at(uint32_t object) {
    return static_cast<LockObject*>(Game_ToHostChecked(object, sizeof(LockObject)));
}

// An address that does not resolve is passed over silently, so a lock can run without a result
// word.
void set_result(uint32_t word, uint16_t value) {
    if (auto* r = static_cast<uint16_t*>(Game_ToHostChecked(word, sizeof(uint16_t)))) *r = value;
}

// Reads back what set_result stored, or 0 when the address does not resolve.
uint16_t result_of(uint32_t word) {
    const auto* r = static_cast<const uint16_t*>(Game_ToHostChecked(word, sizeof(uint16_t)));
    return r ? *r : 0;
}

void draw_look(uint32_t object, bool pressed) {
    const LockObject* o = lock_at(object);
    if (!o) return;
    // The header is copied because the drawing calls may move the object's memory; o is not used
    // after this line.
    const UiObject h = o->header;
    Draw_object_background(object);
    if (pressed) Draw_pressed_box(Current_OPM, h.window_x, h.window_y, h.width, h.height);
    else Draw_box(Current_OPM, h.window_x, h.window_y, h.width, h.height);
    // Drawn last, over the box; the masked put leaves the box visible where the picture holds 0.
    GFX_PutMaskedBlock(Current_OPM, h.window_x + PADLOCK_X, h.window_y + PADLOCK_Y, PADLOCK_SIZE, PADLOCK_SIZE,
                       Game_ToGame(Padlock_graphic.data()));
}

// One unit of the carried packet is used up. The rest goes back to its slot
// when the lock opened, else stays on the pointer with its amount redrawn.
void use_up_one(uint32_t result_word) {
    // The test keeps a quantity of 0 from wrapping to 255.
    if (DragSlot.quantity) DragSlot.quantity--;
    // The last unit is gone: the slot is cleared whole, with its item number and flags, before the
    // drag is ended.
    if (Item_packet_is_empty(Game_ToGame(&DragSlot))) {
        DragSlot = ItemPacket{};
        End_item_drag();
    } else if (result_of(result_word) == LOCK_PICKED) {
        Finish_drag();
    } else {
        Rebuild_drag_sprite();
    }
}

}  // namespace

const std::array<uint8_t, PADLOCK_SIZE * PADLOCK_SIZE> Padlock_graphic = make_padlock();
PopupMenu LockMenu{};

uint32_t Lock_object_class() {
    // A non-zero methods address marks the class as built. The first call fills it and later calls
    // return the same address.
    if (!g_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_lock_object)},
            {UI_DRAW, Game_RoutineId(&Draw_lock_object)},
            {UI_PRESSED, Game_RoutineId(&Draw_lock_object_pressed)},
            {UI_DESCRIBE, Game_RoutineId(&Describe_lock_object)},
            {UI_DROP_CHECK, Game_RoutineId(&Check_lock_drop)},
            {UI_DROP, Game_RoutineId(&Drop_on_lock)},
            {UI_RIGHT_CLICK_DONE, Game_RoutineId(&Open_lock_menu)},
            {UI_RIGHT_CLICK, Game_RoutineId(&Track_right_click)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {0, 0},
        };
        // The count is fixed at nine methods and the closing {0, 0}; adding a method means
        // enlarging g_methods too.
        static_assert(sizeof methods == sizeof g_methods);
        std::memcpy(g_methods, methods, sizeof methods);
        g_class = UiClass{0, sizeof(LockObject), Game_ToGame(g_methods)};
    }
    return Game_ToGame(&g_class);
}

// Copies the values out of the init data, so the object does not refer to it afterwards. The
// result stays an address: the word belongs to whoever opened the lock and must outlive the
// object.
uint32_t Init_lock_object(uint32_t object, uint32_t data, uint32_t) {
    LockObject* o = lock_at(object);
    const auto* init = static_cast<const LockObjectInit*>(Game_ToHostChecked(data, sizeof(LockObjectInit)));
    if (!o || !init) return 0;
    o->lock_value = init->lock_value;
    o->key_item = init->key_item;
    o->trap = init->trap;
    o->result = init->result;
    // Starts the word as locked, so closing without success reports just that.
    set_result(o->result, LOCK_LOCKED);
    return 0;
}

uint32_t Draw_lock_object(uint32_t object, uint32_t, uint32_t) {
    draw_look(object, false);
    return 0;
}

uint32_t Draw_lock_object_pressed(uint32_t object, uint32_t, uint32_t) {
    draw_look(object, true);
    return 0;
}

uint32_t Describe_lock_object(uint32_t, uint32_t, uint32_t) {
    Execute_method(Status_line_object, UI_SET_VALUE, System_text_address(LOCK_TEXT_DESCRIBE));
    return 0;
}

// The data is the address of a cell that holds the address of the DragRecord, hence two checked
// steps. Only items dragged from the body or the backpack are accepted; a bad address or another
// kind of drag gives 0.
uint32_t Check_lock_drop(uint32_t, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    const auto* r = cell ? static_cast<const DragRecord*>(Game_ToHostChecked(*cell, sizeof(DragRecord))) : nullptr;
    return r && (r->kind == DRAG_BODY_ITEM || r->kind == DRAG_BACKPACK_ITEM) ? 1 : 0;
}

uint32_t Drop_on_lock(uint32_t object, uint32_t, uint32_t) {
    const LockObject* o = lock_at(object);
    if (!o || !Track_left_click(object)) return 0;
    // Everything needed is copied out now, because the sound and the messages below may move the
    // object. Past this point o must not be read.
    const uint16_t lock_value = o->lock_value, key = o->key_item;
    const uint32_t result_word = o->result;
    Play_sound_effect(LOCK_SAMPLE_DROP, 100, 100, 0, 0);
    uint8_t type = 0, flags = 0;
    {
        // The block limits the claim on the item list to these reads; it is released before a
        // message is shown. With no record the drop ends here and the item stays on the pointer.
        item_claims::Item item(Game_ToGame(&DragSlot));
        if (!item) return 0;
        type = item->type;
        flags = item->flags;
    }
    // Tested before the type, so the matching item opens the lock whatever its type and however
    // high the lock value.
    if (DragSlot.item == key) {
        Show_system_message(LOCK_TEXT_KEY);
        // A key of this kind loses one unit: from a stack of 3, 2 go back by Finish_drag, while
        // the last one ends the drag with a cleared slot.
        if (flags & ITEM_FLAG_USED_UP) {
            if (DragSlot.quantity) DragSlot.quantity--;
            if (Item_packet_is_empty(Game_ToGame(&DragSlot))) {
                DragSlot = ItemPacket{};
                End_item_drag();
            } else {
                Finish_drag();
            }
        } else {
            Finish_drag();
        }
        set_result(result_word, LOCK_KEY);
    } else if (type < ITEM_TYPE_LOCK_ITEM) {
        Show_system_message(LOCK_TEXT_USELESS);
    } else if (type == ITEM_TYPE_LOCK_ITEM) {
        Show_system_message(LOCK_TEXT_WRONG_ITEM);
    } else if (type == ITEM_TYPE_LOCK_TOOL && lock_value > LOCK_MAX_PICKABLE) {
        Show_system_message(LOCK_TEXT_CANNOT_PICK);
        use_up_one(result_word);
    } else if (type == ITEM_TYPE_LOCK_TOOL) {
        Show_system_message(LOCK_TEXT_TOOL);
        // Must come before use_up_one, which reads the word to decide that the remaining tools go
        // back to their slot. No skill is tested: below the limit a tool always works.
        set_result(result_word, LOCK_PICKED);
        use_up_one(result_word);
    } else {
        Show_system_message(LOCK_TEXT_USELESS);
    }
    return 0;
}

uint32_t Open_lock_menu(uint32_t object, uint32_t, uint32_t) {
    const LockObject* o = lock_at(object);
    if (!o) return 0;
    // Copied because changing the pointer or running the menu may move the object.
    const UiObject h = o->header;
    g_menu_entry = PopupMenuEntry{POPUP_CLOSES, 0, LOCK_TEXT_PICK, Game_RoutineId(&Pick_lock)};
    // The menu is given the object's handle and not its address, so Pick_lock can look the object
    // up afresh. Both menu records are filled again each time the menu opens.
    LockMenu = PopupMenu{1, System_text_address(LOCK_TEXT_MENU_TITLE), h.handle, 0, Game_ToGame(&g_menu_entry)};
    Change_mouse_pointer(Mouse_pointer_address(POINTER_STANDARD));
    Do_popup_menu(int16_t(h.window_x + kMenuOffsetX), int16_t(h.window_y + kMenuOffsetY), Game_ToGame(&LockMenu));
    return 0;
}

void Pick_lock(uint32_t handle, uint32_t) {
    // The handle is turned into the object's present address; nothing is done when that gives no
    // lock object.
    const uint32_t object = Get_object_data(uint16_t(handle), 1047, kSource);
    const LockObject* o = lock_at(object);
    if (!o) return;
    // Copied before the first message, which may move the object.
    const uint16_t lock_value = o->lock_value, trap = o->trap;
    const uint32_t result_word = o->result;
    // With the debug switch on, the lock opens before its value, the skill or the trap is looked
    // at.
    if (DebugSwitch) {
        Show_system_message(LOCK_TEXT_PICKED);
        set_result(result_word, LOCK_PICKED);
        return;
    }
    // Beyond the limit there is no attempt, so the trap cannot go off either.
    if (lock_value > LOCK_MAX_PICKABLE) {
        Show_system_message(LOCK_TEXT_CANNOT_PICK);
        return;
    }
    // The attempt rests on the first entry of PartyList, for the skill and for noticing the trap
    // alike.
    const uint32_t member = Member_character_data(PartyList[0]);
    const uint16_t skill = Get_skill(member, LOCK_SKILL);
    // Enough skill opens the lock without a roll.
    bool picked = skill >= lock_value;
    // The chance grows with the skill and shrinks with the lock value: skill 50 against lock 60
    // gives (100 - 60) x 50 / 100 = 20 in 100. Multiplying first matters, as 40 / 100 alone would
    // be cut to 0.
    if (!picked) picked = Probe_value(int16_t((100 - lock_value) * skill / 100), 100) != 0;
    if (picked) {
        Show_system_message(LOCK_TEXT_PICKED);
        set_result(result_word, LOCK_PICKED);
        return;
    }
    // Without a trap a failure changes nothing, and the player may try again.
    if (!trap) {
        Show_system_message(LOCK_TEXT_PICK_FAILED);
        return;
    }
    // A second roll, made only after a failed attempt on a trapped lock, on the member's attribute
    // out of 100.
    const bool noticed = Probe_value(int16_t(Get_attribute(member, LOCK_TRAP_ATTRIBUTE)), 100) != 0;
    // A noticed trap leaves the result word as it was, so the lock can be tried again. A sprung
    // one is reported through the word.
    if (noticed) {
        Show_system_message(LOCK_TEXT_TRAP_NOTICED);
    } else {
        Play_sound_effect(LOCK_SAMPLE_TRAP, 100, 100, 0, 0);
        Show_system_message(LOCK_TEXT_TRAP_SPRUNG);
        set_result(result_word, LOCK_TRAP_SPRUNG);
    }
    // The trap is gone either way; the object may have moved meanwhile.
    if (LockObject* again = lock_at(Get_object_data(uint16_t(handle), 1047, kSource))) again->trap = 0;
}
