// The game's data services read the demo directory.
#include "fixture.h"

namespace demo_gen_test {

namespace {

// The game's data services read the demo directory: every file the start-up,
// a new game and the first map load comes back whole and without an error.
class DemoOnGameServices : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        demo_data::Build_demo_tree(&tree_);
        for (const std::string& d : tree_.dirs) make_dir(d);
        for (const auto& [path, bytes] : tree_.files) put_bytes(path, bytes);
        mount();
    }
    Bytes Sub(const std::string& path, uint16_t n) {
        xld_writer::Library lib;
        const Bytes& f = tree_.files.at(xld_writer::LibraryPath(path, xld_writer::SubfileLibrary(n)));
        EXPECT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
        return lib.subfiles.at(size_t(xld_writer::SubfileIndex(n)));
    }
    // The handle holds exactly `want`; it is dropped afterwards.
    void ExpectHandle(uint32_t h, const Bytes& want, const std::string& what) {
        ASSERT_NE(h, 0u) << what;
        EXPECT_EQ(handle_bytes(h), std::string(want.begin(), want.end())) << what;
        MEM_KillMemory(h);
    }
    // The game's services started on the demo directory as a game's start
    // starts them, ready for a new game or a saved one, and ended again.
    void Start_game_services() {
        Current_language = LANGUAGE_ENGLISH;
        ASSERT_EQ(Init_system_texts(), 1);
        ASSERT_EQ(Init_game_state(), 1);
        ASSERT_EQ(Scan_initial_game_files(), 1);
        Permanent_modification_list = Visit_modification_list = 0;
        Dialogue_log = 0;  // none of this memory manager's
    }
    void End_game_services() {
        Free_party_data();
        Free_modification_list(Permanent_modification_list);
        Free_modification_list(Visit_modification_list);
        Permanent_modification_list = Visit_modification_list = 0;
        Exit_game_state();
        Exit_system_texts();
    }
    static uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
    // Text n of a text block, empty when the block has no such text.
    static std::string TextOf(const Bytes& texts, uint16_t n) {
        if (texts.size() < 2 || n >= U16(texts, 0)) return {};
        size_t at = 2 + 2 * size_t(U16(texts, 0));
        for (uint16_t t = 0; t < n; t++) at += U16(texts, 2 + 2 * size_t(t));
        return at < texts.size() ? std::string(reinterpret_cast<const char*>(&texts[at]), strnlen(
                                       reinterpret_cast<const char*>(&texts[at]), texts.size() - at))
                                 : std::string();
    }
    Bytes Take(uint32_t h) {
        const std::string s = handle_bytes(h);
        MEM_KillMemory(h);
        return Bytes(s.begin(), s.end());
    }
    // Every person the demo's maps place whose Talk opens a conversation (an
    // NPC record of kind 0 or 1 without a chain of its own), with both of
    // the character's event sets and their texts as the game's loaders give
    // them for a new game.
    struct Person {
        std::string who, person;  // "map n record i", "kind:character"
        std::vector<std::pair<Bytes, Bytes>> sets;
    };
    std::vector<Person> People() {
        Current_state_directory = STATE_DIRECTORY_INITIAL;  // a new game's characters
        std::vector<Person> out;
        for (const uint16_t n : {demo_data::kFirstMap, demo_data::kClearingMap, demo_data::kDungeonMap}) {
            const uint32_t h = Load_subfile(FT_MAP_DATA, n);
            EXPECT_NE(h, 0u) << "map " << n;
            if (!h) continue;
            const Bytes m = Take(h);
            for (int i = 0; i < 32; i++) {
                const uint8_t* r = &m[10 + 10 * size_t(i)];
                const int kind = r[6] & 7;
                if (!r[0] || kind > 1 || U16(m, 10 + 10 * size_t(i) + 2) != 0xFFFF || (r[6] & 0x10)) continue;
                Person p{"map " + std::to_string(n) + " record " + std::to_string(i),
                         std::to_string(kind) + ":" + std::to_string(r[0]), {}};
                const uint32_t c = Load_subfile(kind ? FT_NPC_CHAR_DATA : FT_PARTY_CHAR_DATA, r[0]);
                EXPECT_NE(c, 0u) << p.who << ": character " << int(r[0]);
                if (!c) continue;
                const Bytes character = Take(c);
                EXPECT_EQ(character.size(), size_t(demo_data::kCharacterSize)) << p.who;
                if (character.size() != size_t(demo_data::kCharacterSize)) continue;
                const uint32_t portrait = Load_subfile(FT_SMALL_PORTRAIT, character[10]);
                EXPECT_NE(portrait, 0u) << p.who << ": portrait " << int(character[10]);
                if (portrait) MEM_KillMemory(portrait);
                for (int k = 0; k < 2; k++) {
                    const uint16_t set = U16(character, 18 + 2 * size_t(k));
                    if (!set) continue;
                    const uint32_t sh = Load_subfile(FT_EVENT_SET, set), th = Load_subfile(FT_EVENT_TEXTS, set);
                    EXPECT_NE(sh, 0u) << p.who << ": event set " << set;
                    EXPECT_NE(th, 0u) << p.who << ": event texts " << set;
                    if (sh && th) p.sets.emplace_back(Take(sh), Take(th));
                    else if (sh) MEM_KillMemory(sh);
                    else if (th) MEM_KillMemory(th);
                }
                out.push_back(std::move(p));
            }
        }
        return out;
    }
    Tree tree_;
};

TEST_F(DemoOnGameServices, StartUpNewGameAndFirstMapFilesLoad) {
    char value[10] = {};
    ASSERT_EQ(Read_setup_value("SYSTEM", "LANGUAGE", value, 2), 1);
    EXPECT_STREQ(value, "2");
    Current_language = LANGUAGE_ENGLISH;

    const std::string x = "XLDLIBS/";
    ExpectHandle(Load_file(5), tree_.files[x + "SLAB"], "slab");
    ExpectHandle(Load_file(4), tree_.files[x + "PALETTE.000"], "interface colours");
    ExpectHandle(Load_file(19), tree_.files[x + "ENGLISH/SYSTEXTS"], "system texts");
    for (uint16_t f = 1; f <= 2; f++) ExpectHandle(Load_subfile(15, f), Sub(x + "FONTS0.XLD", f), "font");
    for (uint16_t n = 20; n <= 27; n++) ExpectHandle(Load_subfile(47, n), Sub(x + "PICTURE0.XLD", n), "picture");

    // Game state: the start-up pass finds exactly 16 INITIAL libraries.
    Current_state_directory = STATE_DIRECTORY_INITIAL;
    int found = 0;
    for (uint16_t type : {17, 27, 33, 34, 35})
        for (uint16_t lib = 0; lib <= 9; lib++) {
            const uint32_t h = XLD_LoadLibraryFile(Get_file_type_record(type), lib);
            if (!h) {
                EXPECT_EQ(XLD_FailureKind, 2) << type << " " << lib;
                ERROR_ClearStack();
                continue;
            }
            found++;
            MEM_KillMemory(h);
        }
    EXPECT_EQ(found, 16);
    ExpectHandle(Load_subfile(17, 1), Sub(x + "INITIAL/PRTCHAR0.XLD", 1), "character 1");
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    data_test::error_lines();

    // A new game's files: word lists, the three global event sets and their
    // texts, items, spells, character 1's portrait, event sets and figure.
    const uint16_t lists[3] = {1, 2, 3};
    uint32_t handles[3] = {};
    ASSERT_EQ(Load_subfiles(45, 3, lists, handles), 1);
    for (int i = 0; i < 3; i++) ExpectHandle(handles[i], Sub(x + "ENGLISH/WORDLIS0.XLD", lists[i]), "word list");
    for (uint16_t s = 1; s <= 5; s++) {
        ExpectHandle(Load_subfile(20, s), Sub(x + "EVNTSET0.XLD", s), "event set");
        ExpectHandle(Load_subfile(21, s), Sub(x + "ENGLISH/EVNTTXT0.XLD", s), "event texts");
    }
    ExpectHandle(Load_file(23), tree_.files[x + "ITEMLIST.DAT"], "item list");
    ExpectHandle(Load_file(24), tree_.files[x + "ITEMNAME.DAT"], "item names");
    ExpectHandle(Load_file(25), tree_.files[x + "ITEMGFX"], "item graphics");
    ExpectHandle(Load_file(42), tree_.files[x + "SPELLDAT.DAT"], "spell data");
    ExpectHandle(Load_subfile(18, 1), Sub(x + "SMLPORT0.XLD", 1), "portrait");
    ExpectHandle(Load_subfile(7, 9), Sub(x + "PARTKL0.XLD", 9), "small figure");
    ExpectHandle(Load_subfile(6, 9), Sub(x + "PARTGR0.XLD", 9), "big figure");

    // The first map and what it names.
    ExpectHandle(Load_subfile(0, demo_data::kFirstMap), Sub(x + "MAPDATA0.XLD", 300), "map 300");
    ExpectHandle(Load_subfile(22, demo_data::kFirstMap), Sub(x + "ENGLISH/MAPTEXT0.XLD", 300), "map texts");
    // Daylight on palette 1 with night palette 47, music 56: song 43 as an
    // XMIDI file the music code converts.
    const Bytes& map = Sub(x + "MAPDATA0.XLD", 300);
    EXPECT_EQ(map[0] & 3, 2) << "light mode";
    EXPECT_EQ(map[8], demo_data::kFirstMapPalette);
    EXPECT_EQ(map[3], demo_data::kFirstMapMusic);
    EXPECT_EQ(SongTable[0][demo_data::kFirstMapMusic - 1], demo_data::kFirstMapSong);
    EXPECT_EQ(Night_palette_of(demo_data::kFirstMapPalette), demo_data::kFirstMapNightPalette);
    ExpectHandle(Load_subfile(3, 1), Sub(x + "PALETTE0.XLD", 1), "map palette");
    ExpectHandle(Load_subfile(3, 47), Sub(x + "PALETTE0.XLD", 47), "night palette");
    const Bytes& tune = Sub(x + "SONGS0.XLD", demo_data::kFirstMapSong);
    ExpectHandle(Load_subfile(29, demo_data::kFirstMapSong), tune, "song");
    uint32_t midi_length = 0;
    uint8_t* midi = xmi2mid(tune.data(), tune.size(), 0, &midi_length);
    ASSERT_NE(midi, nullptr);
    EXPECT_GT(midi_length, 100u);
    std::free(midi);
    ExpectHandle(Load_subfile(1, 1), Sub(x + "ICONDAT0.XLD", 1), "icon data");
    ExpectHandle(Load_subfile(2, 1), Sub(x + "ICONGFX0.XLD", 1), "icon graphics");
    ExpectHandle(Load_subfile(16, 1), Sub(x + "BLKLIST0.XLD", 1), "block list");
    for (uint16_t g = 1; g <= 2; g++) ExpectHandle(Load_subfile(43, g), Sub(x + "NPCKL0.XLD", g), "NPC figure");
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

// Map 302's automap files: both graphics sub-files and both automap
// palettes whole, text 0 naming its two locations, and the first arrival on
// (10, 10) marking the location there.
// Every person the demo's maps place can be talked to: for each NPC record of
// a person (kind 0 or 1) whose Talk opens a conversation, the game's loaders
// give what the pop-up menu's Talk and the conversation load (the character
// from its library by kind, its portrait, both event sets and their texts),
// and the greeting its set answers with is worded for that person alone.
TEST_F(DemoOnGameServices, EveryPersonOnTheMapsLoadsForATalkAndGreetsInWordsOfItsOwn) {
    Start_game_services();
    std::map<std::string, std::string> greetings;  // "kind:character" -> its greeting
    int persons = 0;
    for (const Person& p : People()) {
        persons++;
        std::string greeting;
        for (const auto& [s, texts] : p.sets) {
            // The chain that answers the greeting (Action 6) and the first
            // text it shows.
            const size_t chains = U16(s, 0), blocks = 4 + 2 * chains;
            for (size_t ch = 0; ch < chains && greeting.empty(); ch++) {
                uint16_t b = U16(s, 4 + 2 * ch);
                if (b == 0xFFFF || s[blocks + 12 * b] != 14 || s[blocks + 12 * b + 1] != 6) continue;
                for (int steps = 0; b != 0xFFFF && steps < 16 && greeting.empty(); steps++) {
                    const uint8_t* e = &s[blocks + 12 * size_t(b)];
                    if (e[0] == 4) greeting = TextOf(texts, e[5]);
                    b = uint16_t(e[10] | e[11] << 8);
                }
            }
        }
        EXPECT_FALSE(greeting.empty()) << p.who << ": no greeting";
        auto [it, fresh] = greetings.emplace(p.person, greeting);
        EXPECT_EQ(it->second, greeting) << p.who;
    }
    EXPECT_GE(persons, 8);
    std::set<std::string> words;
    for (const auto& [person, greeting] : greetings)
        EXPECT_TRUE(words.insert(greeting).second) << person << " greets with another's words: " << greeting;
    EXPECT_TRUE(data_test::error_lines().empty());
    End_game_services();
}

// Every word and topic that a person's chain takes (an Action chain of one
// of the person's event sets answering a word, an unanswered or unknown
// word, or a topic: dialogue actions 0, 2, 9 and 8) puts words before the
// player: walked block by block, it reaches a Text event that shows a text
// of the set's texts in the text area or a window, or leaves it as the next
// text the conversation shows. A chain that takes the word and only sets
// new topics or entries leaves the text area blank, and since a chain took
// the word, the game's own "no answer" text does not come either.
TEST_F(DemoOnGameServices, EveryWordAndTopicAPersonAnswersShowsAText) {
    Start_game_services();
    const std::set<uint8_t> kWordAndTopicActions = {0, 2, 8, 9};
    // Text kinds that show their text now (0-3, 7, 8, 10) or at the
    // conversation's next step (4, 9).
    const std::set<uint8_t> kShowingKinds = {0, 1, 2, 3, 4, 7, 8, 9, 10};
    int answers = 0;
    for (const Person& p : People())
        for (const auto& [s, texts] : p.sets) {
            const size_t chains = U16(s, 0), blocks = 4 + 2 * chains;
            for (size_t ch = 0; ch < chains; ch++) {
                uint16_t b = U16(s, 4 + 2 * ch);
                if (b == 0xFFFF || blocks + 12 * (b + 1u) > s.size()) continue;
                EventBlock first;
                memcpy(&first, &s[blocks + 12 * size_t(b)], sizeof first);
                if (first.type != EVENT_ACTION || !kWordAndTopicActions.count(first.byte1)) continue;
                answers++;
                std::string shown;
                for (int steps = 0; b != 0xFFFF && blocks + 12 * (b + 1u) <= s.size() && steps < 32 && shown.empty();
                     steps++) {
                    EventBlock e;
                    memcpy(&e, &s[blocks + 12 * size_t(b)], sizeof e);
                    if (e.type == 4 && kShowingKinds.count(e.byte1)) shown = TextOf(texts, e.byte5);
                    b = e.next;
                }
                EXPECT_FALSE(shown.empty()) << p.who << ": chain " << ch << " takes action " << int(first.byte1)
                                            << " (value " << first.word6 << ", sub-value " << int(first.byte3)
                                            << ") and shows no text";
            }
        }
    // Corwen's topics 10-12, the twenty of "path", and the words "pond" and
    // "path", at the least.
    EXPECT_GE(answers, 6);
    End_game_services();
}

// Corwen's list after "path" (text 4 of his answer texts): twenty topics,
// sub-blocks 10-29 of one line each (with the standard entries a list
// taller than the screen, which the real-window check scrolls), no two
// alike and none a stand-in; his first list's topics among them, answered
// as there; every topic taken by a chain of its own whose text is its own.
TEST_F(DemoOnGameServices, CorwensLongListHoldsHisTopicsEachWithItsOwnAnswer) {
    using namespace demo_data;
    const Bytes set = Sub("XLDLIBS/EVNTSET0.XLD", kCorwenSets[1]);
    const Bytes texts = Sub("XLDLIBS/ENGLISH/EVNTTXT0.XLD", kCorwenSets[1]);
    const Bytes first_texts = Sub("XLDLIBS/ENGLISH/EVNTTXT0.XLD", kCorwenSets[0]);
    // Sub-block n of a text: from its mark to the next one.
    const auto topics = [](const std::string& text) {
        std::map<int, std::string> out;
        for (size_t at = text.find("{BLOK"); at != std::string::npos;) {
            const int n = std::stoi(text.substr(at + 5, 3));
            const size_t next = text.find("{BLOK", at + 9);
            out[n] = text.substr(at + 9, next == std::string::npos ? std::string::npos : next - at - 9);
            at = next;
        }
        return out;
    };
    // The text the chain taking topic (text, sub-block) shows first; "" for none.
    const auto answer = [&](const Bytes& s, const Bytes& t, uint16_t text, uint8_t sub) {
        const size_t chains = U16(s, 0), blocks = 4 + 2 * chains;
        std::string found;
        for (size_t ch = 0; ch < chains; ch++) {
            uint16_t b = U16(s, 4 + 2 * ch);
            if (b == 0xFFFF) continue;
            const uint8_t* e = &s[blocks + 12 * size_t(b)];
            if (e[0] != EVENT_ACTION || e[1] != 8 || e[3] != sub || U16(s, blocks + 12 * size_t(b) + 6) != text)
                continue;
            EXPECT_TRUE(found.empty()) << "two chains take topic " << int(sub) << " of text " << text;
            for (int steps = 0; b != 0xFFFF && steps < 8 && found.empty(); steps++) {
                e = &s[blocks + 12 * size_t(b)];
                if (e[0] == 4) found = TextOf(t, e[5]);
                b = uint16_t(e[10] | e[11] << 8);
            }
        }
        return found;
    };
    const std::map<int, std::string> list = topics(TextOf(texts, kCorwenManyTopicsText));
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.begin()->first, 10);
    EXPECT_EQ(list.rbegin()->first, 29);
    std::set<std::string> labels, answers;
    for (const auto& [n, label] : list) {
        EXPECT_TRUE(labels.insert(label).second) << label;
        EXPECT_EQ(label.find("Question"), std::string::npos) << label;
        EXPECT_LE(Text_width(label), 276) << label << ": one line each, as the stand-ins were";
        const std::string a = answer(set, texts, kCorwenManyTopicsText, uint8_t(n));
        EXPECT_FALSE(a.empty()) << label;
        EXPECT_TRUE(answers.insert(a).second) << label << " shares its answer: " << a;
        EXPECT_EQ(a.find("long story"), std::string::npos) << label;
    }
    for (const auto& [n, label] : topics(TextOf(first_texts, kCorwenTopicText))) {
        const auto in_list = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.second == label; });
        ASSERT_NE(in_list, list.end()) << label << ", of his first list, is not in his long one";
        EXPECT_EQ(answer(set, texts, kCorwenManyTopicsText, uint8_t(in_list->first)),
                  answer(set, texts, kCorwenTopicText, uint8_t(n)))
            << label;
    }
}

TEST_F(DemoOnGameServices, DungeonAutomapFilesAndItsLocation) {
    Current_language = LANGUAGE_ENGLISH;
    for (uint16_t n : {1, 2}) {
        const uint32_t h = Load_subfile(AUTOMAP_GRAPHICS_FILE_TYPE, n);
        ASSERT_NE(h, 0u);
        EXPECT_GE(MEM_GetBlockSize(h), AUTOMAP_GRAPHICS_SIZE);
        MEM_KillMemory(h);
    }
    for (uint16_t n : {AUTOMAP_PALETTE, AUTOMAP_PALETTE_NO_FATIGUE}) EXPECT_EQ(Sub("XLDLIBS/PALETTE0.XLD", n).size(), 576u);

    const uint32_t text = Load_subfile(22, demo_data::kDungeonMap);
    ASSERT_NE(text, 0u);
    uint32_t names[16];
    const uint32_t t0 = Get_text_from_block(MEM_ClaimPointer(text), 0);
    Find_text_subblock(t0, Game_ToGame(names), 16);
    EXPECT_EQ(std::string(Game_ToHostAs<const char>(t0 + names[0])).substr(0, 14), "The Cold Steps");
    EXPECT_NE(names[1], 0u);
    MEM_ReleasePointer(text);
    MEM_KillMemory(text);

    const Bytes map = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kDungeonMap);
    MapSections sections{};
    ASSERT_TRUE(Walk_map_sections(map.data(), uint32_t(map.size()), &sections));
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = MapInfo.is_3d = 1;
    MapInfo.width = MapInfo.height = 12;
    MapInfo.location_count = sections.location_count;
    MapInfo.locations_offset = sections.locations_offset;
    MapInfo.data_handle = Load_subfile(0, demo_data::kDungeonMap);
    std::memset(&GameState, 0, sizeof GameState);
    GameState.map = demo_data::kDungeonMap;
    GameState.x = GameState.y = 10;
    Recorded_system_messages = RecordedSystemMessages{};
    EXPECT_EQ(Find_automap_location(10, 10), 0xFFFF);
    Check_automap_location_visit();
    EXPECT_EQ(Recorded_system_messages.count, 1u);
    EXPECT_EQ(Find_automap_location(10, 10), 0) << "the first record, now visited";
    AutomapLocation l;
    ASSERT_TRUE(Read_automap_location(0, &l));
    EXPECT_EQ(l.direction, 3) << "facing west";
    MEM_KillMemory(MapInfo.data_handle);
    MapInfo = MapInfoRecord{};
}

// SAVE.099, "Party of three", loads through the game's own loader: the
// three members on the clearing, whose data and big figures load without an
// error and walk as the leader and two followers; the permanent list
// holding the two changes, the game-state libraries in CURRENT; applied to
// the clearing's map data the changes put up the sign and stamp the pond,
// and leave every other square as it was.
TEST_F(DemoOnGameServices, SavedGameOnTheClearingLoadsAndChangesTheMap) {
    Current_language = LANGUAGE_ENGLISH;
    ASSERT_EQ(Scan_initial_game_files(), 1);
    Permanent_modification_list = Visit_modification_list = 0;
    Permanent_modification_count = Visit_modification_count = 0;
    ASSERT_EQ(Load_saved_game(demo_data::kClearingSavedGame, 0), 1) << data_test::error_lines().size();
    EXPECT_EQ(restoring_saved_game, 1);
    restoring_saved_game = 0;
    EXPECT_EQ(GameState.map, demo_data::kClearingMap);
    EXPECT_EQ(GameState.x, demo_data::kClearingX);
    EXPECT_EQ(GameState.y, demo_data::kClearingY);
    const Bytes& file = tree_.files[demo_data::kClearingSavedGamePath];
    EXPECT_EQ(std::string(file.begin(), file.begin() + 18), std::string("\x0E\0\0\0Party of three", 18));
    EXPECT_EQ(PartyList[0], 1);
    EXPECT_EQ((std::array<uint16_t, 6>{PartyList[1], PartyList[2], PartyList[3], PartyList[4], PartyList[5], PartyList[6]}),
              (std::array<uint16_t, 6>{1, 2, 3, 0, 0, 0}));
    ASSERT_EQ(Load_party_data(), 1);
    big_figures = 1;
    ASSERT_EQ(Init_party_figures(), 1);
    EXPECT_TRUE(data_test::error_lines().empty());
    ASSERT_EQ(follower_count, 3);
    for (uint16_t i = 0; i < 3; i++) {
        EXPECT_EQ(party_followers[i].member, i + 1);
        EXPECT_EQ(party_followers[i].position, (256 - 10 * i) & 0xFF);
        const uint32_t figure = party_member_figures[i].graphics;
        ASSERT_NE(figure, 0u) << "member " << i + 1;
        const std::string bytes = handle_bytes(figure);
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x20\0\x30\0", 4)) << "a 32 x 48 figure";
    }
    EXPECT_NE(handle_bytes(party_member_figures[1].graphics), handle_bytes(party_member_figures[2].graphics));
    Exit_party_figures();
    Free_party_data();
    for (uint16_t m = 0; m <= 6; m++) PartyList[m] = 0;
    big_figures = 0;
    follower_count = 0;
    EXPECT_EQ(Visit_modification_count, 0);
    ASSERT_EQ(Permanent_modification_count, 2);
    const uint32_t packed = Pack_modification_list(Permanent_modification_list, Permanent_modification_count);
    const std::string want = std::string("\x02\x00", 2) +                       // count 2
                             std::string("\x04\x04\x01\x00\x08\x00\x2D\x01", 8) +  // overlay 8 at (4, 4) of map 301
                             std::string("\x0B\x08\x08\x03\x01\x00\x2D\x01", 8);   // block 1 at (11, 8), mode 3
    EXPECT_EQ(handle_bytes(packed), want);
    MEM_FreeMemory(packed);
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    ExpectHandle(Load_subfile(17, 1), Sub("XLDLIBS/INITIAL/PRTCHAR0.XLD", 1), "character 1 in CURRENT");

    // The clearing as the map entry loads it, with tile set 3's block list.
    const uint32_t map = Load_subfile(0, demo_data::kClearingMap);
    const uint32_t blocks = Load_subfile(16, demo_data::kClearingTileSet);
    ASSERT_NE(map, 0u);
    ASSERT_NE(blocks, 0u);
    const Bytes before = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kClearingMap);
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.data_handle = map;
    MapInfo.width = before[4];
    MapInfo.height = before[5];
    MapInfo.squares_offset = 330;
    MapInfo.event_rows_offset = 330 + uint32_t(before[4]) * before[5] * 3;
    Map2D_block_list_handle = blocks;
    view_rectangle_count = 0;
    Apply_map_modifications(demo_data::kClearingMap, Permanent_modification_list, Permanent_modification_count);
    Apply_map_modifications(demo_data::kFirstMap, Permanent_modification_list, Permanent_modification_count);

    const std::string after = handle_bytes(map);
    ASSERT_EQ(after.size(), before.size());
    const auto square = [&](const auto& m, int x, int y) {
        const size_t at = 330 + (size_t(y - 1) * demo_data::kClearingWidth + size_t(x - 1)) * 3;
        const unsigned b0 = uint8_t(m[at]), b1 = uint8_t(m[at + 1]), b2 = uint8_t(m[at + 2]);
        return std::pair<unsigned, unsigned>{b0 << 4 | b1 >> 4, (b1 & 15) << 8 | b2};  // overlay, underlay
    };
    constexpr unsigned kGrass = 2, kPath = 3, kWater = 4, kFlowers = 7, kSign = 8;
    for (int y = 1; y <= demo_data::kClearingHeight; y++)
        for (int x = 1; x <= demo_data::kClearingWidth; x++) {
            std::pair<unsigned, unsigned> want_square = square(before, x, y);
            if (x == 4 && y == 4) want_square = {kSign, kGrass};
            if (x >= 11 && x <= 13 && y >= 8 && y <= 10)
                want_square = x == 12 && y == 9 ? std::pair<unsigned, unsigned>{0, kWater} : std::pair<unsigned, unsigned>{kFlowers, kPath};
            EXPECT_EQ(square(after, x, y), want_square) << "square " << x << ", " << y;
        }
    ASSERT_EQ(view_rectangle_count, 2);
    EXPECT_EQ((std::array<uint16_t, 4>{view_rectangles[0].left, view_rectangles[0].top, view_rectangles[0].right,
                                       view_rectangles[0].bottom}),
              (std::array<uint16_t, 4>{3, 3, 4, 4}));
    EXPECT_EQ((std::array<uint16_t, 4>{view_rectangles[1].left, view_rectangles[1].top, view_rectangles[1].right,
                                       view_rectangles[1].bottom}),
              (std::array<uint16_t, 4>{10, 7, 13, 10}));

    view_rectangle_count = 0;
    MapInfo = MapInfoRecord{};
    Map2D_block_list_handle = 0;
    MEM_KillMemory(map);
    MEM_KillMemory(blocks);
    Free_modification_list(Permanent_modification_list);
    Free_modification_list(Visit_modification_list);
    Permanent_modification_list = Visit_modification_list = 0;
    Permanent_modification_count = Visit_modification_count = 0;
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

// The saved parties hold what Corwen's join from his hedge gap on map 300
// leaves (the game's Add_party_member in a new game there, with the NPC
// slot of his figure on the map): his record and bit array 3 alike. His
// leave (Remove_party_member) then shows him on the map again, with no
// other NPC kept off any map.
TEST_F(DemoOnGameServices, TheSavedPartiesHoldWhatCorwensJoinFromTheMapLeaves) {
    const Bytes map = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kFirstMap);
    uint16_t slot = 0xFFFF;
    for (uint16_t i = 0; i < 32 && slot == 0xFFFF; i++)
        if (map[10 + 10 * size_t(i)] == demo_data::kCorwenCharacter && (map[10 + 10 * size_t(i) + 6] & 7) == 0) slot = i;
    ASSERT_NE(slot, 0xFFFF) << "no figure of Corwen on map 300";
    const uint32_t flag = (demo_data::kFirstMap - 1u) * 96 + slot;

    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    ASSERT_EQ(Start_game(0, 0), 1) << ::testing::PrintToString(data_test::error_lines());
    ASSERT_EQ(GameState.map, demo_data::kFirstMap);
    ASSERT_EQ(Add_party_member(demo_data::kCorwenCharacter, slot), 1);
    ASSERT_EQ(PartyList[2], demo_data::kCorwenCharacter);
    const std::string joined_record = handle_bytes(PartyMemberHandles[1].character_data);
    // The bits set in bit array 3.
    const auto flags_set = [] {
        std::vector<uint32_t> set;
        for (uint32_t b = 0; b < 8 * sizeof GameState.npc_off_flags; b++)
            if (GameState.npc_off_flags[b / 8] >> (b & 7) & 1) set.push_back(b);
        return set;
    };
    const std::vector<uint32_t> joined_flags = flags_set();
    EXPECT_EQ(joined_flags, std::vector<uint32_t>{flag});
    Free_party_data();

    const Bytes initial = Sub("XLDLIBS/INITIAL/PRTCHAR0.XLD", demo_data::kCorwenCharacter);
    for (const uint16_t n : {demo_data::kClearingSavedGame, uint16_t(98), demo_data::kBackRowSavedGame}) {
        SCOPED_TRACE(testing::Message() << "SAVE." << n);
        ASSERT_EQ(Load_saved_game(n, 0), 1) << ::testing::PrintToString(data_test::error_lines());
        restoring_saved_game = 0;
        ASSERT_EQ(Load_party_data(), 1);
        ASSERT_EQ(PartyList[2], demo_data::kCorwenCharacter);
        EXPECT_EQ(flags_set(), joined_flags);
        // His record is the new game's but for what the join wrote (and,
        // in the wounded party, his poison).
        const std::string record = handle_bytes(PartyMemberHandles[1].character_data);
        ASSERT_EQ(record.size(), joined_record.size());
        for (size_t i = 0; i < record.size(); i++) {
            const bool conditions = i == demo_data::kConditionsOffset || i == demo_data::kConditionsOffset + 1;
            if (n == 98 && conditions) continue;
            EXPECT_EQ(uint8_t(record[i]), uint8_t(joined_record[i])) << "byte " << i;
            if (i != offsetof(CharacterData, npc_off_flag) && i != offsetof(CharacterData, npc_off_flag) + 1) {
                EXPECT_EQ(uint8_t(record[i]), initial[i]) << "byte " << i << " changed by more than the join";
            }
        }
        Remove_party_member(2);
        EXPECT_EQ(PartyList[2], 0);
        EXPECT_EQ(flags_set(), std::vector<uint32_t>{});
        Free_party_data();
    }
    EXPECT_TRUE(data_test::error_lines().empty()) << ::testing::PrintToString(data_test::error_lines());
    End_game_services();
    Dialogue_log = 0;  // the games' logs go with the memory manager
    expect_clean();
}

// A new game on the demo directory: Tamsin's spells are answered from the
// generated spell data and system texts.
TEST_F(DemoOnGameServices, ANewGameAnswersTamsinsSpellQueries) {
    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    ASSERT_EQ(Start_game(0, 0), 1) << ::testing::PrintToString(data_test::error_lines());
    const uint32_t tamsin = PartyMemberHandles[0].character_data;
    ASSERT_NE(tamsin, 0u);
    for (uint16_t c = 0; c < 7; c++)
        EXPECT_EQ(Character_has_spell_class(tamsin, c) != 0, ((demo_data::kCasterSpellClasses >> c) & 1) != 0) << c;
    int combat_spells = 0;
    for (const demo_data::DemoSpell& s : demo_data::kDemoSpells) {
        SCOPED_TRACE(testing::Message() << int(s.cls) << ":" << int(s.number));
        ASSERT_EQ(Is_spell_implemented(s.cls, s.number), 1);
        EXPECT_EQ(Get_spell_locations(s.cls, s.number),
                  s.combat ? demo_data::kCombatSpellLocations : demo_data::kPartySpellLocations);
        EXPECT_EQ(Get_spell_cost(s.cls, s.number), s.cost);
        EXPECT_EQ(Get_spell_learn_requirement(s.cls, s.number), s.learn_level);
        EXPECT_EQ(Get_spell_targets(s.cls, s.number), s.target);
        const uint32_t name = Get_spell_name(s.cls, s.number);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(std::string(Game_ToHostAs<const char>(name)), demo_data::System_text(202 + 30 * s.cls + s.number));
        // She knows exactly the combat spells.
        const bool known = s.combat;
        combat_spells += known;
        EXPECT_EQ((demo_data::kCombatSpellMasks[s.cls] >> s.number) & 1, known ? 1u : 0u);
        EXPECT_EQ(Character_knows_spell(tamsin, s.cls, s.number), known ? 1 : 0);
        EXPECT_EQ(Get_spell_strength(tamsin, s.cls, s.number), known ? demo_data::kTamsinSpellStrength : 0);
    }
    EXPECT_EQ(combat_spells, demo_data::kCombatSpellCount);
    EXPECT_EQ(std::string(Game_ToHostAs<const char>(Get_spell_name(0, 1))), "Binding");
    // Her spell points pay for several casts of the dearest spell.
    EXPECT_EQ(Get_spell_points(tamsin), demo_data::kTamsinSpellPoints);
    EXPECT_EQ(Can_cast_spell(tamsin, 3, 14), 0);
    // With 12 spell points left: Binding (3) is paid by them; Great glitter (14)
    // takes 2 x 137 / 100 = 2 of her life points at attribute 4 = 42.
    Set_spell_points(tamsin, 12);
    EXPECT_EQ(Can_cast_spell(tamsin, 0, 1), 0);
    EXPECT_EQ(Can_cast_spell(tamsin, 0, 8), 2);
    // Learning Lesser heal: strength 4 x attribute 7 (51).
    Learn_spell(tamsin, 0, 9);
    EXPECT_EQ(Character_knows_spell(tamsin, 0, 9), 1);
    EXPECT_EQ(Get_spell_strength(tamsin, 0, 9), 204);
    EXPECT_TRUE(data_test::error_lines().empty());

    End_game_services();
    EXPECT_EQ(Magic_event_set_handle | Magic_event_texts_handle | Spell_data_handle, 0u);
    Dialogue_log = 0;  // the new game's log goes with the memory manager
    expect_clean();
}

// SAVE.099's Ilsa carries the charged wand and the stack of scrolls; event
// set 3's Action chain takes a cast of the warded spell: its text shows, the
// cast pays nothing and no handler runs, while the wand's cast is paid.
TEST_F(DemoOnGameServices, IlsasSpellItemsAndTheWardedCast) {
    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    ASSERT_EQ(Load_saved_game(demo_data::kClearingSavedGame, 0), 1);
    restoring_saved_game = 0;
    ASSERT_EQ(Load_party_data(), 1);
    const uint32_t ilsa = PartyMemberHandles[2].character_data;
    ASSERT_NE(ilsa, 0u);
    const auto packet = [&](uint16_t slot) {
        ItemPacket p;
        std::memcpy(&p, handle_bytes(ilsa).data() + 736 + 6 * slot, sizeof p);
        return p;
    };
    const auto item = [&](const ItemPacket& p) {
        const uint32_t d = Get_item_data(Game_ToGame(&p));
        const ItemData copy = d ? *Game_ToHostAs<const ItemData>(d) : ItemData{};
        if (d) Release_item_data();
        return copy;
    };
    const ItemPacket wand = packet(11), scrolls = packet(12);
    EXPECT_EQ(wand.item, demo_data::kMendingWandItem);
    EXPECT_EQ(wand.charges, demo_data::kMendingWandCharges);
    EXPECT_EQ(scrolls.item, demo_data::kLightScrollItem);
    EXPECT_EQ(scrolls.quantity, demo_data::kLightScrolls);
    EXPECT_EQ(item(wand).spell_class * 100 + item(wand).spell_number, 207);
    EXPECT_EQ(item(scrolls).flags & ITEM_FLAG_STACKABLE, ITEM_FLAG_STACKABLE);
    EXPECT_EQ(item(scrolls).spell_class * 100 + item(scrolls).spell_number, 21);

    static std::vector<uint16_t> texts;
    texts.clear();
    const TextEventWindows saved = Text_event_windows;
    Text_event_windows.block_text = [](uint32_t, uint16_t n) { texts.push_back(n); };
    // She knows the combat spells as Tamsin does, with points for several casts.
    EXPECT_EQ(Get_spell_points(ilsa), demo_data::kIlsaSpellPoints);
    for (const demo_data::DemoSpell& s : demo_data::kDemoSpells)
        EXPECT_EQ(Character_knows_spell(ilsa, s.cls, s.number), s.combat ? 1 : 0) << int(s.cls) << ":" << int(s.number);
    Set_spell_points(ilsa, 16);
    Set_condition(ilsa, 6);
    const auto cast = [&](uint16_t spell_class, uint16_t spell, uint16_t source) {
        SpellRequest = SpellRequestRecord{};
        SpellRequest.Class = spell_class;
        SpellRequest.Number = spell;
        SpellRequest.Source_slot = source;
        SpellRequest.Target_slot = 0xFFFF;
        SpellRequest.Caster_member = 3;
        SpellRequest.Caster_handle = ilsa;
        SpellRequest.Target_members = 1u << 3;
        return Perform_action(Fill_inventory_cast_template(3, spell_class, spell));
    };
    EXPECT_EQ(cast(demo_data::kWardedSpellClass, demo_data::kWardedSpellNumber, 0xFFFF), 0);
    EXPECT_EQ(texts, std::vector<uint16_t>{1});
    EXPECT_EQ(Get_spell_points(ilsa), 16) << "not paid";
    EXPECT_EQ(Get_conditions(ilsa) & (1u << 6), 1u << 6) << "no handler ran";
    EXPECT_EQ(cast(2, 7, 11), 1);
    EXPECT_EQ(packet(11).charges, demo_data::kMendingWandCharges - 1);
    EXPECT_EQ(texts.size(), 1u);
    Text_event_windows = saved;
    SpellRequest = SpellRequestRecord{};

    for (uint16_t m = 0; m <= 6; m++) PartyList[m] = 0;
    End_game_services();
    Dialogue_log = 0;
    expect_clean();
}

// Every party character of the demo (PRTCHAR0, read back as a game loads
// it) holds the maxima its own rates give: life points = level x life
// points per level and, for one with spell classes, spell points = level x
// (spell points per level + attribute 1 / 30), 16-bit signed points that
// stay at 32767 where the product passes it. The game's level-up, driven
// one level at a time from the next level up to the highest its experience
// can reach in the demo (every monster group of MONGRP0 beaten once, all
// its experience this character's own), sets those maxima, never lower
// than the stored ones; with its rates raised to 1000 a level, on to level
// 50, the maxima pass 32767 and stay there.
TEST_F(DemoOnGameServices, PartyCharactersMaximaFollowTheirRatesAndNoLevelUpLowersThem) {
    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    uint32_t demo_experience = 0;
    for (uint16_t g = 1; Get_subfile_length(FT_MONSTER_GROUP, g) > 0; g++) {
        const Bytes group = Take(Load_subfile(FT_MONSTER_GROUP, g));
        for (size_t square = 0; square + 1 < group.size(); square += 2)
            if (const uint16_t m = U16(group, square))
                demo_experience += U16(Take(Load_subfile(FT_MONSTER_CHAR_DATA, m)), offsetof(CharacterData, defeat_value));
    }
    EXPECT_GT(demo_experience, 0u);
    // The experience a level-up asks of class c to leave level l.
    const auto needed = [](int c, int l) {
        static const int32_t kFactor[10] = {25, 35, 30, 25, 25, 20, 40, 0, 25, 35};
        const int32_t entry = l + 125 * l * l / 100 - 14;
        return kFactor[c] * (entry > 0 ? entry : 1);
    };
    const auto points = [](int level, int rate) { return std::min(level * rate, 32767); };
    const auto record = [&](uint32_t h) {
        CharacterData c;
        const std::string b = handle_bytes(h);
        EXPECT_GE(b.size(), sizeof c);
        memcpy(&c, b.data(), std::min(sizeof c, b.size()));
        return c;
    };
    Show_text_window_hook = [](uint32_t) {};  // the level-up's messages
    Current_state_directory = STATE_DIRECTORY_INITIAL;  // a new game's characters
    int members = 0;
    for (uint16_t n = 1; Get_subfile_length(FT_PARTY_CHAR_DATA, n) > 0; n++) {
        const uint32_t h = Load_subfile(FT_PARTY_CHAR_DATA, n);
        ASSERT_NE(h, 0u);
        const CharacterData stored = record(h);
        if (stored.type != 0) {
            MEM_KillMemory(h);
            continue;
        }
        members++;
        SCOPED_TRACE(stored.names[LANGUAGE_ENGLISH]);
        ASSERT_LT(stored.character_class, 10);
        const int32_t experience = int32_t(stored.experience + demo_experience);
        int reach = 1;
        while (reach < 50 && experience >= needed(stored.character_class, reach)) reach++;
        const bool caster = stored.spell_classes != 0;
        const int life_rate = stored.life_points_per_level;
        const int spell_rate = stored.spell_points_per_level + int16_t(stored.attributes[1].value) / 30;
        EXPECT_EQ(stored.max_life_points, points(stored.level, life_rate));
        if (caster) {
            EXPECT_EQ(stored.max_spell_points, points(stored.level, spell_rate));
        }
        const auto raise_to = [&](int last, int life, int spell) {
            for (int level = record(h).level + 1; level <= last; level++) {
                SCOPED_TRACE(level);
                Raise_character_level(h, 1);
                const CharacterData c = record(h);
                EXPECT_EQ(c.level, level);
                EXPECT_EQ(c.max_life_points, points(level, life));
                EXPECT_GE(c.max_life_points, stored.max_life_points);
                if (caster) {
                    EXPECT_EQ(c.max_spell_points, points(level, spell));
                    EXPECT_GE(c.max_spell_points, stored.max_spell_points);
                }
            }
        };
        raise_to(std::max(reach, stored.level + 1), life_rate, spell_rate);
        // The same character with rates that pass the 16-bit points.
        CharacterData c = record(h);
        c.life_points_per_level = 1000;
        c.spell_points_per_level = int16_t(1000 - int16_t(stored.attributes[1].value) / 30);
        const uint32_t at = MEM_ClaimPointer(h);
        ASSERT_NE(at, 0u);
        memcpy(Game_ToHost(at), &c, sizeof c);
        MEM_ReleasePointer(h);
        raise_to(MAXIMUM_LEVEL, 1000, 1000);
        MEM_KillMemory(h);
    }
    EXPECT_EQ(members, 3) << "Tamsin, Corwen and Ilsa";
    Show_text_window_hook = nullptr;
    End_game_services();
    expect_clean();
}

// Map 300's NPCs carry sound sets 1, 2 and 4 (and 0); every sample their
// sets name loads through the sample file type as the sound module asks
// for it, an unsigned 8-bit wave that is not silence.
TEST_F(DemoOnGameServices, NpcSoundSamplesLoad) {
    const Bytes& map = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kFirstMap);
    std::set<uint16_t> sets, samples;
    for (int i = 0; i < 32; i++) {
        const size_t r = 10 + 10 * size_t(i);
        if (!map[r]) continue;
        ASSERT_LT(map[r + 1], NPC_SOUND_SETS);
        sets.insert(map[r + 1]);
        for (const NpcSoundEntry& e : NpcSoundTable[map[r + 1]])
            if (e.sample) samples.insert(e.sample);
    }
    EXPECT_EQ(sets, (std::set<uint16_t>{0, 1, 2, 4}));
    EXPECT_EQ(samples, (std::set<uint16_t>{11, 56, 151}));
    samples.insert(demo_data::kPartySpellSample);
    for (const uint16_t n : samples) {
        const Bytes& want = Sub("XLDLIBS/SAMPLES0.XLD", n);
        EXPECT_GT(want.size(), 1000u) << n;
        EXPECT_GT(*std::max_element(want.begin(), want.end()) - *std::min_element(want.begin(), want.end()), 20) << n;
        ExpectHandle(Load_subfile(SOUND_FILE_SAMPLES, n), want, "sample " + std::to_string(n));
    }
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

}  // namespace
}  // namespace demo_gen_test
