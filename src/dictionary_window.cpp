// The dictionary window.
#include "src/dictionary_window.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/debug.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/statarea.h"
#include "src/ui/buttons.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/refresh.h"
#include "src/ui/scrollbar.h"
#include "src/ui/textinput.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"
#include "zk/text.h"

namespace {

// Shows the words the player can pick in a window and returns the dictionary number of the chosen
// one. Opening it builds a list of word numbers with flags, sorts it and sizes the window to it;
// an entry object stores just its row and adds the scroll position when it draws or is clicked. A
// click on an entry, or a word typed through the button, writes the caller's result cell and then
// closes the window. The list handle is a global that init sets and exit frees, so one such window
// can be open at a time.
constexpr const char* kSource = "src\\gametext";
constexpr uint32_t kListBytes = DICTIONARY_WORDS * sizeof(KnownWordEntry);
constexpr uint16_t kVisibleRows = 12;
constexpr int16_t kEntryX = 13, kEntryY = 12;
// The row step is the entry height plus a one-pixel gap.
constexpr uint16_t kEntryWidth = 100, kEntryHeight = 10, kRowStep = 11;
constexpr int kHighlight = 6;  // shading table: 20 % toward white

// The button's label cell: the address of system text 507.
uint32_t g_button_label = 0;

// Raises a to z only; other bytes, accented letters among them, keep their value and so sort by
// it.
uint8_t fold(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

KnownWordEntry* entries(uint32_t list) { return Game_ToHostAs<KnownWordEntry>(list); }

// The dictionary word's text (claimed and released by the caller).
const uint8_t* word_text(uint32_t dictionary, uint16_t word) {
    return Game_ToHostAs<uint8_t>(dictionary + uint32_t(word) * DICTIONARY_ENTRY_SIZE);
}

DictionaryWindow* window_of(uint16_t handle, uint16_t line) {
    return Game_ToHostAs<DictionaryWindow>(Get_object_data(handle, line, kSource));
}

// Without a scroll bar every row fits, so the list starts at entry 0.
uint16_t top_row(const DictionaryWindow* w) {
    return w->scroll_bar ? uint16_t(Execute_method(w->scroll_bar, UI_GET_VALUE, 0)) : 0;
}

// The list entry an entry object shows now; false when none.
bool shown_entry(const DictionaryEntry& e, KnownWordEntry* out) {
    const DictionaryWindow* w = window_of(e.header.parent, 62);
    if (!w || !Known_word_list_handle) return false;
    // The count is taken before the scroll bar is asked for its value; w is not used after that
    // call.
    const uint16_t count = w->count;
    const uint32_t index = uint32_t(e.row) + top_row(window_of(e.header.parent, 63));
    if (index >= count) return false;
    *out = entries(MEM_ClaimPointer(Known_word_list_handle))[index];
    MEM_ReleasePointer(Known_word_list_handle);
    return true;
}

enum class Look { Normal, Pressed, Highlighted };

uint32_t draw_entry(uint32_t object, Look look) {
    // A copy, so nothing below depends on the object's address once shown_entry has run the scroll
    // bar's method.
    const DictionaryEntry e = *Game_ToHostAs<DictionaryEntry>(object);
    const uint32_t map = Current_OPM;
    const int16_t x = e.header.window_x, y = e.header.window_y;
    // The background goes down first, so a row with no list entry behind it ends up blank.
    Draw_window_background(map, x, y, kEntryWidth, kEntryHeight);
    if (look == Look::Pressed) Draw_pressed_box(map, x, y, kEntryWidth, kEntryHeight);
    if (look == Look::Highlighted)
        GFX_RecolourBox(map, x, y, kEntryWidth, kEntryHeight, Game_ToGame(ShadingTables[kHighlight]));
    KnownWordEntry entry{};
    if (!shown_entry(e, &entry)) return 0;
    // Bit 0 clear gives ink 8, bit 0 alone ink 2, both bits ink 1.
    TEXT_SetDefaultInk(!(entry.flags & 1) ? 8 : !(entry.flags & 2) ? 2 : 1);
    const uint32_t dictionary = MEM_ClaimPointer(Dictionary_handle);
    if (dictionary && entry.word < Dictionary_word_count)
        TEXT_Print(map, int16_t(x + 2), int16_t(y + 1), dictionary + uint32_t(entry.word) * DICTIONARY_ENTRY_SIZE);
    MEM_ReleasePointer(Dictionary_handle);
    return 0;
}

uint32_t init_entry(uint32_t object, uint32_t data, uint32_t) {
    Game_ToHostAs<DictionaryEntry>(object)->row = *Game_ToHostAs<uint16_t>(data);
    return 0;
}
uint32_t draw_entry_normal(uint32_t o, uint32_t, uint32_t) { return draw_entry(o, Look::Normal); }
uint32_t draw_entry_pressed(uint32_t o, uint32_t, uint32_t) { return draw_entry(o, Look::Pressed); }
uint32_t draw_entry_highlighted(uint32_t o, uint32_t, uint32_t) { return draw_entry(o, Look::Highlighted); }

uint32_t entry_left_click(uint32_t object, uint32_t, uint32_t) {
    const DictionaryEntry e = *Game_ToHostAs<DictionaryEntry>(object);
    if (!Track_left_click(object)) return 0;
    KnownWordEntry entry{};
    if (!shown_entry(e, &entry)) return 0;
    // The result is written while the window still exists, because its address is kept in the
    // window object.
    const DictionaryWindow* w = window_of(e.header.parent, 118);
    *Game_ToHostAs<uint16_t>(w->result) = entry.word;
    Execute_method(e.header.parent, UI_CLOSE, 0);
    return 0;
}

uint32_t init_window(uint32_t window, uint32_t data, uint32_t) {
    DictionaryWindow* w = Game_ToHostAs<DictionaryWindow>(window);
    const uint16_t handle = w->window.header.handle;
    // The data is the game address of the caller's result word, which a clicked entry or the typed
    // word fills later.
    w->result = data;
    Known_word_list_handle = MEM_AllocDefault(kListBytes);
    uint16_t n = 0;
    // If the allocation fails, n stays 0 and the window opens with only the button for typing a
    // word.
    if (Known_word_list_handle) {
        MEM_ClearMemory(Known_word_list_handle);
        const uint32_t list = MEM_ClaimPointer(Known_word_list_handle);
        n = Build_known_word_list(list);
        GFX_ShellSort(&Swap_known_words, &Compare_known_words, n, list);
        MEM_ReleasePointer(Known_word_list_handle);
    }
    // Looked up again by handle rather than trusting the address from before the allocation.
    w = window_of(handle, 140);
    w->count = n;
    // Beyond 12 words the window is 11 pixels wider for the scroll bar and its height stops
    // growing. Three words give 11 * 3 + 42 = 75; twelve give 174, the same height as a scrolling
    // list.
    const uint16_t width = n <= kVisibleRows ? 127 : 138;
    const uint16_t height = n <= kVisibleRows ? uint16_t(11 * n + 42) : 174;
    Set_object_size(handle, width, height);
    Set_object_position(handle, int16_t((int32_t(Screen_width) - width) / 2),
                        int16_t((int32_t(Screen_height) - height) / 2));
    uint16_t scroll_bar = 0;
    if (n > kVisibleRows) {
        // The bar stands level with the rows: twelve entries span 11 * 11 + 10 = 131 pixels from y
        // 12.
        ScrollBarInit init{n, 1, kVisibleRows, Game_RoutineId(&Dictionary_scrolled)};
        scroll_bar = Add_object(handle, Scroll_bar_class(), Game_ToGame(&init), 118, 12, 6, 131);
    }
    // Adding the bar may move the object pool, so the window is looked up once more.
    window_of(handle, 153)->scroll_bar = scroll_bar;
    const uint16_t rows = n < kVisibleRows ? n : kVisibleRows;
    for (uint16_t r = 0; r < rows; r++) {
        // A local cell is enough, as init_entry copies the number while the object is being added.
        uint16_t row = r;
        Add_object(handle, Dictionary_entry_class(), Game_ToGame(&row), kEntryX, int16_t(kEntryY + kRowStep * r),
                   kEntryWidth, kEntryHeight);
    }
    // The button is given the address of this cell, not the text address itself, so the cell must
    // outlive this function.
    g_button_label = SystemTextTable[DICTIONARY_BUTTON_TEXT];
    ButtonRecord button{0, 0, 0, 0xFFFF, Game_ToGame(&g_button_label), Game_RoutineId(&Dictionary_type_word)};
    // Placed below the last row, which leaves 12 pixels under the button: with three rows it
    // starts at y 50, ends at 63, and the window is 75 high.
    Add_object(handle, Button_class(), Game_ToGame(&button), 28, int16_t(kEntryY + kRowStep * rows + 5), 70, 13);
    Open_window(Get_object_data(handle, 165, kSource));
    return 0;
}

uint32_t exit_window(uint32_t window, uint32_t data, uint32_t entry) {
    // The list goes before the window itself; with the handle at 0, shown_entry and window_key
    // return early instead of claiming a freed block.
    if (Known_word_list_handle) MEM_FreeMemory(Known_word_list_handle);
    Known_word_list_handle = 0;
    return Exit_window(window, data, entry);
}

uint32_t draw_window(uint32_t window, uint32_t, uint32_t) {
    Draw_window(window);
    const DictionaryWindow w = *Game_ToHostAs<DictionaryWindow>(window);
    // The frame lies one pixel outside the rows on each side. For three words the window is 75
    // high, so the box is 34: 32 pixels of entries plus one above and one below.
    if (w.count > 0)
        Draw_deep_box(window + offsetof(WindowObject, drawing_map), 12, 11, 102, uint16_t(w.window.header.height - 41));
    // The children come last, on top of the background and frame.
    Execute_child_methods(w.window.header.handle, UI_DRAW, 0);
    return 0;
}

// Jumps the list to the first word beginning with the typed letter. It works only with a scroll
// bar, since otherwise the whole list is visible.
uint32_t window_key(uint32_t window, uint32_t data, uint32_t) {
    const DictionaryWindow w = *Game_ToHostAs<DictionaryWindow>(window);
    if (!w.scroll_bar || !Known_word_list_handle) return 0;
    // The data points to a cell that holds the event's address, hence the two steps.
    const uint32_t event = *Game_ToHostAs<uint32_t>(data);
    const uint16_t code = uint16_t(Game_ToHostAs<InputEvent>(event)->key);
    // Checked before the code is cut to a byte; otherwise a code such as 321 would become 65 and
    // pass for the letter A.
    if (code < 32 || code > 255) return 0;
    const uint8_t key = fold(uint8_t(code));
    if (key < 'A' || key > 'Z') return 0;
    const uint32_t list = MEM_ClaimPointer(Known_word_list_handle);
    const uint32_t dictionary = MEM_ClaimPointer(Dictionary_handle);
    uint16_t found = 0xFFFF;
    // This takes the first match in list order, and the list is grouped by flags before it is
    // alphabetical, so the hit may come from an earlier group than the alphabetically first word.
    for (uint16_t i = 0; i < w.count && dictionary; i++) {
        const uint16_t word = entries(list)[i].word;
        if (word < Dictionary_word_count && fold(word_text(dictionary, word)[0]) == key) {
            found = i;
            break;
        }
    }
    MEM_ReleasePointer(Dictionary_handle);
    MEM_ReleasePointer(Known_word_list_handle);
    // The entry's index becomes the bar's value, which is the row shown at the top.
    if (found != 0xFFFF) Execute_method(w.scroll_bar, UI_SET_VALUE, Game_ToGame(&found));
    return 0;
}

// Both sizes include the closing zero entry.
UiMethodEntry g_window_methods[10];
UiMethodEntry g_entry_methods[7];
UiClass g_window_class, g_entry_class;

}  // namespace

uint32_t Known_word_list_handle = 0;

// Walks the dictionary in order and writes one entry per listed word, returning their number. Two
// dictionary numbers cannot match the same table slot, so at most DICTIONARY_WORDS entries are
// written, which is what kListBytes holds.
uint16_t Build_known_word_list(uint32_t list) {
    KnownWordEntry* out = entries(list);
    // Flag arrays 5, 6 and 8 exist only during a conversation; elsewhere
    // they are not read (each read would only push "Illegal bit array.").
    const bool flags = Bit_array_address(5) != 0;
    uint16_t n = 0;
    for (uint16_t j = 0; j < Dictionary_word_count; j++) {
        uint16_t k = 0;
        while (k < DICTIONARY_WORDS && WordNumberTable[k] != j) k++;
        // A dictionary word that the number table does not name has no flag index and is left out.
        if (k == DICTIONARY_WORDS) continue;
        // The flags are indexed by table slot k, while the entry stores dictionary number j.
        // Outside a conversation the list is empty unless DebugSwitch is set, which lists every
        // word the table names.
        if (!DebugSwitch && !(flags && Read_bit(5, k))) continue;
        uint16_t f = 0;
        if (flags) f = uint16_t((Read_bit(6, k) ? 1 : 0) + (Read_bit(8, k) ? 2 : 0));
        out[n++] = KnownWordEntry{j, f};
    }
    return n;
}

// Returns nonzero when a belongs after b. Words with bit 0 come first, and among equals in bit 0
// those without bit 1, so the flag values run 1, 3, 0, 2; words with the same flags are ordered
// alphabetically, ignoring case.
int16_t Compare_known_words(int32_t a, int32_t b, uint32_t list) {
    const KnownWordEntry ea = entries(list)[a], eb = entries(list)[b];
    if (ea.flags != eb.flags) {
        if ((ea.flags ^ eb.flags) & 1) return !(ea.flags & 1);
        return (ea.flags & 2) != 0;
    }
    const uint32_t dictionary = MEM_GetPointer(Dictionary_handle);
    if (!dictionary) return 0;
    const uint8_t* wa = word_text(dictionary, ea.word);
    const uint8_t* wb = word_text(dictionary, eb.word);
    // The length stops at the entry size, so a word filling its whole entry does not run into the
    // next one.
    const size_t la = strnlen(reinterpret_cast<const char*>(wa), DICTIONARY_ENTRY_SIZE);
    const size_t lb = strnlen(reinterpret_cast<const char*>(wb), DICTIONARY_ENTRY_SIZE);
    for (size_t i = 0; i < la && i < lb; i++)
        if (fold(wa[i]) != fold(wb[i])) return fold(wa[i]) > fold(wb[i]);
    // When one word begins the other, the shorter comes first; equal words return 0 and need no
    // swap.
    return la > lb;
}

void Swap_known_words(int32_t a, int32_t b, uint32_t list) {
    KnownWordEntry* e = entries(list);
    const KnownWordEntry t = e[a];
    e[a] = e[b];
    e[b] = t;
}

// Redraws the bar's siblings after a scroll; the entries then read the new top row themselves.
void Dictionary_scrolled(uint32_t scroll_bar) {
    const UiObject* s = Game_ToHostAs<UiObject>(scroll_bar);
    const uint16_t self = s->handle;
    const UiObject* parent = UI_Object(s->parent);
    for (uint16_t c = parent ? parent->child : 0; c;) {
        // The bar is skipped because its own drawing also reports here, which would start this
        // routine again.
        if (c != self) Execute_method(c, UI_DRAW, 0);
        // The sibling is looked up by handle after the draw, so no object address is held across
        // the method call.
        const UiObject* o = UI_Object(c);
        c = o ? o->next : 0;
    }
}

void Dictionary_type_word(uint32_t button) {
    // Only the window's handle is kept across the text input; its address is looked up afterwards.
    const uint16_t window = Game_ToHostAs<UiObject>(button)->parent;
    // Emptied first, so that ending the input without text is recognised below and leaves the
    // window open.
    Unknown_word_buffer[0] = 0;
    Input_text(DICTIONARY_ENTRY_SIZE - 1, 0, Game_ToGame(Unknown_word_buffer));
    if (!Unknown_word_buffer[0]) return;
    // The whole dictionary is searched, not just the list on show, so a typed word counts even if
    // it is not listed.
    const uint16_t word = Find_dictionary_word(Game_ToGame(Unknown_word_buffer));
    const DictionaryWindow* w = window_of(window, 262);
    if (!w) return;
    if (word != NO_DICTIONARY_WORD) {
        // The buffer keeps its text only for an unknown word, where the result code alone cannot
        // tell the caller what was typed.
        Unknown_word_buffer[0] = 0;
        *Game_ToHostAs<uint16_t>(w->result) = word;
    } else {
        *Game_ToHostAs<uint16_t>(w->result) = DICTIONARY_TYPED_UNKNOWN;
    }
    Execute_method(window, UI_CLOSE, 0);
}

uint32_t Dictionary_window_class() {
    // The class is filled on the first call; a nonzero methods address marks it as done.
    if (!g_window_class.methods) {
        g_window_methods[0] = {UI_INIT, Game_RoutineId(&init_window)};
        g_window_methods[1] = {UI_EXIT, Game_RoutineId(&exit_window)};
        g_window_methods[2] = {UI_DRAW, Game_RoutineId(&draw_window)};
        g_window_methods[3] = {UI_UPDATE, Game_RoutineId(&Update_window)};
        g_window_methods[4] = {UI_RIGHT_CLICK, Game_RoutineId(&Close_window)};
        g_window_methods[5] = {UI_KEY, Game_RoutineId(&window_key)};
        g_window_methods[6] = {UI_CLOSE, Game_RoutineId(&Close_window)};
        g_window_methods[7] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_window_methods[8] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)};
        g_window_methods[9] = {0, 0};
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(DictionaryWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Dictionary_entry_class() {
    if (!g_entry_class.methods) {
        g_entry_methods[0] = {UI_INIT, Game_RoutineId(&init_entry)};
        g_entry_methods[1] = {UI_DRAW, Game_RoutineId(&draw_entry_normal)};
        g_entry_methods[2] = {UI_PRESSED, Game_RoutineId(&draw_entry_pressed)};
        g_entry_methods[3] = {UI_HIGHLIGHT, Game_RoutineId(&draw_entry_highlighted)};
        g_entry_methods[4] = {UI_LEFT_CLICK, Game_RoutineId(&entry_left_click)};
        g_entry_methods[5] = {UI_TOUCHED, Game_RoutineId(&Touch_active_object)};
        g_entry_methods[6] = {0, 0};
        g_entry_class = UiClass{0, sizeof(DictionaryEntry), Game_ToGame(g_entry_methods)};
    }
    return Game_ToGame(&g_entry_class);
}

uint16_t Open_dictionary_window() {
    // Stands when the window closes without a choice, for example by a right click.
    uint16_t result = DICTIONARY_NO_CHOICE;
    Push_module(Game_ToGame(&WindowModule));
    // Position and size here are provisional; init_window sets both once it knows the number of
    // words.
    const uint16_t w = Add_object(0, Dictionary_window_class(), Game_ToGame(&result), 50, 50, 200, 119);
    Execute_method(w, UI_DRAW, 0);
    // The window writes into this function's local result, so the function must not return before
    // the window is gone.
    Wait_for_object(w);
    return result;
}
