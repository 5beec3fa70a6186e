// The game-text module: system texts parsed from SYSTEXTS, texts and
// sub-blocks of text blocks, the merged dictionary of the word lists, and
// the 24 game text commands called through their table with the party,
// dialogue, inventory and combat stand-ins.
#include <array>
#include <cstdlib>

#include "support/build_paths.h"
#include "support/dialogue_setup.h"
#include "data_fixture.h"
#include "src/combat/combat.h"
#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/itmlogic.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "platform/routines.h"

namespace {

using data_test::Bytes;
using data_test::DataDir;
using data_test::bytes_of;
using Lines = std::vector<std::string>;

// Gives the complete entry as error_lines returns it, prefix and closing newline included, so the
// tests can compare whole strings.
std::string gametext(const std::string& message) {
    return "Gametext: " + message + "\n";
}

// Address 0 is turned into "(none)" before anything is read through it, so an unset table entry
// shows up as a readable mismatch instead of a crash.
std::string text_at(uint32_t address) {
    return address ? Game_ToHostAs<const char>(address) : "(none)";
}

// Base of the tests here that load texts. The static helpers hand buffers to the module as game
// addresses, so those buffers are static data and not locals.
class Gametext : public DataDir {
protected:
    // Runs after a failed ASSERT too, so it must cope with a test that stopped anywhere. Tests
    // that have already called the exit routines get them called a second time here, which both
    // must allow with nothing loaded. The module's blocks go before the base fixture takes its own
    // things down.
    void TearDown() override {
        Exit_game_texts();
        Exit_system_texts();
        End_test_dialogue();
        MEM_StressMode = 0;
        DataDir::TearDown();
    }

    // The file has to be put in place before the mount. The ASSERT leaves only this helper, so a
    // calling test still runs on after a failed load.
    void load_system_texts(const std::string& file) {
        put("XLDLIBS/ENGLISH/SYSTEXTS", file);
        mount();
        ASSERT_EQ(Init_system_texts(), 1);
    }

    // A word list of `entries` 21-byte entries with the given words.
    static Bytes word_list(size_t entries, const std::map<size_t, std::string>& words) {
        // All bytes start as zero and words are copied without a terminator: a word of up to 20
        // characters ends in a zero, while one of 21 fills its entry and has none. The merged
        // dictionary test relies on that second form.
        Bytes b(entries * DICTIONARY_ENTRY_SIZE, 0);
        for (const auto& [k, w] : words) {
            EXPECT_LE(w.size(), size_t(DICTIONARY_ENTRY_SIZE));
            // Copying such a word would write past the vector, so it is reported and skipped.
            if (k >= entries) {
                ADD_FAILURE() << "word " << k << " beyond its list";
                continue;
            }
            std::memcpy(b.data() + k * DICTIONARY_ENTRY_SIZE, w.data(), w.size());
        }
        return b;
    }

    // WORDLIS0.XLD from words by word number; lists are full length unless
    // `entries` says otherwise.
    void put_word_lists(const std::map<size_t, std::string>& words, std::array<size_t, 3> entries = {500, 1000, 1500}) {
        // Word numbers must stay below 1500, because k / 500 picks one of only three maps. The key
        // inside a list remains the full word number: word 600 goes to list 1 at entry 600, not
        // 100. That is why the default lengths grow as 500, 1000 and 1500, with the front of lists
        // 1 and 2 left empty.
        std::map<size_t, std::string> lists[3];
        for (const auto& [k, w] : words) lists[k / 500][k] = w;
        put_library("XLDLIBS/ENGLISH/WORDLIS0.XLD",
                    {word_list(entries[0], lists[0]), word_list(entries[1], lists[1]), word_list(entries[2], lists[2])});
    }

    // Looks a word up in two steps, first its dictionary index and then the word numbers that
    // share that index. An unknown word returns an empty vector early, so NO_DICTIONARY_WORD never
    // reaches Find_word_numbers. The buffer takes words of at most 63 characters.
    static std::vector<uint16_t> numbers_of(const char* word) {
        static char w[64];
        std::strcpy(w, word);
        const uint16_t found = Find_dictionary_word(Game_ToGame(w));
        if (found == NO_DICTIONARY_WORD) return {};
        static uint16_t numbers[MAX_WORD_NUMBERS];
        const uint16_t n = Find_word_numbers(found, Game_ToGame(numbers));
        return std::vector<uint16_t>(numbers, numbers + n);
    }

    static uint16_t find(const char* word) {
        static char w[64];
        std::strcpy(w, word);
        return Find_dictionary_word(Game_ToGame(w));
    }

    // Returns all 21 bytes of entry j, padding zeros included, so callers either compare the full
    // width or cut the result with substr. The copy is made while the handle is still claimed.
    static std::string dictionary_word(uint16_t j) {
        const uint32_t data = MEM_ClaimPointer(Dictionary_handle);
        std::string s(Game_ToHostAs<const char>(data + j * DICTIONARY_ENTRY_SIZE), DICTIONARY_ENTRY_SIZE);
        MEM_ReleasePointer(Dictionary_handle);
        return s;
    }
};

// ---- System texts ------------------------------------------------------------

TEST_F(Gametext, SystemTextEntries) {
    struct Case {
        const char* name;
        std::string file;
        std::map<int, std::string> texts;  // all others "NOT DEFINED"
        Lines errors;
    };
    const std::string nd = "NOT DEFINED";
    // The number field is four characters and the one after it is skipped whatever it is. In
    // "[42:Hello]" the field is "42:H", the "e" counts as separator and "llo" remains. In
    // "[0042][0043:x]" the first "]" is the separator, so the text runs on to the next one. A text
    // without a closing bracket loses its last byte to the terminating zero, hence "runs to the
    // en". Where a number is defined twice the first text stays.
    const Case cases[] = {
        {"plain", "[0042:Hello]\n", {{42, "Hello"}}, {}},
        {"leading blanks", "[  42:Hello]\n", {{42, "Hello"}}, {}},
        {"field is four wide", "[42:Hello]\n", {{42, "llo"}}, {}},
        {"bracket as separator", "[0042][0043:x]\n", {{42, "[0043:x"}}, {}},
        {"out of range", "[0800:x]\n[-001:y]\n[0799:last]\n", {{799, "last"}},
         {gametext("Illegal system text number."), gametext("Illegal system text number.")}},
        {"second definition", "[0042:first]\r\n[0042:second]\n[0043:ok]\n", {{42, "first"}, {43, "ok"}},
         {gametext("System text block conflict.")}},
        {"between entries", "junk ] \n[0001:a^b{INK 003}]more ] junk[0002:two\nlines]x", {{1, "a^b{INK 003}"}, {2, "two\nlines"}},
         {}},
        {"a zero byte between entries", std::string("[0003:a]\0[0004:b]x", 18), {{3, "a"}, {4, "b"}}, {}},
        {"runs to the end", "[0005:runs to the end", {{5, "runs to the en"}}, {}},
        {"no entries", "nothing here\n", {}, {}},
        {"empty file", "", {}, {}},
    };
    // An empty file still has to load with result 1 and leave each number undefined, unlike a
    // missing file, which makes Init_system_texts fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_system_texts(c.file);
        for (int n = 0; n < SYSTEM_TEXT_COUNT; n++) {
            auto it = c.texts.find(n);
            // Every number is checked, not just the defined ones, since an undefined number must
            // point at a real text and not hold 0. ASSERT stops at the first wrong entry rather
            // than printing hundreds.
            ASSERT_EQ(text_at(SystemTextTable[n]), it == c.texts.end() ? nd : it->second) << n;
        }
        EXPECT_EQ(data_test::error_lines(), c.errors);
        Exit_system_texts();
        EXPECT_EQ(SystemTextTable[42], 0u);
        EXPECT_EQ(System_texts_handle, 0u);
        expect_clean();
    }
}

TEST_F(Gametext, MissingSystemTextsGiveErrorOne) {
    mount();
    EXPECT_EQ(Init_system_texts(), 0);
    EXPECT_EQ(System_texts_handle, 0u);
    // The file layer may add entries of its own before it, so only the last one is compared.
    Lines lines = data_test::error_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), gametext("System texts could not be loaded."));
}

// The parse stays inside its bytes: the bytes around them stand for other
// data and must not change, and no text may point outside.
TEST_F(Gametext, ParseWritesNothingOutsideTheFile) {
    // The parsed bytes start at offset 4 of this buffer, leaving guard bytes on both sides. The
    // table is not cleared between cases: the parse must itself put the default into all 10
    // entries, or an address from an earlier case would survive and fail the checks below.
    static char memory[32];
    static uint32_t table[10];
    struct Case {
        std::string file;   // the parsed bytes
        int number;
        std::string text;
    };
    const Case cases[] = {
        {"xx[0007", 0, ""},       // '[' in the last five bytes; "000" and the zero
        {"[0007:", 7, ""},
        {"[0007:a", 7, ""},
        {"ab[", 0, "NOT DEFINED"},
        {"", 0, "NOT DEFINED"},   // size 0: not even the closing zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::memset(memory, '#', sizeof memory);
        // A closing bracket right behind the parsed bytes is bait: a search that overran its size
        // would find it and write a zero over it, which the comparison with `before` would show.
        memory[4 + c.file.size()] = ']';
        std::memcpy(memory + 4, c.file.data(), c.file.size());
        const std::string before(memory, sizeof memory);
        Parse_system_texts(Game_ToGame(memory + 4), uint32_t(c.file.size()), Game_ToGame(table), 10);
        // Only the bytes around the file are compared, as the parse may write terminators within
        // it.
        EXPECT_EQ(std::string(memory, 4), before.substr(0, 4));
        EXPECT_EQ(std::string(memory + 4 + c.file.size(), sizeof memory - 4 - c.file.size()),
                  before.substr(4 + c.file.size()));
        EXPECT_EQ(text_at(table[c.number]), c.text);
        for (uint32_t a : table) {
            // Checked by address because an empty text looks the same wherever it points. For
            // "[0007:" the text would start at offset 6, one past the end, so it has to point at
            // the zero written at offset 5.
            const bool inside = a >= Game_ToGame(memory + 4) && a < Game_ToGame(memory + 4 + c.file.size());
            EXPECT_TRUE(inside || text_at(a) == "NOT DEFINED");
        }
    }
    EXPECT_TRUE(data_test::error_lines().empty());
}

// ---- Text blocks ---------------------------------------------------------------

Bytes text_block(const std::vector<uint16_t>& lengths, const std::string& texts, uint16_t count) {
    // Layout of a block: a 16-bit count, one 16-bit length per text, low bytes first, then the
    // texts back to back. The count is passed apart from the lengths so that a header can claim
    // more texts than the block has.
    Bytes b(2 + 2 * lengths.size());
    b[0] = uint8_t(count);
    b[1] = uint8_t(count >> 8);
    for (size_t i = 0; i < lengths.size(); i++) {
        b[2 + 2 * i] = uint8_t(lengths[i]);
        b[3 + 2 * i] = uint8_t(lengths[i] >> 8);
    }
    b.insert(b.end(), texts.begin(), texts.end());
    return b;
}

TEST_F(Gametext, TextsOfTextBlocks) {
    // The explicit size of 15 keeps the inner zeros and takes in the literal's own closing zero,
    // giving texts of 4, 6 and 5 bytes.
    const std::string three("abc\0hello\0bye!", 15);
    struct Case {
        const char* name;
        Bytes block;
        uint16_t k;
        int offset;  // -1: "Wrong text number." with error 2
    };
    // With three texts the header takes 2 + 3 x 2 = 8 bytes, so the texts start at 8, 8 + 4 = 12
    // and 12 + 6 = 18. The damaged blocks each break one condition: the number is below the count,
    // the length table and the text lie within the block, and the text has a zero before its end.
    const Case cases[] = {
        {"first", text_block({4, 6, 5}, three, 3), 0, 8},
        {"middle", text_block({4, 6, 5}, three, 3), 1, 12},
        {"last", text_block({4, 6, 5}, three, 3), 2, 18},
        {"number = count", text_block({4, 6, 5}, three, 3), 3, -1},
        {"number above count", text_block({4, 6, 5}, three, 3), 0xFFFF, -1},
        {"empty block", text_block({}, "", 0), 0, -1},
        {"lengths beyond the block", text_block({4, 60000}, std::string("abc\0x", 6), 2), 1, -1},
        {"text runs past the end", text_block({4, 6}, std::string("abc\0hel", 7), 2), 1, -1},
        {"no zero before the end", text_block({3, 3}, "abcdef", 2), 1, -1},
        {"count beyond the block", text_block({4}, std::string("abc\0", 4), 1000), 0, -1},
        {"one byte", Bytes{1}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes go into a block of the memory manager because the lookup takes the size it
        // checks against from there.
        uint32_t h = handle_with(std::string(c.block.begin(), c.block.end()));
        const uint32_t block = MEM_ClaimPointer(h);
        const uint32_t text = Get_text_from_block(block, c.k);
        if (c.offset >= 0) {
            // Compares addresses, so the result has to point into the claimed block itself and not
            // at a copy.
            EXPECT_EQ(text, block + uint32_t(c.offset));
            EXPECT_TRUE(data_test::error_lines().empty());
        } else {
            // A refused number still yields a printable text and not address 0, so a caller can
            // show the result without a test of its own.
            EXPECT_EQ(text_at(text), "Wrong text number.");
            EXPECT_EQ(data_test::error_lines(), Lines{gametext("Illegal text block number.")});
        }
        MEM_ReleasePointer(h);
        MEM_KillMemory(h);
    }
    // A block the memory manager does not hold has no size to check against.
    static uint8_t outside[16] = {1, 0, 4, 0, 'a', 'b', 'c', 0};
    EXPECT_EQ(text_at(Get_text_from_block(Game_ToGame(outside), 0)), "Wrong text number.");
    EXPECT_EQ(data_test::error_lines(), Lines{gametext("Illegal text block number.")});
}

TEST_F(Gametext, TextBlocksFromMapAndEventTextLibraries) {
    put_library("XLDLIBS/ENGLISH/MAPTEXT0.XLD",
                {text_block({6}, std::string("Map 1\0", 6), 1), text_block({3, 9}, std::string("Hi\0{SUBJ}Yo\0", 12), 2)});
    put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {text_block({7}, std::string("Event!\0", 7), 1)});
    mount();
    // Sub-files count from 1 and texts within a block from 0: this is the second block, and text 1
    // below is its second text.
    const uint32_t map = Load_subfile(FT_MAP_TEXTS, 2);
    const uint32_t event = Load_subfile(FT_EVENT_TEXTS, 1);
    ASSERT_NE(map, 0u);
    ASSERT_NE(event, 0u);
    // The lookup does not expand commands, so "{SUBJ}" comes back as it stands in the block.
    EXPECT_EQ(text_at(Get_text_from_block(MEM_ClaimPointer(map), 1)), "{SUBJ}Yo");
    EXPECT_EQ(text_at(Get_text_from_block(MEM_ClaimPointer(event), 0)), "Event!");
    EXPECT_TRUE(data_test::error_lines().empty());
    MEM_ReleasePointer(map);
    MEM_ReleasePointer(event);
    MEM_FreeMemory(map);
    MEM_FreeMemory(event);
    expect_clean();
}

TEST_F(Gametext, SubBlockMarks) {
    static uint32_t table[4];
    static char text[64];
    struct Case {
        const char* name;
        std::string text;
        uint16_t count;
        std::vector<uint32_t> offsets;
        Lines errors;
    };
    // An offset counts from the start of the text to the character behind the mark's closing
    // brace. "Question?" is 9 characters and a mark 9 more, giving 18; "Yes" and the next mark
    // give 18 + 3 + 9 = 30. A number without a mark gets 0, which no mark can produce. Of two
    // marks with the same number the first one counts.
    const Case cases[] = {
        {"two answers", "Question?{BLOK000}Yes{BLOK001}No", 2, {18, 30}, {}},
        {"other commands passed over", "{INK 003}Q{NAME}{BLOK000}A", 1, {25}, {}},
        {"marks out of order", "Q{BLOK001}b{BLOK000}a", 3, {20, 10, 0}, {}},
        {"number not below count", "Q{BLOK002}x", 2, {0, 0}, {gametext("Illegal sub-block number.")}},
        {"count 0", "Q{BLOK000}x", 0, {}, {gametext("Illegal sub-block number.")}},
        {"second mark", "Q{BLOK000}a{BLOK000}b", 2, {10, 0}, {gametext("Sub-block conflict.")}},
        {"negative number", "Q{BLOK-01}x", 2, {0, 0}, {gametext("Illegal sub-block number.")}},
        // The text ends inside a mark: the search stops at its zero; the
        // mark behind the zero belongs to other data.
        {"ends in the digits", std::string("Q{BLOK01\0{BLOK000}", 18), 2, {0, 8}, {}},
        {"ends in the word", std::string("Q{BL\0{BLOK000}", 14), 1, {0}, {}},
        {"no marks", "Plain text.", 1, {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler shows two things: entries without a mark must be set to 0 by the search
        // itself, and the entry behind the last one must stay untouched.
        std::memset(table, 0xAB, sizeof table);
        // Clears what a longer text of an earlier case left behind, so no old mark can follow the
        // new text.
        std::memset(text, 0, sizeof text);
        std::memcpy(text, c.text.data(), c.text.size());
        Find_text_subblock(Game_ToGame(text), Game_ToGame(table), c.count);
        EXPECT_EQ(std::vector<uint32_t>(table, table + c.count), c.offsets);
        if (c.count < 4) {
            EXPECT_EQ(table[c.count], 0xABABABABu) << "wrote beyond the table";
        }
        EXPECT_EQ(data_test::error_lines(), c.errors);
    }
}

// ---- Merged dictionary -----------------------------------------------------------

TEST_F(Gametext, MergedDictionary) {
    // The same build must give the same dictionary with the stress mode on. TearDown switches it
    // off again.
    for (uint16_t stress : {0, 1}) {
        SCOPED_TRACE(stress ? "stress mode" : "plain");
        MEM_StressMode = stress;
        const std::string twenty = "abcdefghijklmnopqrst";
        // Words merge only when their spelling is identical, case included: "dragon" at 17 and
        // 1017 becomes one entry, while "Ring" and "ring" stay two. With the two long words merged
        // and "gold" added below, that leaves 7 entries.
        std::map<size_t, std::string> words = {
            {17, "dragon"}, {1017, "dragon"}, {3, "Ring"}, {600, "ring"}, {40, twenty},
            {41, twenty + "X"},  // no zero in its 21 bytes: 20 characters count
            {42, "caf\x82"}, {43, "a{b"},
        };
        // Nine numbers share this word, one more than a lookup returns: the expected result below
        // has the eight lowest and lacks 1499.
        for (size_t k : {1, 2, 4, 100, 601, 700, 1000, 1001, 1499}) words[k] = "gold";
        // List 1 is cut short: numbers 720 to 999 have no entries.
        put_word_lists(words, {500, 720, 1500});
        mount();
        Init_game_texts();
        EXPECT_TRUE(data_test::error_lines().empty());

        EXPECT_EQ(Dictionary_word_count, 7);
        EXPECT_EQ(MEM_GetBlockSize(Dictionary_handle), 7u * DICTIONARY_ENTRY_SIZE);
        EXPECT_EQ(numbers_of("dragon"), (std::vector<uint16_t>{17, 1017}));
        EXPECT_EQ(numbers_of("gold"), (std::vector<uint16_t>{1, 2, 4, 100, 601, 700, 1000, 1001}));
        EXPECT_EQ(numbers_of(twenty.c_str()), (std::vector<uint16_t>{40, 41}));
        // The entry keeps 20 characters and a closing zero, although word 41 had a letter in that
        // last byte.
        EXPECT_EQ(dictionary_word(WordNumberTable[40]), twenty + '\0');
        EXPECT_NE(WordNumberTable[3], WordNumberTable[600]);
        // Unlike merging, the search ignores case, so every spelling finds the earlier of the two
        // entries, "Ring". The entry for word 600 is reachable only through its word number.
        for (const char* spelling : {"RING", "ring", "Ring", "rInG"}) EXPECT_EQ(find(spelling), WordNumberTable[3]) << spelling;
        EXPECT_EQ(dictionary_word(WordNumberTable[600]).substr(0, 5), std::string("ring\0", 5));
        // Only a to z are folded.
        EXPECT_EQ(find("CAF\x82"), WordNumberTable[42]);
        EXPECT_EQ(find("CAF\x90"), NO_DICTIONARY_WORD);
        // "[" and "{" differ by the same 0x20 as a capital and its small letter, so folding by
        // that bit alone would wrongly match "a{b" here.
        EXPECT_EQ(find("A[B"), NO_DICTIONARY_WORD);
        EXPECT_EQ(find("A{B"), WordNumberTable[43]);
        EXPECT_EQ(find("drago"), NO_DICTIONARY_WORD);
        EXPECT_EQ(find(""), NO_DICTIONARY_WORD);
        // Numbers behind the end of the shortened list must hold the no-word mark, not index 0,
        // which would name a real entry.
        for (int k = 720; k < 1000; k++) ASSERT_EQ(WordNumberTable[k], NO_DICTIONARY_WORD) << k;
        expect_clean();

        Exit_game_texts();
        EXPECT_EQ(Dictionary_word_count, 0);
        // A search after the exit must answer "not found" without touching the freed dictionary.
        EXPECT_EQ(find("dragon"), NO_DICTIONARY_WORD);
        EXPECT_EQ(numbers_of("dragon"), std::vector<uint16_t>{});
    }
}

TEST_F(Gametext, UnreadableWordListsLeaveTheDictionaryEmpty) {
    const Lines error = {"Velmor: File access error.\n(line 716 of file src\\gametext)\n"};
    mount();
    Init_game_texts();
    Lines lines = data_test::error_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), error[0]);
    EXPECT_EQ(Dictionary_word_count, 0);
    EXPECT_EQ(Dictionary_handle, 0u);

    // Two lists only: the batch fails as a whole.
    put_library("XLDLIBS/ENGLISH/WORDLIS0.XLD", {word_list(500, {{1, "one"}}), word_list(1000, {})});
    mount();
    Init_game_texts();
    lines = data_test::error_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), error[0]);
    EXPECT_EQ(Dictionary_word_count, 0);
    expect_clean();
}

TEST_F(Gametext, TheWordAfterFifteenHundredIsRefused) {
    std::map<size_t, std::string> words;
    // All the words differ, so nothing merges and the dictionary is filled exactly to its limit.
    for (size_t k = 0; k < DICTIONARY_WORDS; k++) words[k] = "w" + std::to_string(k);
    put_word_lists(words);
    mount();
    Init_game_texts();
    EXPECT_EQ(Dictionary_word_count, DICTIONARY_WORDS);
    EXPECT_TRUE(data_test::error_lines().empty());

    static char extra[] = "w1";  // even a word it holds
    static char fresh[] = "extra";
    // Number 5 already belongs to "w5". A refused word must not redirect it, not even to the
    // existing entry of "w1", so the limit is tested before any search for a duplicate.
    const uint16_t before = WordNumberTable[5];
    Add_dictionary_word(Game_ToGame(fresh), 5);
    Add_dictionary_word(Game_ToGame(extra), 5);
    EXPECT_EQ(data_test::error_lines(),
              (Lines{gametext("Too many words in merged dictionary."), gametext("Too many words in merged dictionary.")}));
    EXPECT_EQ(Dictionary_word_count, DICTIONARY_WORDS);
    EXPECT_EQ(WordNumberTable[5], before);
    EXPECT_EQ(find("EXTRA"), NO_DICTIONARY_WORD);
    EXPECT_EQ(find("W1499"), WordNumberTable[1499]);
}

// ---- Game text commands ----------------------------------------------------------

// Expands the game text commands of a text as the text layout does: a word
// found in the table is replaced, up to its '}', by its handler's text;
// every other character, other commands included, is copied.
std::string expand(const std::string& source) {
    // The source must fit in 255 characters and hold no zero byte, or the comparison at the end
    // fails.
    static char text[256];
    std::memset(text, 0, sizeof text);
    std::memcpy(text, source.data(), source.size());
    std::string out;
    for (size_t i = 0; text[i] != 0;) {
        // A table word has four characters, so a brace with fewer behind it cannot open a command
        // and is copied as plain text.
        if (text[i] != '{' || std::strlen(text + i + 1) < 4) {
            out += text[i++];
            continue;
        }
        const TextCommand* hit = nullptr;
        // The entry with handler 0 ends the table, and the first matching word wins.
        for (const TextCommand* e = Game_command_table; e->handler != 0 && !hit; e++)
            if (std::memcmp(e->word, text + i + 1, 4) == 0) hit = e;
        if (!hit) {
            out += text[i++];
            continue;
        }
        auto* handler = Game_RoutinePtr<GameTextCommandHandler>(hit->handler);
        EXPECT_NE(handler, nullptr);
        // The handler gets the address right behind the four-letter word, where a parameter
        // starts: for "{WORDdragon}" that is "dragon}". A result of 0 means there is nothing to
        // insert, as with commands that only select a character.
        const uint32_t inserted = handler(Game_ToGame(text + i + 5), Game_ToGame(hit));
        if (inserted) out += Game_ToHostAs<const char>(inserted);
        const char* close = std::strchr(text + i, '}');
        // A command without a closing brace swallows the rest of the text.
        i = close ? size_t(close - text) + 1 : std::strlen(text);
    }
    EXPECT_EQ(std::string(text), source) << "the source text was changed";
    return out;
}

// A battle participant of a side and member, the rest cleared.
constexpr CombatParticipant participant(uint16_t side, uint16_t member) {
    CombatParticipant p{};
    p.side = side;
    p.member = member;
    return p;
}

// Gives each source a command can read its own distinct value, so a handler that reads the wrong
// one yields a visibly different text.
class GameTextCommands : public Gametext {
protected:
    void SetUp() override {
        Gametext::SetUp();
        std::string systexts;
        // Adding 10000 and dropping the first digit pads the number to the four-character field:
        // 75 becomes "0075". Each text is "T" and its own number, so an expanded text shows which
        // system text was used.
        for (int n : {75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 758, 776, 777})
            systexts += "[" + std::to_string(10000 + n).substr(1) + ":T" + std::to_string(n) + "]\n";
        for (int base : {95, 135, 456, 472})
            for (int v = 0; v < 10; v++)
                systexts += "[" + std::to_string(10000 + base + v).substr(1) + ":T" + std::to_string(base + v) + "]\n";
        put("XLDLIBS/ENGLISH/SYSTEXTS", systexts);
        put_word_lists({{3, "dragon"}, {503, "dragon"}, {1003, "dragon"}, {4, "ring"}});
        mount();
        ASSERT_EQ(Init_system_texts(), 1);
        Init_game_texts();
        // "dragon" stands in all three lists and merges into one entry, "ring" is the other.
        ASSERT_EQ(Dictionary_word_count, 2);

        Current_language = LANGUAGE_ENGLISH;
        PartyMemberHandles[0].character_data = character("Tom", 0, 1, 2);
        ActiveMemberHandle = character("Ann", 1, 3, 4);
        Inventory_data_handle = character("Kim", 2, 5, 6);
        Dialogue_partner = character("Zed", 0, 7, 8);
        Text_subject = character("Sue", 1, 0, 0);
        Text_popup_character = character("", 0, 0, 0, "Hans");
        actor_.character_data = character("Orc", 255, 9, 9);
        target_.character_data = character("Elf", 1, 2, 3);
        Acting_participant = Game_ToGame(&actor_);
        Combat_message_target = Game_ToGame(&target_);
        Combat_message_value = 1234;
        Combat_message_item = 2;
        // Item 2's names: German, English, French.
        std::string names(60, '\0');
        // The three names of 20 bytes follow 60 zero bytes for item 1. The German and French names
        // fill their fields without a zero, so a wrong offset or language shows up as a run of g
        // or f.
        names += std::string(20, 'g') + std::string("Long sword\0\0\0\0\0\0\0\0\0\0", 20) + std::string(20, 'f');
        Item_names_handle = handle_with(names);
        // Two records make item 2 the last one listed.
        Item_list_handle = handle_with(std::string(2 * ITEM_DATA_SIZE, '\0'));  // names only for listed items
        Text_price = 1234;
        std::strcpy(Unknown_word_buffer, "xyzzy");
        // Starts with no character selected, since the selection otherwise carries over from one
        // text to the next.
        Text_character = 0;
    }

    void TearDown() override {
        // The handles are killed first and the globals that held them cleared after, so no later
        // test finds a dead handle.
        for (uint32_t h : characters_) MEM_KillMemory(h);
        MEM_KillMemory(Item_names_handle);
        MEM_KillMemory(Item_list_handle);
        Item_list_handle = 0;
        PartyMemberHandles[0].character_data = ActiveMemberHandle = Inventory_data_handle = 0;
        Dialogue_partner = Text_subject = Text_popup_character = Text_character = 0;
        Acting_participant = Combat_message_target = Item_names_handle = 0;
        Combat_message_value = Combat_message_item = 0;
        Unknown_word_buffer[0] = 0;
        Gametext::TearDown();
    }

    uint32_t character(const std::string& english, uint8_t sex, uint8_t race, uint8_t cls,
                       const std::string& german = "") {
        std::string record(CHARACTER_DATA_SIZE, '\0');
        record[1] = char(sex);
        record[2] = char(race);
        record[3] = char(cls);
        // The German name comes first in the record and the English one directly behind it. Each
        // replace swaps in as many bytes as it removes, which keeps the record at its fixed size
        // and the unused name bytes zero.
        record.replace(CHARACTER_NAME_OFFSET, german.size(), german);
        record.replace(CHARACTER_NAME_OFFSET + CHARACTER_NAME_SIZE, english.size(), english);
        characters_.push_back(handle_with(record));
        return characters_.back();
    }

    std::vector<uint32_t> characters_;
    // Records the game addresses: static data of the program.
    static inline CombatParticipant actor_ = participant(1, 1);
    static inline CombatParticipant target_ = participant(2, 3);
};

TEST_F(GameTextCommands, TableHoldsTheWordsInOrder) {
    std::string words;
    for (const TextCommand& e : Game_command_table) {
        if (e.handler == 0) break;
        words += std::string(e.word, 4) + "|";
    }
    EXPECT_EQ(words,
              "UNKN|PRIC|DAMG|WEAP|LEAD|SELF|INVE|DIAL|COMB|VICT|PUM |SUBJ|NAME|HE  |HIM |HIM2|HIS |MAN |RACE|CLAS|"
              "RACI|CLSI|SEXC|WORD|");
    // The terminating entry must sit right behind the last command, as table walks stop there.
    EXPECT_EQ(Game_command_table[GAME_TEXT_COMMANDS].handler, 0u);
}

TEST_F(GameTextCommands, EachCommandThroughTheTable) {
    // The digits follow from the character. Tom has sex 0, race 1 and class 2: HE gives 75 + 0,
    // RACE 456 + 1, CLAS 95 + 2, RACI 472 + 1 and CLSI 135 + 2. Kim's sex 2 takes the third
    // pronoun and gives no sign for SEXC. Orc's sex 255 is handled like 2, so HE gives T77.
    const std::string describe = "{NAME} {HE  } {HIM } {HIM2} {HIS } {MAN } {RACE} {CLAS} {RACI} {CLSI} {SEXC}";
    struct Case {
        std::string text;
        std::string expected;
    };
    // In order: the selection of one text holds in the next.
    const Case cases[] = {
        {"{UNKN}?", "xyzzy?"},
        {"costs {PRIC} coins", "costs 123.4 coins"},
        {"{DAMG} points", "1234 points"},
        {"with a {WEAP}.", "with a Long sword."},
        {"{SELF}" + describe, "Tom T75 T78 T758 T81 T84 T457 T97 T473 T137 $"},
        {"{LEAD}" + describe, "Ann T76 T79 T776 T82 T85 T459 T99 T475 T139 @"},
        {"{INVE}" + describe, "Kim T77 T80 T777 T83 T86 T461 T101 T477 T141 "},
        {"{DIAL}{NAME}", "Zed"},
        {"{COMB}{NAME} {HE  }", "Orc T77"},
        {"{VICT}{NAME}", "Elf"},
        {"{PUM }{NAME}", "Hans"},  // no English name: the German one
        {"{SUBJ}{NAME}", "Sue"},
        {"{NAME} again", "Sue again"},
        {"{LEAD}{SELF}{NAME}, {SUBJ}{NAME}", "Tom, Sue"},
        {"{INK 003}{CNTR}{BLOK000}", "{INK 003}{CNTR}{BLOK000}"},
        {"{PUM}{NAME}", "{PUM}Sue"},
        {"{WORDdragon}", ""},
    };
    // "{PUM}" is left alone because the table word ends in a blank and "PUM}" does not match it.
    for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.expected) << c.text;
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

TEST_F(GameTextCommands, Prices) {
    // Prices are in tenths, with a digit always put before the point: 5 becomes "0.5". The largest
    // value shows that the price is treated as unsigned over its full 32 bits.
    const std::pair<uint32_t, const char*> cases[] = {
        {5, "0.5"}, {100, "10.0"}, {0, "0.0"}, {1234, "123.4"}, {4294967295u, "429496729.5"},
    };
    for (const auto& [price, text] : cases) {
        Text_price = price;
        EXPECT_EQ(expand("{PRIC}"), text);
    }
}

// Without a character (none selected, a participant missing, a handle that
// was freed) and without a weapon the describing commands insert nothing and
// touch no memory handle, so no error is reported.
TEST_F(GameTextCommands, NoCharacterOrWeaponInsertsNothing) {
    const std::string all = "[{NAME}{HE  }{HIM }{HIM2}{HIS }{MAN }{RACE}{CLAS}{RACI}{CLSI}{SEXC}]";
    Acting_participant = 0;
    EXPECT_EQ(expand("{COMB}" + all), "[]");
    Combat_message_target = 0;
    Combat_message_item = 0;
    // LEAD first selects a living character. VICT without a target must then clear that selection,
    // or the names of the leader would appear.
    EXPECT_EQ(expand("{LEAD}{VICT}" + all + "{WEAP}"), "[]");
    // The global keeps its value, so LEAD meets a handle that is not 0 but no longer valid.
    MEM_KillMemory(ActiveMemberHandle);
    EXPECT_EQ(expand("{LEAD}" + all), "[]");
    EXPECT_EQ(expand("{SUBJ}{NAME}"), "Sue");
    EXPECT_TRUE(data_test::error_lines().empty());
    // Ann's handle is the second one made in SetUp and is already dead, so it is taken out before
    // TearDown kills the rest. The index has to follow if that order changes.
    characters_.erase(characters_.begin() + 1);
}

TEST_F(GameTextCommands, WordMarksAllNumbersOfTheWord) {
    auto bits = [](uint16_t type) {
        std::vector<uint32_t> set;
        for (uint32_t b = 0; b < DICTIONARY_WORDS; b++)
            if (Read_bit(type, b)) set.push_back(b);
        return set;
    };
    const std::vector<uint32_t> dragon = {3, 503, 1003};
    struct Case {
        const char* text;
        std::vector<uint32_t> marked;
    };
    // The parameter must be the whole word up to the closing brace: a leading blank, a shortened
    // word or a missing brace marks nothing. Capitals are accepted, as in any dictionary search.
    const Case cases[] = {
        {"{WORDdragon}", dragon},
        {"x{WORDDRAGON}y", dragon},
        {"{WORD dragon}", {}},
        {"{WORDdrag}", {}},
        {"{WORDdragon", {}},
        {"{WORDring}{WORDdragon}", {3, 4, 503, 1003}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case gets a fresh conversation, so marks of the case before cannot count. Within
        // one text they add up, as "ring" and "dragon" show.
        Start_test_dialogue(Dialogue_partner);
        const std::string out = expand(c.text);
        EXPECT_EQ(out.find("dragon"), std::string::npos);
        // Both arrays must receive the same marks, while array 8 stays empty.
        EXPECT_EQ(bits(5), c.marked);
        EXPECT_EQ(bits(6), c.marked);
        EXPECT_EQ(bits(8), std::vector<uint32_t>{});
        End_test_dialogue();
    }
    // Outside a conversation the flag arrays do not exist: WORD leaves them
    // alone and reports nothing.
    EXPECT_EQ(expand("{WORDdragon}."), ".");
    EXPECT_TRUE(data_test::error_lines().empty());
}

// ---- Fuzzer ------------------------------------------------------------------------

TEST(GametextFuzz, ShortSeededRunIsClean) {
    // Runs as a process of its own, so a crash there fails this test without ending the others.
    // The program must lie in the test binary folder. Only its standard output is dropped; error
    // output still shows.
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_gametext_fuzz 2 31337 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
