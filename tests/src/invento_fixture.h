// The screens of the inventory family in the headless test game, shared by
// their test programs: character records, full-body pictures, palettes and
// system texts written for them, and the fixtures that build on one another
// (the inventory screen; carrying items; the loot list; the lock, door and
// chest screens; the merchant). The calls these programs record or answer go
// through the linker's symbol wrapping (tests/CMakeLists.txt); each program
// includes this header once, so the wrappers are defined here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <tuple>
#include <string>
#include <vector>

#include "src/game.h"
#include "src/party_logic.h"
#include "support/text_reference.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gold_food.h"
#include "src/invento.h"
#include "src/loot.h"
#include "src/loot_window.h"
#include "src/invento_counters.h"
#include "src/invento_displays.h"
#include "src/invitems.h"
#include "src/invitems_menu.h"
#include "src/batform.h"
#include "src/debug.h"
#include "src/party_gold.h"
#include "src/prtlogic.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/ui/text_window.h"
#include "src/item_actions.h"
#include "src/overlay.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/ui/itemlist.h"
#include "src/ui/membrsel.h"
#include "src/ui/pointers.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "support/action_chains.h"
#include "zk/text.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/combat/combat.h"
#include "src/combat/participant_menu.h"
#include "src/examitem.h"
#include "src/chest.h"
#include "src/doors.h"
#include "src/lock.h"
#include "src/bit_arrays.h"
#include "src/main_program.h"
#include "src/map/map.h"
#include "src/xld_writer.h"
#include "src/item_actions.h"
#include "src/merchant.h"
#include "src/places.h"
#include "src/gametext.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "ui/menu_list_fixture.h"
#include "zk/error_capture.h"
#include "zk/mem.h"
#include "zk/opm.h"

// The casts the item menu and the member menu start: the spell list and the
// target choice note what they were asked and are cancelled.
namespace cast_test {
struct Start {
    uint32_t list_caster;  // the spell list's caster, 0 when not asked
    uint16_t member, slot;  // the request's caster and source at the target choice
    uint32_t targets;       // target choices asked
};
inline Start started;
}  // namespace cast_test

extern "C" uint16_t __wrap__Z22Choose_spell_from_listj(uint32_t caster) {
    cast_test::started.list_caster = caster;
    return 0;
}

extern "C" uint16_t __wrap__Z19Select_spell_targetv() {
    cast_test::started.targets++;
    cast_test::started.member = SpellRequest.Caster_member;
    cast_test::started.slot = SpellRequest.Source_slot;
    return 0;
}

using menu_list::colours_in;
using menu_list::kInk1;
using menu_list::kInk6;
using menu_list::screen_at;
using menu_list::status_texts;
using party_test::Record;

// ---- The screen --------------------------------------------------------------------------------

// Characters 11 and 12 have pictures, 13 a picture shorter than its header
// says, 14 none. Members: 1 = 11, 2 = 12, 4 = 14 (picture missing), 5 = 13,
// 6 = 11 with condition bit 5; slot 3 empty.
constexpr uint16_t kPictureWidth = 20, kPictureHeight = 30;
constexpr uint8_t kPictureColour = 0x4B;

data_test::Bytes picture(uint16_t w, uint16_t h, size_t pixels, uint8_t colour) {
    data_test::Bytes b = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 1, 0};
    b.insert(b.end(), pixels, colour);
    return b;
}

const std::vector<std::pair<int, std::string>> kTexts = {
    {47, "Pack"},        {54, "Stats"},       {55, "Skills"},     {56, "State"},       {57, "S"},
    {58, "A"},           {59, "C"},           {13, "Formation"},  {632, "%d %s %n %d %d"},
    {585, "Gold"},       {586, "%ld.%d gold"}, {677, "Damage %d"}, {678, "Protection %d"},
    {679, "%d kg"},      {680, "%ld of %ld %s"}, {609, "AAA"},    {610, "BBB"},       {611, "CCC"},
    {612, "DDD"},        {663, "LLL"},        {664, "MMM"},       {665, "NNN"},       {670, "Spell"},
    {673, "%d for %d %s %n"}, {635, "Strength"},
    // The item menu's questions and messages say their numbers.
    {64, "Exit"}, {69, "%s, carrying %s"}, {674, "Put %s %d"},
    {62, "62"}, {531, "531"}, {187, "187"}, {188, "188"}, {189, "189"}, {190, "190"}, {583, "583"},
    {719, "719"},
    // The status area's messages and the examine windows.
    {0, "Zero"}, {799, "Last"}, {676, "Type"}, {675, "Weight"}, {684, "%d g"}, {681, "Damage"},
    {682, "Armour"}, {128, "Users"}, {683, "More"}, {694, "Hint"}, {695, "Close"}, {685, "Minus"},
    {686, "Minus"}, {687, "None"}, {688, "Life"}, {689, "Mana"}, {690, "Trait"}, {691, "Skill"},
    {692, "Spell"}, {693, "Uses"}, {27, "Ring"}, {645, "Sneak"}, {647, "Lore"}, {637, "Might"},
    {95, "Aa"}, {96, "Bb"}, {97, "Cc"}, {98, "Dd"}, {99, "Ee"}, {100, "Ff"}, {101, "Gg"}, {102, "Hh"},
    {103, "Ii"}, {104, "Jj"}, {203, "Fire"},
    // The loot screen and the gold and food icons.
    {548, "Loot"}, {549, "549"}, {550, "550"}, {551, "551"}, {552, "Share %d"}, {66, "66"}, {192, "192"},
    {48, "%d.%d gold"},
    {49, "%d food"},
    // The merchant.
    {572, "Wares"}, {576, "576"}, {577, "577 %s %d.%d"}, {578, "578"}, {579, "579 %s %d.%d"}, {580, "580"},
    {584, "584 %d.%d"}, {555, "555"}, {557, "557 %d.%d"},
    // The portraits.
    {593, "593 %s %s"}, {594, "594 %s"}, {595, "595 %s"}, {596, "596 %s"}, {597, "597 %s"}, {598, "598 %s"},
};

class Inventory : public menu_list::Fixture {
protected:
    void SetUp() override {
        start(kTexts);
        std::vector<data_test::Bytes> palettes;
        for (int i = 1; i <= 19; i++) palettes.push_back(data_test::Bytes(576, uint8_t(i)));
        put_library("XLDLIBS/PALETTE0.XLD", palettes);
        std::vector<data_test::Bytes> pictures(14);
        pictures[10] = pictures[11] = picture(kPictureWidth, kPictureHeight, kPictureWidth * kPictureHeight,
                                              kPictureColour);
        pictures[12] = picture(kPictureWidth, kPictureHeight, kPictureWidth * kPictureHeight - 1, kPictureColour);
        pictures.pop_back();  // character 14 has none
        put_library("XLDLIBS/FBODPIX0.XLD", pictures);
        put_more();
        mount();

        OPM_CreateVirtualOPM(Game_ToGame(&system_fixture::screen), Game_ToGame(&Screen_OPM), 0, 0, 360, 240);
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
        std::memset(Game_ToHost(Back_buffer_OPM.data), 77, 360 * 240);
        Screen_width = 360;
        Screen_height = 240;
        Root_object_handle = Add_object(0, Screen_root_class(), 0, 0, 0, 360, 240);

        std::memset(&GameState, 0, sizeof GameState);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        const uint16_t characters[7] = {1, 11, 12, 0, 14, 13, 11};
        for (int m = 1; m <= 6; m++) {
            PartyList[m] = characters[m];
            if (!characters[m]) continue;
            Record r = party_test::character_record();
            r.u8(5, uint8_t(m)).u16(30, m == 6 ? 0x20 : 0).u16(42, 13).u16(44, 20);
            PartyMemberHandles[m - 1].character_data = handle_with(r);
        }
        PartyList[0] = 1;
        Left_part_mode = 1;
        Inventory_open = 0;
        Inventory_slot_offsets[0] = 742;
        Inventory_slot_offsets[1] = 796;
        Merchant_active = In_combat = 0;
        error_capture::take();
    }

    // Files a derived fixture adds to the game directory.
    virtual void put_more() {}

    // Member 2's participant with a close attack on the empty square 0 (it
    // has no damage value either): an order the check drops.
    static CombatParticipant& impossible_order() {
        std::memset(Battlefield, 0, sizeof Battlefield);
        CombatParticipant& p = Party_participants[1];
        p = CombatParticipant{};
        p.side = SIDE_PARTY;
        p.member = 2;
        p.character_data = Member_character_data(2);
        p.action = COMBAT_ACTION_CLOSE;
        return p;
    }

    void TearDown() override {
        Reset_module_stack();
        Delete_object(Root_object_handle);
        Root_object_handle = 0;
        for (PartyMemberHandleSet& s : PartyMemberHandles)
            if (s.character_data) MEM_FreeMemory(s.character_data);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        Inventory_data_handle = 0;
        In_combat = 0;
        Tactical_window_handle = 0;
        OPM_Del(Game_ToGame(&Back_buffer_OPM));
        OPM_Del(Game_ToGame(&Screen_OPM));
        Fixture::TearDown();
    }

    uint32_t handle_with(const Record& r) {
        const uint32_t h = MEM_Allocate(uint32_t(r.bytes.size()), 0, Game_ToGame(&MEM_DefaultFileType));
        std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), r.bytes.data(), r.bytes.size());
        MEM_ReleasePointer(h);
        return h;
    }

    // Writes a u16 of member m's record.
    static void set_u16(uint16_t m, size_t at, uint16_t v) {
        const uint32_t h = PartyMemberHandles[m - 1].character_data;
        Game_WriteU16(Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h)) + at, v);
        MEM_ReleasePointer(h);
    }

    static uint32_t class_of(uint16_t handle) {
        const UiObject* o = UI_Object(handle);
        return o ? o->ui_class : 0;
    }

    // The mode button of the value in the left display's selector.
    static uint32_t mode_button(uint16_t value) {
        const UiObject* d = UI_Object(Left_display_handle);
        for (uint16_t c = d ? d->child : 0; c; c = UI_Object(c)->next)
            if (UI_Object(c)->ui_class == Radio_group_class())
                if (const uint16_t b = Find_button_by_value(Get_object_data(c, 1, "test"), value))
                    return Get_object_data(b, 1, "test");
        return 0;
    }

    static std::string errors() {
        std::string all;
        for (const std::string& l : error_capture::take()) all += l;
        return all;
    }
};

// ---- Carrying items: body slots, backpack, the drag image -----------------------------------------

namespace drag_test {

enum : uint16_t { HELM = 1, AXE, DAGGER, ARROWS, RING, RING2, SHIELD, ROBE, FLAME, MANY, STILL, CROWN, STONE, LETTER, COUNT = LETTER };

struct P {
    int quantity = 0, item = 0, flags = 0;
    bool operator==(const P&) const = default;
};
std::ostream& operator<<(std::ostream& o, const P& p) { return o << "{" << p.quantity << "x" << p.item << "}"; }

// Picture p of the item graphics is all colour p + 1.
constexpr uint32_t kPictures = 64;

}  // namespace drag_test

class Drag : public Inventory {
protected:
    void put_more() override {
        using namespace drag_test;
        std::vector<Record> items;
        for (uint16_t n = 1; n <= COUNT; n++) {
            Record r = party_test::item_record();
            r.u8(4, 0xFF).u32(36, 0xFFFFFFFF).u8(29, 1).u16(34, n);
            items.push_back(r);
        }
        auto item = [&](uint16_t n) -> Record& { return items[n - 1]; };
        item(HELM).u8(2, 1);
        item(AXE).u8(2, 10).u8(5, 2);
        item(DAGGER).u8(2, 10).u8(5, 1);
        item(ARROWS).u8(2, 6).u8(27, ITEM_FLAG_STACKABLE);
        item(RING).u8(2, 7);
        item(RING2).u8(2, 9);
        item(SHIELD).u8(2, 6).u8(5, 1).u8(27, ITEM_FLAG_COMBAT_FIXED);
        item(ROBE).u8(2, 2).u8(4, 1 << 1).u32(36, 1u << 2);
        item(FLAME).u8(29, 3).u16(34, 20);
        item(MANY).u8(29, 12).u16(34, 30);
        item(STILL).u8(29, 0);
        item(CROWN).u8(2, 3);
        item(STONE).u8(27, ITEM_FLAG_STACKABLE);
        item(LETTER).u8(27, ITEM_FLAG_KEEP);
        put_library("XLDLIBS/EVNTSET0.XLD", {data_test::Bytes{1}, data_test::Bytes{2, 2}});
        put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {data_test::Bytes{3}, data_test::Bytes{4, 4, 4}});
        put_bytes("XLDLIBS/ITEMLIST.DAT", party_test::item_list(items));
        put_bytes("XLDLIBS/ITEMNAME.DAT", data_test::Bytes(COUNT * 60, 0));
        data_test::Bytes gfx(kPictures * ITEM_PICTURE_SIZE);
        for (size_t i = 0; i < gfx.size(); i++) gfx[i] = uint8_t(i / ITEM_PICTURE_SIZE + 1);
        put_bytes("XLDLIBS/ITEMGFX", gfx);
    }
    void SetUp() override {
        Inventory::SetUp();
        ASSERT_EQ(Init_items(), 1);
        DragSlot = ItemPacket{};
        Drag_active = 0;
        Drag_sprite = OVERLAY_NO_SLOT;
        GFX_ResetOverlays();
        Recorded_system_messages = {};
    }
    void TearDown() override {
        Stop_action_watch();
        if (Drag_active) End_item_drag();
        DragSlot = ItemPacket{};
        Merchant_active = 0;
        Exit_items();
        Inventory::TearDown();
    }

    static ItemPacket* packet(uint16_t m, uint16_t s) {
        const uint32_t h = PartyMemberHandles[m - 1].character_data;
        return Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(h) + uint32_t(party_test::slot_at(s)));
    }
    static void release(uint16_t m) { MEM_ReleasePointer(PartyMemberHandles[m - 1].character_data); }
    static void put(uint16_t m, uint16_t s, uint8_t q, uint16_t item, uint8_t flags = 0) {
        *packet(m, s) = ItemPacket{q, 0, 0, flags, item};
        release(m);
    }
    static drag_test::P at(uint16_t m, uint16_t s) {
        const ItemPacket p = *packet(m, s);
        release(m);
        return {p.quantity, p.item, p.flags};
    }
    static drag_test::P carried() { return {DragSlot.quantity, DragSlot.item, DragSlot.flags}; }
    static void set_race(uint16_t m, uint8_t race) {
        const uint32_t h = PartyMemberHandles[m - 1].character_data;
        Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h))[2] = race;
        MEM_ReleasePointer(h);
    }
    // What a pick-up handler does: the items into DragSlot, the drag started.
    static void carry(uint16_t kind, uint8_t q, uint16_t item, uint16_t from = 0, uint8_t flags = 0) {
        DragSlot = ItemPacket{q, 0, 0, flags, item};
        Start_item_drag(kind, 0, from);
    }
    static std::vector<uint16_t> body_places() {
        std::vector<uint16_t> out;
        for (uint16_t c = UI_Object(Body_list_handle)->child; c; c = UI_Object(c)->next)
            out.push_back(Game_ToHostAs<ItemSlot>(Get_object_data(c, 1, "t"))->number);
        return out;
    }
    static uint32_t backpack_slot(uint16_t k) { return Find_item_slot(Backpack_list_handle, k); }
};

// ---- The item menu ----------------------------------------------------------------------------

namespace menu_test {

// Entries shown at one opening, each with its disabled text (0 enabled).
using Shown = std::vector<std::pair<uint16_t, uint16_t>>;

std::deque<int32_t> amounts;
std::vector<int32_t> amount_maxima;
std::deque<uint16_t> answers;
std::vector<std::string> questions;
std::vector<std::string> texts;
std::vector<uint16_t> examined;  // item of every packet handed to the examine window

void examine(uint32_t packet) { examined.push_back(Game_ToHostAs<ItemPacket>(packet)->item); }

int32_t amount(int32_t, int32_t, int32_t maximum, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t) {
    amount_maxima.push_back(maximum);
    if (amounts.empty()) return 0;
    const int32_t n = amounts.front();
    amounts.pop_front();
    return n;
}
uint16_t yes_no(uint32_t question) {
    questions.push_back(Game_ToHostAs<const char>(question));
    if (answers.empty()) return 0;
    const uint16_t a = answers.front();
    answers.pop_front();
    return a;
}
std::vector<uint16_t> text_inks;  // per text window, the ink it prints in (the default style's)
void text(uint32_t t) {
    texts.push_back(Game_ToHostAs<const char>(t));
    text_inks.push_back(TEXT_DefaultStyle.ink);
}
// The merchant's sale question: its text, answered by sale_answer.
std::vector<std::string> sale_questions;
uint16_t sale_answer = 1;
uint16_t sale_question(uint32_t q, uint32_t, uint32_t) {
    sale_questions.push_back(Game_ToHostAs<const char>(q));
    return sale_answer;
}

// The member selection: the prompts and tests asked, the answers given.
std::vector<std::string> member_prompts;
std::vector<uint32_t> member_tests;
std::deque<uint16_t> member_answers;
uint16_t select_member(uint32_t title, uint32_t test, uint16_t) {
    member_prompts.push_back(Game_ToHostAs<const char>(title));
    member_tests.push_back(test);
    if (member_answers.empty()) return 0xFFFF;
    const uint16_t m = member_answers.front();
    member_answers.pop_front();
    return m;
}

// Draws sent to the lists that stand for the shown body and backpack lists.
uint32_t list_draws = 0;
uint32_t count_draw(uint32_t, uint32_t, uint32_t) {
    list_draws++;
    return 0;
}

}  // namespace menu_test

// ---- The loot list, the loot screen, the gold and food icons ------------------------------------

namespace loot_test {

struct Asked {
    int32_t maximum;
    uint32_t prompt;
    bool decimal;
};
std::vector<Asked> asked;
std::deque<int32_t> amounts;
std::deque<uint16_t> answers;
std::vector<uint32_t> questions;

int32_t amount(int32_t, int32_t, int32_t maximum, uint32_t prompt, uint16_t, uint16_t, uint32_t, uint32_t) {
    asked.push_back({maximum, prompt, false});
    if (amounts.empty()) return 0;
    const int32_t a = amounts.front();
    amounts.pop_front();
    return a;
}
int32_t decimal(int32_t v, int32_t lo, int32_t maximum, uint32_t prompt, uint16_t w, uint16_t h, uint32_t g, uint32_t o) {
    const int32_t a = amount(v, lo, maximum, prompt, w, h, g, o);
    asked.back().decimal = true;
    return a;
}
uint16_t yes_no(uint32_t question) {
    questions.push_back(question);
    if (answers.empty()) return 0;
    const uint16_t a = answers.front();
    answers.pop_front();
    return a;
}
uint16_t question(uint32_t q, uint32_t, uint32_t) { return yes_no(q); }
void examine(uint32_t) {}

std::vector<std::string> windows;
std::vector<uint16_t> inks;  // per window, the ink it prints in: the default style's, which it pushes
void text_window(uint32_t text) {
    windows.emplace_back(Game_ToHostAs<const char>(text));
    inks.push_back(TEXT_DefaultStyle.ink);
}

}  // namespace loot_test

class Loot : public Drag {
protected:
    void SetUp() override {
        Drag::SetUp();
        saved_ = Loot_requesters;
        Loot_requesters = {&loot_test::amount, &loot_test::decimal, &loot_test::question, &loot_test::yes_no,
                           &loot_test::examine};
        loot_test::asked.clear();
        loot_test::amounts.clear();
        loot_test::answers.clear();
        loot_test::questions.clear();
        loot_test::windows.clear();
        loot_test::inks.clear();
        Show_text_window_hook = &loot_test::text_window;
        Free_loot_list();
    }
    void TearDown() override {
        Show_text_window_hook = nullptr;
        Loot_requesters = saved_;
        Free_loot_list();
        Drag::TearDown();
    }
    // A list of the packets (quantity, item), gold and food.
    static void make_list(std::vector<drag_test::P> packets, uint32_t gold = 0, uint32_t food = 0) {
        Free_loot_list();
        ASSERT_EQ(Create_loot_list(), 1);
        for (const drag_test::P& p : packets) {
            ItemPacket q{uint8_t(p.quantity), 0, 0, uint8_t(p.flags), uint16_t(p.item)};
            Add_loot_item(Game_ToGame(&q));
        }
        Loot_gold = gold;
        Loot_food = food;
    }
    static drag_test::P loot(uint16_t n) {
        const ItemPacket p = Game_ToHostAs<ItemPacket>(MEM_GetPointer(Loot_list_handle))[n - 1];
        return {p.quantity, p.item, p.flags};
    }
    // The leaving member's loot screen as a module that returns at once.
    static void open_screen() {
        static ModuleRecord module;
        module = LeavingMemberLootModule;
        module.flags = 0;
        Push_module(Game_ToGame(&module));
        ASSERT_EQ(Get_module_kind(0), LOOT_MODULE_KIND);
    }
    static uint32_t loot_slot(uint16_t n) { return Find_item_slot(Loot_item_list, n); }
    static uint16_t gold_of(uint16_t m) { return Get_owner_gold_food(GOLD_FOOD_GOLD, PartyMemberHandles[m - 1].character_data); }
    LootRequesters saved_{};
};

// ---- Locks, doors and chests ---------------------------------------------------------------------

// The sounds, the random draws and the click tracking of this program go
// through recorders (the linker's symbol wrapping, tests/CMakeLists.txt).
namespace lock_test {
struct Sound {
    uint16_t sample, priority, volume, variation, rate;
    bool operator==(const Sound&) const = default;
};
std::vector<Sound> sounds;
uint32_t draws = 0;
int track_answer = -1;  // -1: the real tracking
}  // namespace lock_test

extern "C" {
void __real__Z17Play_sound_effectttttt(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
int32_t __real__Z9Game_randPKc(const char*);
uint32_t __real__Z16Track_left_clickj(uint32_t);
void __wrap__Z17Play_sound_effectttttt(uint16_t s, uint16_t p, uint16_t v, uint16_t x, uint16_t r) {
    lock_test::sounds.push_back({s, p, v, x, r});
    __real__Z17Play_sound_effectttttt(s, p, v, x, r);
}
int32_t __wrap__Z9Game_randPKc(const char* tag) {
    lock_test::draws++;
    return __real__Z9Game_randPKc(tag);
}
uint32_t __wrap__Z16Track_left_clickj(uint32_t object) {
    return lock_test::track_answer >= 0 ? uint32_t(lock_test::track_answer) : __real__Z16Track_left_clickj(object);
}
}

namespace lock_test {
std::vector<uint16_t> pictures;
// Run at every display refresh of a modal screen's loop: the script of what
// the player does there, by frame.
void (*frame_script)() = nullptr;
int frames = 0;
void script_frame() {
    frames++;
    if (frames > 50) {  // a screen that never ends would hang the test
        Quit_flag = 1;
        return;
    }
    if (frame_script) frame_script();
}
}  // namespace lock_test

extern "C" {
void __real__Z12Load_picturet(uint16_t);
void __wrap__Z12Load_picturet(uint16_t n) {
    lock_test::pictures.push_back(n);
    __real__Z12Load_picturet(n);
}
}

// The door and chest screens run their modal loops; what the player does
// there comes from the frame script.
class LockScreens : public Loot {
protected:
    void put_more() override {
        using namespace drag_test;
        Drag::put_more();
        data_test::Bytes full(CHEST_DATA_SIZE, 0);
        auto chest = [&](std::vector<P> packets, uint16_t gold, uint16_t food) {
            data_test::Bytes b = full;
            for (size_t i = 0; i < packets.size(); i++) {
                b[6 * i] = uint8_t(packets[i].quantity);
                b[6 * i + 4] = uint8_t(packets[i].item);
            }
            b[144] = uint8_t(gold), b[145] = uint8_t(gold >> 8);
            b[146] = uint8_t(food), b[147] = uint8_t(food >> 8);
            return b;
        };
        data_test::Bytes short_chest(100, 0);
        short_chest[0] = 1, short_chest[4] = AXE;
        put_library("XLDLIBS/CURRENT/CHESTDT0.XLD",
                    {chest({{5, STONE}, {1, HELM}}, 20, 3), short_chest, chest({{120, ARROWS}}, 0, 0),
                     chest({}, 0, 7), chest({}, 0, 0)});
    }
    void SetUp() override {
        Loot::SetUp();
        lock_test::pictures.clear();
        lock_test::frames = 0;
        lock_test::frame_script = nullptr;
        UI_refresh_hook = &lock_test::script_frame;
        Movement_module_flag = 0;
        Left_display_handle = Inventory_screen_handle = 0;  // what earlier tests left
        Clear_bit_array(1);
        Clear_bit_array(2);
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
        Quit_flag = 0;
        Exit_code = 0;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Quit_flag = 0;
        Exit_code = 0;
        Event_context_depth = 0;
        Loot::TearDown();
    }
    static bool on(const ModuleRecord& m) { return Module_stack[Module_depth].init == m.init; }
    std::string chest_file() const { return read("XLDLIBS/CURRENT/CHESTDT0.XLD"); }
    // Sub-file n's packet k of the chest library as stored.
    drag_test::P stored(uint16_t n, uint16_t k) const {
        xld_writer::Library l;
        const std::string f = chest_file();
        if (!xld_writer::Parse(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &l) || l.subfiles.size() < n)
            return drag_test::P{};
        const data_test::Bytes& b = l.subfiles[n - 1];
        const size_t at = 6u * (k - 1u);
        return at + 6 <= b.size() ? drag_test::P{b[at], b[at + 4] | (b[at + 5] << 8)} : drag_test::P{};
    }
};
using drag_test::P;

namespace lock_test {
uint16_t answer = 0;  // the lock result the player brings about; 0xFFFF: the exit button
bool took = false;
}  // namespace lock_test

// ---- The merchant -----------------------------------------------------------------------------------

using namespace drag_test;

namespace merchant_test {
std::vector<std::string> price_questions;
uint16_t pay_answer = 1;
uint16_t ask_yes_no(uint32_t q) {
    price_questions.push_back(Game_ToHostAs<const char>(q));
    return pay_answer;
}
}  // namespace merchant_test

class Merchant : public LockScreens {
protected:
    void put_more() override {
        using namespace drag_test;
        LockScreens::put_more();
        // Merchant 1: 150 bytes, the last 6 of them not slots; merchant 2: 100 bytes.
        data_test::Bytes one(150, 0);
        auto set = [&](size_t slot, uint8_t q, uint16_t item) {
            one[6 * (slot - 1)] = q;
            one[6 * (slot - 1) + 4] = uint8_t(item);
        };
        set(1, 5, STONE);
        set(2, 1, HELM);
        set(3, 255, ARROWS);
        for (size_t i = 144; i < 150; i++) one[i] = 0xAB;
        data_test::Bytes two(100, 0);
        two[0] = 2, two[4] = AXE;
        put_library("XLDLIBS/CURRENT/MERCHDT0.XLD", {one, two});
    }
    void SetUp() override {
        LockScreens::SetUp();
        saved_place_ = Place_requesters;
        Place_requesters.ask_yes_no = &merchant_test::ask_yes_no;
        merchant_test::price_questions.clear();
        merchant_test::pay_answer = 1;
        PlaceParameters = PlaceParameterRecord{PLACE_MERCHANT, 255, 255, 255, 0, 100, 1, 0, 0, 0};
        // Prices: the stone 150, the helm 30, the arrows 2.
        set_price(STONE, 150);
        set_price(HELM, 30);
        set_price(ARROWS, 2);
        Set_party_gold(1000);
        menu_list::status_texts.clear();
    }
    void TearDown() override {
        if (Drag_active) End_item_drag();
        while (Module_depth) Pop_module();
        Place_requesters = saved_place_;
        LockScreens::TearDown();
    }
    static void set_price(uint16_t item, uint16_t price) {
        ItemPacket p{1, 0, 0, 0, item};
        const uint32_t d = Get_item_data(Game_ToGame(&p));
        ASSERT_NE(d, 0u);
        Game_ToHostAs<ItemData>(d)->price = price;
        Release_item_data();
    }
    // The merchant screen of merchant m as a module that returns at once.
    static void open(uint16_t m = 1) {
        while (Module_depth) Pop_module();
        static ModuleRecord module;
        module = MerchantModule;
        module.flags = 0;
        PlaceParameters.merchant = m;
        Push_module(Game_ToGame(&module));
        ASSERT_NE(Merchant_data_handle, 0u);
    }
    static ItemPacket* stock() { return Game_ToHostAs<ItemPacket>(MEM_GetPointer(Merchant_data_handle)); }
    static void fill(std::vector<drag_test::P> packets) {
        std::memset(stock(), 0, MERCHANT_DATA_SIZE);
        for (size_t i = 0; i < packets.size(); i++)
            stock()[i] = ItemPacket{uint8_t(packets[i].quantity), 0, 0, 0, uint16_t(packets[i].item)};
    }
    static drag_test::P in(uint16_t n) { return {stock()[n - 1].quantity, stock()[n - 1].item}; }
    static uint32_t slot(uint16_t n) { return Find_item_slot(Merchant_item_list, n); }
    // Buys from stock slot n as the menu would.
    static void buy(uint16_t n) {
        Popup_menu_object = Game_ToHostAs<UiObject>(slot(n))->handle;
        static ItemMenuContext ref;
        ref = ItemMenuContext{Merchant_data_handle, 0, n};
        Buy_merchant_item(Game_ToGame(&ref), 0);
    }
    std::string merchant_file() const { return read("XLDLIBS/CURRENT/MERCHDT0.XLD"); }
    data_test::Bytes stored_merchant(uint16_t n) const {
        xld_writer::Library l;
        const std::string f = merchant_file();
        if (!xld_writer::Parse(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &l) || l.subfiles.size() < n)
            return {};
        return l.subfiles[n - 1];
    }
    PlaceRequesters saved_place_{};
};

// ---- The member portraits -------------------------------------------------------------------------

namespace portrait_test {
struct Talk {
    uint16_t kind, type, number, slot;
};
std::vector<Talk> talks;
}  // namespace portrait_test

extern "C" void __wrap__Z14Start_dialoguetttt(uint16_t kind, uint16_t type, uint16_t number, uint16_t slot) {
    portrait_test::talks.push_back({kind, type, number, slot});
}
