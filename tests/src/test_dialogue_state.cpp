// The conversation state's text references and the word flags that exist
// only while a conversation runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/data_fixture.h"
#include "src/dialogue_state.h"
#include "support/dialogue_setup.h"

namespace {

// Checks text references by passing records through the setters and reading the global Dialogue
// back, then checks the word flags by writing and reading bits on both sides of a conversation's
// end. Dialogue outlives a single test, so what one test stores there has to be put back.
class DialogueStateTest : public data_test::DataDir {};

TEST_F(DialogueStateTest, ANextTextWithHandle0ClearsThePendingText) {
    DialogueTextRef ref{0x1234, 7, 1};
    Set_dialogue_next_text(Game_ToGame(&ref));
    EXPECT_EQ(uint32_t(Dialogue.next_text.block), 0x1234u);
    EXPECT_EQ(uint16_t(Dialogue.next_text.number), 7);
    ref = DialogueTextRef{0, 0, 0};
    Set_dialogue_next_text(Game_ToGame(&ref));
    EXPECT_EQ(uint32_t(Dialogue.next_text.block), 0u);
    EXPECT_EQ(uint32_t(Dialogue.topic_text.block), 0u) << "the standing text is a record of its own";
    ref = DialogueTextRef{0x40, 2, 0};
    Set_dialogue_topic_text(Game_ToGame(&ref));
    EXPECT_EQ(uint16_t(Dialogue.topic_text.number), 2);
    // Empties the standing text again, since the reference with number 2 would otherwise stay in
    // the global.
    Dialogue.topic_text = DialogueTextRef{};
}

TEST_F(DialogueStateTest, WordFlagsExistOnlyDuringAConversation) {
    Start_test_dialogue(0);
    // With the conversation running, all three types accept bit 1499 without an error line.
    for (uint16_t type : {5, 6, 8}) Modify_bit(type, 1499, 1);
    EXPECT_NE(Read_bit(6, 1499), 0u);
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{});
    End_test_dialogue();
    // This read comes before the lines are collected because it produces the one expected error;
    // it still returns 0.
    EXPECT_EQ(Read_bit(5, 3), 0u);
    const std::vector<std::string> lines = data_test::error_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Illegal bit array."), std::string::npos) << lines[0];
}

}  // namespace
