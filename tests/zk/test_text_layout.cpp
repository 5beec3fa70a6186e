// Text layout: line records byte for byte, the block chains, measuring,
// allocation failures, the loops that must end, and a seeded property run.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/prtlogic.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "support/font_fixture.h"
#include "support/layout_check.h"
#include "zk/mem.h"
#include "zk/mem_internal.h"
#include "zk/text.h"

namespace {

using data_test::error_lines;
using font_fixture::Fonts;
using layout_check::Chain;
using layout_check::walk;

// Font 1 (TECF): every glyph 8 wide; NORS spacing 1, space 8, line gap 1,
// baseline 6 in an 8-row cell; BIG glyphs 16 wide, spacing 2, baseline 13,
// 16-row cell, line gap 2.
struct Expected {
    uint8_t alignment;
    uint8_t style;
    uint16_t width, words;
    uint8_t height, advance, baseline, spaces;
    std::string text;
};

class Layout : public Fonts {
protected:
    struct Scratch {
        ProcessedText pt;
        PrintArea area;
        TextStyle style;
        uint16_t lines;
        uint32_t height;
        char text[4096];
    };
    Scratch* g = nullptr;

    void SetUp() override {
        Fonts::SetUp();
        static Scratch* s = static_cast<Scratch*>(x86_calloc(1, sizeof(Scratch)));
        g = s;
        std::memset(g, 0, sizeof *g);
        error_lines();
    }

    void TearDown() override {
        TEXT_FreeProcessedText(Game_ToGame(&g->pt));
        EXPECT_EQ(layout_check::blocks_in_use(), 0) << "text processing blocks left";
        Fonts::TearDown();
    }

    void use(uint16_t width, uint8_t alignment = TEXT_LEFT, int font = 1) {
        g->area = PrintArea{0, 0, width, 200};
        TEXT_PushPA(Game_ToGame(&g->area));
        g->style = TextStyle{2, TEXT_NO_SHADOW, TEXT_NO_PAPER, Game_ToGame(font ? &TEXT_Font1 : &TEXT_Font0),
                             alignment, TEXT_NORS};
        TEXT_PushStyle(Game_ToGame(&g->style));
    }

    uint32_t put(const std::string& s) {
        std::memcpy(g->text, s.c_str(), s.size() + 1);
        return Game_ToGame(g->text);
    }

    Chain process(const std::string& s) {
        TEXT_FreeProcessedText(Game_ToGame(&g->pt));
        TEXT_ProcessText(put(s), Game_ToGame(&g->pt));
        return walk(Game_ToGame(&g->pt));
    }

    std::vector<uint8_t> record(const Expected& e) {
        TextStyle st = g->style;
        st.alignment = e.alignment;
        st.style = e.style;
        std::vector<uint8_t> r(TEXT_LineRecordSize(uint32_t(e.text.size())), 0);
        std::memcpy(r.data(), &st, 12);
        std::memcpy(&r[12], &e.width, 2);
        std::memcpy(&r[14], &e.words, 2);
        r[16] = e.height, r[17] = e.advance, r[18] = e.baseline, r[19] = e.spaces;
        r[20] = uint8_t(e.text.size());
        std::memcpy(&r[21], e.text.data(), e.text.size());
        return r;
    }
};

TEST_F(Layout, RecordsByteForByte) {
    constexpr uint8_t L = TEXT_LEFT, J = TEXT_JUSTIFIED, N = TEXT_NORS, B = TEXT_BIG;
    struct Case {
        const char* name;
        std::string text;
        uint16_t width;
        uint8_t alignment;
        std::vector<Expected> lines;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"empty text", "", 40, L, {{L, N, 0, 0, 0, 0, 0, 0, ""}}, {}},
        {"forced breaks", "A^^B", 40, L,
         {{L, N, 8, 8, 8, 9, 6, 0, "A^"}, {L, N, 0, 0, 8, 9, 6, 0, "^"}, {L, N, 8, 8, 8, 9, 6, 0, "B"}}, {}},
        {"spaces after the last break", "A^   ", 40, L,
         {{L, N, 8, 8, 8, 9, 6, 0, "A^"}, {L, N, 0, 0, 0, 0, 0, 0, ""}}, {}},
        // 4 glyphs end at 35; the 5th would end at 44 >= 40.
        {"word wider than the area", "ABCDEFGHIJ", 40, L,
         {{L, N, 35, 35, 8, 9, 6, 0, "ABCD"}, {L, N, 35, 35, 8, 9, 6, 0, "EFGH"}, {L, N, 17, 17, 8, 9, 6, 0, "IJ"}},
         {}},
        // A glyph whose right edge lands exactly on W overflows.
        {"right edge on W", "ABCD", 35, L,
         {{L, N, 26, 26, 8, 9, 6, 0, "ABC"}, {L, N, 8, 8, 8, 9, 6, 0, "D"}}, {}},
        {"hyphen", "well-known", 50, L,
         {{L, N, 44, 44, 8, 9, 6, 0, "well-"}, {L, N, 44, 44, 8, 9, 6, 0, "known"}}, {}},
        {"slash", "and/or", 36, L, {{L, N, 35, 35, 8, 9, 6, 0, "and/"}, {L, N, 17, 17, 8, 9, 6, 0, "or"}}, {}},
        {"soft hyphen at the break", "super|cali", 60, L,
         {{L, N, 53, 53, 8, 9, 6, 0, "super-"}, {L, N, 35, 35, 8, 9, 6, 0, "cali"}}, {}},
        {"soft hyphen unbroken", "su|per", 60, L, {{L, N, 44, 44, 8, 9, 6, 0, "su|per"}}, {}},
        // "super-" would end at 53 >= 50: the soft hyphen is no break point there.
        {"soft hyphen whose '-' does not fit", "super|cali", 50, L,
         {{L, N, 44, 44, 8, 9, 6, 0, "super|"}, {L, N, 35, 35, 8, 9, 6, 0, "cali"}}, {}},
        {"spaces at a break vanish", "AB    CD", 40, L,
         {{L, N, 17, 17, 8, 9, 6, 0, "AB"}, {L, N, 17, 17, 8, 9, 6, 0, "CD"}}, {}},
        {"non-breaking space", "AB_CD EF", 50, L,
         {{L, N, 43, 43, 8, 9, 6, 0, "AB_CD"}, {L, N, 17, 17, 8, 9, 6, 0, "EF"}}, {}},
        {"justified paragraph", "AA BB CC DD^EE", 60, J,
         {{J, N, 43, 35, 8, 9, 6, 1, "AA BB"}, {L, N, 43, 35, 8, 9, 6, 1, "CC DD^"}, {L, N, 17, 17, 8, 9, 6, 0, "EE"}},
         {}},
        // The first line is measured past its break in BIG, but stored as printed.
        {"metrics in the line's own style", "AAA {BIG }BB^C", 40, L,
         {{L, N, 26, 26, 8, 9, 6, 0, "AAA"}, {L, N, 34, 34, 16, 18, 13, 0, "{BIG }BB^"}, {L, B, 16, 16, 16, 18, 13, 0, "C"}},
         {}},
        {"command never split", "AB {INK 003}CD", 40, L,
         {{L, N, 17, 17, 8, 9, 6, 0, "AB"}, {L, N, 17, 17, 8, 9, 6, 0, "{INK 003}CD"}}, {}},
        {"line advance raised by VJMP", "{VJMP020}A", 40, L, {{L, N, 8, 8, 8, 20, 6, 0, "{VJMP020}A"}}, {}},
        {"command too short", "{AB}X", 40, L, {{L, N, 8, 8, 8, 9, 6, 0, "X"}},
         {"Text functions: Text command too short\n"}},
        {"text after a sub-block mark", "AB{BLOK001}CD", 40, L, {{L, N, 17, 17, 8, 9, 6, 0, "AB"}}, {}},
    };
    use(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g->area.width = c.width;
        TEXT_PopPA();
        TEXT_PushPA(Game_ToGame(&g->area));
        g->style.alignment = c.alignment;
        const Chain chain = process(c.text);
        ASSERT_TRUE(chain.valid) << chain.problem;
        ASSERT_EQ(chain.records.size(), c.lines.size());
        uint32_t height = 0;
        for (size_t i = 0; i < c.lines.size(); i++) {
            EXPECT_EQ(chain.records[i], record(c.lines[i])) << "line " << i;
            height += c.lines[i].advance;
        }
        EXPECT_EQ(uint16_t(g->pt.lines), c.lines.size());
        EXPECT_EQ(uint32_t(g->pt.height), height);
        EXPECT_EQ(error_lines(), c.errors);
        // Measuring agrees and keeps nothing.
        TEXT_MeasureProcessedText(put(c.text), Game_ToGame(&g->lines), Game_ToGame(&g->height));
        EXPECT_EQ(g->lines, uint16_t(g->pt.lines));
        EXPECT_EQ(g->height, uint32_t(g->pt.height));
        error_lines();
    }
    // The empty text: one 22-byte record, then the '~'.
    process("");
    ASSERT_NE(uint32_t(g->pt.first_block), 0u);
    const uint8_t* b = Game_ToHostAs<const uint8_t>(MEM_GetPointer(g->pt.first_block));
    EXPECT_EQ(b[8 + 22], '~');
}

TEST_F(Layout, GameCommandsAreExpandedOnce) {
    std::string record(CHARACTER_DATA_SIZE, '\0');
    const char* name = "Zed{NAME}";
    for (int language = 0; language < 3; language++)
        std::memcpy(&record[CHARACTER_NAME_OFFSET + CHARACTER_NAME_SIZE * language], name, std::strlen(name));
    const uint32_t character = MEM_AllocDefault(uint32_t(record.size()));
    std::memcpy(Game_ToHost(MEM_GetPointer(character)), record.data(), record.size());
    Text_character = character;
    use(60);
    // The name's own {NAME} is copied as it stands and costs no width; the
    // wrap sees the inserted word.
    const Chain chain = process("{NAME} is AB{NAME}");
    Text_character = 0;
    MEM_KillMemory(character);
    ASSERT_TRUE(chain.valid) << chain.problem;
    ASSERT_EQ(chain.texts(), (std::vector<std::string>{"Zed{NAME} is", "ABZed{NAME}"}));
    // A game command without its '}' ends at the text's zero.
    EXPECT_EQ(process("AB{NAME").texts(), std::vector<std::string>{"AB"});
}

TEST_F(Layout, LongTextsRunThroughSeveralBlocks) {
    use(100);
    // 3000 characters: three copy blocks; 300 lines: several line blocks.
    std::string text;
    for (int i = 0; i < 300; i++) text += "ABCDEFGH^";
    text += "END";
    const Chain chain = process(text);
    ASSERT_TRUE(chain.valid) << chain.problem;
    EXPECT_GE(chain.blocks, 8u);
    ASSERT_EQ(chain.records.size(), 301u);
    std::vector<std::string> expected(300, "ABCDEFGH^");
    expected.push_back("END");
    EXPECT_EQ(chain.texts(), expected);
    EXPECT_EQ(uint32_t(g->pt.height), 301u * 9);
    TEXT_MeasureProcessedText(put(text), Game_ToGame(&g->lines), Game_ToGame(&g->height));
    EXPECT_EQ(g->lines, 301);
    EXPECT_EQ(g->height, 301u * 9);
}

// Allocation by a strategy that refuses one request, counted from 0.
uint32_t g_calls = 0, g_refused = 0;
uint32_t refusing(uint32_t size, uint8_t mask) {
    return g_calls++ == g_refused ? 0 : MEM_TakeFreeBlock(size, mask);
}

TEST_F(Layout, OutOfMemoryKeepsAValidText) {
    use(100);
    // 1080 characters: 2 copy blocks; 121 records of 32 and 22 bytes, 31 a
    // block: 4 line blocks. Requests: copy 1, copy 2, line blocks 1 to 4.
    std::string text;
    for (int i = 0; i < 120; i++) text += "ABCDEFGH^";
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    const uint32_t saved = ws->strategies;
    static uint32_t table[2];
    table[0] = Game_RoutineId(&refusing);
    table[1] = 0;
    // Lines kept when request n is refused; the second copy block's loss
    // leaves the first's 1015 characters.
    const size_t kept[] = {0, 113, 0, 31, 62, 93, 121};
    for (uint32_t refused = 0; refused < 7; refused++) {
        SCOPED_TRACE(refused);
        g_calls = 0;
        g_refused = refused;
        ws->strategies = Game_ToGame(table);
        const Chain chain = process(text);
        ws->strategies = saved;
        ASSERT_TRUE(chain.valid) << chain.problem;
        bool reported = false;
        for (const std::string& l : error_lines()) reported |= l == "Text functions: Could not allocate memory\n";
        EXPECT_EQ(reported, refused < 6);
        const std::vector<std::string> t = chain.texts();
        ASSERT_EQ(t.size(), kept[refused]);
        for (size_t i = 0; i < t.size(); i++)
            EXPECT_EQ(t[i], i == 112 && refused == 1 ? "ABCDEFG" : i < 120 ? "ABCDEFGH^" : "") << i;
        if (t.empty()) {
            EXPECT_EQ(uint32_t(g->pt.first_block), 0u);
        }
        TEXT_FreeProcessedText(Game_ToGame(&g->pt));
        EXPECT_EQ(layout_check::blocks_in_use(), 0);
    }
}

TEST_F(Layout, EveryLayoutEnds) {
    struct Case {
        const char* name;
        std::string text;
        uint16_t width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // 200 glyphs without a break point in an area they all fit: cut at the window's end.
        {"full window", std::string(200, 'A'), 4000, {std::string(180, 'A'), std::string(20, 'A')}},
        {"command past the window's end", std::string(175, 'A') + "{INK 003}BB", 4000,
         {std::string(175, 'A'), "{INK 003}BB"}},
        // One character a line; the last glyph overflows too, so an empty line ends the text.
        {"area narrower than a glyph", "ABC", 3, {"A", "B", "C", ""}},
        {"area of width 0", "AB", 0, {"A", "B", ""}},
    };
    use(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g->area.width = c.width;
        TEXT_PopPA();
        TEXT_PushPA(Game_ToGame(&g->area));
        const Chain chain = process(c.text);
        ASSERT_TRUE(chain.valid) << chain.problem;
        EXPECT_EQ(chain.texts(), c.lines);
    }
    // A justified line that is nothing but the space before a word too wide.
    g->style.alignment = TEXT_JUSTIFIED;
    g->area.width = 10;
    TEXT_PopPA();
    TEXT_PushPA(Game_ToGame(&g->area));
    EXPECT_EQ(process(" ABC").texts(), (std::vector<std::string>{"", "A", "B", "C"}));
}

// Random texts and widths: no stored line reaches W, the lines and the
// dropped spaces give back the text, and measuring agrees.
TEST_F(Layout, RandomTextsKeepEveryCharacter) {
    std::mt19937 rng(20261212);
    const char* alphabet = "aAbBiIlLmMwW    --/|_^!";
    const char* commands[] = {"{FAT }", "{NORS}", "{BIG }", "{HIGH}", "{TECF}", "{NORF}", "{INK 004}", "{JUST}"};
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        std::string text;
        const int n = int(rng() % 1500);
        for (int i = 0; i < n; i++) {
            if (rng() % 40 == 0) text += commands[rng() % 8];
            else text += alphabet[rng() % std::strlen(alphabet)];
        }
        const uint16_t width = uint16_t(40 + rng() % 300);
        use(width, uint8_t(rng() % 4), int(rng() % 2));
        const Chain chain = process(text);
        ASSERT_TRUE(chain.valid) << chain.problem;
        std::string problem;
        EXPECT_TRUE(layout_check::gives_back(chain, text, &problem)) << problem;
        for (size_t i = 0; i < chain.records.size(); i++)
            EXPECT_LT(chain.width(i), width) << "line " << i;
        // The same records with the memory manager's stress mode switched.
        MEM_StressMode = uint16_t(!MEM_StressMode);
        const Chain again = process(text);
        MEM_StressMode = uint16_t(!MEM_StressMode);
        EXPECT_EQ(again.records, chain.records);
        TEXT_MeasureProcessedText(put(text), Game_ToGame(&g->lines), Game_ToGame(&g->height));
        EXPECT_EQ(g->lines, uint16_t(g->pt.lines));
        EXPECT_EQ(g->height, uint32_t(g->pt.height));
        TEXT_PopStyle();
        TEXT_PopPA();
    }
}

}  // namespace
