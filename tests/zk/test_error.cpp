// Error stack: pushes, the full-stack and too-much-data markers, pops, and
// printing under every flag combination that matters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "error_capture.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/error.h"

namespace {

using Lines = std::vector<std::string>;

// Platform pushes take the name as a host pointer, game pushes as a game address made with
// Game_ToGame.
const char kTestModule[] = "TEST";
const char kGameModule[] = "GAMEMOD";

// Platform printer: "P<n>" from the data's first 32-bit word.
void number_printer(char* out, const uint8_t* data, uint32_t space) {
    // The snprintf bound keeps the text and its closing zero within the room left in the line.
    std::snprintf(out, space, "P%u", Game_ReadU32(data));
}

// Game printer: "G<n>" from the data's first word, through game addresses.
void game_printer(uint32_t out, uint32_t data, uint32_t space) {
    // Both the output and the data arrive as game addresses here, so each is converted to a host
    // pointer before use.
    std::snprintf(Game_ToHostAs<char>(out), space, "G%u", Game_ReadU32(Game_ToHost(data)));
}

// Fills every byte it is given, to show that the space it gets is all there is.
uint32_t g_space_seen = 0;
// Uses the whole space it is offered, closing zero included, so the length of the printed line
// shows how much that was. It needs a space of at least 1, because space - 1 wraps at 0.
void greedy_printer(char* out, const uint8_t*, uint32_t space) {
    g_space_seen = space;
    std::memset(out, 'x', space - 1);
    out[space - 1] = 0;
}

// The address of the by-value parameter is passed on, which works because the push copies the 4
// bytes into the entry before n goes away.
int push_number(uint32_t n) { return ERROR_PushError(number_printer, kTestModule, 4, &n); }

// Each test starts with an empty stack and a capturing print routine. Teardown removes the routine
// again, so nothing pushed later prints into the capture.
class ErrorStack : public ::testing::Test {
protected:
    void SetUp() override { error_capture::install(); }
    void TearDown() override { ERROR_Init(nullptr); }
};

// The stack holds 20 entries. Push 21 is refused and overwrites the entry at index 19 with the
// marker, so P20 is lost and P1 to P19 survive.
TEST_F(ErrorStack, TwentyOnePushesKeepNineteenAndMarkTheLastAsFull) {
    for (uint32_t i = 1; i <= 20; i++) EXPECT_EQ(push_number(i), ERROR_PUSH_OK) << i;
    EXPECT_EQ(ERROR_num_errors, 20);
    EXPECT_EQ(push_number(21), ERROR_PUSH_STACK_FULL);
    EXPECT_EQ(ERROR_num_errors, 20);

    // take() prints the stack oldest entry first, which also empties it, as the last check
    // confirms.
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 20u);
    for (uint32_t i = 0; i < 19; i++) EXPECT_EQ(lines[i], "TEST: P" + std::to_string(i + 1) + "\n");
    EXPECT_EQ(lines[19], "ZKERROR Library: INTERNAL ERROR: STACK FULL\n");
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
}

TEST_F(ErrorStack, TooMuchDataBecomesAMarkerEntryOrIsAbsorbedWhenFull) {
    // One byte more than the 16 an entry can hold.
    uint8_t big[17] = {};
    for (uint32_t i = 1; i <= 3; i++) push_number(i);
    EXPECT_EQ(ERROR_PushError(number_printer, kTestModule, 17, big), ERROR_PUSH_TOO_MUCH_DATA);
    // The marker takes a slot of its own: three numbers plus the marker make 4.
    EXPECT_EQ(ERROR_num_errors, 4);
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "ZKERROR Library: INTERNAL ERROR: TOO MUCH DATA\n");

    // On a full stack only entry 19 changes, and the result is "full".
    for (uint32_t i = 1; i <= 20; i++) push_number(i);
    // take() left the stack empty, so the 20 pushes above fill it exactly. This snapshot is what
    // the next push must leave alone.
    ErrorStackEntry before[ERROR_MAX_ENTRIES];
    std::memcpy(before, ERROR_stack, sizeof before);
    // Both errors apply to this push, 17 bytes on a full stack, and the full stack decides the
    // result.
    EXPECT_EQ(ERROR_PushErrorDOS(game_printer, Game_ToGame(kGameModule), 17, Game_ToGame(big)),
              ERROR_PUSH_STACK_FULL);
    EXPECT_EQ(std::memcmp(before, ERROR_stack, 19 * sizeof(ErrorStackEntry)), 0);
    EXPECT_EQ(error_capture::take()[19], "ZKERROR Library: INTERNAL ERROR: STACK FULL\n");
}

TEST_F(ErrorStack, DataIsCopiedUpToItsSizeAndGamePrintersGetGameAddresses) {
    uint8_t data[16];
    for (int i = 0; i < 16; i++) data[i] = static_cast<uint8_t>(0xA0 + i);
    EXPECT_EQ(ERROR_PushError(number_printer, kTestModule, 16, data), ERROR_PUSH_OK);
    EXPECT_EQ(std::memcmp(ERROR_stack[0].data, data, 16), 0);
    // The entry stores the id of a platform printer, not its host pointer. The field of the other
    // printer kind stays 0, and that is how the two kinds are told apart.
    EXPECT_EQ(ERROR_stack[0].platform_printer, Game_RoutineId(number_printer));
    EXPECT_EQ(ERROR_stack[0].game_printer, 0u);

    // Size 0 and a negative size store an entry and copy nothing.
    EXPECT_EQ(ERROR_PushError(number_printer, kTestModule, 0, nullptr), ERROR_PUSH_OK);
    EXPECT_EQ(ERROR_PushError(number_printer, kTestModule, -5, data), ERROR_PUSH_OK);
    EXPECT_EQ(ERROR_num_errors, 3);

    uint32_t value = 77;  // a local: the test thread's stack lies in the game memory
    EXPECT_EQ(ERROR_PushErrorDOS(game_printer, Game_ToGame(kGameModule), 4, Game_ToGame(&value)),
              ERROR_PUSH_OK);
    // Index 3, because the 16-byte, the size 0 and the size -5 pushes took entries 0 to 2.
    EXPECT_EQ(ERROR_stack[3].platform_printer, 0u);
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "GAMEMOD: G77\n");
}

TEST_F(ErrorStack, PopDropsTheNewestAndIsHarmlessWhenEmpty) {
    // Popping an empty stack must leave the count at 0 and not take it to -1.
    ERROR_PopError();
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);

    // 20 entries remain after these pushes, the last being the marker that replaced P20. One pop
    // leaves 19, so P19 is the newest again.
    for (uint32_t i = 1; i <= 21; i++) push_number(i);
    ERROR_PopError();  // removes the STACK FULL marker
    EXPECT_EQ(ERROR_num_errors, 19);
    EXPECT_EQ(ERROR_IsStackEmpty(), 0);
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines.back(), "TEST: P19\n");

    push_number(1);
    ERROR_ClearStack();
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
}

struct PrintCase {
    uint32_t flags;
    Lines expected;
};

TEST_F(ErrorStack, PrintFlagsShapeTheLines) {
    const std::string start = "ZKERROR: ERRORSTACK START:--------------\n";
    const std::string end = "ZKERROR: ERRORSTACK END-----------------\n";
    // Read from the rows: 0x01 adds the printer's text, 0x02 the module name, 0x04 the line feed,
    // 0x08 the start line, 0x10 the end line, and 0x20 sends the lines. An entry with none of its
    // parts selected is still sent, as an empty line.
    const PrintCase cases[] = {
        {0x3F, {start, "TEST: P1\n", "GAMEMOD: G2\n", end}},
        {0x07, {}},                               // lines built, none sent
        {0x23, {"TEST: P1", "GAMEMOD: G2"}},
        {0x21, {"P1", "G2"}},
        {0x22, {"TEST: ", "GAMEMOD: "}},
        {0x24, {"\n", "\n"}},
        {0x28, {start, "", ""}},
        {0x30, {"", "", end}},
    };
    for (const PrintCase& c : cases) {
        // Installing again in each round makes lines() hold the output of this flag value alone.
        error_capture::install();
        uint32_t two = 2;
        push_number(1);
        ERROR_PushErrorDOS(game_printer, Game_ToGame(kGameModule), 4, Game_ToGame(&two));
        ERROR_PrintAllErrors(c.flags);
        EXPECT_EQ(error_capture::lines(), c.expected) << "flags " << c.flags;
        // Printing empties the stack even when the flags send nothing, as with 0x07.
        EXPECT_EQ(ERROR_IsStackEmpty(), 1) << "flags " << c.flags;
    }
}

TEST_F(ErrorStack, EmptyStackPrintsNothingAndNoRoutineStillEmpties) {
    ERROR_PrintAllErrors(ERROR_PRINT_ALL);
    EXPECT_TRUE(error_capture::lines().empty());

    // Without a print routine the entry is dropped unseen, and the stack must not keep it for a
    // later print.
    ERROR_Init(nullptr);
    push_number(5);
    ERROR_PrintAllErrors(ERROR_PRINT_ALL);
    EXPECT_TRUE(error_capture::lines().empty());
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
}

TEST_F(ErrorStack, EntriesWithoutPrinterOrNameShowWhatTheyHave) {
    ERROR_PushError(nullptr, kTestModule, 0, nullptr);
    // A missing name also drops the ": " after it. The literal is the word 9 with its low byte
    // first.
    ERROR_PushError(number_printer, nullptr, 4, "\x09\0\0\0");
    Lines lines = error_capture::take();
    EXPECT_EQ(lines, (Lines{"TEST: \n", "P9\n"}));
}

TEST_F(ErrorStack, PrintersGetOnlyTheSpaceLeftInTheLine) {
    ERROR_PushError(greedy_printer, kTestModule, 0, nullptr);
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 1u);
    // "TEST: " takes 6 of the 400 bytes; the printer fills the rest, so no
    // room is left for the line feed.
    EXPECT_EQ(g_space_seen, ERROR_LINE_SIZE - 6);
    // 399 characters and the closing zero fill the 400 bytes.
    EXPECT_EQ(lines[0].size(), ERROR_LINE_SIZE - 1);
    EXPECT_EQ(lines[0].substr(0, 6), "TEST: ");
    EXPECT_EQ(lines[0].back(), 'x');
}

TEST_F(ErrorStack, ALongModuleNameIsCutToTheLine) {
    static char long_name[600];
    // The last byte keeps its static zero, so the name is 599 characters long.
    std::memset(long_name, 'm', sizeof long_name - 1);
    ERROR_PushError(number_printer, long_name, 4, "\x01\0\0\0");
    Lines lines = error_capture::take();
    ASSERT_EQ(lines.size(), 1u);
    // The name alone uses up the line: neither the ": " nor the printer's P1 appears.
    EXPECT_EQ(lines[0], std::string(ERROR_LINE_SIZE - 1, 'm'));
}

TEST_F(ErrorStack, PushesBeforeInitAreKeptAndInitEmpties) {
    ERROR_Init(nullptr);
    // The push needs no print routine to be stored; installing one afterwards starts from an empty
    // stack.
    push_number(3);
    EXPECT_EQ(ERROR_num_errors, 1);
    error_capture::install();
    EXPECT_EQ(ERROR_num_errors, 0);
}

}  // namespace
