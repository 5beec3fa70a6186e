// The Text event over every value of its kind byte, its two file errors, the
// conversation records it writes, kind 0 under the conversation and under a
// requester, and its row of the handler table, on texts, party members, NPC
// character data and portraits built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/data_fixture.h"
#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/events/text_event.h"
#include "src/game_state.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/ui/text_window.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/text.h"

namespace {

using data_test::Bytes;

// Type byte of a Text block. run() puts it in the block it builds, and the handler-table test
// relies on it to have the chain runner pick the Text handler.
constexpr uint8_t kText = 4;
// Differs from inks 1 and 2, which the handler sets itself, so an ink of 9 after a run shows that
// the handler left it alone.
constexpr uint16_t kInkBefore = 9;
// Because the number is valid in both places, one character argument serves the party kind 2 and
// the NPC kind 3 in the same loop.
constexpr uint8_t kPartyCharacter = 3;  // also an NPC character number
constexpr uint8_t kNpcPortrait = 2;

// Texts "text 0" to "text 3" as a text block.
std::string text_block() {
    // Layout is a 16-bit text count, one 16-bit length per text, then the texts themselves. With
    // four texts the header takes 2 + 2 * 4 = 10 bytes. Only the low byte of each word is written
    // below; the high bytes stay zero from this fill.
    std::string b(2 + 2 * 4, '\0');
    b[0] = 4;
    std::string texts;
    for (int i = 0; i < 4; i++) {
        const std::string t = "text " + std::to_string(i);
        // The stored length includes the terminating zero: "text 0" has 6 characters and is stored
        // as 7.
        b[2 + 2 * i] = char(t.size() + 1);
        texts += t + '\0';
    }
    return b + texts;
}

// What the player got, one line per window call, in order.
std::vector<std::string> g_calls;
uint32_t g_texts = 0;

// Handle values depend on the memory manager, so the shared text block is printed as T to keep
// expected lines fixed. Other handles print as numbers, which makes a cleared handle visible as 0.
std::string handle_name(uint32_t handle) {
    return handle == g_texts ? "T" : std::to_string(handle);
}
std::string ink() { return " ink " + std::to_string(TEXT_DefaultStyle.ink); }

// Stands in for the plain text window. It notes the ink at the moment of the call, so a test sees
// whether the ink was set before the window opened and not just afterwards.
void record_text(uint32_t block, uint16_t n) {
    g_calls.push_back("window " + handle_name(block) + "/" + std::to_string(n) + ink());
}
void record_dialogue(uint32_t block, uint16_t n) {
    g_calls.push_back("dialogue " + handle_name(block) + "/" + std::to_string(n) + ink());
}
// The picture is named by its first byte, read while the window is open.
void record_picture(uint32_t block, uint16_t n, uint16_t pw, uint16_t ph, uint32_t picture, uint32_t offset) {
    // The claim keeps the block in place while its byte is read. It must be matched by the release
    // below, since the tests expect no claimed handles after a run.
    const uint32_t pixels = MEM_ClaimPointer(picture);
    char first[8];
    std::snprintf(first, sizeof first, "%02X", pixels ? *Game_ToHostAs<uint8_t>(pixels) : 0);
    MEM_ReleasePointer(picture);
    g_calls.push_back("picture " + handle_name(block) + "/" + std::to_string(n) + " " + std::to_string(pw) + "x" +
                      std::to_string(ph) + "+" + std::to_string(offset) + " " + first + ink());
}

std::string ref_text(const char* what, const DialogueTextRef& r) {
    return std::string(what) + " " + handle_name(r.block) + "/" + std::to_string(r.number) + " flag " +
           std::to_string(r.flags);
}

class TextEvent : public data_test::DataDir {
protected:
    // Builds the same world for each test: recorders in place of the windows, empty module and
    // context stacks, one active party member and three NPC records. The global state is cleared
    // first because it outlives a single test.
    void SetUp() override {
        DataDir::SetUp();
        Text_event_windows = {&record_text, &record_picture, &record_dialogue};
        Event_context_depth = 0;
        Reset_module_stack();
        Dialogue = DialogueState{};
        std::memset(PartyList, 0, sizeof PartyList);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        g_calls.clear();
        Recorded_messages = RecordedMessages{};

        g_texts = handle_with(text_block());
        // Party member 2 holds character 3 and is the active member.
        member_ = handle_with(as_string(party_test::character_record().bytes));
        // The same record with the dead bit set in the condition word at offset 30. It is swapped
        // in for member_ to get a member who cannot act.
        dead_ = handle_with(as_string(party_test::character_record().u16(30, 1u << CONDITION_DEAD).bytes));
        portrait_ = handle_with(std::string(1, '\xA1'));
        // Entry 0 of PartyList is the number of the active member, and entry n the character held
        // by member n. Members count from 1 but PartyMemberHandles from 0, so member 2 has its
        // handles at index 1.
        PartyList[0] = 2;
        PartyList[2] = kPartyCharacter;
        PartyMemberHandles[1].character_data = member_;
        PartyMemberHandles[1].small_portrait = portrait_;
        // NPC characters 1-3: 3 shows portrait 2; 1 names portrait 5, which
        // does not exist; 2 is too short to be a record.
        party_test::Record npc = party_test::character_record(1);
        // Byte 10 of a character record is the portrait number. Portraits count from 1, so 2
        // selects the second library entry below, whose first byte is B2.
        npc.u8(10, kNpcPortrait);
        party_test::Record lost = party_test::character_record(1);
        lost.u8(10, 5);
        // Position in the list gives the NPC number, counted from 1: the record with the missing
        // portrait is 1, the three-byte one 2 and the good one 3.
        put_library("XLDLIBS/CURRENT/NPCCHAR0.XLD", {lost.bytes, Bytes{1, 2, 3}, npc.bytes});
        put_library("XLDLIBS/SMLPORT0.XLD", {Bytes{0xB1}, Bytes{0xB2}});
        mount();
    }
    // Puts the real window functions back and clears the globals, so that later tests in the same
    // program do not call these recorders or find this party.
    void TearDown() override {
        Text_event_windows = {&Show_block_text, &Show_block_text_with_picture, &Show_dialogue_text};
        Show_text_window_hook = nullptr;
        Event_context_depth = 0;
        Reset_module_stack();
        Dialogue = DialogueState{};
        std::memset(PartyList, 0, sizeof PartyList);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        DataDir::TearDown();
    }

    static std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

    // Runs the handler on a block copy of the given bytes, as the walker
    // would with the result bit set, and checks that the block's next and
    // the context's flags come back unchanged.
    void run(uint8_t kind, uint8_t character, uint8_t number) {
        // The handler takes its block from the top context, so one is pushed here and dropped at
        // the end by setting the depth to 0. A failed assertion returns from this helper only, not
        // from the calling test.
        EventContext* c = Push_event_context();
        ASSERT_NE(c, nullptr);
        c->source = EVENT_SOURCE_SET;
        c->text_handle = g_texts;
        c->flags = EVENT_FLAG_RESULT;
        // The fields the handler is not expected to use get distinct nonzero values, so reading
        // the wrong field would change the outcome. The final 7 is the next block, checked after
        // the call.
        c->block = EventBlock{kText, kind, 0x11, 0x22, character, number, 0x3333, 0x4444, 7};
        // Set again before every run, because kinds that choose an ink leave it standing as the
        // default.
        TEXT_SetDefaultInk(kInkBefore);
        Text_event();
        EXPECT_EQ(c->block.next, 7) << "the chain goes on with the next block";
        EXPECT_EQ(c->flags, EVENT_FLAG_RESULT) << "neither stop nor result touched";
        Event_context_depth = 0;
    }

    // Everything the handler left: window calls, the conversation records
    // that differ from their starting state, status-line messages.
    std::vector<std::string> outcome() {
        // The order is fixed whatever the handler did first: window calls, next text, topic text,
        // label, then message. Expected lists must follow it.
        std::vector<std::string> out = g_calls;
        const DialogueState none{};
        // Compared with a fresh DialogueState and not with zero, so a record is reported when it
        // differs from its starting value.
        if (std::memcmp(&Dialogue.next_text, &none.next_text, sizeof none.next_text))
            out.push_back(ref_text("next", Dialogue.next_text));
        if (std::memcmp(&Dialogue.topic_text, &none.topic_text, sizeof none.topic_text))
            out.push_back(ref_text("topic", Dialogue.topic_text));
        if (Dialogue.label_text_block || Dialogue.label_text_number)
            out.push_back("label " + handle_name(Dialogue.label_text_block) + "/" +
                          std::to_string(Dialogue.label_text_number));
        if (Recorded_messages.messages)
            out.push_back("message " + std::to_string(Recorded_messages.messages) + " " +
                          Recorded_messages.last_message);
        return out;
    }
    // Leaves the party, the module stack and the ink alone; a loop that changes those has to set
    // them itself for each case.
    void clear_outcome() {
        g_calls.clear();
        Dialogue = DialogueState{};
        Recorded_messages = RecordedMessages{};
    }

    uint32_t member_ = 0, dead_ = 0, portrait_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(TextEvent, EveryKindByte) {
    struct Case {
        uint8_t kind;
        Lines got;
        uint16_t ink;
    };
    // Row i must describe kind i, since the loop below uses the kind as index. Kinds from 14 up
    // have no row and are expected to do nothing and keep ink 9.
    const Case cases[] = {
        {0, {"window T/2 ink 1"}, 1},
        {1, {"window T/2 ink 1"}, 1},
        {2, {"picture T/2 34x37+0 A1 ink 2"}, 2},
        {3, {"picture T/2 34x37+0 B2 ink 2"}, 2},
        {4, {"next T/2 flag 0"}, kInkBefore},
        {5, {}, kInkBefore},
        {6, {"message 1 text 2"}, kInkBefore},
        {7, {"window T/2 ink 9"}, kInkBefore},
        {8, {"window T/2 ink 9"}, kInkBefore},
        {9, {"next T/2 flag 1"}, kInkBefore},
        {10, {"picture T/2 34x37+0 A1 ink 2"}, 2},
        {11, {"topic T/2 flag 0"}, kInkBefore},
        {12, {"topic T/2 flag 1"}, kInkBefore},
        {13, {"label T/2"}, kInkBefore},
    };
    // Taken after SetUp, so the fixture's own blocks are included and any difference later comes
    // from the handler.
    const int handles = allocated_handles();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int kind = 0; kind <= 255; kind++) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        clear_outcome();
        run(uint8_t(kind), kPartyCharacter, 2);
        const Case* c = kind < int(std::size(cases)) ? &cases[kind] : nullptr;
        EXPECT_EQ(outcome(), c ? c->got : Lines{});
        EXPECT_EQ(TEXT_DefaultStyle.ink, c ? c->ink : kInkBefore);
        EXPECT_EQ(data_test::error_lines(), Lines{});
        EXPECT_EQ(allocated_handles(), handles) << "the NPC's data and portrait are given back";
        EXPECT_EQ(claimed_handles(), 0);
    }
}

TEST_F(TextEvent, SpeakersWhoCannotBeShown) {
    const std::string file_error = "Velmor: File access error.\n(line %d of file src\\events)\n";
    const auto error_at = [&](int line) {
        // Fills the line number into the message, so error_at(712) and error_at(728) tell the two
        // failure points apart: character data that cannot be loaded, and a portrait that cannot.
        char s[96];
        std::snprintf(s, sizeof s, file_error.c_str(), line);
        return std::string(s);
    };
    struct Case {
        const char* what;
        uint8_t kind, character;
        bool dead_member, no_active;
        uint16_t ink;
        std::string error;  // the last line on the stack, "" none
    };
    // The ink shows how far the handler got. Ink 2 is already set when a speaker turns out not to
    // be showable, except with no active member, where kind 10 stops before touching it and 9
    // remains.
    const Case cases[] = {
        {"a character not in the party", 2, 8, false, false, 2, ""},
        {"a member who cannot act", 2, kPartyCharacter, true, false, 2, ""},
        {"no active member", 10, 0, false, true, kInkBefore, ""},
        {"an active member who cannot act", 10, 0, true, false, 2, ""},
        {"an NPC beyond the character data", 3, 9, false, false, 2, error_at(712)},
        {"an NPC numbered 0", 3, 0, false, false, 2, error_at(712)},
        {"an NPC whose portrait is missing", 3, 1, false, false, 2, error_at(728)},
        {"an NPC whose data holds no record", 3, 2, false, false, 2, error_at(728)},
    };
    const int handles = allocated_handles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_outcome();
        // Both settings are written for every case, so a dead or missing member does not carry
        // over into the next one.
        PartyList[0] = c.no_active ? 0 : 2;
        PartyMemberHandles[1].character_data = c.dead_member ? dead_ : member_;
        run(c.kind, c.character, 1);
        EXPECT_EQ(outcome(), Lines{}) << "nothing shown";
        EXPECT_EQ(TEXT_DefaultStyle.ink, c.ink);
        const Lines lines = data_test::error_lines();
        if (c.error.empty()) {
            EXPECT_EQ(lines, Lines{});
        } else {
            ASSERT_FALSE(lines.empty());
            // Just the last line is compared, which leaves room for lines that the loading code
            // reports before the handler's own.
            EXPECT_EQ(lines.back(), c.error);
        }
        EXPECT_EQ(allocated_handles(), handles) << "the character data is freed on both errors";
        EXPECT_EQ(claimed_handles(), 0);
    }
}

TEST_F(TextEvent, TextNumber255ClearsOnlyTopicAndLabel) {
    struct Case {
        uint8_t kind;
        Lines got;
    };
    // Kinds 4 and 9 store 255 like any other number. Kinds 11 and 12 reset the topic to block 0
    // but leave the label, and kind 13 clears the label but leaves the topic, whose line then
    // stands alone.
    const Case cases[] = {
        {4, {"next T/255 flag 0", "topic T/1 flag 1", "label T/1"}},
        {9, {"next T/255 flag 1", "topic T/1 flag 1", "label T/1"}},
        {11, {"topic 0/255 flag 0", "label T/1"}},
        {12, {"topic 0/255 flag 1", "label T/1"}},
        {13, {"topic T/1 flag 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        clear_outcome();
        // Records standing from earlier texts.
        Dialogue.topic_text = DialogueTextRef{g_texts, 1, 1};
        Dialogue.label_text_block = g_texts;
        Dialogue.label_text_number = 1;
        run(c.kind, 0, 255);
        EXPECT_EQ(outcome(), c.got);
    }
}

// A module record of the given kind with no routines, pushed without a loop.
ModuleRecord plain_module(uint16_t kind) {
    ModuleRecord r{};
    r.kind = kind;
    return r;
}

// Steps through the module stack: map, conversation over it, requester on top, then the requester
// popped. Kind 0 must switch to the dialogue window and back as the top changes, while kind 1 uses
// the plain window even with a conversation below.
TEST_F(TextEvent, Kind0GoesToTheConversationOnlyWhileItIsTheTopModule) {
    ModuleRecord conversation = plain_module(7);
    // The module a requester's window pushes, without its screen work.
    ModuleRecord requester = plain_module(WindowModule.kind);
    ModuleRecord map = plain_module(1);

    Push_module(Game_ToGame(&map));
    run(0, 0, 1);
    Push_module(Game_ToGame(&conversation));
    run(0, 0, 2);
    Push_module(Game_ToGame(&requester));
    run(0, 0, 3);
    run(1, 0, 0);
    Pop_module();
    run(0, 0, 0);
    EXPECT_EQ(outcome(), (Lines{"window T/1 ink 1", "dialogue T/2 ink 1", "window T/3 ink 1", "window T/0 ink 1",
                                "dialogue T/0 ink 1"}));

    // A requester straight over the map.
    Pop_module();
    clear_outcome();
    Push_module(Game_ToGame(&requester));
    run(0, 0, 1);
    EXPECT_EQ(outcome(), Lines{"window T/1 ink 1"});
}

TEST_F(TextEvent, RunsAsTheTextRowOfTheHandlerTable) {
    // An event set whose chain 0 shows text 0, does nothing for kind 200 and
    // shows text 1 with the ink as it stands.
    const EventBlock blocks[] = {
        {kText, 1, 0, 0, 0, 0, 0, 0, 1},
        {kText, 200, 0, 0, 0, 3, 0, 0, 2},
        {kText, 7, 0, 0, 0, 1, 0, 0, EVENT_NONE},
    };
    // Header of three 16-bit words, the first holding 1. The explicit length is needed because the
    // literal contains zero bytes and would otherwise end after the first byte.
    std::string set("\x01\x00\x00\x00\x00\x00", 6);
    set.append(reinterpret_cast<const char*>(blocks), sizeof blocks);
    const uint32_t data = handle_with(set);
    EventContext* c = Push_event_context();
    ASSERT_NE(c, nullptr);
    c->source = EVENT_SOURCE_SET;
    c->data_handle = data;
    c->text_handle = g_texts;
    c->block_count = EVENT_NONE;
    c->block_offset = Event_set_block_offset(data);
    c->set.character_type = 0xFFFF;
    Run_event_chain();
    // Nothing resets the ink between blocks here, so the second window still has ink 1 from kind
    // 1. Kind 200 leaves no line, yet the chain passes through it to block 2.
    EXPECT_EQ(outcome(), (Lines{"window T/0 ink 1", "window T/1 ink 1"}));
    // Unlike in run(), the depth is not reset by the test: the chain runner has to drop the
    // context itself.
    EXPECT_EQ(Event_context_depth, 0);
    EXPECT_EQ(data_test::error_lines(), Lines{});
    MEM_FreeMemory(data);
}

std::vector<std::string> g_shown;
void note_window(uint32_t text) {
    g_shown.push_back(std::string(Game_ToHostAs<const char>(text)) + ink());
}

// Uses the real functions in place of the recorders, so the text is looked up in the block. The
// hook receives the finished string, which proves the number was resolved.
TEST_F(TextEvent, TheRealWindowAndStatusLineGetTheText) {
    Text_event_windows = {&Show_block_text, &Show_block_text_with_picture, &Show_dialogue_text};
    g_shown.clear();
    Show_text_window_hook = &note_window;
    run(1, 0, 3);
    run(8, 0, 1);
    EXPECT_EQ(g_shown, (Lines{"text 3 ink 1", "text 1 ink 9"}));

    run(6, 0, 0);
    EXPECT_STREQ(Recorded_messages.last_message, "text 0");
    // A number beyond the block: the text module's replacement, and its error.
    run(6, 0, 200);
    // Counts both messages, as the outcome is not cleared between the two runs: the bad number
    // still produces a status line.
    EXPECT_EQ(Recorded_messages.messages, 2u);
    EXPECT_STREQ(Recorded_messages.last_message, "Wrong text number.");
    const Lines lines = data_test::error_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Gametext"), std::string::npos) << lines[0];
    EXPECT_EQ(claimed_handles(), 0);
}

}  // namespace
