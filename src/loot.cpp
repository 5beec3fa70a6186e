// The loot list and the loot screen; see loot.h.
#include "src/loot.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/backpack.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/itmlogic.h"
#include "src/loot_window.h"
#include "src/main_program.h"
#include "src/map/2d_path.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/prtlogic.h"
#include "src/combat/combat.h"
#include "src/ui/checked_format.h"
#include "src/ui/pictures.h"
#include "src/ui/popup.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

// Keeps the goods waiting for the party as one block of item packets plus gold and food totals,
// and runs the modal screen on which they are taken. A battle or a leaving member fills the list,
// an Init loads the pictures and tidies it, and Loot_step closes the screen once nothing is left.
// The combat path also brings back the map and shares the experience; the leaving-member path
// returns the remainder to its owner. Packet addresses in the block are used only between
// MEM_ClaimPointer and MEM_ReleasePointer.
uint32_t Loot_list_handle = 0;
uint16_t Loot_item_count = 0;
uint32_t Loot_gold = 0;
uint32_t Loot_food = 0;
uint16_t Loot_item_list = 0;

ModuleRecord CombatLootModule = {MODULE_MODAL,
                                 0,
                                 0,
                                 LOOT_MODULE_KIND,
                                 Game_RoutineId(&Loot_step),
                                 Game_RoutineId(&Init_combat_loot_screen),
                                 Game_RoutineId(&Exit_loot_screen),
                                 Game_RoutineId(&Build_loot_screen),
                                 Game_RoutineId(&Remove_loot_screen),
                                 0};
ModuleRecord LeavingMemberLootModule = {MODULE_MODAL,
                                        0,
                                        0,
                                        LOOT_MODULE_KIND,
                                        Game_RoutineId(&Loot_step),
                                        Game_RoutineId(&Init_leaving_member_loot_screen),
                                        Game_RoutineId(&Exit_loot_screen),
                                        Game_RoutineId(&Build_loot_screen),
                                        Game_RoutineId(&Remove_loot_screen),
                                        0};

namespace {

constexpr uint32_t kBodyOffset = 742;
constexpr uint16_t kCharacterSlots = 33;

// What the running loot screen's Init set up, so that its Exit undoes that
// and no more.
struct LootScreenSetup {
    bool picture;     // full-body picture loaded, Inventory_open set
    bool background;  // the window's picture loaded
    bool screen;      // the screen built
};
// One record serves both Inits, so it describes a single loot screen at a time.
LootScreenSetup g_setup{};

// Does no range check: n = 3 gives byte 12, but n = 0 would wrap to 6 bytes before the block.
// Check n with in_list or a bounded loop first.
ItemPacket* packet_at(uint32_t block, uint16_t n) { return Game_ToHostAs<ItemPacket>(block + 6u * (n - 1u)); }

bool in_list(uint16_t n) { return n >= 1 && n <= Loot_item_count && n <= LOOT_MAX_PACKETS; }

// The common steps of both Inits; false when the member's picture could not
// be loaded (the module is popped then).
bool open_loot_screen(uint16_t member, uint16_t exit_text) {
    g_setup = LootScreenSetup{};
    Inventory_member = member;
    Inventory_data_handle = member >= 1 && member <= 6 ? Member_character_data(member) : 0;
    if (!Load_full_body_picture()) {
        Pop_module();
        return false;
    }
    // From here on Exit_loot_screen has something to undo; after a failed load every flag stays
    // false.
    g_setup.picture = true;
    ExitButtonRecord.description = exit_text;
    ExitButtonRecord.function = Game_RoutineId(&Leave_loot_screen);
    Load_picture(LOOT_PICTURE);
    g_setup.background = true;
    Inventory_open = 1;
    // Done before either Init builds the screen, so the window starts with merged stacks and no
    // gaps.
    Tidy_loot_list();
    return true;
}

}  // namespace

// ---- The list ------------------------------------------------------------------------------

uint16_t Create_loot_list() {
    if (Loot_list_handle) return 0;
    // Reset before the allocation, so that a failure leaves an empty list rather than old totals
    // without a block.
    Loot_item_count = 0;
    Loot_gold = 0;
    Loot_food = 0;
    Loot_list_handle = MEM_AllocDefault(LOOT_BLOCK_SIZE);
    if (!Loot_list_handle) return 0;
    // Needed because a zeroed packet is how this code marks an empty one.
    MEM_ClearMemory(Loot_list_handle);
    return 1;
}

void Free_loot_list() {
    Loot_item_count = 0;
    Loot_gold = 0;
    Loot_food = 0;
    if (Loot_list_handle) MEM_FreeMemory(Loot_list_handle);
    Loot_list_handle = 0;
}

// Without a list, or with a full one, the item is silently not stored, so a caller that clears its
// source afterwards must know there is room.
void Add_loot_item(uint32_t packet) {
    if (!Loot_list_handle || Loot_item_count >= LOOT_MAX_PACKETS) return;
    const auto* p = static_cast<const ItemPacket*>(Game_ToHostChecked(packet, sizeof(ItemPacket)));
    if (!p) return;
    const ItemPacket copy = *p;
    const uint32_t block = MEM_ClaimPointer(Loot_list_handle);
    if (!block) return;
    *packet_at(block, uint16_t(Loot_item_count + 1)) = copy;
    MEM_ReleasePointer(Loot_list_handle);
    // Counted only after the copy is in place; a failed claim leaves the list as it was.
    Loot_item_count++;
}

void Tidy_loot_list() {
    if (!Loot_list_handle) return;
    const uint32_t block = MEM_ClaimPointer(Loot_list_handle);
    if (!block) return;
    Loot_item_count = Merge_item_stacks(block, std::min(Loot_item_count, LOOT_MAX_PACKETS));
    MEM_ReleasePointer(Loot_list_handle);
}

// The count does not drop when a packet is emptied: it stays as a gap, and the other packets keep
// their numbers until Tidy_loot_list runs.
uint16_t Take_from_loot_list(uint16_t n, uint16_t amount, uint32_t destination) {
    if (!Loot_list_handle || !in_list(n)) return 1;
    const uint32_t block = MEM_ClaimPointer(Loot_list_handle);
    if (!block) return 1;
    ItemPacket* p = packet_at(block, n);
    if (!Item_packet_is_empty(Game_ToGame(p))) {
        // With 12 in the packet, amount 5 hands over 5 and leaves 7; amount 20 hands over 12 and
        // clears the packet. The smaller of the two always fits the byte.
        const uint8_t taken = uint8_t(std::min<uint16_t>(amount, p->quantity));
        // The removal below happens with or without a destination, so passing 0 discards the
        // items.
        if (auto* d = static_cast<ItemPacket*>(Game_ToHostChecked(destination, sizeof(ItemPacket)))) {
            *d = *p;
            d->quantity = taken;
        }
        p->quantity = uint8_t(p->quantity - taken);
        if (p->quantity == 0) *p = ItemPacket{};
    }
    MEM_ReleasePointer(Loot_list_handle);
    return 1;
}

uint16_t Put_into_loot_list(uint16_t n, uint16_t amount, uint32_t source) {
    auto* s = static_cast<ItemPacket*>(Game_ToHostChecked(source, sizeof(ItemPacket)));
    if (!s || Item_packet_is_empty(source) || !Loot_list_handle || !in_list(n)) return 1;
    const bool stacking = item_claims::stacks(Game_ToGame(s));
    const uint32_t block = MEM_ClaimPointer(Loot_list_handle);
    if (!block) return 1;
    ItemPacket* p = packet_at(block, n);
    // An upper limit so far; the branches below may lower it, and the source loses only what was
    // really moved.
    uint16_t moved = std::min<uint16_t>(amount, s->quantity);
    if (Item_packet_is_empty(Game_ToGame(p))) {
        *p = *s;
        p->quantity = uint8_t(moved);
    } else if (p->item == s->item && stacking) {
        // A packet of 95 offered 10 takes 4, and 6 stay in the source. One already at the limit
        // takes 0, which also keeps the subtraction from going below zero.
        moved = std::min<uint16_t>(moved, p->quantity < MAX_STACK ? uint16_t(MAX_STACK - p->quantity) : 0);
        p->quantity = uint8_t(p->quantity + moved);
    } else {
        moved = 0;  // another item, or one that does not stack: left as it is
    }
    MEM_ReleasePointer(Loot_list_handle);
    s->quantity = uint8_t(s->quantity - moved);
    if (s->quantity == 0) *s = ItemPacket{};
    return 1;
}

// Gold and food are tested first, so either keeps the list non-empty without a look at the block.
// A block that cannot be claimed counts as empty.
uint16_t Loot_list_is_empty() {
    if (Loot_gold || Loot_food) return 0;
    if (!Loot_list_handle) return 1;
    const uint32_t block = MEM_ClaimPointer(Loot_list_handle);
    if (!block) return 1;
    const uint16_t empty = Packets_are_empty(block, std::min(Loot_item_count, LOOT_MAX_PACKETS));
    MEM_ReleasePointer(Loot_list_handle);
    return empty;
}

// ---- After a battle ------------------------------------------------------------------------

void Show_combat_loot() {
    // The experience must be shared exactly once: here when there is nothing to loot, otherwise by
    // Init_combat_loot_screen. Another call after Push_module would give it twice.
    if (Loot_list_is_empty()) {
        Resume_map_after_combat();
        Build_module_screen();
        // The experience's text stands over the map: its picture is drawn
        // first, the party's figure on the square the battle took place on
        // (the screen still shows the map as it was when the battle began).
        Update_display();
        Distribute_combat_experience(Combat_experience);
        return;
    }
    Push_module(Game_ToGame(&CombatLootModule));
    Build_module_screen();
}

void Resume_map_after_combat() {
    Clear_combat_conditions();
    // The active member may no longer be present after the battle, and the map needs one who is.
    if (!Party_member_present(PartyList[0])) Choose_new_active_member();
    if (MapInfo.loaded && !MapInfo.is_3d) Reset_party_trail();
}

void Clear_combat_conditions() {
    for (uint16_t m = 1; m <= 6; m++) {
        // Members can be missing in the middle of 1 to 6, so the loop skips them instead of
        // stopping.
        if (!Party_member_present(m)) continue;
        for (const uint16_t c : COMBAT_ONLY_CONDITIONS) Clear_condition(Member_character_data(m), c);
    }
}

void Distribute_combat_experience(uint32_t total) {
    // Zero is turned away before the division below.
    const uint16_t living = Count_living_members();
    if (living == 0) {
        Show_narration_window(System_text_address(LOOT_TEXT_NOBODY_LIVING));
        return;
    }
    // The whole quotient: a share above 65535 is a share all the same.
    const uint32_t share = total < living ? 1 : total / living;
    char text[200];
    Format_checked_numbers(text, sizeof text, Game_ToHostAs<const char>(System_text_address(LOOT_TEXT_SHARE)),
                           share, 0, 1);
    Show_narration_window(Game_ToGame(text));
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        const uint32_t c = Member_character_data(m);
        if (!Character_is_alive(c)) continue;
        // Added in 64 bits and capped, because Set_experience takes a signed 32-bit value:
        // 2147483600 + 100 is stored as 2147483647, not as a negative number.
        const uint64_t sum = uint64_t(Get_experience(c)) + share;
        Set_experience(c, int32_t(std::min<uint64_t>(sum, INT32_MAX)));
    }
}

// ---- A leaving member ----------------------------------------------------------------------

void Collect_leaving_member_goods(uint32_t character) {
    // The flag is cleared together with the pop, so the movement module is not popped twice.
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    // A battle's list (a Remove party member event run by an Action chain
    // during the battle) is not this member's to share out.
    if (Loot_list_handle) return;
    // An existing list was ruled out just above, so 0 can only mean that the block was not to be
    // had.
    if (!Create_loot_list()) {
        Exit_code = 1;
        Quit_flag = 1;
        return;
    }
    {
        item_claims::Character c(character);
        if (!c) {
            Free_loot_list();
            return;
        }
        // Each item is copied to the list and then cleared, so it never exists twice. The 33 slots
        // are far below the list's 792 packets, so none is lost on the way.
        for (uint16_t s = 1; s <= kCharacterSlots; s++) {
            ItemPacket* p = c.packet(s);
            if (!p || Item_packet_is_empty(Game_ToGame(p))) continue;
            Add_loot_item(Game_ToGame(p));
            *p = ItemPacket{};
        }
        // The character's own gold and food are not zeroed here; the words are overwritten after
        // the screen with what is left.
        Loot_gold += c->gold;
        Loot_food += c->food;
    }
    // The code after this block counts on the screen having closed by then, since it gives back
    // whatever the party did not take. Someone with no goods gets no screen.
    if (!Loot_list_is_empty()) {
        Remove_module_screen();
        Push_module(Game_ToGame(&LeavingMemberLootModule));
        Build_module_screen();
    }
    if (const uint32_t block = MEM_ClaimPointer(Loot_list_handle)) {
        for (uint16_t n = 1; n <= std::min(Loot_item_count, LOOT_MAX_PACKETS); n++) {
            const uint32_t p = Game_ToGame(packet_at(block, n));
            // Whatever the backpack does not accept goes when the list is freed below.
            if (!Item_packet_is_empty(p)) Add_items_to_backpack(character, p);
        }
        MEM_ReleasePointer(Loot_list_handle);
    }
    {
        item_claims::Character c(character);
        if (c) {
            // The totals have 32 bits and the character's words 16, so 70000 is stored as 65535
            // instead of wrapping to 4464.
            c->gold = uint16_t(std::min(Loot_gold, LOOT_WORD_MAX));
            c->food = uint16_t(std::min(Loot_food, LOOT_WORD_MAX));
        }
    }
    Free_loot_list();
}

// ---- The loot screen ------------------------------------------------------------------------

void Init_combat_loot_screen(uint32_t) {
    const uint16_t active = PartyList[0];
    // Resume_map_after_combat, which would choose a new active member, runs only later, so member
    // 1 stands in if the active one is gone.
    const uint16_t member = Party_member_present(active) ? active : 1;
    if (!open_loot_screen(member, EXIT_TEXT_LOOT)) {
        // The battle is over all the same: the map comes back and the
        // experience is shared once.
        Resume_map_after_combat();
        Distribute_combat_experience(Combat_experience);
        return;
    }
    Resume_map_after_combat();
    Build_loot_screen(0);
    // Comes after the build, so the experience text appears over the finished loot screen.
    Distribute_combat_experience(Combat_experience);
}

// Leaves map, conditions and experience alone. If the picture fails, the module is already popped
// and Collect_leaving_member_goods carries on by returning the goods.
void Init_leaving_member_loot_screen(uint32_t) {
    if (open_loot_screen(PartyList[0], EXIT_TEXT_LEAVING_MEMBER)) Build_loot_screen(0);
}

// Relies on open_loot_screen resetting the flags at its start, so an Init that failed leaves
// nothing to undo here.
void Exit_loot_screen(uint32_t) {
    if (g_setup.screen) Remove_loot_screen(0);
    if (g_setup.picture) Exit_inventory_screen();
    if (g_setup.background) Free_picture();
    g_setup = LootScreenSetup{};
}

// Also the build routine of both module records, paired with Remove_loot_screen, so the parts can
// be taken down and rebuilt while pictures and list stay loaded.
void Build_loot_screen(uint32_t) {
    Left_display_handle = Add_object(Root_object_handle, Loot_window_class(), 0, 0, 0, LEFT_PART_WIDTH,
                                     Status_area_top);
    Inventory_screen_handle = Add_object(Root_object_handle, Inventory_screen_class(), 0, int16_t(LEFT_PART_WIDTH),
                                         0, uint16_t(Screen_width - LEFT_PART_WIDTH), Status_area_top);
    if (Left_display_handle) Execute_method(Left_display_handle, UI_DRAW, 0);
    if (Inventory_screen_handle) Execute_method(Inventory_screen_handle, UI_DRAW, 0);
    g_setup.screen = true;
}

void Remove_loot_screen(uint32_t) {
    Remove_inventory_screen(0);
    // The item list goes with its window, so its handle must not outlive the screen.
    Loot_item_list = 0;
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Screen_OPM), 0, 0, 360, Status_area_top, 0, 0);
    g_setup.screen = false;
}

void Loot_step(uint32_t) {
    Run_module_frame();
    const bool empty = Loot_list_is_empty() != 0;
    // Picking up the last item empties the list while it is still being dragged. The screen stays
    // open until the drag ends, as the item may yet be put back.
    if (Drag_active) return;
    if (empty) Pop_module();
}

// Counts first and decides afterwards, with the block released before any text or question
// appears. Items that must be kept refuse the exit, an empty list closes at once, and other
// leftovers need a yes.
void Leave_loot_screen(uint32_t) {
    uint16_t filled = 0, important = 0;
    if (Loot_list_handle) {
        if (const uint32_t block = MEM_ClaimPointer(Loot_list_handle)) {
            for (uint16_t n = 1; n <= std::min(Loot_item_count, LOOT_MAX_PACKETS); n++) {
                const uint32_t p = Game_ToGame(packet_at(block, n));
                if (Item_packet_is_empty(p)) continue;
                filled++;
                item_claims::Item item(p);
                // One such item among three is enough to refuse, without the question being asked.
                if (item && (item->flags & ITEM_FLAG_KEEP)) important++;
            }
            MEM_ReleasePointer(Loot_list_handle);
        }
    }
    if (important) {
        Show_narration_window(System_text_address(LOOT_TEXT_IMPORTANT_LEFT));
        return;
    }
    if (filled == 0 && Loot_gold == 0 && Loot_food == 0) {
        Pop_module();
        return;
    }
    // The list is not freed here, so after a yes Collect_leaving_member_goods still finds the
    // leftovers to return.
    if (Loot_requesters.yes_no(System_text_address(LOOT_TEXT_LEAVE_REST))) Pop_module();
}
