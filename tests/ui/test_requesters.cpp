// Text input, member selection and the dictionary window, run in the headless
// test game over fonts, system texts, word lists and characters built here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/dialogue_setup.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/data_fixture.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/dictionary_window.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/itmlogic.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/prtlogic.h"
#include "src/ui/colours.h"
#include "src/ui/interface.h"
#include "src/ui/itemsel.h"
#include "src/ui/layers.h"
#include "src/ui/membrsel.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/scrollbar.h"
#include "src/ui/textinput.h"
#include "src/xftypes.h"
#include "support/font_images.h"
#include "support/ui_game.h"
#include "zk/error.h"
#include "zk/error_capture.h"
#include "zk/text.h"

namespace {

using data_test::Bytes;
using Pixels = std::vector<uint8_t>;

constexpr int SW = ui_game::W;
constexpr uint32_t PAGE = uint32_t(SW) * ui_game::H;

Pixels screen_pixels() {
    const OPM* s = Game_ToHostAs<OPM>(DSA_Screen.map);
    const uint8_t* p = Game_ToHostAs<uint8_t>(s->data);
    return Pixels(p, p + PAGE);
}

// The page the last refresh put on show: the read-back of the display.
Pixels displayed() {
    const uint8_t* p = Game_FrameBuffer + (DSA_DrawPage ^ 1) * PAGE;
    return Pixels(p, p + PAGE);
}

uint8_t at(const Pixels& p, int x, int y) { return p[size_t(y) * SW + x]; }

// Every shading table k adds 16 * (k + 1), so each recolour is visible.
void set_shading_tables() {
    for (int k = 0; k < 11; k++)
        for (int c = 0; c < 256; c++) ShadingTables[k][c] = uint8_t(c + 16 * (k + 1));
}

// Words of the dictionary by word number ('ant' twice: 3 and 600; 'ring'
// and 'Ring' are two words).
const std::map<size_t, std::string> kWords = {
    {0, "Zebra"}, {1, "apple"}, {2, "Bee"},  {3, "ant"},  {4, "ring"}, {5, "Mage"}, {6, "moon"},
    {7, "Dragon"}, {8, "cat"},  {9, "dog"},  {10, "elf"}, {11, "fox"}, {12, "gem"}, {13, "hat"},
    {14, "ice"},  {15, "jar"}, {16, "newt"}, {17, "owl"}, {18, "pig"}, {19, "quail"}, {20, "rat"},
    {21, "seal"}, {22, "toad"}, {23, "urn"}, {24, "vole"}, {25, "wasp"}, {600, "ant"}, {900, "Ring"}};

Bytes word_list(size_t first, size_t entries) {
    Bytes b(entries * DICTIONARY_ENTRY_SIZE, 0);
    for (const auto& [k, w] : kWords)
        if (k >= first && k < first + 500) std::memcpy(b.data() + k * DICTIONARY_ENTRY_SIZE, w.data(), w.size());
    return b;
}

std::string text_at(uint32_t address) { return address ? Game_ToHostAs<const char>(address) : ""; }

std::vector<std::string> status_texts;
void record_status(uint16_t, uint32_t data) { status_texts.push_back(text_at(data)); }

// Called at the end of each refresh.
std::function<void()> on_refresh;
void refresh_hook() {
    if (on_refresh) on_refresh();
}

class Requesters : public data_test::DataDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start());
        DataDir::SetUp();
        set_shading_tables();
        Exit_reason = 0;
        Current_language = LANGUAGE_ENGLISH;
        put_library("XLDLIBS/FONTS0.XLD", {font_fixture::images(0), font_fixture::images(1)});
        put("XLDLIBS/ENGLISH/SYSTEXTS", "[0507:Type]\n[0600:Too tired]\n[0601:Pick one]\n");
        put_library("XLDLIBS/ENGLISH/WORDLIS0.XLD", {word_list(0, 500), word_list(500, 1000), word_list(1000, 1500)});
        mount();
        ASSERT_EQ(Init_system_texts(), 1);
        Init_game_texts();
        ASSERT_EQ(Dictionary_word_count, 27);
        ASSERT_NE(Start_interface(DSA_Screen.map), 0);
        status = Add_object(0, ui_game::make_class(UI_OBJECT_NO_MOUSE, UI_HEADER_SIZE, {UI_SET_VALUE}), 0, 0, 236,
                            4, 4);
        Status_line_object = status;
        ui_game::actions[{status, UI_SET_VALUE}] = &record_status;
        status_texts.clear();
        UI_refresh_hook = &refresh_hook;
        on_refresh = nullptr;
        ERROR_ClearStack();
        error_capture::take();
    }
    void TearDown() override {
        EXPECT_FALSE(game.watchdog_fired());
        EXPECT_EQ(Check_object_pool(), 0);
        UI_refresh_hook = nullptr;
        on_refresh = nullptr;
        Status_line_object = 0;
        DebugSwitch = 0;
        End_test_dialogue();
        for (auto& m : PartyMemberHandles) m = {};
        for (uint16_t m = 0; m <= 6; m++) PartyList[m] = 0;
        Exit_game_texts();
        Exit_system_texts();
        Exit_interface();
        game.stop();
        DataDir::TearDown();
    }

    // A key stroke at tick (shifted for capitals); the next free tick.
    uint32_t key(uint32_t tick, SDL_Keycode sym, bool shift = false) {
        for (const bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = SDL_GetWindowID(ui_game::window);
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
            game.at(down ? tick : tick + 1, e);
        }
        return tick + 3;
    }
    uint32_t type(uint32_t tick, const std::string& text) {
        for (char c : text) tick = key(tick, SDL_Keycode(std::tolower(uint8_t(c))), std::isupper(uint8_t(c)) != 0);
        return tick;
    }
    // A click of the button at (x, y): moved at tick, pressed 2 later,
    // released 3 after that; the next free tick.
    uint32_t click(uint32_t tick, int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
        game.move(tick, x, y);
        game.press(tick + 2, which);
        game.release(tick + 5, which);
        return tick + 40;
    }

    ui_game::Game game;
    uint16_t status = 0;
};

// ---- Text input -----------------------------------------------------------------------------

// The text input field of the current layer, null when there is none.
const UiTextInput* current_line() {
    const UiObject* o = UI_Object(Object_layers[Object_layer_depth].root);
    return o && o->ui_class == Text_input_class() ? reinterpret_cast<const UiTextInput*>(o) : nullptr;
}

// The field as it must look: its saved ground, the text in ink 1, and the
// cursor (194 over a 192 shadow) right after the text when shown.
Pixels expected_field(const UiTextInput& t) {
    const PrintAreaLevel& level = TEXT_PALevels[TEXT_PADepth];
    const int w = t.header.width, h = t.header.height;
    OPM scratch{};
    EXPECT_EQ(OPM_New(w, h, 1, Game_ToGame(&scratch), 0), 1);
    std::memcpy(Game_ToHost(scratch.data), Game_ToHost(level.view.data), size_t(w) * h);
    TEXT_SetDefaultInk(1);
    TEXT_Print(Game_ToGame(&scratch), 0, 0, t.buffer);
    if (t.cursor) {
        OPM_FillBox(Game_ToGame(&scratch), t.text_width + 2, 1, 5, 8, 192);
        OPM_FillBox(Game_ToGame(&scratch), t.text_width + 1, 0, 5, 8, 194);
    }
    const uint8_t* p = Game_ToHostAs<uint8_t>(scratch.data);
    Pixels out(p, p + w * h);
    OPM_Del(Game_ToGame(&scratch));
    return out;
}

Pixels field_of(const Pixels& screen, const UiTextInput& t) {
    Pixels out;
    for (int y = 0; y < t.header.height; y++)
        for (int x = 0; x < t.header.width; x++) out.push_back(at(screen, t.header.x + x, t.header.y + y));
    return out;
}

struct FieldSeen {
    std::string text;
    bool cursor;
    bool matches;  // the read-back shows the field as it must look
    int16_t x, y;
    uint16_t width;
};

class TextInput : public Requesters {
protected:
    void SetUp() override {
        Requesters::SetUp();
        seen.clear();
        on_refresh = [this] {
            const UiTextInput* t = current_line();
            if (!t) return;
            seen.push_back({text_at(t->buffer), t->cursor != 0, field_of(displayed(), *t) == expected_field(*t),
                            t->header.x, t->header.y, t->header.width});
        };
    }
    std::vector<FieldSeen> seen;
};

const ModuleRecord map_module = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};

// Over the 2D map: typing, Backspace, Escape, the width limit, the cursor
// every 7 refreshes in the read-back, Enter; the screen as before.
TEST_F(TextInput, TypedTextShowsWithItsCursorAndTheScreenComesBack) {
    Push_module(Game_ToGame(&map_module));
    // The map's view is copied to the screen before the save (no 2D map is
    // entered here, so the screen stays as it is).
    const Pixels view_pixels = screen_pixels();
    UI_ResetServiceCounters();
    const int depth = Module_depth, layers = Object_layer_depth, styles = TEXT_StyleDepth, areas = TEXT_PADepth;

    static char prompt[] = "Name?";
    static char buffer[21];
    buffer[0] = 0;
    uint32_t t = type(20, "Hello");
    t = key(t, SDLK_BACKSPACE);
    t = key(t, SDLK_ESCAPE);
    t = type(t + 30, std::string(25, 'W'));
    key(t + 10, SDLK_RETURN);
    Input_text(20, Game_ToGame(prompt), Game_ToGame(buffer));

    // W = 8 x 20 + 29, H = 72 with a prompt; the field 48 below the top.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].x, (360 - 189) / 2 + 15);
    EXPECT_EQ(seen[0].y, (240 - 72) / 2 + 72 - 24);
    EXPECT_EQ(seen[0].width, 160);
    std::vector<std::string> texts;
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].matches);
        EXPECT_EQ(seen[i].cursor, (i / 7) % 2 == 0) << "shown from the first refresh, toggled every 7";
        if (texts.empty() || texts.back() != seen[i].text) texts.push_back(seen[i].text);
    }
    ASSERT_GE(texts.size(), 8u);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[5], "Hello");
    EXPECT_EQ(texts[6], "Hell");
    EXPECT_EQ(texts[7], "");
    // Characters stop where the next would reach width - 6 pixels.
    const std::string typed = buffer;
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed, std::string(typed.size(), 'W'));
    static char probe[32];
    std::strcpy(probe, typed.c_str());
    EXPECT_LT(TEXT_GetTextWidth(Game_ToGame(probe)), 160 - 6);
    std::strcat(probe, "W");
    EXPECT_TRUE(typed.size() == 20 || TEXT_GetTextWidth(Game_ToGame(probe)) >= 160 - 6);
    EXPECT_EQ(seen.back().text, typed);

    EXPECT_EQ(screen_pixels(), view_pixels) << "the view under the requester put back";
    EXPECT_EQ(UI_service_counters.map_copy_calls, 1u);
    EXPECT_EQ(UI_service_counters.map_refresh_calls, 1u);
    EXPECT_EQ(Module_depth, depth);
    EXPECT_EQ(Object_layer_depth, layers);
    EXPECT_EQ(TEXT_StyleDepth, styles);
    EXPECT_EQ(TEXT_PADepth, areas);
    EXPECT_EQ(Mouse_area_depth, 0u);
    EXPECT_EQ(MEM_CheckMemory(), 1);
    EXPECT_EQ(claimed_handles(), 0);
    Pop_module();
}

// Enter and a left click keep the text, a right click empties it.
TEST_F(TextInput, ClicksEndTheInput) {
    struct Case {
        uint8_t button;
        const char* result;
    };
    for (const Case c : {Case{SDL_BUTTON_LEFT, "abc"}, Case{SDL_BUTTON_RIGHT, ""}}) {
        SCOPED_TRACE(int(c.button));
        static char buffer[9];
        std::strcpy(buffer, "abc");
        const uint32_t now = game.ticks();
        click(now + 10, 180, 120, c.button);
        const Pixels before = screen_pixels();
        Input_text(8, 0, Game_ToGame(buffer));
        EXPECT_STREQ(buffer, c.result);
        EXPECT_EQ(screen_pixels(), before);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].text, "abc") << "the starting text shows";
        EXPECT_EQ(seen[0].x, (360 - 129) / 2 + 15) << "129 wide up to 12 characters";
        EXPECT_EQ(seen[0].y, (240 - 40) / 2 + 16) << "40 high without a prompt";
        seen.clear();
        EXPECT_EQ(Module_depth, 0);
    }
}

// A field for no characters is one character wide, takes no key and ends
// with a click on it.
TEST_F(TextInput, AFieldOfNoCharactersIsOneCharacterWide) {
    static char buffer[1] = {0};
    const int x = (360 - 129) / 2 + 15, y = (240 - 40) / 2 + 16;
    uint32_t t = type(game.ticks() + 10, "ab");
    click(t, x + 4, y + 4);
    Input_text(0, 0, Game_ToGame(buffer));
    EXPECT_STREQ(buffer, "");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].x, x);
    EXPECT_EQ(seen[0].width, 8);
    EXPECT_EQ(Module_depth, 0);
}

// The field's keys, one by one, on a field that starts with a text longer
// than it takes: the text is cut, nothing is written past max length + 1.
TEST_F(TextInput, KeysEditTheTextWithinItsLimits) {
    static char buffer[16];
    std::memcpy(buffer, "abcdefghij\0XYZ", 15);
    Push_module(Game_ToGame(&TextInputModule));
    TextInputRecord record{4, Game_ToGame(buffer)};
    const uint16_t h = Add_object(0, Text_input_class(), Game_ToGame(&record), 100, 100, 200, 9);
    ASSERT_NE(h, 0);
    EXPECT_EQ(std::memcmp(buffer, "abcd\0fghij\0XYZ", 15), 0);
    static InputEvent event;
    static uint32_t cell;
    auto press = [&](uint32_t code) {
        event = InputEvent{};
        event.code = 1;
        event.key = code;
        cell = Game_ToGame(&event);
        return Execute_method(h, UI_KEY, Game_ToGame(&cell));
    };
    struct Step {
        uint32_t key;
        uint32_t taken;
        const char* text;
    };
    const Step steps[] = {
        {'x', 1, "abcd"},            // full: swallowed
        {272, 1, "abc"},             // Backspace
        {0x0141, 1, "abcA"},         // only the low byte counts
        {272, 1, "abc"},
        {31, 0, "abc"},              // below 32: not taken
        {0x1F09, 0, "abc"},
        {256, 1, ""},                // Escape empties, the line stays
        {272, 1, ""},                // Backspace on nothing
        {' ', 1, " "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(press(s.key), s.taken);
        EXPECT_STREQ(buffer, s.text);
        const UiTextInput* t = Game_ToHostAs<UiTextInput>(Get_object_data(h, 0, nullptr));
        EXPECT_EQ(t->length, std::strlen(s.text));
        EXPECT_EQ(t->text_width, TEXT_GetTextWidth(Game_ToGame(buffer)));
    }
    EXPECT_EQ(std::memcmp(buffer + 5, "fghij\0XYZ", 10), 0) << "nothing beyond max length + 1";
    EXPECT_EQ(press(281), 1u);  // Enter deletes the line, whose Exit pops the module
    EXPECT_FALSE(Object_exists(h));
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(TEXT_PADepth, 0);
    EXPECT_EQ(Mouse_area_depth, 0u);
    EXPECT_EQ(UI_service_counters.pointer_depth, 0u);
}

// No memory to save the screen: "Out of memory.", nothing drawn, the
// buffer as it was, every stack as before.
TEST_F(TextInput, WithoutMemoryReportsAndLeavesTheBuffer) {
    std::vector<uint32_t> held;
    for (uint32_t size : {65536u, 4096u, 256u, 16u})
        while (const uint32_t h = MEM_AllocDefault(size)) held.push_back(h);
    error_capture::take();
    static char buffer[9];
    std::strcpy(buffer, "keep");
    const Pixels before = screen_pixels();
    Input_text(8, 0, Game_ToGame(buffer));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(screen_pixels(), before);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Module_depth, 0);
    int reports = 0;
    for (const std::string& line : error_capture::take()) reports += line.find("Out of memory.") != std::string::npos;
    EXPECT_GE(reports, 1);
    for (uint32_t h : held) MEM_FreeMemory(h);
}


// ---- Member selection -----------------------------------------------------------------------

constexpr int PW = MEMBER_SLOT_WIDTH, PH = MEMBER_SLOT_HEIGHT;
constexpr int kWinX = (360 - 270) / 2, kWinY = (192 - 99) / 2;

// Portrait of member m: 100 + 10m + (i % 5), transparent at (5, 5).
uint8_t portrait_pixel(int m, int x, int y) { return x == 5 && y == 5 ? 0 : uint8_t(100 + 10 * m + (y * PW + x) % 5); }

// The member's refusal: member 3 is too tired; members in `left_out` get no slot.
uint16_t g_left_out = 0;
uint16_t member_test(uint32_t character) {
    for (uint16_t m = 1; m <= 6; m++)
        if (PartyMemberHandles[m - 1].character_data == character) {
            if (g_left_out & (1u << (m - 1))) return 0xFFFF;
            return m == 3 ? 600 : 0;
        }
    return 0;
}

class MemberSelection : public Requesters {
protected:
    void SetUp() override {
        Requesters::SetUp();
        g_left_out = 0;
        for (uint16_t m = 1; m <= 6; m++) join(m);
        on_refresh = [this] {
            const UiObject* w = UI_Object(Object_layers[Object_layer_depth].root);
            if (!w || w->ui_class != Member_window_class()) return;
            Seen s;
            s.screen = displayed();
            for (uint16_t c = w->child; c;) {
                const UiObject* o = UI_Object(c);
                s.slot_x.push_back(o->window_x);
                s.members.push_back(reinterpret_cast<const MemberSlot*>(o)->member);
                c = o->next;
            }
            seen.push_back(s);
        };
    }
    void join(uint16_t m) {
        party_test::Record r = party_test::character_record();
        r.text(offsetof(CharacterData, names) + CHARACTER_NAME_SIZE * LANGUAGE_ENGLISH, "Member" + std::to_string(m));
        PartyMemberHandles[m - 1].character_data = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
        std::string portrait(PW * PH, '\0');
        for (int y = 0; y < PH; y++)
            for (int x = 0; x < PW; x++) portrait[y * PW + x] = char(portrait_pixel(m, x, y));
        PartyMemberHandles[m - 1].small_portrait = handle_with(portrait);
        PartyList[m] = uint16_t(10 + m);
    }
    static int slot_screen_x(int i) { return kWinX + 23 + 38 * i; }
    struct Seen {
        Pixels screen;
        std::vector<int16_t> slot_x;
        std::vector<uint16_t> members;
    };
    std::vector<Seen> seen;
};

// Six members, member 3 refused: slots at x 23 to 213 in the read-back, the
// refused one tinted; its click explains and keeps the window, member 5's
// click chooses, highlighted and pressed on the way.
TEST_F(MemberSelection, RefusedMemberExplainsAndAnotherIsChosen) {
    static char title[] = "Who?";
    const Pixels before = screen_pixels();
    uint32_t t = click(20, slot_screen_x(2) + 17, kWinY + 11 + 18);
    click(t, slot_screen_x(4) + 17, kWinY + 11 + 18);
    EXPECT_EQ(Select_party_member(Game_ToGame(title), Game_RoutineId(&member_test), 0), 5);
    ASSERT_FALSE(seen.empty());
    const Seen& first = seen.front();
    EXPECT_EQ(first.slot_x, (std::vector<int16_t>{23, 61, 99, 137, 175, 213}));
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const int x = slot_screen_x(i), y = kWinY + 11;
        EXPECT_EQ(at(first.screen, x + 1, y + 1), portrait_pixel(i + 1, 1, 1)) << "the portrait";
        EXPECT_EQ(at(first.screen, x + PW - 1, y + PH - 1), portrait_pixel(i + 1, PW - 1, PH - 1));
        const uint8_t through = at(first.screen, x + 5, y + 5);  // the transparent pixel
        if (i == 2) EXPECT_TRUE(through >= uint8_t(242 + 176) && through <= uint8_t(252 + 176)) << int(through);
        else EXPECT_TRUE(through >= 242 && through <= 252) << int(through);
    }
    // Member 5's portrait lightened through table 5 (+96) and darkened
    // through table 3 (+64) at some refreshes.
    bool highlighted = false, pressed = false;
    const uint8_t p = portrait_pixel(5, 1, 1);
    for (const Seen& s : seen) {
        const uint8_t v = at(s.screen, slot_screen_x(4) + 1, kWinY + 12);
        highlighted |= v == uint8_t(p + 96);
        pressed |= v == uint8_t(p + 64);
    }
    EXPECT_TRUE(highlighted);
    EXPECT_TRUE(pressed);
    bool refused_shown = false, named = false;
    for (const std::string& s : status_texts) {
        refused_shown |= s == "Too tired";
        named |= s == "Member5";
    }
    EXPECT_TRUE(refused_shown);
    EXPECT_TRUE(named) << "Describe names the member";
    EXPECT_EQ(screen_pixels(), before);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(claimed_handles(), 0);
}

// A right click closes with 0xFFFF when the right-click text is 0, else
// shows the text and the window stays.
// The title prints inside its box in the window, wherever the window lies:
// the box of "Who?" differs from the box of an empty title.
TEST_F(MemberSelection, TheTitlePrintsInItsBox) {
    static char title[] = "Who?", empty[] = "";
    std::vector<Pixels> boxes;
    uint32_t tick = click(20, slot_screen_x(0) + 17, kWinY + 11 + 18);
    click(tick, slot_screen_x(0) + 17, kWinY + 11 + 18);
    for (char* t : {empty, title}) {
        seen.clear();
        EXPECT_EQ(Select_party_member(Game_ToGame(t), 0, 0), 1);
        ASSERT_FALSE(seen.empty());
        Pixels box;
        for (int y = kWinY + 57; y < kWinY + 57 + 28; y++)
            for (int x = kWinX + 15; x < kWinX + 15 + 239; x++) box.push_back(at(seen.front().screen, x, y));
        boxes.push_back(box);
    }
    EXPECT_NE(boxes[0], boxes[1]);
}

TEST_F(MemberSelection, RightClickClosesOrExplains) {
    struct Case {
        uint16_t text;
        uint16_t result;
        const char* status;
    };
    for (const Case c : {Case{0, 0xFFFF, nullptr}, Case{601, 1, "Pick one"}}) {
        SCOPED_TRACE(c.text);
        status_texts.clear();
        uint32_t t = click(game.ticks() + 20, 180, 120, SDL_BUTTON_RIGHT);
        click(t, slot_screen_x(0) + 17, kWinY + 11 + 18);
        EXPECT_EQ(Select_party_member(0, 0, c.text), c.result);
        bool shown = false;
        for (const std::string& s : status_texts) shown |= c.status && s == c.status;
        EXPECT_EQ(shown, c.status != nullptr);
        EXPECT_EQ(Module_depth, 0);
        game.frames(60);  // the clicks not used
        seen.clear();
    }
}

// Which members get slots, and where; no window when none may be chosen.
TEST_F(MemberSelection, SlotsCloseUpAndAnEmptyChoiceShowsNoWindow) {
    struct Case {
        uint16_t present;   // bit m - 1
        uint16_t left_out;  // test answers 0xFFFF
        std::vector<int16_t> xs;
        std::vector<uint16_t> members;
        uint16_t result;
    };
    const Case cases[] = {
        {0b111111, 0b000010, {42, 80, 118, 156, 194}, {1, 3, 4, 5, 6}, 0xFFFF},
        {0b000100, 0, {118}, {3}, 0},   // member 3 alone and refused: no window
        {0b010000, 0, {118}, {5}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present);
        for (uint16_t m = 1; m <= 6; m++) PartyList[m] = c.present & (1u << (m - 1)) ? uint16_t(10 + m) : 0;
        g_left_out = c.left_out;
        seen.clear();
        if (c.result == 0xFFFF) click(game.ticks() + 20, 180, 120, SDL_BUTTON_RIGHT);
        EXPECT_EQ(Select_party_member(0, Game_RoutineId(&member_test), 0), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].slot_x, c.xs);
        EXPECT_EQ(seen[0].members, c.members);
        game.frames(40);
    }
}


// ---- Dictionary window ----------------------------------------------------------------------

std::string dictionary_word(uint16_t j) {
    const uint32_t d = MEM_ClaimPointer(Dictionary_handle);
    std::string w = Game_ToHostAs<const char>(d + uint32_t(j) * DICTIONARY_ENTRY_SIZE);
    MEM_ReleasePointer(Dictionary_handle);
    return w;
}

// Word number -> flags bit 0 (array 6) and bit 1 (array 8); each is known (array 5).
void know(const std::map<uint16_t, uint16_t>& words) {
    for (const auto& [k, f] : words) {
        Modify_bit(5, k, 1);
        if (f & 1) Modify_bit(6, k, 1);
        if (f & 2) Modify_bit(8, k, 1);
    }
}

class Dictionary : public Requesters {
protected:
    void SetUp() override {
        Requesters::SetUp();
        on_refresh = [this] {
            const UiObject* w = UI_Object(Object_layers[Object_layer_depth].root);
            if (!w || w->ui_class != Dictionary_window_class()) return;
            const auto* d = reinterpret_cast<const DictionaryWindow*>(w);
            Seen s{w->x, w->y, w->width, w->height, d->count, d->scroll_bar != 0, 0, -1, 0};
            for (uint16_t c = w->child; c;) {
                const UiObject* o = UI_Object(c);
                if (o->ui_class == Dictionary_entry_class()) s.entries++;
                else if (c != d->scroll_bar) s.button_y = o->window_y;
                c = o->next;
            }
            if (d->scroll_bar) s.top = uint16_t(Execute_method(d->scroll_bar, UI_GET_VALUE, 0));
            seen.push_back(s);
        };
    }
    struct Seen {
        int16_t x, y;
        uint16_t width, height, count;
        bool scroll_bar;
        int entries;
        int button_y;
        uint16_t top;
    };
    std::vector<Seen> seen;
    // The type button's centre for a window of n words (n <= 12).
    static std::pair<int, int> button_centre(int n) {
        const int h = 11 * n + 42;
        return {(360 - 127) / 2 + 28 + 35, (240 - h) / 2 + 12 + 11 * n + 5 + 6};
    }
};

// Flags first, within them words without bit 1 first, then the letters
// folded and the shorter word first; only a word's lowest number counts.
TEST_F(Dictionary, KnownWordsSortByFlagsThenLetters) {
    Start_test_dialogue(0);
    know({{0, 1}, {1, 0}, {2, 3}, {3, 1}});
    Modify_bit(5, 900, 1);  // 'Ring' is known; 'ring' (4) is not
    Modify_bit(5, 600, 1);  // the second number of 'ant' alone would not list it
    static KnownWordEntry list[DICTIONARY_WORDS];
    const uint16_t n = Build_known_word_list(Game_ToGame(list));
    GFX_ShellSort(&Swap_known_words, &Compare_known_words, n, Game_ToGame(list));
    std::vector<std::pair<std::string, uint16_t>> got;
    for (uint16_t i = 0; i < n; i++) got.push_back({dictionary_word(list[i].word), list[i].flags});
    const std::vector<std::pair<std::string, uint16_t>> want = {
        {"ant", 1}, {"Zebra", 1}, {"Bee", 3}, {"apple", 0}, {"Ring", 0}};
    EXPECT_EQ(got, want);

    End_test_dialogue();
    Start_test_dialogue(0);
    Modify_bit(5, 600, 1);
    EXPECT_EQ(Build_known_word_list(Game_ToGame(list)), 0) << "word 600 is not the lowest number of 'ant'";
    EXPECT_EQ(ERROR_num_errors, 0);
}

// Size, scroll bar, entries and button by the number of known words; outside
// a conversation nothing is read from the flag arrays (no error entries) and
// only the debug switch lists words.
TEST_F(Dictionary, WindowSizeFollowsTheKnownWords) {
    struct Case {
        const char* what;
        bool conversation;
        uint16_t debug;
        int known;  // words 0 .. known - 1 made known
        uint16_t width, height;
        bool scroll_bar;
        int entries, button_y;
    };
    const Case cases[] = {
        {"13 words", true, 0, 13, 138, 174, true, 12, 12 + 132 + 5},
        {"12 words", true, 0, 12, 127, 174, false, 12, 12 + 132 + 5},
        {"none", true, 0, 0, 127, 42, false, 0, 17},
        {"outside a conversation", false, 0, 0, 127, 42, false, 0, 17},
        {"debug switch outside", false, 1, 0, 138, 174, true, 12, 12 + 132 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        if (c.conversation) {
            Start_test_dialogue(0);
            for (int k = 0; k < c.known; k++) Modify_bit(5, uint16_t(k), 1);
        }
        DebugSwitch = c.debug;
        ERROR_ClearStack();
        click(game.ticks() + 20, 180, 100, SDL_BUTTON_RIGHT);
        EXPECT_EQ(Open_dictionary_window(), DICTIONARY_NO_CHOICE);
        EXPECT_EQ(ERROR_num_errors, 0);
        ASSERT_FALSE(seen.empty());
        const Seen& s = seen.front();
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.x, (360 - c.width) / 2);
        EXPECT_EQ(s.y, (240 - c.height) / 2);
        EXPECT_EQ(s.scroll_bar, c.scroll_bar);
        EXPECT_EQ(s.entries, c.entries);
        EXPECT_EQ(s.button_y, c.button_y);
        EXPECT_EQ(Known_word_list_handle, 0u) << "the list is freed with the window";
        EXPECT_EQ(Module_depth, 0);
        End_test_dialogue();
        DebugSwitch = 0;
        game.frames(40);
    }
}

// With a scroll bar a letter key brings the first word with that letter to
// the top; a digit changes nothing.
TEST_F(Dictionary, LetterKeysMoveTheTopRow) {
    Start_test_dialogue(0);
    for (uint16_t k : {3, 5, 6, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) Modify_bit(5, k, 1);
    uint32_t t = key(30, SDLK_m);
    t = key(t + 10, SDLK_1);
    click(t + 10, 180, 100, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Open_dictionary_window(), DICTIONARY_NO_CHOICE);
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.front().count, 13);
    std::vector<uint16_t> tops;
    for (const Seen& s : seen)
        if (tops.empty() || tops.back() != s.top) tops.push_back(s.top);
    EXPECT_EQ(tops, (std::vector<uint16_t>{0, 1})) << "'ant', then 'Mage' on top; '1' changes nothing";
}

// Entries print their word over the window's ground in ink 8 (no flag),
// 2 (bit 0) or 1 (bits 0 and 1), as the read-back shows.
TEST_F(Dictionary, EntriesPrintInTheirInks) {
    Start_test_dialogue(0);
    know({{3, 0}, {2, 1}, {0, 3}});  // sorted: Bee (ink 2), Zebra (ink 1), ant (ink 8)
    struct Row {
        const char* word;
        uint16_t ink;
    };
    static const Row rows[] = {{"Bee", 2}, {"Zebra", 1}, {"ant", 8}};
    static std::vector<bool> matched;
    matched.clear();
    on_refresh = [] {
        const UiObject* w = UI_Object(Object_layers[Object_layer_depth].root);
        if (!w || w->ui_class != Dictionary_window_class() || !matched.empty() || timer_value < 20) return;
        const Pixels shown = displayed();
        OPM scratch{};
        ASSERT_EQ(OPM_New(w->width, w->height, 1, Game_ToGame(&scratch), 0), 1);
        static char word[8];
        for (int r = 0; r < 3; r++) {
            const int16_t x = 13, y = int16_t(12 + 11 * r);
            Draw_window_background(Game_ToGame(&scratch), x, y, 100, 10);
            std::strcpy(word, rows[r].word);
            TEXT_SetDefaultInk(rows[r].ink);
            TEXT_Print(Game_ToGame(&scratch), int16_t(x + 2), int16_t(y + 1), Game_ToGame(word));
            bool same = true;
            for (int j = 0; j < 10; j++)
                for (int i = 0; i < 100; i++)
                    same &= at(shown, w->x + x + i, w->y + y + j) ==
                            Game_ToHostAs<uint8_t>(scratch.data)[(y + j) * w->width + x + i];
            matched.push_back(same);
        }
        OPM_Del(Game_ToGame(&scratch));
    };
    game.move(5, 10, 10);  // to the window's corner, away from the entries
    click(40, 10, 10, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Open_dictionary_window(), DICTIONARY_NO_CHOICE);
    EXPECT_EQ(matched, (std::vector<bool>{true, true, true}));
}

// The button asks for a word: a dictionary word in any letter case returns
// it, an unknown word returns 0xFFFE and stays for UNKN, an empty input
// leaves the window open.
TEST_F(Dictionary, TypedWordsAreLookedUp) {
    struct Case {
        const char* typed;
        uint16_t result;
        const char* unknown;
    };
    const Case cases[] = {{"RING", 4, ""}, {"xyzzy", DICTIONARY_TYPED_UNKNOWN, "xyzzy"}, {"", 0xFFFF, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Start_test_dialogue(0);
        know({{0, 0}, {1, 0}});
        const auto [bx, by] = button_centre(2);
        uint32_t t = click(game.ticks() + 20, bx, by);
        t = type(t, c.typed);
        t = key(t, SDLK_RETURN);
        if (!*c.typed) click(t + 20, bx, by - 30, SDL_BUTTON_RIGHT);
        const Pixels before = screen_pixels();
        EXPECT_EQ(Open_dictionary_window(), c.result);
        EXPECT_STREQ(Unknown_word_buffer, c.unknown);
        auto* unkn = Game_RoutinePtr<GameTextCommandHandler>(Game_command_table[0].handler);
        ASSERT_NE(unkn, nullptr);
        EXPECT_EQ(text_at(unkn(0, 0)), c.unknown);
        EXPECT_EQ(screen_pixels(), before);
        EXPECT_EQ(Module_depth, 0);
        End_test_dialogue();
        game.frames(40);
    }
}


// ---- Item selection -------------------------------------------------------------------------

constexpr int kItemWinX = (360 - 213) / 2, kItemWinY = (240 - 120) / 2;

// Screen centre of entry k (1-33) of the grid.
std::pair<int, int> entry_centre(int k) {
    return {kItemWinX + 12 + 1 + 17 * ((k - 1) % 11) + 8, kItemWinY + 10 + 1 + 21 * ((k - 1) / 11) + 10};
}

// Item 7 is refused with system text 600.
uint16_t item_test(uint32_t character, uint32_t packet) {
    EXPECT_GE(packet, character + Character_slot_offset(1));
    EXPECT_LE(packet, character + Character_slot_offset(33));
    return Game_ToHostAs<ItemPacket>(packet)->item == 7 ? 600 : 0;
}

class ItemSelection : public Requesters {
protected:
    void SetUp() override {
        Requesters::SetUp();
        Item_graphics_handle = 0;
        on_refresh = [this] {
            const UiObject* w = UI_Object(Object_layers[Object_layer_depth].root);
            if (!w || w->ui_class != Item_select_window_class()) return;
            const auto* iw = reinterpret_cast<const ItemSelectWindow*>(w);
            Seen s{displayed(), {}};
            const auto* packets = Game_ToHostAs<ItemPacket>(iw->init.packets);
            for (int i = 0; i < ITEM_SELECT_ENTRIES; i++) s.items.push_back(packets[i].item);
            seen.push_back(s);
        };
    }
    // Member m of the race with items (slot number -> item number).
    void join(uint16_t m, uint8_t race, const std::map<int, uint16_t>& items) {
        party_test::Record r = party_test::character_record();
        r.u8(2, race);
        for (const auto& [slot, item] : items) party_test::put_packet(r, party_test::slot_at(size_t(slot)), 1, item);
        PartyMemberHandles[m - 1].character_data = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
        PartyList[m] = uint16_t(10 + m);
    }
    struct Seen {
        Pixels screen;
        std::vector<uint16_t> items;
    };
    std::vector<Seen> seen;
};

// Body slots first (slot 3 only for race 1), then the backpack; the entry
// clicked gives its slot number; a refused item is tinted in the read-back
// and its click explains.
TEST_F(ItemSelection, ListsBodyThenBackpackAndReturnsSlotNumbers) {
    const std::map<int, uint16_t> items = {{1, 1}, {3, 3}, {4, 4}, {10, 10}, {12, 7}};
    join(1, 1, items);
    join(2, 0, items);
    struct Case {
        uint16_t member;
        int click;  // entry clicked last
        std::vector<uint16_t> listed;
        uint16_t result;
    };
    const Case cases[] = {
        {1, 4, {1, 3, 4, 10, 7}, 10},  // race 1 sees body slot 3; entry 4 is backpack slot 10
        {2, 2, {1, 4, 10, 7}, 4},      // another race does not; the second entry is slot 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        game.move(game.ticks() + 1, 10, 10);  // off the grid: no entry highlighted
        game.frames(5);
        seen.clear();
        status_texts.clear();
        const int refused = int(c.listed.size());  // item 7 is the last entry
        auto [rx, ry] = entry_centre(refused);
        uint32_t t = click(game.ticks() + 20, rx, ry);
        auto [cx, cy] = entry_centre(c.click);
        click(t, cx, cy);
        const Pixels before = screen_pixels();
        EXPECT_EQ(Select_member_item(c.member, 0, Game_RoutineId(&item_test)), c.result);
        ASSERT_FALSE(seen.empty());
        std::vector<uint16_t> want = c.listed;
        want.resize(ITEM_SELECT_ENTRIES, 0);
        EXPECT_EQ(seen[0].items, want);
        // Slot ground: the window's (242-252), the list's sunken inside
        // (+48), then table 3 (+64) or, refused, table 10 (+176).
        for (int k = 1; k <= refused; k++) {
            auto [x, y] = entry_centre(k);
            const uint8_t v = at(seen[0].screen, x, y);
            const int add = k == refused ? 48 + 176 : 48 + 64;
            EXPECT_TRUE(v >= uint8_t(242 + add) && v <= uint8_t(252 + add)) << "entry " << k << ": " << int(v);
        }
        bool explained = false;
        for (const std::string& s : status_texts) explained |= s == "Too tired";
        EXPECT_TRUE(explained);
        EXPECT_EQ(screen_pixels(), before);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(claimed_handles(), 0);
        game.frames(40);
    }
}

// The title prints inside its box at the window's foot, wherever the window
// lies: the box of "Which item?" differs from the box of an empty title.
TEST_F(ItemSelection, TheTitlePrintsInItsBox) {
    join(1, 0, {{10, 10}});
    static char title[] = "Which item?", empty[] = "";
    std::vector<Pixels> boxes;
    const uint32_t tick = click(game.ticks() + 20, 180, 100, SDL_BUTTON_RIGHT);
    click(tick, 180, 100, SDL_BUTTON_RIGHT);
    for (char* t : {empty, title}) {
        seen.clear();
        EXPECT_EQ(Select_member_item(1, Game_ToGame(t), 0), 0xFFFF);
        ASSERT_FALSE(seen.empty());
        const int top = kItemWinY + ITEM_SELECT_HEIGHT - 40;
        Pixels box;
        for (int y = top; y < top + 28; y++)
            for (int x = kItemWinX + 14; x < kItemWinX + 14 + 185; x++) box.push_back(at(seen.front().screen, x, y));
        boxes.push_back(box);
    }
    EXPECT_NE(boxes[0], boxes[1]);
}

// A right click closes without a choice; an absent member gets no window.
TEST_F(ItemSelection, RightClickOrAbsentMemberGivesNoChoice) {
    join(1, 0, {});
    click(game.ticks() + 20, 180, 100, SDL_BUTTON_RIGHT);
    static char title[] = "Which item?";
    EXPECT_EQ(Select_member_item(1, Game_ToGame(title), 0), 0xFFFF);
    EXPECT_FALSE(seen.empty()) << "a member without items still gets the empty grid";
    seen.clear();
    EXPECT_EQ(Select_member_item(3, 0, 0), 0xFFFF);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Module_depth, 0);
}

}  // namespace
