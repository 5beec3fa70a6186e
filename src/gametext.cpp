// The game-text module: system texts, text blocks and sub-blocks, the merged
// dictionary and the game text commands.
#include "gametext.h"

#include <cstdlib>
#include <cstring>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/invento.h"
#include "src/itmlogic.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"

// Loads the game's texts and dictionary, finds single texts in them, and supplies the words that
// text commands insert. System texts are parsed in place, so SystemTextTable points into the
// loaded file until Exit_system_texts. Texts and buffers travel as 32-bit game addresses, turned
// into host pointers before use. Commands share state: LEAD, SELF and similar ones set
// Text_character, and a later NAME, HE or RACE reads it, so their order in a text matters.
// Init_game_texts merges three word lists into one dictionary, and WORD uses that dictionary to
// mark words as known during a conversation.
const GameErrorTableEntry GametextErrorTable[GAMETEXT_ERROR_TABLE_ENTRIES + 1] = {
    {1, "System texts could not be loaded."},
    {2, "Illegal text block number."},
    {3, "System text block conflict."},
    {4, "Illegal system text number."},
    {5, "Sub-block conflict."},
    {6, "Illegal sub-block number."},
    {7, "Too many words in merged dictionary."},
    {0, ""},
};

uint32_t SystemTextTable[SYSTEM_TEXT_COUNT];
uint32_t System_texts_handle = 0;
// System_text_defined recognises a missing text by this array's address, not by its wording, so
// table entries must point here and not at a copy.
const char Not_defined_text[] = "NOT DEFINED";
const char Wrong_text_number_text[] = "Wrong text number.";

uint32_t Dictionary_handle = 0;
uint16_t Dictionary_word_count = 0;
// Maps a word number to its entry in the merged dictionary. Several numbers can share one entry;
// NO_DICTIONARY_WORD marks a number without a word.
uint16_t WordNumberTable[DICTIONARY_WORDS];

uint32_t Text_character = 0;
uint32_t Text_subject = 0;
uint32_t Text_popup_character = 0;
uint32_t Text_price = 0;
// Shared by PRIC, DAMG, WEAP and NAME: each overwrites the result of the one before, so a returned
// address is good only until the next of them runs.
char Text_command_buffer[100];
char Unknown_word_buffer[DICTIONARY_ENTRY_SIZE];

namespace {

const char kModuleName[] = "Gametext";
const char kSource[] = "src\\gametext";
constexpr uint16_t kWordListLoadLine = 716;

// ---- Memory ----------------------------------------------------------------------

// Bytes from address to the end of the allocated memory-manager block that
// holds it (its requested size); 0 when no such block holds it.
uint32_t bytes_in_block(uint32_t address) {
    // Walks the handle table for the block around the address. With a block of 100 bytes at 1000,
    // address 1040 lies 40 bytes in and gives 60.
    for (const MemoryHandle& h : MEM_Handles) {
        if (!(h.flags & MEM_HANDLE_ALLOCATED) || h.block == 0) continue;
        const MemoryBlock* b = static_cast<const MemoryBlock*>(Game_ToHostChecked(h.block, sizeof(MemoryBlock)));
        // Lower addresses are skipped here because the unsigned subtraction below would wrap for
        // them.
        if (!b || address < b->address) continue;
        const uint32_t size = MEM_GetBlockSize(Game_ToGame(&h));
        if (address - b->address < size) return size - (address - b->address);
    }
    return 0;
}

// A character-data handle that still names an allocated block.
bool character_usable(uint32_t character) {
    const MemoryHandle* h = character ? MEM_HandleRecord(character) : nullptr;
    return h && (h->flags & MEM_HANDLE_ALLOCATED) && !(h->flags & MEM_HANDLE_INVALID) && h->block != 0;
}

// ---- Dictionary ------------------------------------------------------------------

// Length of a dictionary or word-list entry: at most 20 characters count.
size_t entry_length(const char* entry) {
    return strnlen(entry, DICTIONARY_ENTRY_SIZE - 1);
}

// Folds only ASCII a to z; other bytes, accented letters among them, must match exactly.
char fold(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// ---- Game text commands --------------------------------------------------------

uint32_t system_text(uint32_t number) {
    return number < SYSTEM_TEXT_COUNT ? SystemTextTable[number] : 0;
}

// The text of three by the sex of Text_character: first for 0, second for
// 1, third for any other value; nothing without a character.
uint32_t by_sex(uint16_t first, uint16_t second, uint16_t third) {
    if (!character_usable(Text_character)) return 0;
    const uint8_t sex = Get_character_sex(Text_character);
    return system_text(sex == 0 ? first : sex == 1 ? second : third);
}

uint32_t participant_character(uint32_t participant) {
    if (participant == 0) return 0;
    // The participant is a game address, so it is checked for a whole record before its character
    // handle is read.
    const auto* p = static_cast<const CombatParticipant*>(Game_ToHostChecked(participant, sizeof(CombatParticipant)));
    return p ? p->character_data : 0;
}

uint32_t cmd_unkn(uint32_t, uint32_t) {
    // Forces a terminator into the last byte, so the text ends inside the buffer whatever was
    // stored there.
    Unknown_word_buffer[DICTIONARY_ENTRY_SIZE - 1] = 0;
    return Game_ToGame(Unknown_word_buffer);
}
uint32_t cmd_pric(uint32_t, uint32_t) {
    // The price is held in tenths: 125 prints as 12.5, and 7 as 0.7.
    Game_snprintf(Game_ToGame(Text_command_buffer), sizeof Text_command_buffer, "%lu.%u", Text_price / 10,
                  Text_price % 10);
    return Game_ToGame(Text_command_buffer);
}
uint32_t cmd_damg(uint32_t, uint32_t) {
    Game_snprintf(Game_ToGame(Text_command_buffer), sizeof Text_command_buffer, "%u", Combat_message_value);
    return Game_ToGame(Text_command_buffer);
}
uint32_t cmd_weap(uint32_t, uint32_t) {
    if (Combat_message_item == 0) return 0;
    // The name lookup takes an item packet, so a cleared one carrying just the item number is
    // built for it.
    ItemPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.item = Combat_message_item;
    Get_item_name(Game_ToGame(&packet), Game_ToGame(Text_command_buffer));
    return Game_ToGame(Text_command_buffer);
}
uint32_t cmd_lead(uint32_t, uint32_t) {
    // Selector commands like this one return 0, so they insert no text themselves; they only
    // choose whom the following commands speak of.
    Text_character = ActiveMemberHandle;
    return 0;
}
uint32_t cmd_self(uint32_t, uint32_t) {
    Text_character = PartyMemberHandles[0].character_data;
    return 0;
}
uint32_t cmd_inve(uint32_t, uint32_t) {
    Text_character = Inventory_data_handle;
    return 0;
}
uint32_t cmd_dial(uint32_t, uint32_t) {
    Text_character = Dialogue_partner;
    return 0;
}
uint32_t cmd_comb(uint32_t, uint32_t) {
    Text_character = participant_character(Acting_participant);
    return 0;
}
uint32_t cmd_vict(uint32_t, uint32_t) {
    Text_character = participant_character(Combat_message_target);
    return 0;
}
uint32_t cmd_pum(uint32_t, uint32_t) {
    Text_character = Text_popup_character;
    return 0;
}
uint32_t cmd_subj(uint32_t, uint32_t) {
    Text_character = Text_subject;
    return 0;
}
uint32_t cmd_name(uint32_t, uint32_t) {
    if (!character_usable(Text_character)) return 0;
    Get_character_name(Text_character, Game_ToGame(Text_command_buffer));
    return Game_ToGame(Text_command_buffer);
}
// The three numbers are system texts for sex 0, sex 1 and other values, so a character of sex 1
// gets text 76 here.
uint32_t cmd_he(uint32_t, uint32_t) { return by_sex(75, 76, 77); }
uint32_t cmd_him(uint32_t, uint32_t) { return by_sex(78, 79, 80); }
uint32_t cmd_him2(uint32_t, uint32_t) { return by_sex(758, 776, 777); }
uint32_t cmd_his(uint32_t, uint32_t) { return by_sex(81, 82, 83); }
uint32_t cmd_man(uint32_t, uint32_t) { return by_sex(84, 85, 86); }
uint32_t cmd_race(uint32_t, uint32_t) {
    // Race names lie in consecutive system texts from 456 on: race 3 gives text 459. CLAS, RACI
    // and CLSI work the same way from their own bases.
    return character_usable(Text_character) ? system_text(456u + Get_character_race(Text_character)) : 0;
}
uint32_t cmd_clas(uint32_t, uint32_t) {
    return character_usable(Text_character) ? system_text(95u + Get_character_class(Text_character)) : 0;
}
uint32_t cmd_raci(uint32_t, uint32_t) {
    return character_usable(Text_character) ? system_text(472u + Get_character_race(Text_character)) : 0;
}
uint32_t cmd_clsi(uint32_t, uint32_t) {
    return character_usable(Text_character) ? system_text(135u + Get_character_class(Text_character)) : 0;
}
// '$' for sex 0, '@' for sex 1; nothing for other values.
uint32_t cmd_sexc(uint32_t, uint32_t) {
    static const char kSexSigns[2][2] = {{0x24, 0}, {0x40, 0}};
    if (!character_usable(Text_character)) return 0;
    const uint8_t sex = Get_character_sex(Text_character);
    return sex < 2 ? Game_ToGame(kSexSigns[sex]) : 0;
}
// Marks the word up to the next '}' as known in flag arrays 5 and 6. The
// arrays exist only during a conversation, so outside one nothing is done.
uint32_t cmd_word(uint32_t argument, uint32_t) {
    if (!Dialogue_running) return 0;
    char* word = static_cast<char*>(Game_ToHostChecked(argument, 1));
    if (!word) return 0;
    // The word has no length of its own; without a closing brace its end is unknown and nothing is
    // marked.
    char* close = std::strchr(word, '}');
    if (!close) return 0;
    *close = 0;
    // The brace is a zero only during this search, so that the word ends there. It is put back
    // before any return, leaving the text as it was.
    const uint16_t found = Find_dictionary_word(argument);
    *close = '}';
    if (found == NO_DICTIONARY_WORD) return 0;
    uint16_t numbers[MAX_WORD_NUMBERS];
    // A word found in several lists has several numbers, and each one returned is marked.
    const uint16_t n = Find_word_numbers(found, Game_ToGame(numbers));
    for (uint16_t i = 0; i < n; i++) {
        Modify_bit(5, numbers[i], 1);
        Modify_bit(6, numbers[i], 1);
    }
    return 0;
}

// The fifth byte only holds the string literal's zero; the four letters alone are copied to the
// command table. Shorter names are therefore padded with spaces.
struct CommandRow {
    char word[5];
    GameTextCommandHandler* handler;
};
const CommandRow kCommandRows[GAME_TEXT_COMMANDS] = {
    /*  0 */ {"UNKN", cmd_unkn}, /*  1 */ {"PRIC", cmd_pric}, /*  2 */ {"DAMG", cmd_damg},
    /*  3 */ {"WEAP", cmd_weap}, /*  4 */ {"LEAD", cmd_lead}, /*  5 */ {"SELF", cmd_self},
    /*  6 */ {"INVE", cmd_inve}, /*  7 */ {"DIAL", cmd_dial}, /*  8 */ {"COMB", cmd_comb},
    /*  9 */ {"VICT", cmd_vict}, /* 10 */ {"PUM ", cmd_pum},  /* 11 */ {"SUBJ", cmd_subj},
    /* 12 */ {"NAME", cmd_name}, /* 13 */ {"HE  ", cmd_he},   /* 14 */ {"HIM ", cmd_him},
    /* 15 */ {"HIM2", cmd_him2}, /* 16 */ {"HIS ", cmd_his},  /* 17 */ {"MAN ", cmd_man},
    /* 18 */ {"RACE", cmd_race}, /* 19 */ {"CLAS", cmd_clas}, /* 20 */ {"RACI", cmd_raci},
    /* 21 */ {"CLSI", cmd_clsi}, /* 22 */ {"SEXC", cmd_sexc}, /* 23 */ {"WORD", cmd_word},
};

// Routine ids are plain numbers, so the table can be filled before the game
// memory is placed.
struct CommandTableFiller {
    CommandTableFiller() {
        for (int i = 0; i < GAME_TEXT_COMMANDS; i++) {
            std::memcpy(Game_command_table[i].word, kCommandRows[i].word, 4);
            Game_command_table[i].handler = Game_RoutineId(kCommandRows[i].handler);
        }
        // The all-zero row ends the table, which is handed over as a bare pointer without a count.
        Game_command_table[GAME_TEXT_COMMANDS] = TextCommand{{0, 0, 0, 0}, 0};
        TEXT_InsertCommands = Game_command_table;
    }
};

}  // namespace

TextCommand Game_command_table[GAME_TEXT_COMMANDS + 1];
// Creating this object is what fills the table, during static initialisation; nothing else runs
// the filler.
static CommandTableFiller command_table_filler;

// ---- Errors ------------------------------------------------------------------------

void Report_gametext_error(uint16_t code) {
    GameErrorRecord record;
    std::memset(&record, 0, sizeof record);
    record.code = code;
    // The code goes along with the address of this module's own table, since a number such as 2
    // has a meaning only within it.
    record.table = Game_ToGame(GametextErrorTable);
    ERROR_PushErrorDOS(Format_error_message, Game_ToGame(kModuleName), sizeof record, Game_ToGame(&record));
}

// ---- System texts ----------------------------------------------------------------

int Init_system_texts() {
    System_texts_handle = Load_file(FT_SYSTEM_TEXTS);
    if (System_texts_handle == 0) {
        Report_gametext_error(GAMETEXT_ERR_NO_SYSTEM_TEXTS);
        return 0;
    }
    const uint32_t text = MEM_ClaimPointer(System_texts_handle);
    // The table receives addresses inside this block, so the block is released below but stays
    // allocated until Exit_system_texts.
    Parse_system_texts(text, MEM_GetBlockSize(System_texts_handle), Game_ToGame(SystemTextTable), SYSTEM_TEXT_COUNT);
    MEM_ReleasePointer(System_texts_handle);
    return 1;
}

// Cuts a file of bracketed entries into zero-terminated texts without copying them. For [0012:Yes]
// at offset 0, the number is 12, the text starts at offset 6, and the bracket at offset 9 becomes
// its zero; the search goes on at 10.
void Parse_system_texts(uint32_t text, uint32_t size, uint32_t table, uint16_t count) {
    uint32_t* entries = count ? static_cast<uint32_t*>(Game_ToHostChecked(table, count * 4u)) : nullptr;
    if (!entries) return;
    // Zero means not seen yet while parsing, which is how a repeated number is noticed. The
    // placeholder text can therefore be filled in only after the loop.
    std::memset(entries, 0, count * 4u);
    char* file = size && text ? static_cast<char*>(Game_ToHostChecked(text, size)) : nullptr;
    if (file) {
        // The zero that ends the whole file; every search stops before it.
        const uint32_t last = size - 1;
        file[last] = 0;
        uint32_t at = 0;
        while (at < last) {
            const char* open = static_cast<const char*>(std::memchr(file + at, '[', last - at));
            if (!open) break;
            char number[5] = {0, 0, 0, 0, 0};
            std::strncpy(number, open + 1, 4);  // stops at the file's zero
            // Characters that do not form a number convert to 0, so such an entry counts as text
            // 0.
            const uint16_t n = uint16_t(std::strtol(number, nullptr, 10));
            // A text that would begin beyond the end of the file is the empty
            // text at the file's zero.
            uint32_t start = uint32_t(open - file) + 6;
            if (start > last) start = last;
            // A bad or repeated number is reported but does not stop the parsing, and the first
            // text with a number keeps its place.
            if (n >= count)
                Report_gametext_error(GAMETEXT_ERR_SYSTEM_TEXT_NUMBER);
            else if (entries[n] != 0)
                Report_gametext_error(GAMETEXT_ERR_SYSTEM_TEXT_CONFLICT);
            else
                entries[n] = text + start;
            // A last text without a closing bracket stays in the table and runs to the file's
            // zero.
            char* close = static_cast<char*>(std::memchr(file + start, ']', last - start));
            if (!close) break;
            *close = 0;
            at = uint32_t(close - file) + 1;
        }
    }
    for (uint16_t i = 0; i < count; i++)
        if (entries[i] == 0) entries[i] = Game_ToGame(Not_defined_text);
}

bool System_text_defined(uint16_t n) {
    if (n >= SYSTEM_TEXT_COUNT) return false;
    const uint32_t text = SystemTextTable[n];
    if (text == 0 || text == Game_ToGame(Not_defined_text)) return false;
    const char* s = static_cast<const char*>(Game_ToHostChecked(text, 1));
    // A text that is present but empty also counts as undefined.
    return s && *s;
}

void Exit_system_texts() {
    // The entries point into the block freed next, so they are cleared with it; system_text then
    // gives 0 for every number.
    std::memset(SystemTextTable, 0, sizeof SystemTextTable);
    if (System_texts_handle) MEM_FreeMemory(System_texts_handle);
    System_texts_handle = 0;
}

// ---- Text blocks -----------------------------------------------------------------

uint32_t Get_text_from_block(uint32_t block, uint16_t k) {
    // A block holds a 16-bit count, that many 16-bit lengths, then the texts back to back. With
    // lengths 4, 6 and 5, text 2 starts at 2 + 6 + 4 + 6 = 18 and ends at 23. Every read is
    // bounded by the bytes left in the allocated block.
    const uint32_t available = bytes_in_block(block);
    const uint8_t* b = available >= 2 ? Game_ToHostAs<const uint8_t>(block) : nullptr;
    const uint16_t n = b ? Game_ReadU16(b) : 0;
    // Kept in 64 bits so that adding up many 16-bit lengths cannot wrap past the bounds checks.
    uint64_t offset = 2 + 2ull * n;
    bool ok = b && k < n && offset <= available;
    for (uint16_t i = 0; ok && i < k; i++) offset += Game_ReadU16(b + 2 + 2 * i);
    // The text must start inside the block, fit by its stated length, and have a zero somewhere
    // before the block's end. The first test guards the reads in the others.
    ok = ok && offset < available && offset + Game_ReadU16(b + 2 + 2 * k) <= available &&
         std::memchr(b + offset, 0, size_t(available - offset)) != nullptr;
    if (!ok) {
        Report_gametext_error(GAMETEXT_ERR_TEXT_NUMBER);
        // Callers get a printable message here rather than 0.
        return Game_ToGame(Wrong_text_number_text);
    }
    return block + uint32_t(offset);
}

// Records where each sub-block's text begins, counted from the start of the text. For {BLOK002}Hi
// at the very start, entry 2 becomes 9, just past the brace. A found mark can never give 0, so 0
// stands for a sub-block that is absent.
void Find_text_subblock(uint32_t text, uint32_t table, uint16_t count) {
    uint32_t* offsets = static_cast<uint32_t*>(Game_ToHostChecked(table, count ? count * 4u : 1));
    const char* start = static_cast<const char*>(Game_ToHostChecked(text, 1));
    if (!offsets || !start) return;
    std::memset(offsets, 0, count * 4u);
    const char* p = start;
    while ((p = std::strchr(p, '{')) != nullptr) {
        p++;
        // The command word; a text that ends inside it has no more marks.
        int i = 0;
        while (i < 4 && p[i] != 0) i++;
        // Also makes sure four characters exist before the comparison and the step of four below.
        if (i < 4) return;
        const bool mark = std::memcmp(p, "BLOK", 4) == 0;
        p += 4;
        if (!mark) continue;
        char digits[4] = {0, 0, 0, 0};
        std::strncpy(digits, p, 3);
        const uint16_t n = uint16_t(std::strtol(digits, nullptr, 10));
        // The three digits and the '}', but never beyond the text's zero.
        for (i = 0; i < 4 && *p != 0; i++) p++;
        // An out-of-range or repeated number is reported and skipped; the first mark with a number
        // wins.
        if (n >= count)
            Report_gametext_error(GAMETEXT_ERR_SUBBLOCK_NUMBER);
        else if (offsets[n] != 0)
            Report_gametext_error(GAMETEXT_ERR_SUBBLOCK_CONFLICT);
        else
            offsets[n] = uint32_t(p - start);
    }
}

// ---- Merged dictionary -----------------------------------------------------------

void Init_game_texts() {
    static const uint16_t kLists[3] = {1, 2, 3};
    uint32_t lists[3] = {0, 0, 0};
    if (!Load_subfiles(FT_DICTIONARY, 3, kLists, lists)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, kWordListLoadLine, kSource);
        return;
    }
    // Allocated for the largest possible dictionary, then shrunk below once duplicates have been
    // merged.
    Dictionary_handle = MEM_Allocate(DICTIONARY_WORDS * DICTIONARY_ENTRY_SIZE, 0, Game_ToGame(&MEM_DefaultFileType));
    Dictionary_word_count = 0;
    for (uint16_t& number : WordNumberTable) number = NO_DICTIONARY_WORD;
    for (uint16_t i = 0; i < 3; i++) {
        // Each list owns its own range of word numbers, and its words also sit at those same entry
        // positions within its file.
        const uint16_t first = uint16_t(WORD_LIST_ENTRIES * i);
        if (Dictionary_handle) Merge_word_list(lists[i], first, WORD_LIST_ENTRIES);
        // The list is freed even when the dictionary could not be allocated, since this function
        // owns all three.
        MEM_KillMemory(lists[i]);
    }
    // After this the block has no spare entries, so a later Add_dictionary_word reports the
    // dictionary as full.
    if (Dictionary_handle) MEM_ReallocMemory(Dictionary_handle, Dictionary_word_count * uint32_t(DICTIONARY_ENTRY_SIZE));
}

void Exit_game_texts() {
    if (Dictionary_handle) MEM_KillMemory(Dictionary_handle);
    Dictionary_handle = 0;
    // With a count of 0 both finders return at once, so word numbers still standing in
    // WordNumberTable are not used.
    Dictionary_word_count = 0;
}

void Merge_word_list(uint32_t handle, uint16_t first, uint16_t n) {
    const uint32_t data = MEM_ClaimPointer(handle);
    if (!data) return;
    const uint64_t size = MEM_GetBlockSize(handle);
    // The entry is copied: the word stays put and terminated while it is added.
    static char word[DICTIONARY_ENTRY_SIZE];
    for (uint32_t k = first; k < uint32_t(first) + n; k++) {
        const uint64_t at = uint64_t(k) * DICTIONARY_ENTRY_SIZE;
        // A list that ends early just ends the merge; the remaining numbers keep
        // NO_DICTIONARY_WORD.
        if (at >= size) break;
        std::memset(word, 0, sizeof word);
        const uint64_t room = size - at;
        // Copies at most one byte less than an entry, and less still at the end of the block, so
        // the cleared buffer always keeps a terminator.
        std::memcpy(word, Game_ToHostAs<const char>(data + uint32_t(at)),
                    size_t(room < DICTIONARY_ENTRY_SIZE - 1 ? room : DICTIONARY_ENTRY_SIZE - 1));
        if (word[0] != 0) Add_dictionary_word(Game_ToGame(word), uint16_t(k));
    }
    MEM_ReleasePointer(handle);
}

// Stores a word once and points number k at it. If a word already sits at entry 7, adding it again
// under another number only sets that number to 7. When the dictionary is full even a repeated
// word is refused, and its number is left unchanged.
void Add_dictionary_word(uint32_t word, uint16_t k) {
    if (Dictionary_handle == 0) return;
    // Full also when the block has no room for another entry (it was shrunk).
    const uint32_t room = MEM_GetBlockSize(Dictionary_handle) / DICTIONARY_ENTRY_SIZE;
    if (Dictionary_word_count >= DICTIONARY_WORDS || Dictionary_word_count >= room) {
        Report_gametext_error(GAMETEXT_ERR_TOO_MANY_WORDS);
        return;
    }
    const char* w = static_cast<const char*>(Game_ToHostChecked(word, 1));
    const size_t length = w ? entry_length(w) : 0;
    if (length == 0) return;
    const uint32_t data = MEM_ClaimPointer(Dictionary_handle);
    if (!data) return;
    char* dictionary = Game_ToHostAs<char>(data);
    uint16_t j = 0;
    for (; j < Dictionary_word_count; j++) {
        const char* entry = dictionary + j * DICTIONARY_ENTRY_SIZE;
        // This comparison is exact, unlike the one in Find_dictionary_word, so spellings that
        // differ in case get entries of their own.
        if (entry_length(entry) == length && std::memcmp(entry, w, length) == 0) break;
    }
    if (j == Dictionary_word_count) {
        char* entry = dictionary + j * DICTIONARY_ENTRY_SIZE;
        std::memset(entry, 0, DICTIONARY_ENTRY_SIZE);
        std::memcpy(entry, w, length);
        Dictionary_word_count++;
    }
    // A number outside the table still leaves the word in the dictionary, but without a number.
    if (k < DICTIONARY_WORDS) WordNumberTable[k] = j;
    MEM_ReleasePointer(Dictionary_handle);
}

// Compares without regard to ASCII case and returns the first entry that matches. An empty word
// finds nothing, as empty entries are never added.
uint16_t Find_dictionary_word(uint32_t word) {
    const char* w = static_cast<const char*>(Game_ToHostChecked(word, 1));
    if (!w || Dictionary_word_count == 0) return NO_DICTIONARY_WORD;
    // Measures up to the full entry size, one more than a stored word can have, so an overlong
    // word is refused instead of matching by its beginning.
    const size_t length = strnlen(w, DICTIONARY_ENTRY_SIZE);
    if (length >= DICTIONARY_ENTRY_SIZE) return NO_DICTIONARY_WORD;
    const uint32_t data = MEM_ClaimPointer(Dictionary_handle);
    if (!data) return NO_DICTIONARY_WORD;
    const char* dictionary = Game_ToHostAs<const char>(data);
    uint16_t found = NO_DICTIONARY_WORD;
    for (uint16_t j = 0; j < Dictionary_word_count && found == NO_DICTIONARY_WORD; j++) {
        const char* entry = dictionary + j * DICTIONARY_ENTRY_SIZE;
        if (entry_length(entry) != length) continue;
        size_t i = 0;
        while (i < length && fold(entry[i]) == fold(w[i])) i++;
        if (i == length) found = j;
    }
    MEM_ReleasePointer(Dictionary_handle);
    return found;
}

uint16_t Find_word_numbers(uint16_t word, uint32_t numbers) {
    uint16_t* out = static_cast<uint16_t*>(Game_ToHostChecked(numbers, MAX_WORD_NUMBERS * 2));
    if (!out || word >= Dictionary_word_count) return 0;
    uint16_t n = 0;
    // Scans the whole table in reverse lookup, so the numbers come out in ascending order; those
    // beyond MAX_WORD_NUMBERS are dropped to fit the caller's array.
    for (uint16_t k = 0; k < DICTIONARY_WORDS && n < MAX_WORD_NUMBERS; k++)
        if (WordNumberTable[k] == word) Game_WriteU16(out + n++, k);
    return n;
}
