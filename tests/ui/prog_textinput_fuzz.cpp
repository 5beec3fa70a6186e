// Seeded fuzzer of the text input field and the dictionary window's word
// list: each input either opens an input field (any max length and width,
// any starting text, terminated or not) and sends it a run of key codes,
// clicks and refreshes, or builds a dictionary from its words and lists and
// sorts the known words under any flags, in or out of a conversation.
//
//   prog_textinput_fuzz [SECONDS [SEED]]
//
// Field: after every step the text is length characters long and no longer
// than max length, its width is measured again, and nothing past the
// buffer's max length + 1 bytes changed; once closed every stack is back.
// Word list: every listed word once, in the sort's order; outside a
// conversation no error entry, and nothing listed without the debug switch.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/dialogue_setup.h"
#include "src/bit_arrays.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/dictionary_window.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/ui/pointers.h"
#include "src/ui/textinput.h"
#include "support/ui_game.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/text.h"

extern const char kFuzzName[] = "textinput";
void fuzz_setup();
void fuzz_one(const uint8_t* data, size_t size);
void fuzz_teardown();
std::vector<std::string> fuzz_seeds();
std::vector<std::string> fuzz_dictionary();

#include "support/fuzz_driver.h"

namespace {

ui_game::Game g_game;
const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;
uint64_t g_keys = 0, g_lists = 0;

constexpr size_t kBuffer = 96;
uint8_t g_buffer[kBuffer];

uint8_t next_byte() { return g_at < g_size ? g_data[g_at++] : 0; }
bool more() { return g_at < g_size; }

void field_round() {
    const uint16_t max = uint16_t(next_byte() % 48);
    const uint16_t width = uint16_t(8 + next_byte());
    const int16_t x = int16_t(next_byte() * 2 - 100), y = int16_t(next_byte() - 10);
    std::memset(g_buffer, 0xA5, kBuffer);
    const size_t start = next_byte() % 64;
    for (size_t i = 0; i < start; i++) g_buffer[i] = uint8_t(next_byte() | 1);
    if (next_byte() & 1) g_buffer[start] = 0;  // else the text runs on into the 0xA5 bytes
    // The field owns max length + 1 bytes; the rest must stay as it is.
    const std::vector<uint8_t> beyond(g_buffer + max + 1, g_buffer + kBuffer);

    Push_module(Game_ToGame(&TextInputModule));
    TextInputRecord record{max, Game_ToGame(g_buffer)};
    const uint16_t h = Add_object(0, Text_input_class(), Game_ToGame(&record), x, y, width, 9);
    fuzz::check(h != 0, "no input field");
    InputEvent event{};
    uint32_t cell = Game_ToGame(&event);
    while (more() && Object_exists(h)) {
        const uint16_t code = uint16_t(next_byte() | next_byte() << 8);
        if (code >> 8 == 0xFE) {
            switch (code & 3) {
                case 0: Execute_method(h, UI_LEFT_CLICK, 0); break;
                case 1: Execute_method(h, UI_RIGHT_CLICK, 0); break;
                default: Execute_method(h, UI_UPDATE, 0); break;
            }
        } else {
            event = InputEvent{};
            event.code = 1;
            event.key = code;
            Execute_method(h, UI_KEY, Game_ToGame(&cell));
            g_keys++;
        }
        fuzz::check(std::memcmp(beyond.data(), g_buffer + max + 1, beyond.size()) == 0,
                    "bytes written past max length + 1");
        const UiTextInput* t = UI_Object(h) ? reinterpret_cast<const UiTextInput*>(UI_Object(h)) : nullptr;
        const size_t length = strnlen(reinterpret_cast<const char*>(g_buffer), max + 1);
        fuzz::check(length <= max, "text longer than max length");
        if (!t) break;
        fuzz::check(t->length == length, "length does not match the text");
        fuzz::check(t->text_width == TEXT_GetTextWidth(Game_ToGame(g_buffer)), "text width not measured");
    }
    if (Object_exists(h)) {
        event = InputEvent{};
        event.code = 1;
        event.key = 281;
        Execute_method(h, UI_KEY, Game_ToGame(&cell));
    }
    fuzz::check(!Object_exists(h), "Enter did not close the field");
    fuzz::check(Module_depth == 0 && Object_layer_depth == 0, "module or layer left");
    fuzz::check(TEXT_PADepth == 0 && TEXT_StyleDepth == 0, "print area or style left");
    fuzz::check(Mouse_area_depth == 0 && Pointer_hide_count == 0, "mouse area or hiding left");
    fuzz::check(std::memcmp(beyond.data(), g_buffer + max + 1, beyond.size()) == 0, "bytes written past max length + 1");
}

void list_round() {
    const uint8_t mode = next_byte();
    Dictionary_handle = MEM_AllocDefault(DICTIONARY_WORDS * DICTIONARY_ENTRY_SIZE);
    fuzz::check(Dictionary_handle != 0, "no memory for the dictionary");
    Dictionary_word_count = 0;
    for (uint16_t& w : WordNumberTable) w = NO_DICTIONARY_WORD;
    const bool conversation = mode & 1;
    if (conversation) Start_test_dialogue(0);
    DebugSwitch = (mode & 2) ? 1 : 0;
    char word[32];
    while (more()) {
        const uint8_t op = next_byte();
        const uint16_t k = uint16_t((next_byte() | next_byte() << 8) % DICTIONARY_WORDS);
        if (op & 0x80) {
            if (conversation) Modify_bit(uint16_t(op & 1 ? 5 : op & 2 ? 6 : 8), k, 1);
            continue;
        }
        const size_t n = op % 24;
        std::memset(word, 0, sizeof word);
        for (size_t i = 0; i < n; i++) word[i] = char(next_byte() | 1);
        Add_dictionary_word(Game_ToGame(word), k);
    }
    ERROR_ClearStack();
    const uint32_t handle = MEM_AllocDefault(DICTIONARY_WORDS * sizeof(KnownWordEntry));
    fuzz::check(handle != 0, "no memory for the list");
    MEM_ClearMemory(handle);
    const uint32_t list = MEM_ClaimPointer(handle);
    const uint16_t n = Build_known_word_list(list);
    GFX_ShellSort(&Swap_known_words, &Compare_known_words, n, list);
    g_lists++;
    fuzz::check(n <= Dictionary_word_count, "more words listed than the dictionary holds");
    if (!conversation) {
        fuzz::check(ERROR_num_errors == 0, "flag arrays read outside a conversation");
        fuzz::check(DebugSwitch || n == 0, "words listed outside a conversation");
    }
    const KnownWordEntry* e = Game_ToHostAs<KnownWordEntry>(list);
    std::vector<bool> listed(Dictionary_word_count, false);
    for (uint16_t i = 0; i < n; i++) {
        fuzz::check(e[i].word < Dictionary_word_count && !listed[e[i].word], "word listed twice or unknown");
        listed[e[i].word] = true;
        fuzz::check(e[i].flags <= 3, "flags beyond bits 0 and 1");
        if (i + 1 < n) fuzz::check(Compare_known_words(i, i + 1, list) == 0, "list out of order");
    }
    MEM_ReleasePointer(handle);
    MEM_FreeMemory(handle);
    MEM_KillMemory(Dictionary_handle);
    Dictionary_handle = 0;
    Dictionary_word_count = 0;
    End_test_dialogue();
    DebugSwitch = 0;
    ERROR_ClearStack();
}

}  // namespace

void fuzz_setup() {
    static MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 512 * 1024, 0};
    fuzz::check(MEM_Init(1, Game_ToGame(&request)) == 1, "memory manager");
    ERROR_Init(nullptr);
    TEXT_InitFonts();
    TEXT_DefaultStyle = TextStyle{1, 0, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font0), TEXT_JUSTIFIED, TEXT_NORS};
}

void fuzz_one(const uint8_t* data, size_t size) {
    g_data = data;
    g_size = size;
    g_at = 0;
    fuzz::check(g_game.start(0), "test game");
    TEXT_ResetStyleStack();
    TEXT_ResetPA();
    if (next_byte() & 1) list_round();
    else field_round();
    fuzz::check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    g_game.stop();
}

void fuzz_teardown() {
    ui_game::close_window();
    MEM_Exit();
    std::printf("textinput fuzz: %llu keys, %llu word lists\n", static_cast<unsigned long long>(g_keys),
                static_cast<unsigned long long>(g_lists));
}

std::vector<std::string> fuzz_seeds() {
    using namespace std::string_literals;
    return {
        // A field of 8 with "abc", typing, Backspace, Escape, Enter.
        "\x00\x08\x60\x40\x50\x03" "abc\x00" "d\x00" "e\x00\x10\x01\x00\x01\xFE\xFE" "f\x00\x19\x01"s,
        // A long text cut to 4, then a right click.
        "\x00\x04\x30\x10\x10\x0A" "abcdefghij\x01" "x\x00\x01\xFE"s,
        // Word lists: in a conversation with flags, then with the debug switch outside one.
        "\x01\x01\x05\x03\x00" "Zebra\x05\x01\x00" "apple\x03\x02\x00" "Bee\x03\x03\x00" "ant\x81\x00\x00\x82\x00\x00"
        "\x81\x03\x00\x82\x03\x00\x81\x01\x00\x81\x02\x00\x84\x02\x00"s,
        "\x01\x02\x04\x00\x00" "ring\x04\x01\x00" "Ring\x04\x02\x00" "RING"s,
    };
}

std::vector<std::string> fuzz_dictionary() {
    using namespace std::string_literals;
    return {"\x00\x01"s, "\x10\x01"s, "\x19\x01"s, "\x01\xFE"s, "\xFE\xFE"s, "\x02\xFE"s, "\x81\x00\x00"s};
}
