// The conversation in the headless test game: the entry builders over a
// table of texts, the error printer, the multiple-choice window's geometry
// and clicks, and conversations with party members, NPCs and monsters
// started and ended, after which every UI stack and the memory's handles
// are as they were, also around a script that a greeting runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/actions.h"
#include "src/dialogue/dialogue.h"
#include "src/dialogue/dialogue_entries.h"
#include "src/dialogue/dialogue_log.h"
#include "src/dialogue/dialogue_menu.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/bit_arrays.h"
#include "src/dictionary_window.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/prtlogic_record.h"
#include "src/ui/itemsel.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/prtlogic.h"
#include "src/event_chains.h"
#include "src/script_snapshot.h"
#include "src/statarea.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/scrollbar.h"
#include "src/ui/text_display.h"
#include "src/ui/text_window.h"
#include "support/action_chains.h"
#include "support/dialogue_setup.h"
#include "support/leaked_inks.h"
#include "support/requester_doubles.h"
#include "ui/menu_list_fixture.h"
#include "zk/blev.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

using data_test::Bytes;

// A text block of the texts.
std::string text_block(const std::vector<std::string>& texts) {
    std::string b(2 + 2 * texts.size(), '\0');
    b[0] = char(texts.size());
    std::string all;
    for (size_t i = 0; i < texts.size(); i++) {
        const size_t n = texts[i].size() + 1;
        b[2 + 2 * i] = char(n & 0xFF);
        b[3 + 2 * i] = char(n >> 8);
        all += texts[i] + '\0';
    }
    return b + all;
}

std::string blok(int n) {
    char m[16];
    std::snprintf(m, sizeof m, "{BLOK%03d}", n);
    return m;
}

// A text with the sub-blocks, each labelled "L<n>".
std::string with_subblocks(std::initializer_list<int> numbers) {
    std::string t = "Text";
    for (int n : numbers) t += blok(n) + "L" + std::to_string(n);
    return t;
}

// The list as text: T<i> topic, "-" separator, F FAQ, D<i> standard entry;
// ":<n>" a system-text label, ":@" a label in a text block.
std::string describe(const DialogueEntry* list, uint16_t count) {
    std::string s;
    for (uint16_t i = 0; i < count; i++) {
        const DialogueEntry& e = list[i];
        if (!s.empty()) s += ' ';
        switch (e.kind) {
        case DIALOGUE_ENTRY_SEPARATOR: s += "-"; continue;
        case DIALOGUE_ENTRY_TOPIC: s += "T"; break;
        case DIALOGUE_ENTRY_FAQ: s += "F"; break;
        default: s += "D"; break;
        }
        if (e.kind != DIALOGUE_ENTRY_FAQ) s += std::to_string(e.index);
        s += e.label_block ? std::string(":@") : ":" + std::to_string(e.label_text);
    }
    return s;
}

// ---- The headless game with fonts and system texts -----------------------------------------------

const std::vector<std::pair<int, std::string>> kSystemTexts = {
    {491, "Ask about a word"}, {492, "Offer an item"}, {493, "Join us"}, {494, "Leave us"},
    {495, "Goodbye"},          {500, "Questions"},     {505, "Hello stranger"}, {506, "Hello friend"},
};

class DialogueGame : public menu_list::Fixture {
protected:
    void SetUp() override {
        start(kSystemTexts);
        Set_screen_layout();
        std::memset(&Screen_OPM, 0, sizeof Screen_OPM);
        OPM_CreateVirtualOPM(DSA_Screen.map, Game_ToGame(&Screen_OPM), 0, 0, 360, 240);
        Init_status_area();
        Dialogue = DialogueState{};
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Dialogue = DialogueState{};
        Fixture::TearDown();
    }
};

// ---- Builders ------------------------------------------------------------------------------------

class DialogueEntries : public DialogueGame {};

TEST_F(DialogueEntries, ListsOfEverySituation) {
    struct Case {
        const char* what;
        std::string topic_text;  // "" no text
        uint16_t flags;
        std::string faq_text;    // text 0 of the partner's first texts; "-" none loaded
        std::string labels;      // DialogueLabelText; "" none
        uint16_t in_party;
        const char* expected;
    };
    const std::string faq = "Hi" + blok(0) + "Answer";
    const Case cases[] = {
        {"no text", "", 0, faq, "", 0, "F:500 D0:491 D1:492 D4:495"},
        {"no text, a party member", "", 0, faq, "", 1, "F:500 D0:491 D1:492 D3:494 D4:495"},
        {"topics 12 and 10", with_subblocks({12, 10}), 0, faq, "", 0, "T10:@ T12:@ - F:500 D0:491 D1:492 D4:495"},
        {"a text without topics", with_subblocks({3}), 0, faq, "", 0, "F:500 D0:491 D1:492 D4:495"},
        {"own entries, topics only", with_subblocks({10, 11, 12}), 1, faq, "", 0, "T10:@ T11:@ T12:@"},
        {"own entries 2 and 3 outside the party", with_subblocks({2, 3, 10}), 1, faq, "", 0, "T10:@ - D2:@ D3:@"},
        {"own entries, nothing", "Plain", 1, faq, "", 0, ""},
        {"no FAQ sub-block", "", 0, "Hi", "", 0, "D0:491 D1:492 D4:495"},
        {"no first texts", "", 0, "-", "", 0, "D0:491 D1:492 D4:495"},
        {"labels without 1 and the FAQ's 5", "", 0, faq, with_subblocks({0, 4}), 0, "D0:@ D4:@"},
        {"labels with 5", "", 0, faq, with_subblocks({5, 1}), 0, "F:@ D1:@"},
    };
    for (const Case& c : cases) {
        Dialogue = DialogueState{};
        Dialogue.partner_in_party = c.in_party;
        const uint32_t topics = handle_with(text_block({"zero", c.topic_text}));
        const uint32_t faq_texts = c.faq_text == "-" ? 0 : handle_with(text_block({c.faq_text}));
        const uint32_t labels = handle_with(text_block({c.labels}));
        Dialogue.partner_event_texts[0] = faq_texts;
        if (!c.labels.empty()) {
            Dialogue.label_text_block = labels;
            Dialogue.label_text_number = 0;
        }
        static DialogueTextRef ref;
        ref = DialogueTextRef{c.topic_text.empty() ? 0 : topics, 1, c.flags};
        DialogueEntry list[DIALOGUE_MAX_ENTRIES];
        const uint16_t n = Build_dialogue_entries(list, Game_ToGame(&ref));
        EXPECT_EQ(describe(list, n), c.expected) << c.what;
        for (uint32_t h : {topics, faq_texts, labels}) MEM_FreeMemory(h);
    }
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
}

TEST(DialogueErrors, PrinterGivesTheCodesMessageWithinBounds) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0, "Illegal error code."},
        {1, "Illegal default multiple-choice entry index."},
        {2, "Illegal FAQ multiple-choice entry index."},
        {3, "File loading error."},
        {4, "Illegal character type."},
        {5, "Illegal error code."},
        {0xFFFF, "Illegal error code."},
    };
    static char out[260];
    static uint16_t code;
    for (const auto& [c, message] : cases) {
        code = c;
        std::memset(out, 'x', sizeof out);
        Format_dialogue_error(Game_ToGame(out), Game_ToGame(&code), 200);
        EXPECT_STREQ(out, message) << c;
    }
    code = 1;
    std::memset(out, 'x', sizeof out);
    Format_dialogue_error(Game_ToGame(out), Game_ToGame(&code), 10);
    EXPECT_STREQ(out, "Illegal d");
    EXPECT_EQ(out[10], 'x');
    std::memset(out, 'x', sizeof out);
    Format_dialogue_error(Game_ToGame(out), Game_ToGame(&code), 250);
    EXPECT_EQ(out[201], 'x') << "at most 200 bytes";
}

// ---- The menu window -----------------------------------------------------------------------------

struct MenuSnapshot {
    bool taken = false;
    UiObject window{};
    std::vector<UiObject> entries;
    std::vector<uint16_t> positions;
};
MenuSnapshot g_menu;

uint16_t window_of(uint32_t cls) {
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++)
        if (const UiObject* o = UI_Object(h); o && o->ui_class == cls) return h;
    return 0;
}
uint16_t menu_window() { return window_of(Dialogue_menu_class()); }

void snapshot_menu() {
    const uint16_t w = menu_window();
    if (!w || g_menu.taken) return;
    g_menu.taken = true;
    g_menu.window = *UI_Object(w);
    for (uint16_t h = g_menu.window.child; h; h = UI_Object(h)->next) {
        g_menu.entries.push_back(*UI_Object(h));
        g_menu.positions.push_back(Game_ToHostAs<DialogueEntryObject>(Get_object_data(h, 0, nullptr))->position);
    }
}

class DialogueMenu : public DialogueGame {
protected:
    void SetUp() override {
        DialogueGame::SetUp();
        g_menu = MenuSnapshot{};
        UI_refresh_hook = &snapshot_menu;
    }
    uint32_t now() const { return ui_game::state.ticks; }
    // A left click at (x, y) scripted from `at` ticks on.
    void click(uint32_t at, int x, int y) {
        game.move(at, x, y);
        game.press(at + 3);
        game.release(at + 6);
    }
    static DialogueEntry system_entry(uint16_t kind, uint16_t index, uint16_t text) {
        return DialogueEntry{kind, index, 0, text, 0};
    }
};

TEST_F(DialogueMenu, OneEntryIsTheSmallestWindowCentredAtTheBottom) {
    static DialogueEntry list[1] = {system_entry(DIALOGUE_ENTRY_DEFAULT, 4, 495)};
    const uint16_t depth = Module_depth;
    click(now() + 5, 100, 215);
    EXPECT_EQ(Do_dialogue_menu(1, Game_ToGame(list)), 0);
    ASSERT_TRUE(g_menu.taken);
    EXPECT_EQ(+g_menu.window.width, 303);
    EXPECT_EQ(+g_menu.window.height, 40);
    EXPECT_EQ(+g_menu.window.x, 28);
    EXPECT_EQ(+g_menu.window.y, 200);
    ASSERT_EQ(g_menu.entries.size(), 1u);
    EXPECT_EQ(+g_menu.entries[0].window_x, 11);
    EXPECT_EQ(+g_menu.entries[0].window_y, 10);
    EXPECT_EQ(+g_menu.entries[0].width, 280);
    EXPECT_EQ(menu_window(), 0);
    EXPECT_EQ(Module_depth, depth);
}

// {topic, separator, FAQ, standard}: the separator takes 9 pixels and no
// object; a press released outside its entry chooses nothing; the FAQ's
// position counts the separator.
TEST_F(DialogueMenu, SeparatorsPositionsAndAPressReleasedOutside) {
    static DialogueEntry list[4] = {system_entry(DIALOGUE_ENTRY_TOPIC, 10, 491),
                                    system_entry(DIALOGUE_ENTRY_SEPARATOR, 0, 0),
                                    system_entry(DIALOGUE_ENTRY_FAQ, 0, 500),
                                    system_entry(DIALOGUE_ENTRY_DEFAULT, 4, 495)};
    // The window's layout is known once it is open: the clicks are placed
    // from the heights the window gives every entry (one line each).
    static DialogueEntry one[1] = {list[0]};
    click(now() + 5, 100, 215);
    ASSERT_EQ(Do_dialogue_menu(1, Game_ToGame(one)), 0);
    const int h = g_menu.entries.at(0).height;  // label height + 1
    g_menu = MenuSnapshot{};
    const int total = 20 + 3 * (h + 1) + (8 + 1) - 1;
    const int top = 240 - std::max(total, 40);
    const int faq_y = top + 10 + (h + 1) + 9 + h / 2;
    const int topic_y = top + 10 + h / 2;
    // Pressed on the topic, released outside it; then the separator's gap;
    // then the FAQ.
    const uint32_t t = now() + 5;
    game.move(t, 100, topic_y);
    game.press(t + 3);
    game.move(t + 6, 100, 5);
    game.release(t + 9);
    click(t + 15, 100, top + 10 + (h + 1) + 4);
    click(t + 30, 100, faq_y);
    EXPECT_EQ(Do_dialogue_menu(4, Game_ToGame(list)), 2);
    ASSERT_TRUE(g_menu.taken);
    EXPECT_EQ(+g_menu.window.height, total);
    ASSERT_EQ(g_menu.entries.size(), 3u);
    EXPECT_EQ(g_menu.entries[1].window_y - g_menu.entries[0].window_y, h + 1 + 9);
    EXPECT_EQ(g_menu.positions, (std::vector<uint16_t>{0, 2, 3}));
}

// The screen while the menu is open, one copy per refresh, with its tick.
struct Frame {
    uint32_t tick;
    std::vector<uint8_t> pixels;
};
std::vector<Frame> g_frames;
void keep_frames() {
    snapshot_menu();
    if (!menu_window()) return;
    const OPM* s = Game_ToHostAs<OPM>(DSA_Screen.map);
    const uint8_t* p = Game_ToHostAs<uint8_t>(s->data);
    g_frames.push_back(Frame{ui_game::state.ticks, std::vector<uint8_t>(p, p + size_t(s->width) * s->height)});
}

// The entry's label as the game's own text code draws it into an entry of
// its own (width x height, colour 0 around the ink): ink 2 for topics, 1
// for the others, in the print area the window gives a label.
std::vector<uint8_t> label_reference(const DialogueEntry& e, uint16_t width, uint16_t height) {
    static uint8_t pixels[DIALOGUE_MENU_ENTRY_WIDTH * 64];
    static OPM map;
    std::memset(pixels, 0, sizeof pixels);
    std::memset(&map, 0, sizeof map);
    OPM_New(width, height, 1, Game_ToGame(&map), Game_ToGame(pixels));
    static PrintArea area;
    area = PrintArea{2, 1, DIALOGUE_MENU_LABEL_WIDTH, uint16_t(height - 1)};
    TEXT_SetDefaultInk(e.kind == DIALOGUE_ENTRY_TOPIC ? 2 : 1);
    TEXT_PushPA(Game_ToGame(&area));
    uint32_t label = e.label_block ? MEM_ClaimPointer(e.label_block) : SystemTextTable[e.label_text];
    if (e.label_block) label = Get_text_from_block(label, e.label_text) + e.label_offset;
    TEXT_DisplayProcessedText(Game_ToGame(&map), label, 0);
    if (e.label_block) MEM_ReleasePointer(e.label_block);
    TEXT_PopPA();
    OPM_Del(Game_ToGame(&map));
    return std::vector<uint8_t>(pixels, pixels + size_t(width) * height);
}

// Every label is drawn in its own row, in its ink, where the game's text
// code puts it; a pointer that moves onto an entry and off it again leaves
// the window as it was first drawn: nothing of the status line (whose
// ground comes from the back buffer) is drawn over it.
TEST_F(DialogueMenu, LabelsAreDrawnInTheirRowsAndNothingCoversTheWindow) {
    static uint8_t back[360 * 240];
    constexpr uint8_t kBackColour = 0x99;
    std::memset(back, kBackColour, sizeof back);
    std::memset(&Back_buffer_OPM, 0, sizeof Back_buffer_OPM);
    OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), Game_ToGame(back));
    const uint32_t texts = handle_with(text_block({"Text" + blok(10) + "The road north" + blok(11) + "Rain"}));
    static DialogueTextRef ref;
    ref = DialogueTextRef{texts, 0, 0};
    static DialogueEntry list[5];
    uint16_t count = Add_topic_entries(list, 0, Game_ToGame(&ref));
    ASSERT_EQ(count, 3);
    list[count++] = system_entry(DIALOGUE_ENTRY_FAQ, 0, 500);
    list[count++] = system_entry(DIALOGUE_ENTRY_DEFAULT, 4, 495);
    // The rows' height, from a window of one entry.
    static DialogueEntry one[1] = {list[4]};
    click(now() + 5, 100, 215);
    ASSERT_EQ(Do_dialogue_menu(1, Game_ToGame(one)), 0);
    const int h = g_menu.entries.at(0).height;
    g_menu = MenuSnapshot{};
    g_frames.clear();
    // The status area drawn after that menu left its ground on the screen.
    OPM_FillBox(Game_ToGame(&Screen_OPM), 0, 0, 360, 240, 0);
    UI_refresh_hook = &keep_frames;
    const int top = 240 - (20 + 4 * (h + 1) + 9 - 1);
    const int faq_y = top + 10 + 2 * (h + 1) + 9 + h / 2;
    const uint32_t t = now() + 5;
    game.move(t, 100, top + 10 + h / 2);  // onto the first topic
    game.move(t + 10, 33, top + 10 + h / 2);  // off it, onto the window's margin
    click(t + 20, 100, faq_y);
    EXPECT_EQ(Do_dialogue_menu(count, Game_ToGame(list)), 3);
    UI_refresh_hook = &snapshot_menu;
    ASSERT_TRUE(g_menu.taken);
    ASSERT_EQ(+g_menu.window.y, top);
    ASSERT_EQ(g_menu.entries.size(), 4u);
    // The frame before the pointer's first move, and the last one before
    // the click's press: the pointer has been on the topic and left it.
    const Frame* before = nullptr;
    const Frame* later = nullptr;
    for (const Frame& f : g_frames) {
        if (f.tick < t) before = &f;
        if (f.tick > t + 12 && f.tick < t + 20) later = &f;
    }
    ASSERT_NE(before, nullptr);
    ASSERT_NE(later, nullptr);
    const std::vector<uint8_t>& first = before->pixels;
    for (size_t i = 0; i < g_menu.entries.size(); i++) {
        const UiObject& o = g_menu.entries[i];
        const DialogueEntry& e = list[g_menu.positions[i]];
        const std::vector<uint8_t> ref_pixels = label_reference(e, o.width, o.height);
        int ink = 0, wrong = 0;
        for (int y = 0; y < o.height; y++)
            for (int x = 0; x < o.width; x++) {
                const uint8_t want = ref_pixels[size_t(y) * o.width + x];
                if (!want) continue;
                ink++;
                wrong += first[size_t(g_menu.window.y + o.window_y + y) * 360 + g_menu.window.x + o.window_x + x] != want;
            }
        EXPECT_GT(ink, 20) << "label " << i;
        EXPECT_EQ(wrong, 0) << "label " << i << " of " << ink << " ink pixels";
    }
    int changed = 0, ground = 0;
    for (int y = g_menu.window.y; y < g_menu.window.y + g_menu.window.height; y++)
        for (int x = g_menu.window.x; x < g_menu.window.x + g_menu.window.width; x++) {
            changed += later->pixels[size_t(y) * 360 + x] != first[size_t(y) * 360 + x];
            for (const Frame& f : g_frames) ground += f.pixels[size_t(y) * 360 + x] == kBackColour;
        }
    EXPECT_EQ(changed, 0) << "pixels of the window drawn over";
    EXPECT_EQ(ground, 0) << "the status line's ground drawn over the window";
    MEM_FreeMemory(texts);
    OPM_Del(Game_ToGame(&Back_buffer_OPM));
}

// The player of a scrolling menu: while the wanted position is not shown,
// a click on the lower end of the scroll bar pages down; once it is, a
// click on its entry. Every position shown is noted, and whether every
// entry lay inside the window.
ui_game::Game* g_game = nullptr;
uint16_t g_wanted = 0;
uint32_t g_next_action = 0;
std::set<uint16_t> g_shown;
bool g_inside = true;
bool g_scrolled = false;
void scroll_player() {
    snapshot_menu();
    const uint16_t w = menu_window();
    if (!w) return;
    const UiObject window = *UI_Object(w);
    bool wanted = false, bar = false;
    int x = 0, y = 0;
    for (uint16_t h = window.child; h; h = UI_Object(h)->next) {
        const UiObject o = *UI_Object(h);
        if (o.ui_class == Dialogue_entry_class()) {
            const uint16_t p = Game_ToHostAs<DialogueEntryObject>(Get_object_data(h, 0, nullptr))->position;
            g_shown.insert(p);
            if (o.window_y < DIALOGUE_MENU_FIRST_Y || o.window_y + o.height > window.height - DIALOGUE_MENU_FIRST_Y)
                g_inside = false;
            if (p == g_wanted) wanted = true, x = o.x + o.width / 2, y = o.y + o.height / 2;
        } else if (o.ui_class == Scroll_bar_class() && !wanted) {
            bar = true, x = o.x + o.width / 2, y = o.y + o.height - 3;
        }
    }
    const uint32_t now = ui_game::state.ticks;
    if (now < g_next_action || (!wanted && !bar)) return;
    g_next_action = now + 20;
    g_scrolled = g_scrolled || !wanted;
    g_game->move(now + 1, x, y);
    g_game->press(now + 3);
    g_game->release(now + 6);
}

// Twenty topics and all five own entries: the builders give them in order
// without writing past the list's room, and the window, taller than the
// screen, shows what fits and scrolls to every entry: the last one is
// chosen after paging down.
TEST_F(DialogueMenu, TheLargestListScrollsToEveryEntry) {
    std::string text = "All";
    for (int n = 29; n >= 0; n--)
        if (n != 5 && !(n > 5 && n < 10)) text += blok(n) + "Label " + std::to_string(n);
    const uint32_t topics = handle_with(text_block({text}));
    static DialogueTextRef ref;
    ref = DialogueTextRef{topics, 0, 1};
    static DialogueEntry list[DIALOGUE_MAX_ENTRIES + 1];
    std::memset(&list[DIALOGUE_MAX_ENTRIES], 0xEE, sizeof list[0]);
    const uint16_t n = Build_dialogue_entries(list, Game_ToGame(&ref));
    ASSERT_EQ(n, 26);
    for (uint16_t i = 0; i < 20; i++) EXPECT_EQ(list[i].index, 10 + i);
    EXPECT_EQ(list[20].kind, DIALOGUE_ENTRY_SEPARATOR);
    for (uint16_t i = 0; i < 5; i++) EXPECT_EQ(list[21 + i].index, i);
    EXPECT_EQ(list[DIALOGUE_MAX_ENTRIES].kind, 0xEEEE) << "nothing written past the room";

    g_game = &game;
    g_wanted = n - 1;
    g_next_action = now() + 5;
    g_shown.clear();
    g_inside = true;
    g_scrolled = false;
    UI_refresh_hook = &scroll_player;
    EXPECT_EQ(Do_dialogue_menu(n, Game_ToGame(list)), n - 1);
    UI_refresh_hook = &snapshot_menu;
    ASSERT_TRUE(g_menu.taken);
    EXPECT_EQ(+g_menu.window.y, 0);
    EXPECT_EQ(+g_menu.window.height, 240);
    EXPECT_EQ(g_menu.positions.front(), 0) << "the list starts at its top";
    EXPECT_LT(g_menu.positions.back(), n - 1) << "not all of it fits at once";
    EXPECT_TRUE(g_scrolled);
    EXPECT_TRUE(g_inside) << "every entry shown lies inside the window";
    std::set<uint16_t> all;
    for (uint16_t i = 0; i < n; i++)
        if (i != 20) all.insert(i);
    EXPECT_EQ(g_shown, all) << "every entry was shown";
    EXPECT_EQ(menu_window(), 0);
    MEM_FreeMemory(topics);
}

// An empty list opens nothing; neither does one with an entry taller than
// the screen, which no scrolling could show.
TEST_F(DialogueMenu, EmptyListsAndOverlongEntriesOpenNothing) {
    const uint16_t depth = Module_depth;
    static DialogueEntry list[2];
    EXPECT_EQ(Do_dialogue_menu(0, Game_ToGame(list)), DIALOGUE_NO_CHOICE);
    std::string words;
    for (int i = 0; i < 400; i++) words += "word ";
    const uint32_t texts = handle_with(text_block({words}));
    list[0] = system_entry(DIALOGUE_ENTRY_DEFAULT, 4, 495);
    list[1] = DialogueEntry{DIALOGUE_ENTRY_TOPIC, 10, texts, 0, 0};
    EXPECT_EQ(Do_dialogue_menu(2, Game_ToGame(list)), DIALOGUE_NO_CHOICE);
    EXPECT_FALSE(g_menu.taken);
    EXPECT_EQ(Module_depth, depth);
    EXPECT_EQ(menu_window(), 0);
    MEM_FreeMemory(texts);
}

// ---- Conversations -------------------------------------------------------------------------------

// Event sets: 5 answers the greeting and ends the conversation; 6 answers
// nothing; 7 answers topic 1/10 with End dialogue.
constexpr uint8_t kEndDialogue = 22;
std::vector<uint8_t> greeting_that_ends() {
    return action_test::Event_set_bytes(
        {{action_test::Action_event(DIALOGUE_ACTION_GREETING), EventBlock{kEndDialogue, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF}}});
}

std::vector<uint8_t> topic_that_ends() {
    return action_test::Event_set_bytes({{action_test::Action_event(DIALOGUE_ACTION_TOPIC, 1, 10),
                                          EventBlock{kEndDialogue, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF}}});
}

// What a conversation must leave as it found it.
struct Stacks {
    uint16_t modules, modals, layers, print_areas, styles;
    uint32_t pointers;
    int pool;
    std::vector<std::string> handles;
    bool operator==(const Stacks&) const = default;
};
Stacks stacks() {
    Stacks s{Module_depth, Modal_count, Object_layer_depth, TEXT_PADepth, TEXT_StyleDepth,
             UI_service_counters.pointer_depth, Check_object_pool(), {}};
    for (size_t i = 0; i < MEM_MAX_HANDLES; i++) {
        const MemoryHandle& h = MEM_Handles[i];
        if (!(h.flags & MEM_HANDLE_ALLOCATED)) continue;
        s.handles.push_back(std::to_string(i) + " loads " + std::to_string(h.loads) + " claims " +
                            std::to_string(h.claims) + " type " + std::to_string(h.file_type) + " user " +
                            std::to_string(h.user_value));
    }
    return s;
}

int g_texts_shown = 0, g_menus = 0;
// Run when a text waits for the player, and when a menu opens (before the
// choice), 0 none.
void (*g_at_text)() = nullptr;
void (*g_at_menu)() = nullptr;
// The player's choices, menu by menu: the kind of the entry to choose (the
// FAQ, or a standard entry with its index); past the list it ends the talk.
std::vector<std::pair<uint16_t, uint16_t>> g_choices;

// The player: answers every text and chooses at every menu.
void player() {
    if (const uint16_t w = menu_window()) {
        const std::pair<uint16_t, uint16_t> want =
            size_t(g_menus) < g_choices.size() ? g_choices[size_t(g_menus)] : std::pair<uint16_t, uint16_t>{2, 4};
        g_menus++;
        if (g_at_menu) g_at_menu();
        const UiObject* o = UI_Object(w);
        for (uint16_t h = o->child; h; h = UI_Object(h)->next) {
            const auto* e = Game_ToHostAs<DialogueEntryObject>(Get_object_data(h, 0, nullptr));
            if (e->entry.kind == want.first && (want.first != DIALOGUE_ENTRY_DEFAULT || e->entry.index == want.second)) {
                const uint32_t window = Get_object_data(w, 0, nullptr);
                *Game_ToHostAs<uint16_t>(Game_ToHostAs<DialogueMenuWindow>(window)->result) = e->position;
                Close_window(window, 0, 0);
                return;
            }
        }
        return;
    }
    if (UI_service_counters.shown_pointer == Mouse_pointer_address(POINTER_WAIT_CLICK)) {
        g_texts_shown++;
        if (g_at_text) g_at_text();
        static InputEvent key;
        key = InputEvent{BLEV_KEY, 0, 0, 32, 0, 0};
        BLEV_PutEvent(Game_ToGame(&key));
    }
}

class Conversation : public DialogueGame {
protected:
    void SetUp() override {
        DialogueGame::SetUp();
        party_test::Record member = party_test::character_record(0);
        member.u8(10, 1).u16(18, 6);
        party_test::Record stranger = party_test::character_record(0);
        stranger.u8(10, 2).u16(18, 5);
        put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", {member.bytes, stranger.bytes});
        party_test::Record npc = party_test::character_record(1);
        npc.u8(10, 2).u16(18, 5);
        party_test::Record second_set_only = party_test::character_record(1);
        second_set_only.u8(10, 1).u16(20, 6);
        party_test::Record no_sets = party_test::character_record(1);
        no_sets.u8(10, 1);
        party_test::Record down = party_test::character_record(1);
        down.u8(10, 1).u16(18, 5).u16(30, 1u << 0);
        party_test::Record topics = party_test::character_record(1);
        topics.u8(10, 2).u16(18, 7);
        put_library("XLDLIBS/CURRENT/NPCCHAR0.XLD",
                    {npc.bytes, second_set_only.bytes, no_sets.bytes, down.bytes, Bytes{1, 2, 3}, topics.bytes});
        party_test::Record monster = party_test::character_record(2);
        monster.u8(10, 2).u16(18, 5);
        put_library("XLDLIBS/MONCHAR0.XLD", {monster.bytes});
        put_library("XLDLIBS/PALETTE0.XLD", {Bytes(192 * 3, 7)});
        MapInfo.palette = 1;
        put_library("XLDLIBS/SMLPORT0.XLD", {Bytes(34 * 37, 0x41), Bytes(34 * 37, 0x42)});
        const Bytes nothing = action_test::Event_set_bytes({{action_test::Action_event(99)}});
        put_library("XLDLIBS/EVNTSET0.XLD", {Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0},
                                             Bytes{0, 0, 0, 0}, greeting_that_ends(), nothing, topic_that_ends()});
        const Bytes texts = data_test::bytes_of(text_block({"Faq" + blok(0) + "The answer"}));
        const Bytes with_topics =
            data_test::bytes_of(text_block({"Faq" + blok(0) + "The answer", "Ask" + blok(10) + "The road"}));
        put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {texts, texts, texts, texts, texts, texts, with_topics});
        mount();
        // Party: character 1 in slot 1, the active member, with its handles.
        std::memset(PartyList, 0, sizeof PartyList);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        PartyList[0] = 1;
        PartyList[1] = 1;
        PartyMemberHandleSet& m = PartyMemberHandles[0];
        m.character_data = Load_subfile(17, 1);
        m.small_portrait = Load_subfile(18, 1);
        m.event_sets[0] = Load_subfile(20, 6);
        m.event_texts[0] = Load_subfile(21, 6);
        ActiveMemberHandle = m.character_data;
        static uint16_t empty_log = 0;
        Install_dialogue_log(Game_ToGame(&empty_log));
        g_texts_shown = g_menus = 0;
        g_at_text = g_at_menu = nullptr;
        g_choices.clear();
        UI_refresh_hook = &player;
    }
    void TearDown() override {
        for (uint32_t h : {PartyMemberHandles[0].character_data, PartyMemberHandles[0].small_portrait,
                           PartyMemberHandles[0].event_sets[0], PartyMemberHandles[0].event_texts[0]})
            MEM_FreeMemory(h);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        std::memset(PartyList, 0, sizeof PartyList);
        ActiveMemberHandle = 0;
        dialogue_test_free_logs();
        Quit_flag = 0;
        Exit_reason = 0;
        ERROR_ClearStack();
        DialogueGame::TearDown();
    }
    static void dialogue_test_free_logs() {
        for (const MemoryHandle& h : MEM_Handles)
            if (h.block && (h.flags & MEM_HANDLE_ALLOCATED) && h.file_type == Game_ToGame(&Dialogue_log_file_type))
                MEM_KillMemory(Game_ToGame(&h));
        Dialogue_log = 0;
        Dialogue_log_entries = 0;
    }
};

TEST_F(Conversation, StartAndEndLeaveEveryStackAsBefore) {
    struct Case {
        const char* what;
        uint16_t kind, type, number;
        bool full_stack;
        // Texts answered (the fallback greeting, then the end entry's own
        // text when nobody answers it), menus shown.
        int texts, menus;
        bool logged_greeting;      // (6, 0) in the log
        uint16_t error;            // Dialogue error pushed, 0xFFFF none
    };
    const Case cases[] = {
        {"a party member, no greeting chain", 0, 0, 1, false, 2, 1, false, 0xFFFF},
        {"a party character outside the party, greeting that ends", 0, 0, 2, false, 0, 0, true, 0xFFFF},
        {"an NPC whose greeting ends it", 0, 1, 1, false, 0, 0, true, 0xFFFF},
        {"an NPC with set 1 only", 0, 1, 2, false, 2, 1, false, 0xFFFF},
        {"an NPC with no sets", 0, 1, 3, false, 2, 1, false, 0xFFFF},
        {"an NPC unable to act, kind 0", 0, 1, 4, false, 2, 1, false, 0xFFFF},
        {"an NPC unable to act, kind 2", 2, 1, 4, false, 0, 0, true, 0xFFFF},
        {"a monster whose greeting ends it", 0, 2, 1, false, 0, 0, true, 0xFFFF},
        {"type 3", 0, 3, 1, false, 0, 0, false, DIALOGUE_ERR_CHARACTER_TYPE},
        {"an NPC that is not there", 0, 1, 9, false, 0, 0, false, DIALOGUE_ERR_FILE_LOADING},
        {"an NPC whose record is cut short", 0, 1, 5, false, 0, 0, false, DIALOGUE_ERR_FILE_LOADING},
        {"a push refused at full depth", 0, 1, 1, true, 0, 0, false, 0xFFFF},
        {"no active member", 0, 1, 3, false, 2, 1, false, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.full_stack) Fill_module_stack();
        // Without an active member the screen shows neither its portrait nor its name.
        PartyList[0] = std::string(c.what) == "no active member" ? 0 : 1;
        const Stacks before = stacks();
        g_texts_shown = g_menus = 0;
        const uint16_t log_before = Dialogue_log_entries;
        Start_dialogue(c.kind, c.type, c.number, 0xFFFF);
        EXPECT_EQ(stacks(), before);
        EXPECT_EQ(Dialogue.active, 0);
        EXPECT_EQ(Dialogue_word_flag_block, 0u);
        EXPECT_EQ(g_texts_shown, c.texts);
        EXPECT_EQ(g_menus, c.menus);
        EXPECT_EQ(Dialogue_log_entries - log_before, c.logged_greeting ? 1 : 0);
        if (c.logged_greeting) {
            EXPECT_EQ(Is_in_dialogue_log(c.type, c.number, DIALOGUE_ACTION_GREETING, 0), 1);
        }
        if (c.error == 0xFFFF) {
            EXPECT_EQ(ERROR_IsStackEmpty(), 1) << ::testing::PrintToString(data_test::error_lines());
            EXPECT_EQ(Quit_flag, 0);
        } else {
            const std::string message = c.error == 3 ? "File loading error." : "Illegal character type.";
            const std::vector<std::string> lines = data_test::error_lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(message) != std::string::npos; }))
                << ::testing::PrintToString(lines);
            EXPECT_EQ(Quit_flag, 1) << "the game ends";
        }
        Quit_flag = 0;
        Exit_reason = 0;
        ERROR_ClearStack();
        if (c.full_stack) Reset_module_stack();
    }
}

// A script that the partner's greeting runs (Do script, between two
// marking blocks): it runs inside the conversation's module and leaves the
// conversation's stacks, display list, camera, NPC locks and memory as it
// found them; the talk then ends as usual.
constexpr uint8_t kMark = 15;  // a block type whose handler the test replaces
std::vector<script_test::Snapshot> g_marked;
void mark_block() { g_marked.push_back(script_test::snapshot()); }

TEST_F(Conversation, AScriptInsideTheTalkLeavesItAsItWas) {
    put_library("XLDLIBS/SCRIPT0.XLD", {data_test::bytes_of("camera_lock\rnpc_lock 3\rcamera_move 4 0\r")});
    const EventBlock mark{kMark, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF};
    const EventBlock do_script{29, 0, 0, 0, 0, 0, 1, 0xFFFF, 0xFFFF};
    const Bytes greeting = action_test::Event_set_bytes({{action_test::Action_event(DIALOGUE_ACTION_GREETING), mark,
                                                          do_script, mark,
                                                          EventBlock{kEndDialogue, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF}}});
    const Bytes nothing = action_test::Event_set_bytes({{action_test::Action_event(99)}});
    put_library("XLDLIBS/EVNTSET0.XLD", {Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0},
                                         Bytes{0, 0, 0, 0}, greeting, nothing});
    mount();
    g_marked.clear();
    Set_event_handler_override(kMark, &mark_block);
    view_scroll_x = 0;
    view_camera_locked = 0;
    const Stacks before = stacks();
    Start_dialogue(0, 1, 1, 0xFFFF);
    Set_event_handler_override(kMark, nullptr);
    EXPECT_EQ(stacks(), before);
    EXPECT_EQ(view_scroll_x, 4) << "the script ran";
    ASSERT_EQ(g_marked.size(), 2u);
    EXPECT_EQ(g_marked[0].module_kinds.back(), 7) << "inside the conversation";
    EXPECT_EQ(script_test::difference(g_marked[0], g_marked[1]), "");
    EXPECT_EQ(ERROR_IsStackEmpty(), 1) << ::testing::PrintToString(data_test::error_lines());
    EXPECT_EQ(Dialogue.active, 0);
}

// A party member partner whose first set changes during a step: the
// conversation loads the new set, the party's handles follow it, the texts
// of the old set are no longer named by the standing text, and at the end
// each handle holds the loads it held before.
TEST_F(Conversation, AMemberPartnersNewSetReplacesThePartysHandles) {
    const uint32_t old_set = PartyMemberHandles[0].event_sets[0], old_texts = PartyMemberHandles[0].event_texts[0];
    g_choices = {{DIALOGUE_ENTRY_FAQ, 0}};
    static uint32_t texts_after_reload, topic_after_reload;
    uint32_t party_set_in_step = 0;
    static uint32_t* seen = nullptr;
    seen = &party_set_in_step;
    g_at_menu = [] {
        if (g_menus == 1) {
            Set_character_event_set(Dialogue.partner_character, 0, 5);
            Dialogue.topic_text = DialogueTextRef{Dialogue.partner_event_texts[0], 0, 0};
        } else if (g_menus == 2) {
            *seen = PartyMemberHandles[0].event_sets[0];
            texts_after_reload = Dialogue.partner_event_texts[0];
            topic_after_reload = Dialogue.topic_text.block;
        }
    };
    Start_dialogue(0, 0, 1, 0xFFFF);
    EXPECT_EQ(g_menus, 2);
    EXPECT_EQ(ERROR_IsStackEmpty(), 1) << ::testing::PrintToString(data_test::error_lines());
    const PartyMemberHandleSet& m = PartyMemberHandles[0];
    EXPECT_EQ(party_set_in_step, m.event_sets[0]) << "the party held the new set while the talk went on";
    EXPECT_EQ(m.event_texts[0], texts_after_reload);
    EXPECT_EQ(topic_after_reload, 0u) << "the old texts' reference was dropped";
    ASSERT_NE(m.event_sets[0], 0u);
    const auto* set = Game_ToHostAs<MemoryHandle>(m.event_sets[0]);
    EXPECT_EQ(+set->user_value, 5u);
    EXPECT_EQ(set->loads, 1) << "only the party's load is left";
    EXPECT_EQ(Game_ToHostAs<MemoryHandle>(m.event_texts[0])->loads, 1);
    for (uint32_t h : {old_set, old_texts}) {
        const auto* old = Game_ToHostAs<MemoryHandle>(h);
        EXPECT_FALSE((old->flags & MEM_HANDLE_ALLOCATED) && old->user_value == 6 && old->loads > 0)
            << "the old set and texts were given back";
    }
    EXPECT_EQ(Game_ToHostAs<MemoryHandle>(m.character_data)->loads, 1);
    EXPECT_EQ(Game_ToHostAs<MemoryHandle>(m.small_portrait)->loads, 1);
}

// A standing text that brings its own entries but has none: the list is
// empty, no window opens and the conversation ends instead of offering
// the same nothing again.
TEST_F(Conversation, AnEmptyListEndsTheConversation) {
    static uint32_t plain;
    plain = handle_with(text_block({"Nothing to say"}));
    g_at_text = [] { Dialogue.topic_text = DialogueTextRef{plain, 0, 1}; };
    const Stacks before = stacks();
    Start_dialogue(0, 0, 1, 0xFFFF);
    EXPECT_EQ(g_texts_shown, 1) << "the fallback greeting";
    EXPECT_EQ(g_menus, 0);
    EXPECT_EQ(Quit_flag, 0);
    EXPECT_EQ(Dialogue.active, 0);
    EXPECT_EQ(stacks(), before);
    MEM_FreeMemory(plain);
}

// A partner outside the party who joins during the talk (the join sets
// partner_in_party): the end still gives back everything the conversation
// loaded for him.
TEST_F(Conversation, AJoinedPartnersDataAreStillGivenBack) {
    g_choices = {{DIALOGUE_ENTRY_FAQ, 0}};
    g_at_menu = [] {
        if (g_menus == 1) Dialogue.partner_in_party = 1;
    };
    // NPC 2 holds set 1 only: no greeting answers, so a menu comes.
    const Stacks before = stacks();
    Start_dialogue(0, 1, 2, 0xFFFF);
    EXPECT_EQ(g_menus, 2);
    EXPECT_EQ(stacks(), before);
}

// NPC 6 (set 7) answers topic 10 of its texts' text 1 and ends the talk:
// the log holds the topic as text x 256 + sub-block, and nothing else of it.
TEST_F(Conversation, AnAnsweredTopicIsLoggedByTextAndSubBlock) {
    g_at_text = [] { Dialogue.topic_text = DialogueTextRef{Dialogue.partner_event_texts[0], 1, 0}; };
    g_choices = {{DIALOGUE_ENTRY_TOPIC, 10}};
    const uint16_t before = Dialogue_log_entries;
    Start_dialogue(0, 1, 6, 0xFFFF);
    EXPECT_EQ(g_menus, 1) << "the answer ended the talk";
    EXPECT_EQ(Dialogue_log_entries - before, 1);
    EXPECT_EQ(Is_in_dialogue_log(1, 6, DIALOGUE_ACTION_TOPIC, 1 * 256 + 10), 1);
    EXPECT_EQ(ERROR_IsStackEmpty(), 1) << ::testing::PrintToString(data_test::error_lines());
}

// The player of the member key: at the first menu the pointer goes into
// the window and key 2 is pressed; once member 2 leads, the menu that
// comes again is noted and the talk ended. A key that changes nothing
// leaves the first menu open: after a while the talk is ended from it.
ui_game::Game* g_keys = nullptr;
uint32_t g_key_deadline = 0;
bool g_key_sent = false;
std::vector<uint8_t> g_portrait_after;
std::vector<uint16_t> g_positions_before, g_positions_after;
std::vector<uint16_t> menu_positions() {
    std::vector<uint16_t> out;
    for (uint16_t h = UI_Object(menu_window())->child; h; h = UI_Object(h)->next)
        out.push_back(Game_ToHostAs<DialogueEntryObject>(Get_object_data(h, 0, nullptr))->position);
    return out;
}
void member_key_player() {
    if (!menu_window()) {
        player();
        return;
    }
    const uint32_t now = ui_game::state.ticks;
    if (PartyList[0] == 1) {
        if (!g_key_sent) {
            g_key_sent = true;
            g_key_deadline = now + 60;
            g_positions_before = menu_positions();
            g_keys->move(now + 1, 100, 236);
            g_keys->key(now + 4, SDLK_2);
            return;
        }
        if (now >= g_key_deadline) player();
        return;
    }
    if (g_positions_after.empty()) {
        g_positions_after = menu_positions();
        for (int y = 5; y < 5 + 37; y++)
            for (int x = 10; x < 10 + 34; x++) g_portrait_after.push_back(menu_list::screen_at(x, y));
    }
    player();
}

// Key 2 while the menu is open makes member 2 lead: the menu closes, the
// screen is drawn again with member 2's portrait, the same choices come
// again and the talk goes on.
TEST_F(Conversation, AMemberKeyInTheMenuRedrawsTheScreenForTheNewLeader) {
    // Member 2: character 2 (portrait 2) without its event sets; the
    // members and the partner share a language.
    PartyMemberHandleSet& second = PartyMemberHandles[1];
    second.character_data = Load_subfile(17, 2);
    second.small_portrait = Load_subfile(18, 2);
    PartyList[2] = 2;
    for (uint32_t h : {PartyMemberHandles[0].character_data, second.character_data}) {
        ClaimedCharacter c(h);
        c->languages = 1;
    }
    party_test::Record npc = party_test::character_record(1);
    npc.u8(8, 1).u8(10, 1).u16(20, 6);
    put_library("XLDLIBS/CURRENT/NPCCHAR0.XLD", {npc.bytes});
    mount();
    g_keys = &game;
    g_key_sent = false;
    g_portrait_after.clear();
    g_positions_before.clear();
    g_positions_after.clear();
    UI_refresh_hook = &member_key_player;
    Start_dialogue(0, 1, 1, 0xFFFF);
    EXPECT_EQ(PartyList[0], 2);
    ASSERT_FALSE(g_positions_after.empty()) << "no menu after the key";
    EXPECT_EQ(g_positions_after, g_positions_before) << "the same choices";
    EXPECT_EQ(g_portrait_after, std::vector<uint8_t>(34 * 37, 0x42)) << "member 2's portrait";
    EXPECT_EQ(g_menus, 1) << "one menu chosen from: the one after the key";
    EXPECT_EQ(ERROR_IsStackEmpty(), 1) << ::testing::PrintToString(data_test::error_lines());
    PartyList[0] = 1;
    PartyList[2] = 0;
    ActiveMemberHandle = PartyMemberHandles[0].character_data;
    MEM_KillMemory(second.character_data);
    MEM_FreeMemory(second.small_portrait);
    second = PartyMemberHandleSet{};
}

// The name plates print in ink 1: at the talk's start, whatever was drawn
// before it, and when key 2 has the screen drawn again for the new leader,
// after the status area's member row was drawn again for him (its point
// changes leave ink 7 in the style the conversation pushed). Names: "Ann"
// and "Cy" for the members, "Bo" the partner.
struct Plates {
    std::set<uint8_t> left, right, left_ground, right_ground;
};
// Rows 6-13 of each plate: the left name from x 46, the right one ending at
// x 314; beside them the plates' ground, which no name of three letters reaches.
Plates read_plates() {
    using menu_list::colours_in;
    return {colours_in(46, 6, 32, 8), colours_in(282, 6, 32, 8), colours_in(90, 6, 32, 8), colours_in(240, 6, 32, 8)};
}
std::vector<Plates> g_plates;
void plates_player() {
    if (!menu_window()) {
        player();
        return;
    }
    const uint32_t now = ui_game::state.ticks;
    if (PartyList[0] == 1) {
        if (!g_key_sent) {
            g_key_sent = true;
            g_key_deadline = now + 60;
            g_plates.push_back(read_plates());
            g_keys->move(now + 1, 100, 236);
            g_keys->key(now + 4, SDLK_2);
            return;
        }
        if (now >= g_key_deadline) player();
        return;
    }
    if (g_plates.size() == 1) g_plates.push_back(read_plates());
    player();
}

TEST_F(Conversation, TheNamePlatesPrintInInk1AtTheStartAndAfterThePointChanges) {
    auto named = [](party_test::Record r, const char* name) {
        std::memcpy(r.bytes.data() + offsetof(CharacterData, names), name, std::strlen(name));
        return r;
    };
    party_test::Record npc = party_test::character_record(1);
    npc.u8(8, 1).u8(10, 1).u16(20, 6);
    put_library("XLDLIBS/CURRENT/NPCCHAR0.XLD", {named(npc, "Bo").bytes});
    mount();
    PartyMemberHandleSet& second = PartyMemberHandles[1];
    second.character_data = Load_subfile(17, 2);
    second.small_portrait = Load_subfile(18, 2);
    PartyList[2] = 2;
    const std::pair<uint32_t, const char*> members[] = {{PartyMemberHandles[0].character_data, "Ann"},
                                                        {second.character_data, "Cy"}};
    for (const auto& [h, name] : members) {
        ClaimedCharacter c(h);
        c->languages = 1;
        std::memcpy(c->names[0], name, std::strlen(name));
    }
    Create_status_member_row();
    g_keys = &game;
    UI_refresh_hook = &plates_player;
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        PartyList[0] = 1;
        ActiveMemberHandle = PartyMemberHandles[0].character_data;
        g_key_sent = false;
        g_plates.clear();
        ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
        Start_dialogue(0, 1, 1, 0xFFFF);
        ASSERT_EQ(g_plates.size(), 2u) << "the plates at the start and after key 2";
        const char* when[] = {"at the start", "after key 2 and the member row"};
        for (size_t i = 0; i < 2; i++) {
            SCOPED_TRACE(when[i]);
            const Plates& p = g_plates[i];
            EXPECT_TRUE(leaked_inks::Printed_in_ink(p.left, p.left_ground, 1));
            EXPECT_TRUE(leaked_inks::Printed_in_ink(p.right, p.right_ground, 1));
        }
    }
    EXPECT_EQ(ERROR_IsStackEmpty(), 1) << ::testing::PrintToString(data_test::error_lines());
    Delete_object(Status_member_row_handle);
    Status_member_row_handle = 0;
    PartyList[0] = 1;
    PartyList[2] = 0;
    ActiveMemberHandle = PartyMemberHandles[0].character_data;
    MEM_KillMemory(second.character_data);
    MEM_FreeMemory(second.small_portrait);
    second = PartyMemberHandleSet{};
}

// ---- The standard entries --------------------------------------------------------------------------

// The player of the standard entries: picks g_word in the dictionary window
// and entry g_item_entry in the item selection, answers every text.
uint16_t g_word = 0, g_item_entry = 0;
void entry_player() {
    if (const uint16_t w = window_of(Dictionary_window_class())) {
        const uint32_t window = Get_object_data(w, 0, nullptr);
        *Game_ToHostAs<uint16_t>(Game_ToHostAs<DictionaryWindow>(window)->result) = g_word;
        Close_window(window, 0, 0);
        return;
    }
    if (const uint16_t w = window_of(Item_select_window_class())) {
        const uint32_t window = Get_object_data(w, 0, nullptr);
        *Game_ToHostAs<uint16_t>(Game_ToHostAs<ItemSelectWindow>(window)->init.result) = g_item_entry;
        Close_window(window, 0, 0);
        return;
    }
    player();
}

// The actions offered to the partner's set, as (type, value).
std::vector<std::pair<uint16_t, uint16_t>> g_offered;
uint32_t g_partner_set = 0;
void trace_partner(uint32_t handle, uint16_t) {
    if (handle != g_partner_set) return;
    if (const ActionRecord* a = Current_action()) g_offered.emplace_back(a->action_type, a->value);
}

using Chains = std::vector<std::vector<EventBlock>>;
EventBlock answer(uint8_t type, uint16_t value = 32000) { return action_test::Action_event(type, value); }
EventBlock execute(uint8_t mode) { return action_test::Execute_block(mode); }

class DefaultEntries : public Conversation {
protected:
    void SetUp() override {
        Conversation::SetUp();
        UI_refresh_hook = &entry_player;
        std::memcpy(saved_numbers, WordNumberTable, sizeof saved_numbers);
        saved_words = Dictionary_word_count;
        std::fill(std::begin(WordNumberTable), std::end(WordNumberTable), uint16_t(0xFFFF));
        Dictionary_word_count = 10;
        // Word 3 stands for word numbers 700, 701 and 702; word 4 for none.
        WordNumberTable[700] = WordNumberTable[701] = WordNumberTable[702] = 3;
        // The active member carries two of item 1 in backpack slot 10.
        ClaimedCharacter c(PartyMemberHandles[0].character_data);
        *c.packet(10) = ItemPacket{2, 0, 0, 0, 1};
        Action_search_trace = &trace_partner;
        for (uint16_t n = 490; n < 520; n++) saved_texts[n - 490] = SystemTextTable[n];
    }
    void TearDown() override {
        Action_search_trace = nullptr;
        End_test_dialogue();
        if (const uint16_t m = Find_party_member(2); m != NO_MEMBER) Remove_party_member(m);
        MEM_FreeMemory(g_partner_set);
        g_partner_set = 0;
        for (uint16_t n = 490; n < 520; n++) SystemTextTable[n] = saved_texts[n - 490];
        std::memcpy(WordNumberTable, saved_numbers, sizeof saved_numbers);
        Dictionary_word_count = saved_words;
        Conversation::TearDown();
    }
    // A case's conversation: the partner (character 2 of the party
    // characters, member 2 when joined), six members when full, the chains
    // of his set, only the system texts given, the dictionary's and the
    // item window's choices.
    void begin_case(bool joined, bool full, const Chains& chains, const std::vector<uint16_t>& texts, uint16_t word,
                    uint16_t item_entry) {
        {
            ClaimedCharacter ch(PartyMemberHandles[0].character_data);
            ch.packet(10)->quantity = 2;
        }
        Start_test_dialogue(0);
        Dialogue.kind = 2;
        Dialogue.partner_type = 0;
        Dialogue.partner_number = 2;
        Dialogue.partner_npc_slot = 0xFFFF;
        Dialogue.partner_member = 0xFFFF;
        if (joined) {
            ASSERT_EQ(Add_party_member(2, 0xFFFF), 1);
            Dialogue.partner_in_party = 1;
            Dialogue.partner_member = Find_party_member(2);
        }
        if (full)
            for (uint16_t m = 2; m <= PARTY_SLOTS; m++) PartyList[m] = uint16_t(10 + m);
        static const char kText[] = "A system text";
        for (uint16_t n = 490; n < 520; n++) SystemTextTable[n] = 0;
        for (uint16_t n : texts) SystemTextTable[n] = Game_ToGame(kText);
        MEM_FreeMemory(g_partner_set);
        g_partner_set = action_test::Event_set(chains.empty() ? Chains{{answer(99)}} : chains);
        Dialogue.partner_event_sets[0] = g_partner_set;
        g_offered.clear();
        g_word = word;
        g_item_entry = item_entry;
        g_texts_shown = 0;
        static uint16_t empty_log = 0;
        Install_dialogue_log(Game_ToGame(&empty_log));
        ERROR_ClearStack();
    }
    void end_case(bool full) {
        if (full)
            for (uint16_t m = 2; m <= PARTY_SLOTS; m++) PartyList[m] = 0;
        End_test_dialogue();
        Dialogue.partner_in_party = 0;
        Dialogue.end_requested = 0;
        if (const uint16_t m = Find_party_member(2); m != NO_MEMBER) Remove_party_member(m);
        ERROR_ClearStack();
    }
    uint16_t saved_numbers[DICTIONARY_WORDS];
    uint16_t saved_words = 0;
    uint32_t saved_texts[30] = {};
};

// Every standard entry against a scripted partner (character 2 of the
// party characters, outside the party unless the case joins him first):
// the actions offered, the system texts shown (only the expected ones
// exist, so a wrong one shows nothing and the count falls short), the log
// and the effect on the party, the items and the conversation.
TEST_F(DefaultEntries, EntriesAgainstScriptedPartners) {
    using Offered = std::vector<std::pair<uint16_t, uint16_t>>;
    using Logged = std::vector<std::pair<uint16_t, uint16_t>>;
    struct Case {
        const char* what;
        bool joined;                    // character 2 is member 2 and the partner
        bool full;                      // six members
        Chains chains;
        std::vector<uint16_t> entries;  // Run_default_entry indices
        uint16_t word, item_entry;
        Offered offered;
        std::vector<uint16_t> texts;
        Logged logged;
        uint16_t quantity;              // of backpack slot 10 afterwards
        bool member2;                   // character 2 in slot 2 afterwards
        uint16_t end;                   // end_requested afterwards
    };
    const Case cases[] = {
        {"three word numbers, the second answered", false, false, {{answer(0, 701)}}, {0}, 3, 0,
         {{0, 700}, {0, 701}}, {}, {{0, 3}}, 2, false, 0},
        {"a word without numbers", false, false, {}, {0}, 4, 0, {{2, 0}}, {497}, {}, 2, false, 0},
        {"a word none of whose numbers is answered, type 2 answered", false, false, {{answer(2)}}, {0}, 3, 0,
         {{0, 700}, {0, 701}, {0, 702}, {2, 702}}, {}, {{2, 0}}, 2, false, 0},
        {"a typed unknown word", false, false, {}, {0}, DICTIONARY_TYPED_UNKNOWN, 0, {{9, 0}}, {509}, {}, 2, false, 0},
        {"a typed unknown word answered", false, false, {{answer(9)}}, {0}, DICTIONARY_TYPED_UNKNOWN, 0, {{9, 0}}, {},
         {{9, 0}}, 2, false, 0},
        {"the dictionary closed", false, false, {{answer(0)}}, {0}, DICTIONARY_NO_CHOICE, 0, {}, {}, {}, 2, false, 0},
        {"an item answered without Execute stays", false, false, {{answer(1, 1)}}, {1}, 0, 1, {{1, 1}}, {},
         {{1, 1}}, 2, false, 0},
        {"an item taken with Execute 0", false, false, {{answer(1, 1), execute(0)}}, {1}, 0, 1, {{1, 1}}, {},
         {{1, 1}}, 1, false, 0},
        {"an item unanswered", false, false, {}, {1}, 0, 1, {{1, 1}}, {499}, {}, 2, false, 0},
        {"the item window closed", false, false, {{answer(1)}}, {1}, 0, 0xFFFF, {}, {}, {}, 2, false, 0},
        {"a join with six members", false, true, {{answer(4), execute(0)}}, {2}, 0, 0, {{4, 0}}, {508}, {{4, 0}},
         2, false, 0},
        {"a join carried out", false, false, {{answer(4), execute(0)}}, {2}, 0, 0, {{4, 0}}, {}, {{4, 0}}, 2, true,
         0},
        {"a join unanswered", false, false, {}, {2}, 0, 0, {{4, 0}}, {501}, {}, 2, false, 0},
        {"a leave unanswered", true, false, {}, {3}, 0, 0, {{5, 0}}, {502}, {}, 2, false, 1},
        {"a leave answered without Execute", true, false, {{answer(5)}}, {3}, 0, 0, {{5, 0}}, {}, {{5, 0}}, 2, true,
         0},
        {"a leave asked of a partner outside the party", false, false, {}, {3}, 0, 0, {{5, 0}}, {502}, {}, 2, false,
         0},
        {"a join followed by a leave", false, false, {{answer(4), execute(0)}, {answer(5), execute(0)}}, {2, 3}, 0,
         0, {{4, 0}, {5, 0}}, {}, {{4, 0}, {5, 0}}, 2, false, 1},
        {"an end objected to with Execute 1", false, false, {{answer(7), execute(1)}}, {4}, 0, 0, {{7, 0}}, {},
         {{7, 0}}, 2, false, 0},
        {"an end unanswered", false, false, {}, {4}, 0, 0, {{7, 0}}, {503}, {}, 2, false, 1},
        {"an end unanswered by a member", true, false, {}, {4}, 0, 0, {{7, 0}}, {504}, {}, 2, true, 1},
        {"index 5", false, false, {{answer(0)}}, {5}, 0, 0, {}, {}, {}, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin_case(c.joined, c.full, c.chains, c.texts, c.word, c.item_entry);

        for (uint16_t e : c.entries) Run_default_entry(e);

        EXPECT_EQ(g_offered, c.offered);
        EXPECT_EQ(g_texts_shown, int(c.texts.size()));
        EXPECT_EQ(Dialogue_log_entries, c.logged.size());
        for (const auto& [kind, value] : c.logged) EXPECT_EQ(Is_in_dialogue_log(0, 2, kind, value), 1) << kind;
        EXPECT_EQ(Dialogue.end_requested, c.end);
        {
            ClaimedCharacter ch(PartyMemberHandles[0].character_data);
            EXPECT_EQ(ch.packet(10)->quantity, c.quantity);
        }
        if (c.full) {
            EXPECT_EQ(PartyList[2], 12) << "nobody joined a full party";
        } else {
            EXPECT_EQ(PartyList[2] == 2, c.member2);
        }
        EXPECT_EQ(PartyList[1], 1) << "the active member stays";
        if (c.member2) {
            EXPECT_EQ(Dialogue.partner_in_party, 1);
        }
        if (std::string(c.what) == "index 5") {
            const std::vector<std::string> lines = data_test::error_lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("Illegal default multiple-choice entry index.") != std::string::npos;
            })) << ::testing::PrintToString(lines);
        } else {
            EXPECT_EQ(ERROR_IsStackEmpty(), 1) << ::testing::PrintToString(data_test::error_lines());
        }
        if (std::string(c.what).find("three word numbers") == 0) {
            for (uint16_t type : {5, 6, 8})
                for (uint32_t k : {700u, 701u, 702u}) EXPECT_NE(Read_bit(type, k), 0u) << type << " " << k;
            EXPECT_EQ(Read_bit(5, 703), 0u);
        }
        end_case(c.full);
    }
}

// The system texts of unanswered entries print in the text area's ink 2,
// whatever was drawn before the entry (the member row, at the menu) and
// while its action was offered (in the hook of each set searched: where the
// chains of the party's sets run and the status area draws its point
// changes): every caller of the system texts, after each drawing that
// leaves an ink.
const leaked_inks::Leak* g_leak = nullptr;
int g_leaks_left = 0, g_leaks_missed = 0;
std::vector<uint16_t> g_text_inks;
void leak_while_offered(uint32_t handle, uint16_t bit) {
    trace_partner(handle, bit);
    (g_leak->leave() ? g_leaks_left : g_leaks_missed)++;
}

TEST_F(DefaultEntries, SystemTextsPrintInInk2AfterTheChainsAndThePointChanges) {
    struct Case {
        const char* what;
        bool joined, full;
        uint16_t entry, word, item_entry;
        std::vector<uint16_t> texts;  // shown, in order
    };
    const Case cases[] = {
        {"the end unanswered", false, false, 4, 0, 0, {503}},
        {"the end unanswered by a member", true, false, 4, 0, 0, {504}},
        {"a join unanswered", false, false, 2, 0, 0, {501}},
        {"a join unanswered with six members", false, true, 2, 0, 0, {508, 501}},
        {"a leave unanswered", true, false, 3, 0, 0, {502}},
        {"an item unanswered", false, false, 1, 0, 1, {499}},
        {"a word none of whose three numbers is answered", false, false, 0, 3, 0, {497}},
        {"a typed unknown word unanswered", false, false, 0, DICTIONARY_TYPED_UNKNOWN, 0, {509}},
    };
    g_at_text = [] { g_text_inks.push_back(TEXT_DefaultStyle.ink); };
    Action_search_trace = &leak_while_offered;
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        g_leak = &leak;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            begin_case(c.joined, c.full, {}, c.texts, c.word, c.item_entry);
            g_text_inks.clear();
            g_leaks_left = g_leaks_missed = 0;
            ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
            Run_default_entry(c.entry);
            EXPECT_GT(g_leaks_left, 0) << "drawn while the action was offered";
            EXPECT_EQ(g_leaks_missed, 0);
            EXPECT_EQ(g_text_inks, std::vector<uint16_t>(c.texts.size(), 2));
            end_case(c.full);
        }
    }
}

// Each entry sets ink 2 before its action is offered: the texts of kinds
// 7 and 8, which keep the previous text's ink, print in it when the
// partner's chain answers with one, whatever was drawn before the entry.
TEST_F(DefaultEntries, AnAnsweringChainsTextsOfKinds7And8KeepTheEntrysInk2) {
    struct Case {
        const char* what;
        bool joined;
        uint16_t entry, word, item_entry;
        EventBlock answered;
    };
    const Case cases[] = {
        {"a word", false, 0, 3, 0, answer(0, 701)}, {"an item", false, 1, 0, 1, answer(1, 1)},
        {"a join", false, 2, 0, 0, answer(4)},      {"a leave", true, 3, 0, 0, answer(5)},
        {"the end", false, 4, 0, 0, answer(7)},
    };
    const uint32_t texts = handle_with(text_block({"The partner's words"}));
    Show_text_window_hook = &Standin_record_text_window;
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        for (const Case& c : cases)
            for (uint8_t kind : {7, 8}) {
                SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(kind));
                begin_case(c.joined, false, {{c.answered, EventBlock{4, kind, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF}}}, {},
                           c.word, c.item_entry);
                Dialogue.partner_event_texts[0] = texts;
                Standin_text_window_inks.clear();
                ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
                Run_default_entry(c.entry);
                EXPECT_EQ(Standin_text_window_inks, std::vector<uint16_t>{2});
                Dialogue.partner_event_texts[0] = 0;
                end_case(false);
            }
    }
    Show_text_window_hook = nullptr;
    MEM_FreeMemory(texts);
}

}  // namespace
