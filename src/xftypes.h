// Data directories and the file-type table: where the game's data files lie
// and the memory-manager kind of the blocks they are loaded into.
//
// Every data file is named by a file type (0 to 48). Get_file_type_record
// builds the type's DOS path (relative to the current DOS directory, below
// XLDLIBS: directly, in the folder of the current language, or in the folder
// of the current game state) and returns the type's row. The loaders
// (data_loaders.h) try the data directories in turn: entry 0 the game
// directory, entry 1 the source directory that SETUP.INI may name.
//
// DataFileType (20 bytes, one row of the table; index = the file type):
//   OFFSET SIZE MEANING
//   0      11   FileType of the loaded blocks (zk/mem.h): mover (MEM_DefaultMover,
//               none for SYSTEXTS), area mask 0xFF, 0x80, flags (bit 0 kill at
//               free: PALETTE.000 and SYSTEXTS), name (the description, set by
//               Get_file_type_record)
//   11     4    path: game address of File_type_path (set by Get_file_type_record)
//   15     4    post-load routine: routine id of a PostLoadRoutine, 0 for none
//               (only the lab data has one)
//   19     1    location: bit 0 language folder, bit 1 game-state folder,
//               neither: directly in XLDLIBS
//
// Every row's path points at the one File_type_path buffer, so a record's path
// is good only until the next Get_file_type_record. The XLD code writes the
// library digit (the character before ".XLD") into that buffer in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/mem.h"

constexpr int FILE_TYPE_COUNT = 49;
constexpr int DATA_DIRECTORY_MAX = 2;
constexpr int DATA_PATH_SIZE = 100;         // bytes of a data directory entry and of the path buffer
constexpr int FILE_TYPE_NAME_SIZE = 13;     // 8.3 name and NUL
constexpr int FILE_TYPE_DESCRIPTION_SIZE = 32;

// The game's file types.
enum FileTypeNumber : uint16_t {
    FT_MAP_DATA = 0,
    FT_ICON_DATA = 1,
    FT_ICON_GFX = 2,
    FT_PALETTE = 3,
    FT_BASE_PALETTE = 4,          // PALETTE.000
    FT_SLAB = 5,
    FT_BIG_PARTY_GFX = 6,
    FT_SMALL_PARTY_GFX = 7,
    FT_LAB_DATA = 8,
    FT_3D_WALL = 9,
    FT_3D_OBJECT = 10,
    FT_3D_OVERLAY = 11,
    FT_3D_FLOOR = 12,
    FT_BIG_NPC_GFX = 13,
    FT_BACKGROUND_GFX = 14,
    FT_FONT = 15,
    FT_BLOCK_LIST = 16,
    FT_PARTY_CHAR_DATA = 17,
    FT_SMALL_PORTRAIT = 18,
    FT_SYSTEM_TEXTS = 19,
    FT_EVENT_SET = 20,
    FT_EVENT_TEXTS = 21,
    FT_MAP_TEXTS = 22,
    FT_ITEM_LIST = 23,
    FT_ITEM_NAMES = 24,
    FT_ITEM_GFX = 25,
    FT_FULL_BODY_PICTURE = 26,
    FT_AUTOMAP = 27,
    FT_AUTOMAP_GFX = 28,
    FT_SONG = 29,
    FT_SAMPLE = 30,
    FT_WAVE_LIBRARY = 31,
    FT_UNUSED = 32,
    FT_CHEST_DATA = 33,
    FT_MERCHANT_DATA = 34,
    FT_NPC_CHAR_DATA = 35,
    FT_MONSTER_GROUP = 36,
    FT_MONSTER_CHAR_DATA = 37,
    FT_MONSTER_GFX = 38,
    FT_COMBAT_BACKGROUND = 39,
    FT_COMBAT_GFX = 40,
    FT_TACTICAL_ICON = 41,
    FT_SPELL_DATA = 42,
    FT_SMALL_NPC_GFX = 43,
    FT_FLIC = 44,
    FT_DICTIONARY = 45,
    FT_SCRIPT = 46,
    FT_PICTURE = 47,
    FT_TRANSPARENCY_TABLES = 48,
};

// Location bits of a row.
constexpr uint8_t FT_LOCATION_LANGUAGE = 0x01;
constexpr uint8_t FT_LOCATION_STATE = 0x02;

// Languages (Current_language).
constexpr uint16_t LANGUAGE_GERMAN = 0;
constexpr uint16_t LANGUAGE_ENGLISH = 1;
constexpr uint16_t LANGUAGE_FRENCH = 2;

#pragma pack(push, 1)
struct DataFileType {
    FileType mem_type;
    uint32_t path;
    uint32_t post_load;
    uint8_t location;
};
#pragma pack(pop)
static_assert(sizeof(DataFileType) == 20);
static_assert(offsetof(DataFileType, mem_type) == 0);
static_assert(offsetof(DataFileType, path) == 11);
static_assert(offsetof(DataFileType, post_load) == 15);
static_assert(offsetof(DataFileType, location) == 19);

// Post-load routine of a file type: called with the loaded data's address,
// the handle and the file-type record while the block is claimed; adjusts the
// data in place.
using PostLoadRoutine = void(uint32_t data, uint32_t handle, uint32_t file_type);

// The lab data's post-load routine (the 3D map's).
void Adjust_lab_data(uint32_t data, uint32_t handle, uint32_t file_type);

// ---- State ---------------------------------------------------------------

// DOS paths of the data directories and the number in use (0 to 2).
extern char Data_directories[DATA_DIRECTORY_MAX][DATA_PATH_SIZE];
extern uint16_t Data_directory_count;
// 0 GERMAN, 1 ENGLISH (initial), 2 FRENCH.
extern uint16_t Current_language;
// Name of the game-state folder: "CURRENT" initially; the saved-game code
// switches it between STATE_DIRECTORY_CURRENT and STATE_DIRECTORY_INITIAL.
extern const char* Current_state_directory;
extern const char STATE_DIRECTORY_CURRENT[];
extern const char STATE_DIRECTORY_INITIAL[];
// The path of the type asked for last.
extern char File_type_path[DATA_PATH_SIZE];
// The table, its file names and descriptions.
extern DataFileType Data_file_types[FILE_TYPE_COUNT];
extern const char File_type_names[FILE_TYPE_COUNT][FILE_TYPE_NAME_SIZE];
extern const char File_type_descriptions[FILE_TYPE_COUNT][FILE_TYPE_DESCRIPTION_SIZE];

// ---- Operations ----------------------------------------------------------

// Game address of the type's row with its name set to the description and its
// path to File_type_path, which receives the type's DOS path. 0 for a type
// outside 0 to 48.
uint32_t Get_file_type_record(uint16_t file_type);
// Empties the directory list, enters the current DOS directory as data
// directory 0 and makes it current; 1 when "VELMOR.EXE" exists there.
int Add_game_directory();
// Enters [SYSTEM] SOURCE_PATH of SETUP.INI (Read_setup_value) as data
// directory 1 when its XLDLIBS folder exists; 1 when there is no SOURCE_PATH
// or it was entered, else 0. A missing SETUP.INI leaves error 29 on the stack.
int Add_source_directory();
// Appends a DOS path while fewer than 2 entries are in use; else nothing.
// A path that does not fit an entry (99 characters) is not entered.
void Add_data_directory(const char* dos_path);
// Makes data directory n current; nothing for n at or beyond the count.
void Change_data_directory(uint16_t n);
// Keeps the type in its language folder when some data directory has it
// there; otherwise takes it from XLDLIBS itself from then on.
void Check_localised_file_type(uint16_t file_type);

// Sets the table, the directories, the language and the state folder back to
// their start (the table's location bits included). For tests and restarts.
void Reset_file_types();
