// The item catalogue and item packets: loading the item files, the record
// layout, packet lookups and what an item number outside the list yields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "party_fixture.h"
#include "src/itmlogic.h"

namespace {

using namespace party_test;

// Items 1-3; item 3's name field is left out of the name file, item 2's
// English name fills all 20 bytes.
class Items : public ItemDir {
protected:
    // The base class prepares the directory first; the files are then written and mounted. The
    // sword gets a chosen value in each of its 40 bytes, mostly different ones, so that mixed-up
    // fields show in the layout test.
    void SetUp() override {
        ItemDir::SetUp();
        Record sword = item_record();
        sword.u8(0, 0x5A).u8(1, 3).u8(2, 10).u8(3, 7).u8(4, 0x03).u8(5, 2).u8(6, 11).u8(7, 12).u8(8, 4).u8(9, 13);
        sword.u8(10, 2).u8(11, 14).u8(12, 15).u8(13, 16).u8(14, 17).u8(15, 1).u8(16, 3).u8(17, 18).u8(18, 19);
        sword.u8(19, 20).u8(20, 9).u8(21, 5).u8(22, 6).u8(23, 255).u8(24, 21).u8(25, 22).u8(26, 23);
        sword.u8(27, ITEM_FLAG_KEEP | ITEM_FLAG_STACKABLE).u8(28, PACKET_FLAG_CURSED).u8(29, 4);
        sword.u16(30, 0x1234).u16(32, 0x5678).u16(34, 0x9ABC).u32(36, 0xDEADBEEF);
        Record ring = item_record();
        // Bytes 22 and 23 hold the spell number and the initial charges. The ring has neither, the
        // wand below has spell 1 with 9 charges, and the sword has spell 6 with 255. The
        // use-refusal cases rest on these differences.
        ring.u8(22, 0).u8(23, 0);
        Record wand = item_record();
        wand.u8(22, 1).u8(23, 9);
        // The names cover two items in three languages of 20 bytes each, so the name file is 120
        // bytes long and item 3's name would start just past its end.
        put_item_files(item_list({sword, ring, wand}),
                       item_names({{"Schwert", "Sword", "Epee"}, {"Ring", "Ring of the twenty ch", "Bague"}}));
        mount();
    }

    // The buffer is filled with 0x55 first, so a terminator at index 20 can only come from
    // Get_item_name. It is needed there because a name may fill its 20-byte field without a
    // closing zero. The result is a copy, so a later call does not change it.
    std::string name_of(uint32_t p) {
        static char buffer[24];
        std::memset(buffer, 0x55, sizeof buffer);
        Get_item_name(p, Game_ToGame(buffer));
        EXPECT_EQ(buffer[20], 0);
        return buffer;
    }
};

TEST_F(Items, InitLoadsEveryFileAndExitFreesThem) {
    ASSERT_EQ(Init_items(), 1);
    EXPECT_EQ(handle_bytes(Item_event_set_handle), std::string(2, '\2'));
    EXPECT_EQ(handle_bytes(Item_event_texts_handle), std::string(3, '\4'));
    // Three records of 40 bytes make 120. The names block is also 120 bytes, but from two items x
    // three languages x 20 bytes.
    EXPECT_EQ(MEM_GetBlockSize(Item_list_handle), 120u);
    EXPECT_EQ(MEM_GetBlockSize(Item_names_handle), 120u);
    EXPECT_EQ(MEM_GetBlockSize(Item_graphics_handle), 512u);
    EXPECT_TRUE(data_test::error_lines().empty());
    Exit_items();
    // The OR of the handles is zero only when each of them is zero, so one comparison shows that
    // Exit_items reset all five.
    EXPECT_EQ(Item_event_set_handle | Item_event_texts_handle | Item_list_handle | Item_names_handle |
                  Item_graphics_handle,
              0u);
    EXPECT_EQ(allocated_handles(), 0);
    expect_clean();
}

// Every field of a record built byte by byte reads back at its offset.
TEST_F(Items, RecordFieldsAtTheirOffsets) {
    ASSERT_EQ(Init_items(), 1);
    const uint32_t data = Get_item_data(packet(1));
    ASSERT_NE(data, 0u);
    // The address points into the loaded list itself, so the structure is laid straight over the
    // file's bytes. Any change to the order or size of its fields breaks the checks that follow.
    const ItemData& d = *Game_ToHostAs<const ItemData>(data);
    const int bytes[] = {d.unused, d.type, d.body_place, d.break_chance, d.sex_mask, d.hands, d.life_points_bonus,
                         d.spell_points_bonus, d.attribute, d.attribute_bonus, d.skill, d.skill_bonus,
                         d.protection, d.damage, d.ammunition_kind, d.penalty_skills[0], d.penalty_skills[1],
                         d.penalty_amounts[0], d.penalty_amounts[1], d.light_strength, d.projectile_type,
                         d.spell_class, d.spell_number, d.initial_charges, d.initial_recharges, d.max_recharges,
                         d.max_charges, d.flags, d.initial_packet_flags, d.picture_count};
    // The values stand in file order, so index i is also the byte offset. The two flag bytes at 27
    // and 28 read back as plain numbers: the pair of item flags as 6, the cursed flag as 4.
    const int expected[] = {0x5A, 3, 10, 7, 3, 2, 11, 12, 4, 13, 2, 14, 15, 16, 17, 1, 3, 18, 19, 20, 9, 5, 6, 255,
                            21, 22, 23, 6, 4, 4};
    for (size_t i = 0; i < std::size(expected); i++) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    EXPECT_EQ(d.weight, 0x1234);
    EXPECT_EQ(d.price, 0x5678);
    EXPECT_EQ(d.first_picture, 0x9ABC);
    EXPECT_EQ(d.class_mask, 0xDEADBEEFu);
    // Item 2 follows 40 bytes on.
    EXPECT_EQ(Get_item_data(packet(2)), data + 40);
    // Two successful Get_item_data calls were made, for items 1 and 2, and each took a claim on
    // the list. Both must be given back before expect_clean.
    Release_item_data();
    Release_item_data();
    expect_clean();
}

// One missing file after the other: the step's line is reported, the files
// before it stay loaded and nothing after it is tried.
TEST_F(Items, MissingFileReportsItsLineAndKeepsEarlierHandles) {
    const struct {
        const char* file;
        unsigned line;
    } cases[] = {{"XLDLIBS/EVNTSET0.XLD", 79},  {"XLDLIBS/ENGLISH/EVNTTXT0.XLD", 87}, {"XLDLIBS/ITEMLIST.DAT", 95},
                 {"XLDLIBS/ITEMNAME.DAT", 103}, {"XLDLIBS/ITEMGFX", 111}};
    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(cases[k].file);
        // The file's contents are kept so that they can be written back at the end of the round.
        // Without that, the next round would already stop at this file instead of its own.
        const std::string kept = read(cases[k].file);
        ASSERT_EQ(std::remove(host(cases[k].file).c_str()), 0);
        mount();
        EXPECT_EQ(Init_items(), 0);
        const uint32_t handles[] = {Item_event_set_handle, Item_event_texts_handle, Item_list_handle,
                                    Item_names_handle, Item_graphics_handle};
        // The handles stand in the order of loading, which is also the order of the cases. With
        // the third file missing, k is 2, so handles 0 and 1 are set and 2 to 4 are zero.
        for (size_t h = 0; h < 5; h++) EXPECT_EQ(handles[h] != 0, h < k) << "handle " << h;
        const std::vector<std::string> lines = data_test::error_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("File access error.\n(line " + std::to_string(cases[k].line) +
                                    " of file src\\itmlogic)"),
                  std::string::npos)
            << lines.back();
        // After a failed Init_items the earlier handles are still allocated. Exit_items has to
        // cope with such a partly loaded set and free what is there.
        Exit_items();
        EXPECT_EQ(allocated_handles(), 0);
        put(cases[k].file, kept);
    }
}

TEST_F(Items, EmptyPackets) {
    // A packet is empty when its quantity or its item number is 0, and so are the addresses 0 and
    // 1023. Item 65535 counts as filled, because the check does not ask whether the list has such
    // an item; no list is even loaded here.
    const struct {
        uint32_t address;
        uint16_t expected;
    } cases[] = {
        {packet(5, 0), 1}, {packet(0, 3), 1}, {0, 1}, {1023, 1}, {packet(5, 1), 0}, {packet(65535, 255), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Item_packet_is_empty(c.address), c.expected) << c.address;
    const uint32_t p = packet(7, 3, 9, 1);
    Clear_item_packet(p);
    EXPECT_EQ(std::memcmp(Game_ToHost(p), "\0\0\0\0\0\0", 6), 0);
    Clear_item_packet(0);  // no packet there: nothing happens
}

// Numbers 0, last, last + 1 and 65535: only the list's own items yield a
// record, a name or a built packet; nothing is claimed for the others.
TEST_F(Items, ItemNumbersOutsideTheListAreNoItem) {
    ASSERT_EQ(Init_items(), 1);
    // The claim is given back at once, since just the base address is wanted. A claim kept here
    // would spoil the claimed_handles counts below.
    const uint32_t list = MEM_ClaimPointer(Item_list_handle);
    MEM_ReleasePointer(Item_list_handle);
    const struct {
        uint16_t item;
        bool record;
        // Item 3 has a record but no name, so the two lookups have different limits: the list ends
        // after item 3, the names after item 2.
        const char* name;
    } cases[] = {{0, false, ""}, {1, true, "Sword"}, {3, true, ""}, {4, false, ""}, {65535, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const uint32_t p = packet(c.item, 2);
        const uint32_t data = Get_item_data(p);
        // Item numbers start at 1, so item 3 lies at list + 80. A refused number yields 0 and
        // takes no claim, which is why the release below depends on the result.
        EXPECT_EQ(data, c.record ? list + 40u * (c.item - 1u) : 0u);
        EXPECT_EQ(claimed_handles(), c.record ? 1 : 0);
        if (data) Release_item_data();
        EXPECT_EQ(name_of(p), c.name);
        Build_item_packet(p, c.item, 2);
        const ItemPacket& built = *Game_ToHostAs<const ItemPacket>(p);
        EXPECT_EQ(Item_packet_is_empty(p), c.record ? 0 : 1);
        if (!c.record) {
            EXPECT_EQ(std::memcmp(&built, "\0\0\0\0\0\0", 6), 0);
        }
        // A refused build leaves an all-zero packet, which gives refusal 93. Items 1 and 3 get
        // their initial charges from the record and can be used.
        EXPECT_EQ(Get_item_use_refusal(0, p), c.record ? 0 : 93);
    }
    expect_clean();
}

TEST_F(Items, NamesPerLanguage) {
    ASSERT_EQ(Init_items(), 1);
    const struct {
        uint16_t language;
        uint16_t item;
        const char* name;
    } cases[] = {{LANGUAGE_GERMAN, 1, "Schwert"},
                 {LANGUAGE_ENGLISH, 1, "Sword"},
                 {LANGUAGE_FRENCH, 1, "Epee"},
                 {LANGUAGE_GERMAN, 2, "Ring"},
                 {LANGUAGE_ENGLISH, 2, "Ring of the twenty ch"},
                 {LANGUAGE_FRENCH, 2, "Bague"}};
    for (const auto& c : cases) {
        // The language is read at each lookup: switching it needs no reload of the item files.
        Current_language = c.language;
        // The English ring name has 21 characters and is cut to the field's 20, giving "Ring of
        // the twenty c".
        EXPECT_EQ(name_of(packet(c.item)), std::string(c.name).substr(0, 20));
    }
    // The name is looked up by item number alone: an empty packet's item too.
    Current_language = LANGUAGE_ENGLISH;
    EXPECT_EQ(name_of(packet(1, 0)), "Sword");
    expect_clean();
}

TEST_F(Items, BuildTakesStateFromTheRecord) {
    ASSERT_EQ(Init_items(), 1);
    // The packet starts with 9 in its state bytes, so anything the build fails to overwrite would
    // show.
    const uint32_t p = packet(2, 9, 9, 9);
    Build_item_packet(p, 1, 300);  // the quantity's low byte counts
    const ItemPacket& b = *Game_ToHostAs<const ItemPacket>(p);
    EXPECT_EQ(b.quantity, 44);
    EXPECT_EQ(b.charges, ENDLESS_CHARGES);
    EXPECT_EQ(b.recharges, 21);
    EXPECT_EQ(b.flags, PACKET_FLAG_CURSED);
    EXPECT_EQ(b.item, 1);
    Build_item_packet(p, 2, 1);
    // Building again in the same packet leaves nothing of the sword: quantity 1, no charges,
    // recharges or flags, then item 2 with its low byte first.
    EXPECT_EQ(std::memcmp(&b, "\1\0\0\0\2\0", 6), 0);
    expect_clean();
}

TEST_F(Items, UseRefusal) {
    ASSERT_EQ(Init_items(), 1);
    // The spell is tested before the charges: the ring without one gives 93 even with 5 charges.
    // With a spell, the packet's own charges decide, not the record's, so the sword with 0 charges
    // gives 94 although its record starts with 255.
    const struct {
        uint16_t item;
        uint8_t charges;
        uint16_t expected;
    } cases[] = {{2, 0, 93}, {2, 5, 93}, {3, 0, 94}, {3, 1, 0}, {3, 255, 0}, {1, 0, 94}};
    for (const auto& c : cases)
        EXPECT_EQ(Get_item_use_refusal(0, packet(c.item, 1, c.charges)), c.expected)
            << "item " << c.item << " charges " << int(c.charges);
    expect_clean();
}

TEST_F(Items, ClaimsNestAndAnEmptyPacketTakesNone) {
    ASSERT_EQ(Init_items(), 1);
    // This refers to the live handle record, so claims can be followed through the calls. Items 1
    // and 3 share the list's one counter, which goes 0, 2, 1 and back to 0.
    const MemoryHandle& h = *MEM_HandleRecord(Item_list_handle);
    EXPECT_EQ(Get_item_data(packet(1, 0)), 0u);
    EXPECT_EQ(h.claims, 0);
    ASSERT_NE(Get_item_data(packet(1)), 0u);
    ASSERT_NE(Get_item_data(packet(3)), 0u);
    EXPECT_EQ(h.claims, 2);
    Release_item_data();
    EXPECT_EQ(h.claims, 1);
    Release_item_data();
    expect_clean();
}

}  // namespace
