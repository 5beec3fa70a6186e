// The demo check: each kind of fault it finds in a changed copy of the demo.
#include "fixture.h"

namespace demo_gen_test {

namespace {

// Offset of the u32 size of SAVE.099's permanent modification list.
size_t PermanentListAt(const Bytes& save) {
    // Reads a little-endian u32, the length of the name that follows it: bytes 05 00 00 00 give 5.
    // The top byte is cast before its shift because a promoted int shifted by 24 could run into
    // the sign bit.
    const uint32_t name = uint32_t(save[0] | save[1] << 8 | save[2] << 16 | uint32_t(save[3]) << 24);
    // Skips the length field itself (4), the name, 8 more bytes, the game state and the two blocks
    // of saved slots. The name's length differs from save to save, so the offset is worked out
    // from the file rather than fixed.
    return 4 + name + 8 + GAME_STATE_SIZE + demo_data::kSavedNpcSlotsSize + demo_data::kSavedSoundSlotsSize;
}

// Byte `at` of entry `entry` of SAVE.099's permanent list.
uint8_t& SavedEntryByte(Tree& t, int entry, int at) {
    // The returned reference points into the tree's own bytes, so assigning to it edits the saved
    // game in place. It must not be kept across a resize of that file.
    Bytes& s = t.files[demo_data::kClearingSavedGamePath];
    // The 6 bytes skipped are the u32 size and the u16 count of entries; entries of 8 bytes
    // follow. Entry 1, byte 4 is thus 6 + 8 + 4 = 18 bytes after the start of the list.
    return s[PermanentListAt(s) + 6 + 8 * size_t(entry) + size_t(at)];
}

// Replaces the first `from` in file `name` of the tree by `to`.
void Reword(Tree& t, const std::string& name, const std::string& from, const std::string& to) {
    Bytes& s = t.files[name];
    auto it = std::search(s.begin(), s.end(), from.begin(), from.end());
    // Erasing at end() would be undefined, so a text that is no longer in the demo stops here and
    // is named in the failure. ASSERT returns from this helper, not from the test: the case still
    // goes on to its expected finding.
    ASSERT_NE(it, s.end()) << from;
    // erase returns the position after the removed text, which is where the new text goes, so `to`
    // may be longer or shorter than `from`. The cases that reword an .XLD library keep the length
    // the same (a stop becomes a space), since nothing here rebuilds the library around the text.
    it = s.erase(it, it + long(from.size()));
    s.insert(it, to.begin(), to.end());
}

// Works from a table: each case changes its own copy of a demo tree that has just passed the
// check, then names the finding that change must bring. To cover a new fault, add a row whose
// change touches as little else as possible.
TEST(DemoCheck, FindsEachFault) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        // The text to look for in the findings, often just the part that tells this fault from
        // others, such as "17 game-state".
        const char* finding;
        // A row that leaves this out expects an error; kStrict and kWarning have to be written at
        // the end of the row.
        Expect cls = kError;
    };
    // Offsets are spelled out as sums so that they can be followed. In the first row spell 3:14
    // starts at (3 * 30 + 14 - 1) * 5 = 515: 30 spells of 5 bytes to a group, with groups counted
    // from 0 and spells from 1.
    const Case cases[] = {
        {"a combat spell castable on the maps",
         [](Tree& t) { t.files["XLDLIBS/SPELLDAT.DAT"][(3 * 30 + 14 - 1) * 5] = 0x21; }, "combat spell 3:14", kStrict},
        {"a caster knowing a spell that does not exist",
         [](Tree& t) {
             // The pattern of most library cases: OnlySubfile unpacks the library into `all` and
             // returns a reference into it, the case changes the bytes there, and Rebuild packs
             // `all` back into the tree. Without the last step the tree would keep its old
             // library.
             std::vector<Bytes> all;
             // Bit 2 of this byte stands for spell 0:2. It is set with |= so that the spells the
             // character already knows stay as they are.
             OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all)[242] |= 1u << 2;
             Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
         },
         "character 1: knows spell 0:2, which the demo does not have", kStrict},
        {"a caster whose spell points pay one cast of the dearest spell",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& tamsin = OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all);
             // A little-endian u16: 25 + 0 * 256 = 25 points. The dearest spell costs 25, so two
             // casts need 50 and the character can pay for one.
             tamsin[208] = 25, tamsin[209] = 0;
             Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
         },
         "25 spell points, fewer than two casts of its dearest spell (25)", kStrict},
        {"a 17th game-state library",
         [](Tree& t) { t.files["XLDLIBS/INITIAL/NPCCHAR1.XLD"] = xld_writer::Build({}); }, "17 game-state"},
        {"the last system text running to the end of the file",
         [](Tree& t) { t.files["XLDLIBS/ENGLISH/SYSTEXTS"].pop_back(); }, "has no closing ']': the loader zeroes"},
        // A library of the game's language that does not parse is an error;
        // another language's folder the game never opens.
        {"the English event texts cut short",
         [](Tree& t) { t.files["XLDLIBS/ENGLISH/EVNTTXT0.XLD"].resize(10); }, "XLDLIBS/ENGLISH/EVNTTXT0.XLD: "},
        {"the German event texts cut short",
         [](Tree& t) { t.files["XLDLIBS/GERMAN/EVNTTXT0.XLD"].resize(10); }, "XLDLIBS/GERMAN/EVNTTXT0.XLD: ", kStrict},
        {"an English text number defined twice",
         [](Tree& t) {
             Bytes& s = t.files["XLDLIBS/ENGLISH/SYSTEXTS"];
             const std::string extra = "[0042:again]";
             // Goes in at the front, so the file's own text 42 comes later and is the second
             // definition.
             s.insert(s.begin(), extra.begin(), extra.end());
         },
         "text 42 defined twice"},
        {"a text number defined twice",
         [](Tree& t) {
             Bytes& s = t.files["XLDLIBS/GERMAN/SYSTEXTS"];
             const std::string extra = "[0042:again]";
             // The same change as in the English file, but in a language the game does not use
             // here, hence the strict class instead of an error.
             s.insert(s.begin(), extra.begin(), extra.end());
         },
         "text 42 defined twice", kStrict},
        {"level-up text with its numbers before the name",
         [](Tree& t) {
             Bytes& s = t.files["XLDLIBS/ENGLISH/SYSTEXTS"];
             const std::string from = "[0750:%s has", to = "[0750:%d has";
             auto it = std::search(s.begin(), s.end(), from.begin(), from.end());
             ASSERT_NE(it, s.end());
             // Overwrites in place, which needs `to` to be no longer than `from`: both are 12
             // characters here. Only the directive changes, from a name to a number.
             std::copy(to.begin(), to.end(), it);
         },
         "text 750 needs a name", kWarning},
        {"a member-menu label worded as a message",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0070:Inventory]", "[0070:Nothing to see.]"); },
         "menu label 70 reads as a sentence", kStrict},
        {"the item slots' status text without the item's name",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0022:%s]", "[0022:Miscellaneous]"); },
         "text 22 needs a name as its one directive", kWarning},
        {"the experience share without its number",
         [](Tree& t) {
             // The text's single %d goes with the words around it, which leaves no directive where
             // one number is needed.
             Reword(t, "XLDLIBS/FRENCH/SYSTEXTS", "[0552:Every member gets %d experience points.]",
                    "[0552:Every member gets experience.]");
         },
         "text 552 needs 1 number as its directives", kStrict},  // French: not the game's language
        {"a merchant's offer with a name where the price goes",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0579:%s: %d.%d gold.]", "[0579:%s: %s gold.]"); },
         "text 579 needs a name and 2 numbers as its directives", kWarning},
        {"a status message about a member without the member's name",
         [](Tree& t) { Reword(t, "XLDLIBS/GERMAN/SYSTEXTS", "[0739:%s is paralysed!]", "[0739:Paralysed!]"); },
         "text 739 needs a name as its one directive", kStrict},  // German
        {"two attribute labels alike",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0659:PCK]", "[0659:LUC]"); },
         "texts 655 and 659 read alike on the attribute display", kStrict},
        {"the details window's two penalties alike",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0686:Second penalty]", "[0686:First penalty]"); },
         "texts 685 and 686 read alike on the details window", kStrict},
        {"a map pop-up entry worded as another",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0723:Wait]", "[0723:rest]"); },
         "texts 12 and 723 read alike on the map's pop-up menu", kStrict},
        {"an item of type 0, named by the item slots' format",
         [](Tree& t) { t.files["XLDLIBS/ITEMLIST.DAT"][40 * 4 + 1] = 0; },
         "item 5 is of type 0, named by the format text 22", kWarning},
        {"a display-button label wider than its button",
         [](Tree& t) { Reword(t, "XLDLIBS/GERMAN/SYSTEXTS", "[0057:1]", "[0057:Gold]"); },
         "label 57 is wider than its 14-pixel button", kStrict},
        {"the start square blocked by a tree",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& m = OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all);
             // A square takes 3 bytes. The overlay's icon number has 12 bits: the high 8 in byte 0
             // and the low 4 in the upper half of byte 1. For icon 6 byte 0 becomes 6 >> 4 = 0.
             m[SquareAt(31, 76)] = 6 >> 4;
             // (6 & 15) << 4 = 0x60. The lower half of this byte belongs to the underlay's icon
             // number and is set to 0 as well; the underlay's low 8 bits in byte 2 are left alone.
             m[SquareAt(31, 76) + 1] = uint8_t((6 & 15) << 4);
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "start square (31, 76) is not walkable"},
        {"a lab whose first wall is 257 texels tall",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& lab = OnlySubfile(t, "XLDLIBS/LABDATA0.XLD", &all);
             // The groups, the counted floors (10 bytes each) and objects (16).
             const size_t floors = 40 + 66 * size_t(lab[38]);
             // The parts of the lab have no fixed place, so each is found from the count in front
             // of the one before. With 3 floors the objects start 2 + 10 * 3 = 32 bytes after
             // `floors`.
             const size_t objects = floors + 2 + 10 * size_t(lab[floors] | lab[floors + 1] << 8);
             // The last + 2 steps over the count of walls, so `wall` is the first wall record
             // itself, not the head of the wall list.
             const size_t wall = objects + 2 + 16 * size_t(lab[objects] | lab[objects + 1] << 8) + 2;
             // Bytes 12 and 13 are a little-endian height: 1 + 1 * 256 = 257, the smallest value
             // above the limit of 256.
             lab[wall + 12] = 1, lab[wall + 13] = 1;
             Rebuild(t, "XLDLIBS/LABDATA0.XLD", all);
         },
         "lab 1: a wall is taller than 256"},
        {"a floor graphic one frame short",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/3DFLOOR0.XLD", &all).resize(4095);
             Rebuild(t, "XLDLIBS/3DFLOOR0.XLD", all);
         },
         "floor graphic 1 is shorter than its frames"},
        {"a map cut inside its chain table",
         [](Tree& t) {
             std::vector<Bytes> all;
             // all[0] exists only once OnlySubfile has filled `all`. This holds because C++17
             // evaluates the object a method is called on before the call's arguments. The chain
             // table ends the map, so losing 2 bytes cuts into it.
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all).resize(all[0].size() - 2);
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "chain table runs past the end"},
        {"a map square with an icon beyond the icon data",
         [](Tree& t) {
             std::vector<Bytes> all;
             // Byte 2 of a square holds the low 8 bits of the underlay's icon number, so 200 fits
             // in it without touching byte 1.
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all)[SquareAt(2, 2) + 2] = 200;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "icon 200 beyond the icon data"},
        {"an event block that continues at itself",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/EVNTSET0.XLD", &all);
             // Sets are numbered from 1, so set 2 is all[1]. The reference OnlySubfile returns is
             // not used here; the call is made to fill `all`.
             Bytes& s = all[1];
             // The last two bytes of a block are the little-endian number of the block that
             // follows it, and the set's last block ends the sub-file. Writing 11 there makes a
             // chain that would never end if it were simply followed.
             s[s.size() - 2] = 11;  // set 2: its last block, block 11 (the herb's text), continues at block 11
             s[s.size() - 1] = 0;
             Rebuild(t, "XLDLIBS/EVNTSET0.XLD", all);
         },
         "block 11 continues at 11"},
        // A party character's chain that takes a conversation's action for
        // any partner (byte 2 0xFF, actor-role bit 1 among them): while he
        // walks with the party, Corwen's greeting answered every talk.
        {"Corwen's greeting taken for any partner",
         [](Tree& t) {
             std::vector<Bytes> all;
             // 4 bytes of counts, 2 for the start of the set's one chain, then byte 2 of the first
             // block: offset 8.
             SubfileOf(t, "XLDLIBS/EVNTSET0.XLD", demo_data::kCorwenSets[0], &all)[4 + 2 + 2] = 0xFF;
             Rebuild(t, "XLDLIBS/EVNTSET0.XLD", all);
         },
         "chain 0 of party character 2 takes conversation action 6 of any partner"},
        {"a topic of Corwen's taken for any partner",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& s = SubfileOf(t, "XLDLIBS/EVNTSET0.XLD", demo_data::kCorwenSets[1], &all);
             // The same byte as in the case before, but with the chain table's length taken from
             // the count of chains at the start of the set, at 2 bytes a chain. The value 0x03
             // shows that actor-role bit 1 among others is enough for the finding; it need not be
             // 0xFF.
             s[4 + 2 * size_t(At16(s, 0)) + 2] = 0x03;  // chain 0's first block: bits 0 and 1
             Rebuild(t, "XLDLIBS/EVNTSET0.XLD", all);
         },
         "chain 0 of party character 2 takes conversation action 8 of any partner"},
        // The house style: a map text, an event text and the FAQ answer
        // that the player reads end as sentences.
        {"a map text without its stop",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/MAPTEXT3.XLD", "bites your feet.", "bites your feet "); },
         "MAPTEXT3.XLD sub-file 300 text 17: does not end as a sentence", kStrict},
        {"a greeting without its stop",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/EVNTTXT0.XLD", "does not stop.", "does not stop "); },
         "EVNTTXT0.XLD sub-file 12 text 0: does not end as a sentence", kStrict},
        {"a question without its question mark",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/EVNTTXT0.XLD", "want to know?", "want to know "); },
         "EVNTTXT0.XLD sub-file 6 text 2: does not end as a sentence", kStrict},
        {"the FAQ answer without its stop",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/EVNTTXT0.XLD", "for our town.", "for our town "); },
         "sub-file 6 text 0 (the FAQ answer): does not end as a sentence", kStrict},
        {"a picture whose run passes its row's end",
         [](Tree& t) {
             xld_writer::Library lib;
             Bytes& f = t.files["XLDLIBS/PICTURE0.XLD"];
             // Leaves the lambda if the library does not parse, before a sub-file is indexed.
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             Bytes& pic = lib.subfiles[22];  // picture 23
             const std::string body = "BODY";
             // Finds the IFF chunk that holds the pixels. Its id and its length take 4 bytes each,
             // so the packed data starts 8 bytes on. There a control byte of 0x81 = 129 repeats
             // the byte after it 257 - 129 = 128 times, more than row 0 has room for.
             auto it = std::search(pic.begin(), pic.end(), body.begin(), body.end());
             ASSERT_NE(it, pic.end());
             *(it + 8) = 0x80 + 1;  // a repeat of 128 pixels at the start of row 0
             *(it + 9) = 5;
             f = xld_writer::Build(lib.subfiles);
         },
         "picture 23: row 0"},
        {"character 1 one byte short",
         [](Tree& t) {
             std::vector<Bytes> all;
             // The whole record has 940 bytes, so dropping one gives the 939 in the finding.
             OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all).pop_back();
             Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
         },
         "record of 939 bytes"},
        {"character 1's portrait missing",
         [](Tree& t) { t.files["XLDLIBS/SMLPORT0.XLD"] = xld_writer::Build({}); }, "SMLPORT0.XLD: sub-file 1"},
        {"a library with a bad magic",
         [](Tree& t) { t.files["XLDLIBS/ICONGFX0.XLD"][3] = '1'; }, "ICONGFX0.XLD"},
        {"fewer than 16 entries in the last word list",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/ENGLISH/WORDLIS0.XLD", &all);
             all[2].resize(1499 * 21);
             Rebuild(t, "XLDLIBS/ENGLISH/WORDLIS0.XLD", all);
         },
         "word list 3 shorter", kWarning},
        {"a glyph drawn wider than its advance",
         [](Tree& t) {
             std::vector<Bytes> all;
             // Glyphs are 8 x 8 bytes and counted from 1: 8 * 64 skips eight of them to glyph 9, 3
             // * 8 goes to its row 3, and + 2 to column 2. With an advance of 1 just column 0 may
             // carry ink.
             OnlySubfile(t, "XLDLIBS/FONTS0.XLD", &all)[8 * 64 + 3 * 8 + 2] = 4;  // glyph 9 ('i'), 1 wide
             Rebuild(t, "XLDLIBS/FONTS0.XLD", all);
         },
         "font 1 glyph 9: ink beyond its advance", kStrict},
        {"no SAVES folder", [](Tree& t) { t.dirs.erase("SAVES"); }, "SAVES: folder missing"},
        {"the first map's night palette cut short",
         [](Tree& t) {
             xld_writer::Library lib;
             Bytes& f = t.files["XLDLIBS/PALETTE0.XLD"];
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             // 192 colours of 3 bytes take 576 bytes, so 575 is one byte too few. Palette 47 is at
             // index 46.
             lib.subfiles[46].resize(575);  // palette 47
             f = xld_writer::Build(lib.subfiles);
         },
         "palette 47 has fewer than 192 colours"},
        {"the first map's song missing",
         [](Tree& t) { t.files["XLDLIBS/SONGS0.XLD"] = xld_writer::Build({}); }, "SONGS0.XLD: sub-file 43", kWarning},
        {"music with an ambient track the demo lacks",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all)[3] = 43;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "music 43 needs ambient track 9", kStrict},
        {"a saved change stamping a block beyond the block list",
         [](Tree& t) { SavedEntryByte(t, 1, 4) = 2; }, "stamps a block beyond the block list", kWarning},
        {"a saved change right of its map",
         [](Tree& t) { SavedEntryByte(t, 0, 0) = demo_data::kClearingWidth + 1; }, "(17, 4) of map 301 lies outside the map", kWarning},
        {"a saved change for a map that does not exist",
         [](Tree& t) { SavedEntryByte(t, 0, 6) = 0x4F; }, "MAPDATA3.XLD: sub-file 335"},
        {"a saved change of the event kinds where no event entry is",
         [](Tree& t) { SavedEntryByte(t, 0, 2) = 10; }, "finds no event entry", kWarning},
        {"a saved list counting more entries than its block holds",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             // Raises the count that follows the u32 size and leaves the size alone. The block's
             // 18 bytes hold the count and two entries (2 + 2 * 8); three would need 2 + 3 * 8 =
             // 26.
             s[PermanentListAt(s) + 4] = 3;
         },
         "permanent modification list: 3 entries do not fit its 18 bytes"},
        {"a saved game cut inside its library records",
         [](Tree& t) { t.files[demo_data::kClearingSavedGamePath].resize(t.files[demo_data::kClearingSavedGamePath].size() - 9); },
         "library record of"},
        {"a saved game whose party stands off its map",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             // Goes back from the list over both slot blocks and the game state to the start of
             // the state, whose byte 14 is the low byte of the party's y. Setting it to 13 puts
             // the party below the map's last row while x stays 8.
             s[PermanentListAt(s) - demo_data::kSavedNpcSlotsSize - demo_data::kSavedSoundSlotsSize - GAME_STATE_SIZE + 14] = 13;
         },
         "the party's square (8, 13) lies outside map 301"},
        {"a saved party member without a character record",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             // Steps back to the start of the game state as above. The members are u16 character
             // numbers that begin 2 bytes into party_list, so + 2 * 3 is the third member, who
             // becomes character 9.
             s[PermanentListAt(s) - demo_data::kSavedNpcSlotsSize - demo_data::kSavedSoundSlotsSize - GAME_STATE_SIZE +
               offsetof(GameStateBlock, party_list) + 2 * 3] = 9;
         },
         "PRTCHAR0.XLD: sub-file 9 missing"},
        {"a saved party member whose big figure is missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/PARTGR0.XLD", &all);
             // Keeps sub-files 1 to 10, so number 11 is the first one gone.
             all.resize(10);
             Rebuild(t, "XLDLIBS/PARTGR0.XLD", all);
         },
         "PARTGR0.XLD: sub-file 11 missing"},
        {"a saved game without a party",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             const size_t list = PermanentListAt(s) - demo_data::kSavedNpcSlotsSize - demo_data::kSavedSoundSlotsSize -
                                 GAME_STATE_SIZE + offsetof(GameStateBlock, party_list);
             // Clears 12 bytes, the six u16 members, and leaves the two bytes in front of them as
             // they were. A member of 0 is an empty place.
             std::fill(s.begin() + list + 2, s.begin() + list + 14, 0);
         },
         "the party has no member"},
        {"tile set 3's block list missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/BLKLIST0.XLD", &all);
             // Keeps sub-file 1 alone, so the block list of tile set 3 is gone while the library
             // itself still parses.
             all.resize(1);
             Rebuild(t, "XLDLIBS/BLKLIST0.XLD", all);
         },
         "BLKLIST0.XLD: sub-file 3 missing"},
        {"a second map whose chain table is cut short",
         [](Tree& t) {
             std::vector<Bytes> all;
             // A copy, not a reference: the first map must stay whole, and the resize of `all`
             // below may move its elements and leave a reference dangling.
             Bytes second = OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all);
             second.resize(second.size() - 2);
             // Makes index 5 exist, with empty sub-files in any gap. Maps in this library count
             // from index 0, so all[0] is map 300 and all[5] is map 305, unlike the pictures and
             // palettes, which count from 1.
             all.resize(6);
             all[5] = second;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "map 305: chain table runs past the end"},
        {"a 2D map on a palette cycled in 3D",
         [](Tree& t) {
             std::vector<Bytes> all;
             // Byte 8 of a map is its palette number.
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all)[8] = 3;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "palette 3 cycles 3D colours"},
    };
    // Kept as a table of its own and joined with the other one before the loop, so its row runs in
    // the same way.
    const Case automap_cases[] = {
        {"short automap graphics",
         [](Tree& t) {
             xld_writer::Library lib;
             const Bytes& f = t.files["XLDLIBS/AUTOGFX0.XLD"];
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             // 0xC7FF is one byte less than the 0xC800 the finding asks for, the smallest cut that
             // can bring it.
             lib.subfiles[0].resize(0xC7FF);
             t.files["XLDLIBS/AUTOGFX0.XLD"] = xld_writer::Build(lib.subfiles);
         },
         "map 302: automap graphics shorter than 0xC800 bytes"},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    std::vector<std::string> none;
    // The unchanged demo must pass with an empty list. If it already had findings, a case could
    // succeed on one of those instead of on its own change, so the test stops here.
    ASSERT_TRUE(demo_data::Check_tree(good, &none) && none.empty()) << Lines(none);
    // Holds pointers into the two arrays, which live until the test ends, so the cases and their
    // functions are not copied.
    std::vector<const Case*> all_cases;
    for (const Case& c : cases) all_cases.push_back(&c);
    for (const Case& c : automap_cases) all_cases.push_back(&c);
    for (const Case* cp : all_cases) {
        const Case& c = *cp;
        // A fresh copy for each case. Changes therefore do not add up, and the order of the rows
        // does not matter.
        Tree t = good;
        // An ASSERT that fails inside the change leaves just that function. The loop still checks
        // the tree as it then stands, so one broken change can show up as two failures.
        c.change(t);
        ExpectFinding(t, c.cls, c.finding, c.what);
    }
}

}  // namespace
}  // namespace demo_gen_test
