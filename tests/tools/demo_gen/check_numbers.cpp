// The demo check: every number a map or an event names resolves in its library.
#include "fixture.h"

namespace demo_gen_test {

namespace {

// Map n of MAPDATA3 (300, 301, 302 at 0, 1, 2), changed by `edit`.
void EditMap(Tree& t, uint16_t n, const std::function<void(Bytes&)>& edit) {
    xld_writer::Library lib;
    Bytes& f = t.files["XLDLIBS/MAPDATA3.XLD"];
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
    edit(lib.subfiles.at(size_t(n - 300)));
    f = xld_writer::Build(lib.subfiles);
}

// Sub-file n of a library, changed by `edit`.
void EditSubfile(Tree& t, const std::string& path, uint16_t n, const std::function<void(Bytes&)>& edit) {
    xld_writer::Library lib;
    Bytes& f = t.files[path];
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
    edit(lib.subfiles.at(size_t(n - 1)));
    f = xld_writer::Build(lib.subfiles);
}

// Offset of block 0 of a map with 32 NPC records.
size_t MapBlocks(const Bytes& m) {
    size_t o = 10 + 320 + size_t(m[4]) * m[5] * 3;
    for (int y = 0; y <= m[5]; y++) o += 2 + 6 * size_t(At16(m, o));
    return o + 2;
}

// Block 0 of map 300 made an event of `type` with bytes 1-5, word 6 and word 8.
// (The bytes are held by value: the lambda outlives the caller's list.)
std::function<void(Tree&)> FirstBlock(uint8_t type, std::vector<uint8_t> bytes, uint16_t w6, uint16_t w8) {
    return [=](Tree& t) {
        EditMap(t, 300, [&](Bytes& m) {
            const size_t b = MapBlocks(m);
            m[b] = type;
            size_t at = b + 1;
            for (const uint8_t v : bytes) m[at++] = v;
            Set16(m, b + 6, w6);
            Set16(m, b + 8, w8);
        });
    };
}

// Byte or word `at` of NPC record i of map n.
std::function<void(Tree&)> NpcRecord(uint16_t n, int i, size_t at, uint16_t v, bool word = false) {
    return [=](Tree& t) {
        EditMap(t, n, [&](Bytes& m) {
            if (word) Set16(m, 10 + 10 * size_t(i) + at, v);
            else m[10 + 10 * size_t(i) + at] = uint8_t(v);
        });
    };
}

// A word or topic that a chain takes is answered in words on some way
// through the chain; else the player gets no answer at all (the dialogue
// takes the word as answered). Global event set 2 made of chains of its own.
// What the game loads by a fixed number, each taken out of the demo: the
// check names the use, in the class of what the game does without it, and
// demo_gen --check exits by it. (The game-over sequence failing on a missing
// animation 11 is Activation.NobodyQualifiesInAndOutOfABattle.)
TEST(DemoCheck, TellsEachMissingFixedLoadByItsUse) {
    struct Case {
        const char* what;
        const char* library;
        uint16_t n;
        const char* line;  // the whole finding
        int exit_plain, exit_strict;
    };
    const Case cases[] = {
        {"the game-over animation", "XLDLIBS/ENGLISH/FLICS0.XLD", 11,
         "ERROR: XLDLIBS/ENGLISH/FLICS0.XLD: sub-file 11 missing or empty (the game-over animation, played when "
         "the party is lost: without it the game ends with \"File access error\")",
         1, 1},
        {"the automap's graphics", "XLDLIBS/AUTOGFX0.XLD", 1,
         "ERROR: XLDLIBS/AUTOGFX0.XLD: sub-file 1 missing or empty (the automap's graphics on 3D maps with fatigue: "
         "opening the automap there ends the game)",
         1, 1},
        {"the game-over song", "XLDLIBS/SONGS0.XLD", 43,
         "WARNING: XLDLIBS/SONGS0.XLD: sub-file 43 missing or empty (the game-over song)", 0, 0},
        {"the hit's sound", "XLDLIBS/SAMPLES2.XLD", 268,
         "WARNING: XLDLIBS/SAMPLES2.XLD: sub-file 268 missing or empty (the sound of a hit in battle)", 0, 0},
        {"a locked chest's picture", "XLDLIBS/PICTURE0.XLD", 13,
         "WARNING: XLDLIBS/PICTURE0.XLD: sub-file 13 missing or empty (the picture of a locked chest's screen)", 0, 0},
        {"the debug keys' battle background", "XLDLIBS/COMBACK0.XLD", 2,
         "ERROR: XLDLIBS/COMBACK0.XLD: sub-file 2 missing or empty (the background of the debug keys' test battle) "
         "(the demo's convention)",
         0, 1},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = good;
        std::vector<Bytes> all;
        // Sub-files 1-99 lie in library 0 from its first place, the others at n % 100.
        SubfileOf(t, c.library, size_t(c.n < 100 ? c.n : c.n % 100 + 1), &all).clear();
        Rebuild(t, c.library, all);
        std::vector<std::string> plain, strict;
        demo_data::Check_tree(t, &plain);
        demo_data::Check_tree(t, &strict, true);
        // Without --strict a convention is no finding at all.
        const std::vector<std::string>& in = c.exit_plain == c.exit_strict ? plain : strict;
        EXPECT_EQ(std::count(in.begin(), in.end(), c.line), 1) << Lines(in);
        if (c.exit_plain != c.exit_strict) {
            EXPECT_TRUE(plain.empty()) << Lines(plain);
        }
        const std::string dir = tmp.path + "/" + std::to_string(&c - cases);
        std::string error;
        ASSERT_TRUE(demo_data::Write_tree_atomic(dir, t, &error)) << error;
        EXPECT_EQ(RunDemoGen({"--check", dir}), c.exit_plain);
        EXPECT_EQ(RunDemoGen({"--check", "--strict", dir}), c.exit_strict);
    }
    // The menu's videos are files of their own, in the directory or its
    // VIDEO folder; without one its entry plays nothing.
    Tree t = good;
    ASSERT_EQ(t.files.erase("VIDEO/CREDITS.SMK"), 1u);
    t.files["INTRO.SMK"] = t.files["VIDEO/INTRO.SMK"];
    t.files.erase("VIDEO/INTRO.SMK");
    std::vector<std::string> found;
    EXPECT_TRUE(demo_data::Check_tree(t, &found)) << Lines(found);
    EXPECT_EQ(found, std::vector<std::string>{"WARNING: VIDEO/CREDITS.SMK: missing: the main menu's Credits plays nothing"});
}

// A sub-file that several uses load (a sample three spells play, a graphic
// two effects draw), taken out of the demo: one finding names it, in the
// class of its gravest use, with every use.
TEST(DemoCheck, TellsAMissingFixedLoadOfSeveralUsesOnceWithAllItsUses) {
    const struct {
        const char* library;
        uint16_t n;
        const char* head;  // the finding up to its uses
        std::vector<const char*> uses;
    } cases[] = {
        {"XLDLIBS/SAMPLES2.XLD", 235, "WARNING: XLDLIBS/SAMPLES2.XLD: sub-file 235 missing or empty (",
         {"a sound of the lifting beam, the halo, the chained bolt or the circling orbs",
          "a sound of the spiralling sparks or a gathered orb", "a sound of the bouncing storm"}},
        {"XLDLIBS/SAMPLES2.XLD", 215, "WARNING: XLDLIBS/SAMPLES2.XLD: sub-file 215 missing or empty (",
         {"a sound of the glowing spells, the move or the vortex", "a sound of the spiralling sparks or a gathered orb"}},
        {"XLDLIBS/COMGFX0.XLD", 21, "ERROR: XLDLIBS/COMGFX0.XLD: sub-file 21 missing or empty (",
         {"graphics of the spiralling sparks, a gathered orb or a condition missile", "graphics of the bouncing storm"}},
        {"XLDLIBS/COMGFX0.XLD", 43, "ERROR: XLDLIBS/COMGFX0.XLD: sub-file 43 missing or empty (",
         {"graphics of the combat view", "graphics of the bouncing storm"}},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.n));
        Tree t = good;
        std::vector<Bytes> all;
        SubfileOf(t, c.library, size_t(c.n < 100 ? c.n : c.n % 100 + 1), &all).clear();
        Rebuild(t, c.library, all);
        std::vector<std::string> found;
        const bool ok = demo_data::Check_tree(t, &found);
        EXPECT_EQ(ok, std::string(c.head).rfind("WARNING", 0) == 0) << Lines(found);
        const std::string named = "sub-file " + std::to_string(c.n) + " ";
        std::vector<std::string> lines;
        for (const std::string& f : found)
            if (f.find(c.library) != std::string::npos && f.find(named) != std::string::npos) lines.push_back(f);
        ASSERT_EQ(lines.size(), 1u) << Lines(found);
        EXPECT_EQ(lines[0].rfind(c.head, 0), 0u) << lines[0];
        for (const char* use : c.uses) EXPECT_NE(lines[0].find(use), std::string::npos) << use << "\n" << lines[0];
    }
}

// Calls fn on every event block of the tree (12 bytes each): the blocks of
// every map of the map libraries and of every event set, until fn returns
// false. Changed blocks are written back.
void ForEachEventBlock(Tree& t, const std::function<bool(uint8_t*)>& fn) {
    bool go_on = true;
    for (auto& [path, bytes] : t.files) {
        const bool maps = path.rfind("XLDLIBS/MAPDATA", 0) == 0, sets = path.rfind("XLDLIBS/EVNTSET", 0) == 0;
        if (!go_on || (!maps && !sets)) continue;
        xld_writer::Library lib;
        if (!xld_writer::Parse(bytes.data(), bytes.size(), &lib)) continue;
        for (Bytes& s : lib.subfiles) {
            size_t at = 0, count = 0;
            if (maps && s.size() >= 10) {
                // Flags, NPC records, squares, the chain lists of the rows, then the blocks.
                const size_t npcs = At16(s, 0) & 0x4000 ? 96 : 32;
                size_t o = 10 + 10 * npcs + size_t(s[4]) * s[5] * 3;
                for (int y = 0; y <= s[5] && o + 2 <= s.size(); y++) o += 2 + 6 * size_t(At16(s, o));
                if (o + 2 > s.size()) continue;
                count = At16(s, o);
                at = o + 2;
            } else if (sets && s.size() >= 4) {
                // Chain count, a word, the chains' first blocks, then the blocks to the end.
                at = 4 + 2 * size_t(At16(s, 0));
                count = at <= s.size() ? (s.size() - at) / 12 : 0;
            }
            for (size_t b = 0; b < count && at + 12 * b + 12 <= s.size() && go_on; b++) go_on = fn(&s[at + 12 * b]);
        }
        bytes = xld_writer::Build(lib.subfiles);
    }
}

// The game-over animation is needed only where the party can be lost:
// outside a battle when a trap or a data change that hurts kills a member,
// when a character casts (spells may be paid in life points) or starts
// poisoned, or when a saved game is there (its records are not read); and
// by any battle. The fixture is the minimal directory (no battle, no saved
// game) with every trap, data change and encounter of its maps and event
// sets made a pause, its party without spell classes or conditions, and no
// animation 11; each row adds one way back.
TEST(DemoCheck, TheGameOverAnimationIsNeededWhereThePartyCanBeLost) {
    Tree base = MinimalTree();
    ForEachEventBlock(base, [](uint8_t* b) {
        if (b[0] == 6 || b[0] == 8 || b[0] == 10) b[0] = 26;  // Trap, Datachange, Encounter: Pause
        return true;
    });
    std::vector<Bytes> party;
    OnlySubfile(base, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &party);
    for (Bytes& c : party)
        if (c.size() == size_t(demo_data::kCharacterSize)) c[4] = 0, Set16(c, demo_data::kConditionsOffset, 0);  // spell classes, conditions
    Rebuild(base, "XLDLIBS/INITIAL/PRTCHAR0.XLD", party);
    std::vector<Bytes> flics;
    OnlySubfile(base, "XLDLIBS/ENGLISH/FLICS0.XLD", &flics);
    ASSERT_GE(flics.size(), 11u);
    flics[10].clear();  // sub-file 11
    Rebuild(base, "XLDLIBS/ENGLISH/FLICS0.XLD", flics);

    // The first event block of the tree made an event of `type`, bytes 1-5 and word 6.
    const auto event = [](uint8_t type, std::vector<uint8_t> bytes, uint16_t w6) {
        return [=](Tree& t) {
            bool made = false;
            ForEachEventBlock(t, [&](uint8_t* b) {
                b[0] = type;
                for (size_t i = 0; i < bytes.size(); i++) b[1 + i] = bytes[i];
                b[6] = uint8_t(w6), b[7] = uint8_t(w6 >> 8);
                made = true;
                return false;
            });
            ASSERT_TRUE(made);
        };
    };
    // Character 1 (the new game's party) changed by `edit`.
    const auto character_1 = [](std::function<void(Bytes&)> edit) {
        return [=](Tree& t) {
            std::vector<Bytes> all;
            Bytes& c = OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all);
            ASSERT_EQ(c.size(), size_t(demo_data::kCharacterSize));
            edit(c);
            Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
        };
    };
    Tree demo;
    demo_data::Build_demo_tree(&demo);
    const struct {
        const char* what;
        std::function<void(Tree&)> add;
        bool lost;
    } rows[] = {
        {"none of them", [](Tree&) {}, false},
        // Datachange of kind 2 (life points), mode 4 (add) to the active member.
        {"only a data change that heals", event(8, {2, 4, 0, 0, 0}, 0), false},
        // Encounter of monster group 1.
        {"a battle", event(10, {0, 0, 0, 0, 0}, 1), true},
        {"a trap", event(6, {0, 0, 0, 0, 0}, 0), true},
        // Datachange of kind 2 (life points), mode 5 (subtract) from the active member.
        {"a data change that hurts", event(8, {2, 5, 0, 0, 0}, 0), true},
        // Datachange of kind 5 (condition), mode 1 (set) on the active member, condition 0.
        {"a data change that sets a condition", event(8, {5, 1, 0, 0, 0}, 0), true},
        {"a caster", character_1([](Bytes& c) { c[4] = 1; }), true},  // spell class 0
        {"a poisoned character", character_1([](Bytes& c) { Set16(c, demo_data::kConditionsOffset, uint16_t(1u << CONDITION_POISONED)); }), true},
        {"a saved game",
         [&demo](Tree& t) {
             auto save = std::find_if(demo.files.begin(), demo.files.end(),
                                      [](const auto& f) { return f.first.rfind("SAVES/SAVE.", 0) == 0; });
             ASSERT_NE(save, demo.files.end());
             t.files.insert(*save);
         },
         true},
    };
    const std::string animation = "ERROR: XLDLIBS/ENGLISH/FLICS0.XLD: sub-file 11 missing or empty (the game-over "
                                  "animation, played when the party is lost: without it the game ends with \"File "
                                  "access error\")";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Tree t = base;
        row.add(t);
        std::vector<std::string> found;
        const bool ok = demo_data::Check_tree(t, &found);
        EXPECT_EQ(std::count(found.begin(), found.end(), animation), row.lost ? 1 : 0) << Lines(found);
        if (!row.lost) {
            EXPECT_TRUE(ok) << Lines(found);
            EXPECT_EQ(Lines(found).find("FLICS0.XLD: sub-file 11"), std::string::npos) << Lines(found);
        }
    }
}

TEST(DemoCheck, AWordChainThatShowsNoTextIsAgainstTheConvention) {
    const auto block = [](uint8_t type, uint8_t b1, uint8_t b5, uint16_t w6, uint16_t w8, uint16_t next) {
        Bytes b(12, 0);
        b[0] = type, b[1] = b1, b[5] = b5;
        Set16(b, 6, w6), Set16(b, 8, w8), Set16(b, 10, next);
        return b;
    };
    constexpr uint8_t kAction = 14, kText = 4, kQuery = 12, kWord = 0, kTopic = 8;
    constexpr uint16_t kEnd = 0xFFFF;
    const std::vector<Bytes> blocks = {
        block(kAction, kWord, 0, 101, 0, 1), block(kText, 0, 0, 0, 0, kEnd),     // chain 0: answers in the text area
        block(kAction, kWord, 0, 102, 0, 3), block(kText, 12, 0, 0, 0, kEnd),    // chain 1: entries only
        block(kAction, kTopic, 0, 103, 0, 5), block(kQuery, 0, 0, 0, 6, kEnd),   // chain 2: the query's other way
        block(kText, 1, 0, 0, 0, kEnd),                                          //          shows a message
        block(kAction, kWord, 0, 104, 0, 8), block(kText, 5, 0, 0, 0, kEnd),     // chain 3: the kind that shows nothing
        block(kAction, kWord, 0, 105, 0, 10), block(kText, 11, 255, 0, 0, kEnd), // chain 4: clears the topic text
        block(kAction, 1, 0, 106, 0, kEnd),                                      // chain 5: an item, not a word
    };
    const uint16_t firsts[] = {0, 2, 4, 7, 9, 11};
    Bytes set;
    const auto add16 = [&](uint16_t v) { set.push_back(uint8_t(v)), set.push_back(uint8_t(v >> 8)); };
    add16(6), add16(0);
    for (const uint16_t f : firsts) add16(f);
    for (const Bytes& b : blocks) set.insert(set.end(), b.begin(), b.end());

    Tree t;
    demo_data::Build_demo_tree(&t);
    EditSubfile(t, "XLDLIBS/EVNTSET0.XLD", 2, [&](Bytes& s) { s = set; });
    ExpectFinding(t, kStrict, "XLDLIBS/EVNTSET0.XLD 2: chain 1 takes word 102 but shows no text", "entries only");
    ExpectFinding(t, kStrict, "XLDLIBS/EVNTSET0.XLD 2: chain 3 takes word 104 but shows no text", "kind 5");
    ExpectFinding(t, kStrict, "XLDLIBS/EVNTSET0.XLD 2: chain 4 takes word 105 but shows no text", "topic cleared");
    std::vector<std::string> strict;
    demo_data::Check_tree(t, &strict, true);
    for (const char* answered : {"chain 0 ", "chain 2 ", "chain 5 "})
        EXPECT_EQ(Lines(strict).find(std::string("EVNTSET0.XLD 2: ") + answered), std::string::npos) << answered;
}

// The system texts' loader zeroes the file's last byte: only a text that
// runs to the end of the file, without its ']', loses a character to it.
TEST(DemoCheck, SystemTextsLoseACharacterOnlyToAnOpenLastText) {
    const struct {
        const char* file;
        bool lost;
    } cases[] = {{"[0000:a]\n[0001:b]", false},
                 {"[0000:a]\n[0001:b]\r\n", false},
                 {"[0000:a]\n[0001:b", true},
                 {"[0000:a]\n[0001:", false}};
    for (const auto& c : cases) {
        const std::string text = c.file;
        std::vector<std::string> found;
        demo_data::Check_system_texts("SYSTEXTS", Bytes(text.begin(), text.end()), &found);
        // The one error of these files, when there is one.
        EXPECT_EQ(Lines(found).find("ERROR: SYSTEXTS: text 0001 has no closing ']'") != std::string::npos, c.lost)
            << c.file << "\n" << Lines(found);
        EXPECT_EQ(demo_data::Count_findings(found).errors, c.lost ? 1u : 0u) << c.file << "\n" << Lines(found);
    }
}

TEST(DemoCheck, FindsEveryDanglingNumber) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        const char* finding;
        Expect cls = kError;
    };
    const Case cases[] = {
        // The records by kind, the dialogue data of a person, figures, chains.
        {"a person of an NPC character that is not there", NpcRecord(300, 3, 0, 9),
         "map 300 NPC record 3: names NPC character 9, which XLDLIBS/INITIAL/NPCCHAR0.XLD does not hold"},
        {"a person of a party character that is not there", NpcRecord(300, demo_data::kCorwenSlot, 0, 7),
         "map 300 NPC record 5: names party character 7, which XLDLIBS/INITIAL/PRTCHAR0.XLD does not hold"},
        {"a monster group that is not there", NpcRecord(300, 2, 0, 9),
         "map 300 NPC record 2: names monster group 9, which XLDLIBS/MONGRP0.XLD does not hold"},
        {"a person whose character has no portrait",
         [](Tree& t) { EditSubfile(t, "XLDLIBS/INITIAL/NPCCHAR0.XLD", 2, [](Bytes& c) { c[10] = 0; }); },
         "map 300 NPC record 1: names portrait 0, which XLDLIBS/SMLPORT0.XLD does not hold"},
        {"a person whose event set is not there",
         [](Tree& t) { EditSubfile(t, "XLDLIBS/INITIAL/NPCCHAR0.XLD", 4, [](Bytes& c) { Set16(c, 18, 40); }); },
         "map 300 NPC record 3: names event set 40, which XLDLIBS/EVNTSET0.XLD does not hold"},
        {"a person whose event texts are missing in one language",
         [](Tree& t) {
             xld_writer::Library lib;
             Bytes& f = t.files["XLDLIBS/FRENCH/EVNTTXT0.XLD"];
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             lib.subfiles.resize(10);
             f = xld_writer::Build(lib.subfiles);
         },
         "names event texts 12, which XLDLIBS/FRENCH/EVNTTXT0.XLD does not hold", kStrict},
        {"a 2D figure that is not there", NpcRecord(300, 1, 4, 40, true),
         "map 300 NPC record 1: names figure 40, which XLDLIBS/NPCKL0.XLD does not hold"},
        {"a 3D object group that is not there", NpcRecord(302, demo_data::kDungeonWatcherSlot, 4, 9, true),
         "map 302 NPC record 5: shows object group 9, which lab 1"},
        {"a record of no kind", NpcRecord(300, 3, 6, 5), "map 300 NPC record 3: is of kind 5"},
        {"a person whose chain starts in the middle of another",
         [](Tree& t) {
             EditMap(t, 300, [](Bytes& m) {
                 std::vector<std::string> none;
                 uint32_t chains = 0;
                 demo_data::Check_map("", m, {}, &none, &chains);
                 ASSERT_NE(chains, 0u);
                 std::set<uint16_t> starts;
                 for (size_t c = 0; c < 250; c++) starts.insert(At16(m, chains + 2 * c));
                 uint16_t mid = 0;
                 while (starts.count(mid)) mid++;
                 Set16(m, 10 + 2, mid);
             });
         },
         "map 300 NPC record 0: starts at block"},
        // What map blocks name.
        {"a map exit to a map that is not there", FirstBlock(1, {1, 1, 255, 0, 0}, 399, 0xFFFF),
         "map 300 block 0: names map 399, which XLDLIBS/MAPDATA0.XLD does not hold"},
        {"a chest that is not there", FirstBlock(3, {0, 0, 0, 255, 0}, 40, 0xFFFF),
         "map 300 block 0: names chest 40, which XLDLIBS/INITIAL/CHESTDT0.XLD does not hold"},
        {"a text that is not there", FirstBlock(4, {1, 0, 0, 0, 200}, 0, 0xFFFF),
         "map 300 block 0: names text 200, which XLDLIBS/ENGLISH/MAPTEXT3.XLD"},
        {"a speaker that is not there", FirstBlock(4, {3, 0, 0, 9, 0}, 0, 0xFFFF),
         "map 300 block 0: names NPC character 9, which XLDLIBS/INITIAL/NPCCHAR0.XLD does not hold"},
        {"an item that is not there", FirstBlock(27, {0, 0, 0, 0, 0}, 99, 1),
         "map 300 block 0: names item 99, which XLDLIBS/ITEMLIST.DAT"},
        {"a monster group that an encounter names", FirstBlock(10, {0, 0, 0, 0, 0}, 9, 0),
         "map 300 block 0: names monster group 9, which XLDLIBS/MONGRP0.XLD does not hold"},
        {"a merchant that is not there", FirstBlock(11, {7, 255, 255, 255, 0}, 100, 9),
         "map 300 block 0: names merchant 9, which XLDLIBS/INITIAL/MERCHDT0.XLD does not hold"},
        {"a script that is not there", FirstBlock(29, {0, 0, 0, 0, 0}, 5, 0),
         "map 300 block 0: names script 5, which XLDLIBS/SCRIPT0.XLD does not hold"},
        {"an animation that is not there", FirstBlock(24, {9, 0, 0, 0, 0}, 0, 0),
         "map 300 block 0: names animation 9, which XLDLIBS/ENGLISH/FLICS0.XLD does not hold"},
        {"a song that is not there", FirstBlock(17, {0, 99, 0, 0, 0}, 0, 0),
         "map 300 block 0: names song 99, which XLDLIBS/SONGS0.XLD does not hold", kWarning},
        // What a set's blocks name, against the set's own texts.
        {"a villager's greeting of a text the set does not have",
         [](Tree& t) { EditSubfile(t, "XLDLIBS/EVNTSET0.XLD", 8, [](Bytes& s) { s[6 + 12 + 5] = 5; }); },
         "XLDLIBS/EVNTSET0.XLD 8 block 1: names text 5, which XLDLIBS/ENGLISH/EVNTTXT0.XLD (1 texts) does not hold"},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    std::vector<std::string> none;
    ASSERT_TRUE(demo_data::Check_tree(good, &none) && none.empty()) << Lines(none);
    for (const Case& c : cases) {
        Tree t = good;
        c.change(t);
        ExpectFinding(t, c.cls, c.finding, c.what);
    }
}

}  // namespace
}  // namespace demo_gen_test
