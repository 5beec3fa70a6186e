// The dictionary window: the words the running conversation made known,
// sorted, in a small modal window (a scroll bar above 12 words), and a
// button to type a word.
//
// Known-word list: a 6000-byte block of up to 1500 KnownWordEntry records,
// built when the window opens and freed when it closes. Flag bits: bit 0
// the word's bit in flag array 6, bit 1 its bit in array 8. A word is listed
// when the bit of its lowest word number is set in array 5, or always while
// the debug switch is on. Outside a conversation the arrays do not exist and
// are not read: only the debug switch lists words then.
//
// DictionaryWindow (126 bytes): WindowObject, then
//   118    4    game address of the caller's u16 result
//   122    2    number of known words n
//   124    2    handle of the scroll bar, 0 = none
// DictionaryEntry (28 bytes): UiObject header, u16 row 0-11.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

#pragma pack(push, 1)
struct KnownWordEntry {
    uint16_t word;
    uint16_t flags;
};

struct DictionaryWindow {
    WindowObject window;
    uint32_t result;
    uint16_t count;
    uint16_t scroll_bar;
};

struct DictionaryEntry {
    UiObject header;
    uint16_t row;
};
#pragma pack(pop)
static_assert(sizeof(KnownWordEntry) == 4);
static_assert(sizeof(DictionaryWindow) == 126);
static_assert(offsetof(DictionaryWindow, result) == 118);
static_assert(offsetof(DictionaryWindow, scroll_bar) == 124);
static_assert(sizeof(DictionaryEntry) == 28);

constexpr uint16_t DICTIONARY_TYPED_UNKNOWN = 0xFFFE;
constexpr uint16_t DICTIONARY_NO_CHOICE = 0xFFFF;
constexpr uint16_t DICTIONARY_BUTTON_TEXT = 507;

// Memory handle of the known-word list while a dictionary window is open.
extern uint32_t Known_word_list_handle;

// The chosen dictionary word; 0xFFFE for a typed word the dictionary does
// not hold (it is then in Unknown_word_buffer); 0xFFFF for no choice.
uint16_t Open_dictionary_window();
// The known words into the list at the game address `list`; their number.
uint16_t Build_known_word_list(uint32_t list);
// Compare and swap callbacks of the sort (context: the list's address).
int16_t Compare_known_words(int32_t a, int32_t b, uint32_t list);
void Swap_known_words(int32_t a, int32_t b, uint32_t list);
void Dictionary_scrolled(uint32_t scroll_bar);
void Dictionary_type_word(uint32_t button);

uint32_t Dictionary_window_class();
uint32_t Dictionary_entry_class();
