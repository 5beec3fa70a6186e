// Taking and putting items: the refusals and their order, the action
// templates and an answering chain, the units a take hands over, the body
// slot search, and the packet moves into the backpack.
#include <gtest/gtest.h>

#include "item_move_fixture.h"
#include "platform/routines.h"
#include "src/item_actions.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace item_test;

using ItemActions = ItemMoves;

// Takes from body and backpack slots with the curse and combat tests.
TEST_F(ItemActions, TakeRefusalsAndTheirOrder) {
    // A text of 0 stands for no message at all, so the same field gives both the expected number
    // and the expected count of messages.
    struct Case {
        const char* what;
        uint16_t slot, item;
        uint8_t flags;
        uint16_t debug, combat;
        uint32_t result;
        uint16_t text;
    };
    // The curse and combat tests guard body slots; the slot 12 rows show the same flags and items
    // passing from the backpack. The last row proves the order from the other side: the debug
    // switch drops the curse test but not the combat test, so the refusal changes from 63 to 65.
    const Case cases[] = {
        {"cursed body item", 4, DAGGER, PACKET_FLAG_CURSED, 0, 0, 0, 63},
        {"cursed body item, debug switch on", 4, DAGGER, PACKET_FLAG_CURSED, 1, 0, 1, 0},
        {"cursed backpack item", 12, DAGGER, PACKET_FLAG_CURSED, 0, 0, 1, 0},
        {"fixed body item in combat", 6, SHIELD, 0, 0, 1, 0, 65},
        {"fixed body item outside combat", 6, SHIELD, 0, 0, 0, 1, 0},
        {"fixed backpack item in combat", 12, SHIELD, 0, 0, 1, 1, 0},
        {"cursed and fixed in combat: the curse first", 6, SHIELD, PACKET_FLAG_CURSED, 0, 1, 0, 63},
        {"cursed and fixed, debug switch on", 6, SHIELD, PACKET_FLAG_CURSED, 1, 1, 0, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new character per row keeps a successful take from emptying the slot that a later row
        // relies on.
        const uint32_t h = character({{c.slot, 1, c.item, c.flags}});
        DebugSwitch = c.debug;
        In_combat = c.combat;
        Recorded_system_messages = {};
        // A destination of 0 is accepted: on success the unit leaves the slot without being handed
        // to a packet.
        EXPECT_EQ(Take_item_from_slot(h, c.slot, 1, 0), c.result);
        EXPECT_EQ(Recorded_system_messages.count, c.text ? 1u : 0u);
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        // The slot holds one unit, so a successful take empties it and the item number falls to 0,
        // while a refusal must leave the item in place.
        EXPECT_EQ(slot(h, c.slot).item, c.result ? 0 : c.item);
    }
    // An empty slot, a slot out of range: nothing, no message.
    const uint32_t h = character({});
    // The last row above ended with message 65 recorded, so the recorder must be cleared before
    // silence can be checked.
    Recorded_system_messages = {};
    EXPECT_EQ(Take_item_from_slot(h, 5, 1, 0), 0u);
    // Slot 33 is still a valid backpack slot in the tests below, which makes 34 the first number
    // past the range.
    EXPECT_EQ(Take_item_from_slot(h, 34, 1, 0), 0u);
    EXPECT_EQ(Recorded_system_messages.count, 0u);
}

// Puts into body slots: the first failing test wins; the backpack has none.
TEST_F(ItemActions, PutRefusalsAndTheirOrder) {
    struct Case {
        const char* what;
        uint16_t item;
        uint8_t flags;
        uint8_t race, sex, cls;
        uint16_t held;  // item in body slot 4 (0 none)
        uint16_t combat, slot;
        uint32_t result;
        uint16_t text;
        int left;  // units left of the source's 2
    };
    // Rows that fail two tests at once fix the order. The shield in combat is also broken but
    // reports 67, not 194; the robe with class 1 and sex 0 reports 195, not 196. With a dagger in
    // slot 4, race 0 cannot put the axe in slot 6, but race 1 can. Slot 0 means the backpack as a
    // whole and moves the full source, so both units go although 1 is asked; slot 15 takes just
    // the one.
    const Case cases[] = {
        {"fixed in combat, and broken", SHIELD, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 1, 6, 0, 67, 2},
        {"broken", HELM, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0, 1, 0, 194, 2},
        {"broken into the backpack", HELM, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0, 15, 1, 0, 1},
        {"fixed in combat anywhere into the backpack", SHIELD, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
        {"wrong class and wrong sex: class first", ROBE, 0, 0, 0, 1, 0, 0, 2, 0, 195, 2},
        {"wrong sex", ROBE, 0, 0, 0, 2, 0, 0, 2, 0, 196, 2},
        {"class 2, sex 1", ROBE, 0, 0, 1, 2, 0, 0, 2, 1, 0, 1},
        {"class 31 not in a mask of bit 2", ROBE, 0, 0, 1, 31, 0, 0, 2, 0, 195, 2},
        {"two hands beside one, race 0", AXE, 0, 0, 0, 0, DAGGER, 0, 6, 0, 197, 2},
        {"two hands beside one, race 1", AXE, 0, 1, 0, 0, DAGGER, 0, 6, 1, 0, 1},
        {"one hand beside one, race 2", DAGGER, 0, 2, 0, 0, DAGGER, 0, 6, 1, 0, 1},
        {"cursed items may be equipped", HELM, PACKET_FLAG_CURSED, 0, 0, 0, 0, 0, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Slot> held;
        if (c.held) held.push_back({4, 1, c.held});
        const uint32_t h = character(held, c.race, c.sex, c.cls);
        In_combat = c.combat;
        Recorded_system_messages = {};
        // The 9 in the last field differs from the body slots used here, so finding it in the
        // target later shows that it came from the source and was not filled in from the slot
        // number.
        ItemPacket& source = loose(2, c.item, c.flags, 9);
        EXPECT_EQ(Put_item_into_slot(h, c.slot, 1, at(source)), c.result);
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        EXPECT_EQ(source.quantity, c.left);
        // Backpack rows are judged by the units left in the source, since slot 0 names no single
        // packet to look at.
        if (c.result && c.slot >= 1 && c.slot <= 9) {
            EXPECT_EQ(slot(h, c.slot), (P{1, c.item, c.flags, 9}));  // the whole packet travels
        }
    }
    // An empty source: 0 without a message.
    EXPECT_EQ(Put_item_into_slot(character({}), 1, 1, at(loose(0, HELM))), 0u);
    EXPECT_EQ(Put_item_into_slot(character({}), 1, 1, 0), 0u);
}

// What the chain search sees of an action, and what it may decide.
ActionRecord g_seen;
// The record and its data are copied while the action runs, so the tests can check them after the
// move has returned without relying on the originals still being there.
ItemActionData g_seen_data;
uint16_t g_claims_during_action = 0;
bool g_allocate = false;

// Runs inside the action, before the ordinary effect, and receives the game address of the action
// record. It follows action_data from there to the character, slot and packet of the move.
void watching_chain(uint32_t record) {
    g_seen = *Game_ToHostAs<ActionRecord>(record);
    g_seen_data = *Game_ToHostAs<ItemActionData>(g_seen.action_data);
    int claims = 0;
    // This counts handles that are in use and claimed, so a block claimed twice still adds one.
    // The tests need just zero or not zero.
    for (const MemoryHandle& h : MEM_Handles) claims += h.block != 0 && h.claims != 0;
    g_claims_during_action = uint16_t(claims);
    // In stress mode an allocation moves every unclaimed block.
    if (g_allocate) MEM_FreeMemory(MEM_AllocDefault(64));
}

// Global set 1 answers the four item moves.
void watch_item_moves(ActionAnswer answer) {
    Start_action_watch({ACTION_PUT_BODY_ITEM, ACTION_TAKE_BODY_ITEM, ACTION_TAKE_ITEM, ACTION_PUT_ITEM}, answer);
    Action_watch.hook = &watching_chain;
}

// The watching answer lets the ordinary effect go ahead, so the moves below really change the
// character and have to be undone between the two passes.
TEST_F(ItemActions, TemplatesAndAnsweringChains) {
    watch_item_moves(ActionAnswer::watch);
    const uint32_t h = character({{4, 1, DAGGER}, {12, 10, ARROWS}});
    struct Case {
        bool take;
        uint16_t slot, type, value, sub_value;
    };
    // The action type depends on the direction and the kind of slot: 48 and 47 take from and put
    // into a body slot, 54 and 65 do the same for the backpack. Slot 0 counts as backpack, and
    // slots 1 and 9 check both ends of the body range. The value is the item number, for a take
    // read from the slot and for a put from the source packet.
    const Case cases[] = {
        {true, 4, 48, DAGGER, 3}, {true, 12, 54, ARROWS, 7}, {false, 0, 65, HELM, 1},
        {false, 1, 47, HELM, 1},  {false, 20, 65, HELM, 1},  {false, 9, 47, HELM, 1},
    };
    // Inventory_member is 3 in both passes, but with the inventory closed the actor must come out
    // as kind 0, member 0. This shows that a leftover member number is ignored.
    for (int open = 0; open < 2; open++) {
        Inventory_open = uint16_t(open);
        Inventory_member = 3;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "inventory " << open << " slot " << c.slot);
            ItemPacket& p = loose(1, HELM);
            // Clearing the copy makes a move that never reaches the chain fail the checks below
            // instead of passing on the previous row's record.
            g_seen = {};
            // The return values are ignored on purpose: the record is complete before the default
            // callback decides whether anything moves.
            if (c.take) Take_item_from_slot(h, c.slot, 1, 0);
            else Put_item_into_slot(h, c.slot, 1, at(p));
            EXPECT_EQ(+g_seen.flags, ACTION_FLAG_CHAIN_STARTED) << "the template's flags are 0";
            EXPECT_EQ(+g_seen.actor_kind, open ? 1 : 0);
            EXPECT_EQ(+g_seen.actor_member, open ? 3 : 0);
            EXPECT_EQ(+g_seen.action_type, c.type);
            EXPECT_EQ(+g_seen.value, c.value);
            EXPECT_EQ(+g_seen.sub_value, c.sub_value);
            EXPECT_EQ(+g_seen.default_callback,
                      c.take ? Game_RoutineId(&Take_item_default) : Game_RoutineId(&Put_item_default));
            EXPECT_EQ(+g_seen_data.character, h);
            EXPECT_EQ(+g_seen_data.slot, c.slot);
            EXPECT_EQ(+g_seen_data.packet, c.take ? 0u : at(p));
        }
        // Put back what the defaults took.
        Put_item_into_slot(h, 4, 1, at(loose(1, DAGGER)));
        // The take removed one of the 10 arrows, so one unit from the loose packet brings the
        // stack back to 10 for the second pass.
        Put_item_into_slot(h, 12, 1, at(loose(10, ARROWS)));
    }

    // A chain that refuses the ordinary effect: 0, and no default callback.
    const uint32_t k = character({{4, 1, DAGGER, PACKET_FLAG_CURSED}, {12, 10, ARROWS}});
    watch_item_moves(ActionAnswer::refuse);
    EXPECT_EQ(Take_item_from_slot(k, 4, 1, 0), 0u);
    // The dagger is cursed, yet message 63 does not appear: the refusal tests belong to the
    // default callback, which this answer keeps from running.
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    EXPECT_EQ(slot(k, 4).item, DAGGER);
    EXPECT_EQ(Take_item_from_slot(k, 12, 3, 0), 0u);
    EXPECT_EQ(slot(k, 12).quantity, 10);
    ItemPacket& p = loose(1, HELM);
    EXPECT_EQ(Put_item_into_slot(k, 0, 1, at(p)), 0u);
    EXPECT_EQ(p.quantity, 1);
    // One that lets it take place at once: the default callback runs once.
    watch_item_moves(ActionAnswer::carry_out);
    EXPECT_EQ(Take_item_from_slot(k, 12, 3, 0), 1u);
    // 10 less 3 leaves 7; a default callback that ran twice would leave 4.
    EXPECT_EQ(slot(k, 12).quantity, 7);
    EXPECT_EQ(Action_watch.count, 1u);
    // The action must be off the stack again once the move returns, also when the chain itself
    // carried out the effect.
    EXPECT_EQ(Action_stack_depth, 0);
}

// Nothing of a character record or the item list is held while an action
// runs, so a chain that moves memory cannot leave a stale address behind.
TEST_F(ItemActions, NoClaimHeldAcrossAnAction) {
    const uint32_t h = character({{4, 1, DAGGER}, {12, 10, ARROWS}});
    watch_item_moves(ActionAnswer::watch);
    // From here on the hook allocates and frees a block inside each action, which together with
    // stress mode moves the unclaimed blocks while the move is still under way.
    g_allocate = true;
    const uint16_t stress = MEM_StressMode;
    MEM_StressMode = 1;
    ItemPacket& d = loose(0, 0);
    EXPECT_EQ(Take_item_from_slot(h, 12, 4, at(d)), 1u);
    EXPECT_EQ(g_claims_during_action, 0);
    EXPECT_EQ(read_packet(d), (P{4, ARROWS, 0, 12}));
    EXPECT_EQ(Put_item_into_slot(h, 6, 1, at(loose(1, SHIELD))), 1u);
    EXPECT_EQ(g_claims_during_action, 0);
    // Slot 0 lets the backpack choose the packet: the 4 arrows rejoin the 6 left in slot 12, which
    // gives the 10 checked below.
    EXPECT_EQ(Put_item_into_slot(h, 0, 4, at(d)), 1u);
    EXPECT_EQ(g_claims_during_action, 0);
    // Both switches are global and would otherwise carry over into later tests. The EXPECT checks
    // above do not leave the test on failure, so this restore is still reached.
    MEM_StressMode = stress;
    g_allocate = false;
    EXPECT_EQ(slot(h, 6), (P{1, SHIELD, 0, 0}));
    EXPECT_EQ(slot(h, 12), (P{10, ARROWS, 0, 12}));
    EXPECT_EQ(slot(h, 4), (P{1, DAGGER, 0, 4}));
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

// A take hands the destination exactly the units the slot gave up.
TEST_F(ItemActions, TakeHandsOverTheUnitsRemoved) {
    struct Case {
        const char* what;
        uint16_t slot;
        uint8_t held;
        uint16_t asked;
        int given, left;
    };
    // A body slot gives up exactly one unit whatever is asked, so 5 and 0 both yield 1. A backpack
    // packet gives the smaller of asked and held: 20 from 12 yields 12, and 0 yields nothing and
    // makes the take return 0.
    const Case cases[] = {
        {"4 of a backpack packet of 10", 12, 10, 4, 4, 6},
        {"5 from a body slot", 2, 1, 5, 1, 0},
        {"0 from a body slot: still one", 3, 1, 0, 1, 0},
        {"20 from a backpack packet of 12", 14, 12, 20, 12, 0},
        {"all of a backpack packet", 33, 7, 7, 7, 0},
        {"0 of a backpack packet: no take", 20, 7, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t h = character({{c.slot, c.held, ARROWS, PACKET_FLAG_IDENTIFIED}});
        ItemPacket& d = loose(0, 0);
        EXPECT_EQ(Take_item_from_slot(h, c.slot, c.asked, at(d)), c.given ? 1u : 0u);
        // On success the item, flags and last field travel with the units; when nothing is taken
        // the destination must stay an empty packet.
        EXPECT_EQ(read_packet(d), c.given ? (P{c.given, ARROWS, PACKET_FLAG_IDENTIFIED, c.slot}) : P{});
        EXPECT_EQ(slot(h, c.slot).quantity, c.left);
        // An emptied slot must be cleared as a whole, not merely set to quantity 0.
        if (!c.left) {
            EXPECT_TRUE(cleared(h, c.slot));
        }
    }
}

TEST_F(ItemActions, RemoveItemsFromSlot) {
    const uint32_t h = character({{2, 1, HELM}, {10, 12, ARROWS}, {11, 12, ARROWS}, {12, 1, RING}});
    Remove_items_from_slot(h, 2, 5);  // a body slot loses one unit
    EXPECT_TRUE(cleared(h, 2));
    Remove_items_from_slot(h, 10, 5);
    EXPECT_EQ(slot(h, 10).quantity, 7);
    // Asking for more than the 12 held empties the packet; the count must not wrap below zero.
    Remove_items_from_slot(h, 11, 20);
    EXPECT_TRUE(cleared(h, 11));
    Remove_items_from_slot(h, 0, 1);
    // Slots 0 and 34 lie on either side of the valid range and are ignored without a return value
    // to tell so.
    Remove_items_from_slot(h, 34, 1);
    EXPECT_EQ(slot(h, 12).item, RING);
}

TEST_F(ItemActions, FindBodySlotForItem) {
    struct Case {
        const char* what;
        uint16_t item;  // its place
        uint8_t race;
        std::vector<uint16_t> taken;
        uint16_t slot;
    };
    // 0xFFFF means no slot. Places 7 and 9 stand in for each other, while 1 and 6 have no
    // substitute. An either-hand item tries 4 first and then 3, but 3 is offered to race 1 and not
    // to race 0, even though slot 6 is free there.
    const std::vector<Case> cases = {
        {"place 1 free", HELM, 0, {}, 1},
        {"place 1 taken", HELM, 0, {1}, 0xFFFF},
        {"place 7 taken, 9 free", RING, 0, {7}, 9},
        {"place 7 and 9 taken", RING, 0, {7, 9}, 0xFFFF},
        {"place 9 taken, 7 free", TORCH, 0, {9}, 7},
        {"place 6 taken, no stand-in", SHIELD, 0, {6}, 0xFFFF},
        {"either hand, 4 free", DAGGER, 0, {}, 4},
        {"either hand, 4 taken, race 1", DAGGER, 1, {4}, 3},
        {"either hand, 4 taken, race 0, 6 free", DAGGER, 0, {4}, 0xFFFF},
        {"either hand, 4 and 3 taken, race 1", DAGGER, 1, {3, 4}, 0xFFFF},
        {"place 0", HEIRLOOM, 0, {}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Slot> slots;
        for (uint16_t s : c.taken) slots.push_back({s, 1, FIRST_FILLER});
        // The search takes just the item data as argument and finds the character through this
        // global handle, so it must be set before the call.
        Inventory_data_handle = character(slots, c.race);
        ItemPacket& p = loose(1, c.item);
        const uint32_t data = Get_item_data(at(p));
        ASSERT_NE(data, 0u);
        EXPECT_EQ(Find_body_slot_for_item(data), c.slot);
        // This pairs with Get_item_data and must come after the search, which still reads through
        // the data address.
        Release_item_data();
    }
}

TEST_F(ItemActions, AddItemsToBackpack) {
    // 30 arrows into stacks of 95 and 97 with no empty packet.
    uint32_t h = full_character({{12, 95, ARROWS}, {20, 97, ARROWS}});
    ItemPacket& s = loose(30, ARROWS, 0, 5);
    Add_items_to_backpack(h, at(s));
    EXPECT_EQ(slot(h, 12).quantity, 99);
    EXPECT_EQ(slot(h, 20).quantity, 99);
    // Slot 12 has room for 4 and slot 20 for 2, so 6 of the 30 units move and 24 remain.
    EXPECT_EQ(read_packet(s), (P{24, ARROWS, 0, 5}));
    // Through the put action: still 1, the units stay in the source.
    EXPECT_EQ(Put_item_into_slot(h, 0, 1, at(s)), 1u);
    // The put into slot 0 reports 1 even though nothing could move, so callers must read the
    // source's quantity to learn what was left. A put into one named backpack slot returns 0 in
    // that case.
    EXPECT_EQ(s.quantity, 24);

    // Stacks of 99 are passed by; the rest goes whole into the first empty packet.
    h = character({{10, 99, ARROWS}, {11, 90, ARROWS}, {12, 1, RING}, {15, 50, ARROWS}});
    // Of the 70 units, 9 fill slot 11 and 49 fill slot 15, leaving 12 for slot 13. Stacks are
    // topped up before an empty packet is used, even when the stack lies behind it. The identified
    // flag on the source does not prevent merging with unflagged stacks.
    ItemPacket& t = loose(70, ARROWS, PACKET_FLAG_IDENTIFIED, 8);
    Add_items_to_backpack(h, at(t));
    EXPECT_EQ(slot(h, 10).quantity, 99);
    EXPECT_EQ(slot(h, 11).quantity, 99);
    EXPECT_EQ(slot(h, 15).quantity, 99);
    EXPECT_EQ(slot(h, 13), (P{12, ARROWS, PACKET_FLAG_IDENTIFIED, 8}));
    EXPECT_EQ(slot(h, 14), P{});
    EXPECT_EQ(read_packet(t), P{});

    // More than 99 left: each empty packet takes 99 at most; what finds no
    // packet stays in the source.
    struct Spread {
        std::vector<uint16_t> empty;
        uint8_t units;
        std::vector<int> got;
        int left;
    };
    // 250 units split into 99, 99 and 52; 150 units with one free packet give 99 and leave 51.
    for (const Spread& c : {Spread{{13, 25, 31}, 250, {99, 99, 52}, 0}, Spread{{20}, 150, {99}, 51}}) {
        SCOPED_TRACE(int(c.units));
        std::vector<Slot> gaps;
        for (uint16_t e : c.empty) gaps.push_back({e, 0, 0});
        h = full_character(gaps);
        ItemPacket& w = loose(c.units, ARROWS, 0, 3);
        Add_items_to_backpack(h, at(w));
        for (size_t i = 0; i < c.empty.size(); i++) EXPECT_EQ(slot(h, c.empty[i]), (P{c.got[i], ARROWS, 0, 3}));
        EXPECT_EQ(w.quantity, c.left);
    }

    // 3 non-stackable units into two empty packets.
    h = full_character({{17, 0, 0}, {30, 0, 0}});
    // Rings do not stack here, so each empty packet receives one, with flags and last field
    // copied, and the third stays in the source.
    ItemPacket& u = loose(3, RING, PACKET_FLAG_CURSED, 2);
    Add_items_to_backpack(h, at(u));
    EXPECT_EQ(slot(h, 17), (P{1, RING, PACKET_FLAG_CURSED, 2}));
    EXPECT_EQ(slot(h, 30), (P{1, RING, PACKET_FLAG_CURSED, 2}));
    EXPECT_EQ(u.quantity, 1);
}

// A backpack packet never grows past 99; a put that moves nothing fails.
TEST_F(ItemActions, PutItemsIntoBackpackSlot) {
    // The rows share one character, which works because each row uses a different slot. Slot 17
    // starts at 150, above the limit, to check that its room counts as none and not as a negative
    // or wrapped number.
    const uint32_t h =
        character({{10, 95, ARROWS}, {11, 1, RING}, {12, 40, ARROWS}, {16, 99, ARROWS}, {17, 150, ARROWS}});
    struct Case {
        const char* what;
        uint16_t slot, item;
        uint8_t in_source;
        uint16_t quantity;
        P target;
        int source_left;
        uint32_t result;
    };
    // The units moved are the smallest of the number asked, the number held and the room up to 99.
    // In the first row that is the smallest of 10, 20 and 4, so the source drops from 20 to 16.
    // Merging keeps the target's last field, while an empty packet takes over the source's 7.
    const Case cases[] = {
        {"onto 95 of the same: up to 99", 10, ARROWS, 20, 10, P{99, ARROWS, 0, 10}, 16, 1},
        {"onto the same item", 12, ARROWS, 20, 5, P{45, ARROWS, 0, 12}, 15, 1},
        {"onto a full packet: nothing", 16, ARROWS, 20, 5, P{99, ARROWS, 0, 16}, 20, 0},
        {"onto a packet already past 99: nothing", 17, ARROWS, 20, 5, P{150, ARROWS, 0, 17}, 20, 0},
        {"onto a different item: nothing", 11, ARROWS, 20, 5, P{1, RING, 0, 11}, 20, 0},
        {"into an empty packet", 13, RING, 3, 3, P{3, RING, 0, 7}, 0, 1},
        {"more than the source holds", 14, RING, 2, 9, P{2, RING, 0, 7}, 0, 1},
        {"150 into an empty packet: 99", 15, ARROWS, 150, 150, P{99, ARROWS, 0, 7}, 51, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemPacket& s = loose(c.in_source, c.item, 0, 7);
        EXPECT_EQ(Put_item_into_slot(h, c.slot, c.quantity, at(s)), c.result);
        EXPECT_EQ(slot(h, c.slot), c.target);
        EXPECT_EQ(s.quantity, c.source_left);
        // A source that runs out is cleared in full, so no item number or flags remain beside a
        // quantity of 0.
        if (!c.source_left) {
            EXPECT_EQ(read_packet(s), P{});
        }
    }
}

TEST_F(ItemActions, EquipItemFromPacket) {
    const uint32_t h = character({{10, 3, DAGGER, PACKET_FLAG_IDENTIFIED}});
    ItemPacket& s = loose(1, HELM, 0, 4);
    Equip_item_from_packet(h, at(s), 1);
    EXPECT_EQ(slot(h, 1), (P{1, HELM, 0, 4}));
    EXPECT_EQ(read_packet(s), P{});
    // From the character's own backpack.
    {
        // The packet address points into the character's own block, so the claim must last until
        // the call has finished with it.
        const uint32_t data = MEM_ClaimPointer(h);
        Equip_item_from_packet(h, data + uint32_t(slot_at(10)), 4);
        MEM_ReleasePointer(h);
    }
    EXPECT_EQ(slot(h, 4), (P{1, DAGGER, PACKET_FLAG_IDENTIFIED, 10}));
    // Equipping takes one dagger from the stack of 3 and leaves the rest in the backpack.
    EXPECT_EQ(slot(h, 10).quantity, 2);

    // An occupied body slot is never written over, directly or by a put.
    ItemPacket& other = loose(1, HELM, PACKET_FLAG_IDENTIFIED, 9);
    // The second helm differs in flags and last field from the one worn, so the checks below would
    // notice a swap or an overwrite, and the refused source must keep its unit.
    EXPECT_EQ(Equip_item_from_packet(h, at(other), 1), 0);
    EXPECT_EQ(Put_item_into_slot(h, 1, 1, at(other)), 0u);
    EXPECT_EQ(slot(h, 1), (P{1, HELM, 0, 4}));
    EXPECT_EQ(read_packet(other), (P{1, HELM, PACKET_FLAG_IDENTIFIED, 9}));
}

}  // namespace
