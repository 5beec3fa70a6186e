// Data directories and the file-type table. See xftypes.h.
#include "xftypes.h"

#include <cstdio>
#include <cstring>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "setup_ini.h"
#include "xld.h"
#include "zk/dos.h"
#include "zk/error.h"

namespace {

// Turns a file type number into a DOS path and a record for the loaders, and keeps the list of
// directories to search. Constant row settings live in kRows; fill_table combines them with
// routine ids and game addresses into Data_file_types on first use. Get_file_type_record then
// rebuilds the one shared path from the row's location bits, the language and the state folder.
// Add_game_directory has to come before Add_source_directory, since it empties the list. Location
// bits cleared by Check_localised_file_type stay cleared until Reset_file_types.
constexpr uint8_t K = MEM_FILETYPE_KILL_AT_FREE;
constexpr uint8_t LANG = FT_LOCATION_LANGUAGE;
constexpr uint8_t STATE = FT_LOCATION_STATE;

// What a row holds before any run-time value (routine ids, addresses) is set.
struct RowLayout {
    uint8_t flags;
    // At most one bit is set per row; if both were, Get_file_type_record would take the language
    // folder.
    uint8_t location;
    bool moves;       // has MEM_DefaultMover
    bool post_load;   // has Adjust_lab_data
};

// The position is the file type, so the order must match File_type_names and
// File_type_descriptions. Leaving a row out still compiles: later rows move up one and the last
// becomes all zero, without a mover.
constexpr RowLayout kRows[FILE_TYPE_COUNT] = {
    /*  0 MAPDATA0.XLD */ {0, 0, true, false},
    /*  1 ICONDAT0.XLD */ {0, 0, true, false},
    /*  2 ICONGFX0.XLD */ {0, 0, true, false},
    /*  3 PALETTE0.XLD */ {0, 0, true, false},
    /*  4 PALETTE.000  */ {K, 0, true, false},
    /*  5 SLAB         */ {0, 0, true, false},
    /*  6 PARTGR0.XLD  */ {0, 0, true, false},
    /*  7 PARTKL0.XLD  */ {0, 0, true, false},
    /*  8 LABDATA0.XLD */ {0, 0, true, true},
    /*  9 3DWALLS0.XLD */ {0, 0, true, false},
    /* 10 3DOBJEC0.XLD */ {0, 0, true, false},
    /* 11 3DOVERL0.XLD */ {0, 0, true, false},
    /* 12 3DFLOOR0.XLD */ {0, 0, true, false},
    /* 13 NPCGR0.XLD   */ {0, 0, true, false},
    /* 14 3DBCKGR0.XLD */ {0, 0, true, false},
    /* 15 FONTS0.XLD   */ {0, 0, true, false},
    /* 16 BLKLIST0.XLD */ {0, 0, true, false},
    /* 17 PRTCHAR0.XLD */ {0, STATE, true, false},
    /* 18 SMLPORT0.XLD */ {0, 0, true, false},
    /* 19 SYSTEXTS     */ {K, LANG, false, false},
    /* 20 EVNTSET0.XLD */ {0, 0, true, false},
    /* 21 EVNTTXT0.XLD */ {0, LANG, true, false},
    /* 22 MAPTEXT0.XLD */ {0, LANG, true, false},
    /* 23 ITEMLIST.DAT */ {0, 0, true, false},
    /* 24 ITEMNAME.DAT */ {0, 0, true, false},
    /* 25 ITEMGFX      */ {0, 0, true, false},
    /* 26 FBODPIX0.XLD */ {0, 0, true, false},
    /* 27 AUTOMAP0.XLD */ {0, STATE, true, false},
    /* 28 AUTOGFX0.XLD */ {0, 0, true, false},
    /* 29 SONGS0.XLD   */ {0, 0, true, false},
    /* 30 SAMPLES0.XLD */ {0, 0, true, false},
    /* 31 WAVELIB0.XLD */ {0, 0, true, false},
    /* 32 (none)       */ {0, 0, true, false},
    /* 33 CHESTDT0.XLD */ {0, STATE, true, false},
    /* 34 MERCHDT0.XLD */ {0, STATE, true, false},
    /* 35 NPCCHAR0.XLD */ {0, STATE, true, false},
    /* 36 MONGRP0.XLD  */ {0, 0, true, false},
    /* 37 MONCHAR0.XLD */ {0, 0, true, false},
    /* 38 MONGFX0.XLD  */ {0, 0, true, false},
    /* 39 COMBACK0.XLD */ {0, 0, true, false},
    /* 40 COMGFX0.XLD  */ {0, 0, true, false},
    /* 41 TACTICO0.XLD */ {0, 0, true, false},
    /* 42 SPELLDAT.DAT */ {0, 0, true, false},
    /* 43 NPCKL0.XLD   */ {0, 0, true, false},
    /* 44 FLICS0.XLD   */ {0, LANG, true, false},
    /* 45 WORDLIS0.XLD */ {0, LANG, true, false},
    /* 46 SCRIPT0.XLD  */ {0, 0, true, false},
    /* 47 PICTURE0.XLD */ {0, 0, true, false},
    /* 48 TRANSTB0.XLD */ {0, 0, true, false},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == FILE_TYPE_COUNT);

// Indexed by Current_language. Eight bytes just hold ENGLISH and its NUL, so a longer folder name
// needs a wider array.
const char kLanguageFolders[3][8] = {"GERMAN", "ENGLISH", "FRENCH"};
const char kLibraryFolder[] = "XLDLIBS";
const char kGameProgram[] = "VELMOR.EXE";

// Set once the run-time fields of the table are filled.
bool table_ready = false;

// Scratch DOS path for the file services, in game memory.
char dos_path_buffer[DATA_PATH_SIZE + 16];

void fill_table() {
    const uint32_t mover = Game_RoutineId(&MEM_DefaultMover);
    const uint32_t lab = Game_RoutineId(&Adjust_lab_data);
    for (int t = 0; t < FILE_TYPE_COUNT; ++t) {
        DataFileType& row = Data_file_types[t];
        row.mem_type.mover = kRows[t].moves ? mover : 0;
        row.mem_type.area_mask = 0xFF;
        row.mem_type.spare = 0x80;
        row.mem_type.flags = kRows[t].flags;
        row.mem_type.name = Game_ToGame(File_type_descriptions[t]);
        row.path = Game_ToGame(File_type_path);
        row.post_load = kRows[t].post_load ? lab : 0;
        // Puts back a language bit that Check_localised_file_type removed, so filling the table
        // again undoes its findings.
        row.location = kRows[t].location;
    }
    table_ready = true;
}

void ensure_table() {
    // Fills only once; a refill on each request would lose the location changes made since.
    if (!table_ready) fill_table();
}

}  // namespace

char Data_directories[DATA_DIRECTORY_MAX][DATA_PATH_SIZE];
uint16_t Data_directory_count = 0;
uint16_t Current_language = LANGUAGE_ENGLISH;
const char STATE_DIRECTORY_CURRENT[] = "CURRENT";
const char STATE_DIRECTORY_INITIAL[] = "INITIAL";
const char* Current_state_directory = STATE_DIRECTORY_CURRENT;
char File_type_path[DATA_PATH_SIZE];
// All zero until the first Get_file_type_record or Reset_file_types, so code that reads a row
// directly must come after one of them.
DataFileType Data_file_types[FILE_TYPE_COUNT];

// The 0 before .XLD is the digit the XLD code replaces. It does so in File_type_path, so these
// names stay unchanged and each new record starts at library 0 again.
const char File_type_names[FILE_TYPE_COUNT][FILE_TYPE_NAME_SIZE] = {
    "MAPDATA0.XLD", "ICONDAT0.XLD", "ICONGFX0.XLD", "PALETTE0.XLD", "PALETTE.000",
    "SLAB",         "PARTGR0.XLD",  "PARTKL0.XLD",  "LABDATA0.XLD", "3DWALLS0.XLD",
    "3DOBJEC0.XLD", "3DOVERL0.XLD", "3DFLOOR0.XLD", "NPCGR0.XLD",   "3DBCKGR0.XLD",
    "FONTS0.XLD",   "BLKLIST0.XLD", "PRTCHAR0.XLD", "SMLPORT0.XLD", "SYSTEXTS",
    "EVNTSET0.XLD", "EVNTTXT0.XLD", "MAPTEXT0.XLD", "ITEMLIST.DAT", "ITEMNAME.DAT",
    "ITEMGFX",      "FBODPIX0.XLD", "AUTOMAP0.XLD", "AUTOGFX0.XLD", "SONGS0.XLD",
    "SAMPLES0.XLD", "WAVELIB0.XLD", "",             "CHESTDT0.XLD", "MERCHDT0.XLD",
    "NPCCHAR0.XLD", "MONGRP0.XLD",  "MONCHAR0.XLD", "MONGFX0.XLD",  "COMBACK0.XLD",
    "COMGFX0.XLD",  "TACTICO0.XLD", "SPELLDAT.DAT", "NPCKL0.XLD",   "FLICS0.XLD",
    "WORDLIS0.XLD", "SCRIPT0.XLD",  "PICTURE0.XLD", "TRANSTB0.XLD",
};

const char File_type_descriptions[FILE_TYPE_COUNT][FILE_TYPE_DESCRIPTION_SIZE] = {
    "Map data",
    "Icon data",
    "Icon graphics",
    "Palette",
    "",
    "Slab",
    "Big party graphics",
    "Small party graphics",
    "Lab data",
    "3D wall",
    "3D object",
    "3D overlay",
    "3D floor",
    "Big NPC graphics",
    "Background graphics",
    "Font",
    "Block list",
    "Party character data",
    "Small portrait",
    "System texts",
    "Event set",
    "Event texts",
    "Map texts",
    "Item list",
    "Item names",
    "Item graphics",
    "Full-body picture",
    "Automap",
    "Automap graphics",
    "Song",
    "Sample",
    "Wave library",
    "",
    "Chest data",
    "Merchant data",
    "NPC character data",
    "Monster group",
    "Monster character data",
    "Monster graphics",
    "Combat background",
    "Combat graphics",
    "Tactical icon",
    "Spell data",
    "Small NPC graphics",
    "Flic",
    "Dictionary",
    "Script",
    "Picture",
    "Transparency tables",
};

// The path is built anew on each call because the language, the state folder or the library digit
// may have changed since the last one. Type 44 with language 2 gives XLDLIBS\FRENCH\FLICS0.XLD;
// type 17 in the initial state folder gives XLDLIBS\INITIAL\PRTCHAR0.XLD.
uint32_t Get_file_type_record(uint16_t file_type) {
    if (file_type >= FILE_TYPE_COUNT) return 0;
    ensure_table();
    DataFileType& row = Data_file_types[file_type];
    row.mem_type.name = Game_ToGame(File_type_descriptions[file_type]);
    const char* name = File_type_names[file_type];
    if (row.location & FT_LOCATION_LANGUAGE) {
        // A language number above 2 falls back to ENGLISH instead of reading past the folder
        // table.
        const char* folder = kLanguageFolders[Current_language < 3 ? Current_language : 1];
        std::snprintf(File_type_path, sizeof File_type_path, "%s\\%s\\%s", kLibraryFolder, folder,
                      name);
    } else if (row.location & FT_LOCATION_STATE) {
        // Passing a null pointer to %s would be undefined, so an empty name takes its place.
        const char* folder = Current_state_directory ? Current_state_directory : "";
        std::snprintf(File_type_path, sizeof File_type_path, "%s\\%s\\%s", kLibraryFolder, folder,
                      name);
    } else {
        std::snprintf(File_type_path, sizeof File_type_path, "%s\\%s", kLibraryFolder, name);
    }
    row.path = Game_ToGame(File_type_path);
    return Game_ToGame(&row);
}

int Add_game_directory() {
    Data_directory_count = 0;
    // The path is written straight into entry 0, but the entry counts only on success. After a
    // failure the list stays empty and the directory change below does nothing.
    if (Game_getcwd(Game_ToGame(Data_directories[0]), DATA_PATH_SIZE) != 0) Data_directory_count = 1;
    Change_data_directory(0);
    return XLD_FileExists(kGameProgram);
}

int Add_source_directory() {
    // Read like every other setting of the game: [SYSTEM] of SETUP.INI in the
    // game directory (a missing file is reported there as error 29).
    char source[DATA_PATH_SIZE];
    if (Read_setup_value("SYSTEM", "SOURCE_PATH", source, sizeof source) == 0) return 1;

    size_t len = std::strlen(source);
    if (len > 0 && source[len - 1] == '\\') source[--len] = '\0';

    int result = 0;
    if (len > 0 && XLD_ChangeDirectory(source) == 1) {
        // The folder name is relative, so this test works only after the change into the source
        // directory just above.
        if (XLD_DirectoryExists(kLibraryFolder)) {
            Add_data_directory(source);
            result = 1;
        }
    }
    // Comes after the source directory is entered, so that its language folder is searched too.
    // The search may leave another directory current, so later code must select the one it needs.
    Check_localised_file_type(FT_FLIC);
    return result;
}

void Add_data_directory(const char* dos_path) {
    if (!dos_path || Data_directory_count >= DATA_DIRECTORY_MAX) return;
    // Guards the strcpy below: 99 characters and the NUL fill an entry exactly. A longer path is
    // refused, not cut, as a shortened one would name another place.
    if (std::strlen(dos_path) >= DATA_PATH_SIZE) return;
    std::strcpy(Data_directories[Data_directory_count], dos_path);
    ++Data_directory_count;
}

void Change_data_directory(uint16_t n) {
    if (n >= Data_directory_count) return;
    std::memcpy(dos_path_buffer, Data_directories[n], DATA_PATH_SIZE);
    dos_path_buffer[DATA_PATH_SIZE - 1] = '\0';
    DOS_setcurrentdir(Game_ToGame(dos_path_buffer));
}

void Check_localised_file_type(uint16_t file_type) {
    if (file_type >= FILE_TYPE_COUNT) return;
    Get_file_type_record(file_type);
    char path[DATA_PATH_SIZE];
    // Works on a copy because File_type_path is shared and any later record request rewrites it.
    std::memcpy(path, File_type_path, sizeof path);
    for (uint16_t d = 0; d < Data_directory_count; ++d) {
        Change_data_directory(d);
        if (XLD_FileExists(path)) return;
        // A miss is an expected outcome here, so it must not remain as a reported error.
        ERROR_ClearStack();
    }
    // Reached when no directory has the file, or when the list is empty. For type 44 location 1
    // becomes 0, and the next record reads XLDLIBS\FLICS0.XLD. Only the library named in the path
    // was looked for, yet the change covers the whole type.
    Data_file_types[file_type].location &= static_cast<uint8_t>(~FT_LOCATION_LANGUAGE);
}

void Reset_file_types() {
    // Calls fill_table directly, since ensure_table would skip a table already filled and leave
    // changed location bits in place.
    fill_table();
    std::memset(Data_directories, 0, sizeof Data_directories);
    // The current DOS directory is not changed here; Add_game_directory has to run again before
    // any directory can be selected.
    Data_directory_count = 0;
    Current_language = LANGUAGE_ENGLISH;
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    std::memset(File_type_path, 0, sizeof File_type_path);
}
