// File-type table and data directories: the 49 paths against the golden
// list, the folders of language and game state, the one shared path buffer,
// and how the game and source directories are entered.
#include "data_fixture.h"
#include "platform/routines.h"

namespace {

using data_test::DataDir;

// One expected row. Its position in kGolden is the file type number, so rows must stay in type
// order. If FILE_TYPE_COUNT grows without a new row here, C++ zero-fills the missing one, and its
// null path then fails the string comparison.
struct Golden {
    const char* path;
    const char* description;
    uint8_t flags;
    // A yes or no instead of a routine id, because the id is only looked up with Game_RoutineId
    // while the test runs.
    bool mover;
};

// English, game state "CURRENT".
const Golden kGolden[FILE_TYPE_COUNT] = {
    {"XLDLIBS\\MAPDATA0.XLD", "Map data", 0, true},
    {"XLDLIBS\\ICONDAT0.XLD", "Icon data", 0, true},
    {"XLDLIBS\\ICONGFX0.XLD", "Icon graphics", 0, true},
    {"XLDLIBS\\PALETTE0.XLD", "Palette", 0, true},
    {"XLDLIBS\\PALETTE.000", "", 1, true},
    {"XLDLIBS\\SLAB", "Slab", 0, true},
    {"XLDLIBS\\PARTGR0.XLD", "Big party graphics", 0, true},
    {"XLDLIBS\\PARTKL0.XLD", "Small party graphics", 0, true},
    {"XLDLIBS\\LABDATA0.XLD", "Lab data", 0, true},
    {"XLDLIBS\\3DWALLS0.XLD", "3D wall", 0, true},
    {"XLDLIBS\\3DOBJEC0.XLD", "3D object", 0, true},
    {"XLDLIBS\\3DOVERL0.XLD", "3D overlay", 0, true},
    {"XLDLIBS\\3DFLOOR0.XLD", "3D floor", 0, true},
    {"XLDLIBS\\NPCGR0.XLD", "Big NPC graphics", 0, true},
    {"XLDLIBS\\3DBCKGR0.XLD", "Background graphics", 0, true},
    {"XLDLIBS\\FONTS0.XLD", "Font", 0, true},
    {"XLDLIBS\\BLKLIST0.XLD", "Block list", 0, true},
    {"XLDLIBS\\CURRENT\\PRTCHAR0.XLD", "Party character data", 0, true},
    {"XLDLIBS\\SMLPORT0.XLD", "Small portrait", 0, true},
    {"XLDLIBS\\ENGLISH\\SYSTEXTS", "System texts", 1, false},
    {"XLDLIBS\\EVNTSET0.XLD", "Event set", 0, true},
    {"XLDLIBS\\ENGLISH\\EVNTTXT0.XLD", "Event texts", 0, true},
    {"XLDLIBS\\ENGLISH\\MAPTEXT0.XLD", "Map texts", 0, true},
    {"XLDLIBS\\ITEMLIST.DAT", "Item list", 0, true},
    {"XLDLIBS\\ITEMNAME.DAT", "Item names", 0, true},
    {"XLDLIBS\\ITEMGFX", "Item graphics", 0, true},
    {"XLDLIBS\\FBODPIX0.XLD", "Full-body picture", 0, true},
    {"XLDLIBS\\CURRENT\\AUTOMAP0.XLD", "Automap", 0, true},
    {"XLDLIBS\\AUTOGFX0.XLD", "Automap graphics", 0, true},
    {"XLDLIBS\\SONGS0.XLD", "Song", 0, true},
    {"XLDLIBS\\SAMPLES0.XLD", "Sample", 0, true},
    {"XLDLIBS\\WAVELIB0.XLD", "Wave library", 0, true},
    {"XLDLIBS\\", "", 0, true},
    {"XLDLIBS\\CURRENT\\CHESTDT0.XLD", "Chest data", 0, true},
    {"XLDLIBS\\CURRENT\\MERCHDT0.XLD", "Merchant data", 0, true},
    {"XLDLIBS\\CURRENT\\NPCCHAR0.XLD", "NPC character data", 0, true},
    {"XLDLIBS\\MONGRP0.XLD", "Monster group", 0, true},
    {"XLDLIBS\\MONCHAR0.XLD", "Monster character data", 0, true},
    {"XLDLIBS\\MONGFX0.XLD", "Monster graphics", 0, true},
    {"XLDLIBS\\COMBACK0.XLD", "Combat background", 0, true},
    {"XLDLIBS\\COMGFX0.XLD", "Combat graphics", 0, true},
    {"XLDLIBS\\TACTICO0.XLD", "Tactical icon", 0, true},
    {"XLDLIBS\\SPELLDAT.DAT", "Spell data", 0, true},
    {"XLDLIBS\\NPCKL0.XLD", "Small NPC graphics", 0, true},
    {"XLDLIBS\\ENGLISH\\FLICS0.XLD", "Flic", 0, true},
    {"XLDLIBS\\ENGLISH\\WORDLIS0.XLD", "Dictionary", 0, true},
    {"XLDLIBS\\SCRIPT0.XLD", "Script", 0, true},
    {"XLDLIBS\\PICTURE0.XLD", "Picture", 0, true},
    {"XLDLIBS\\TRANSTB0.XLD", "Transparency tables", 0, true},
};

class FileTypes : public DataDir {};

// Each path is compared before the next type is asked for, because the next call overwrites the
// shared path buffer. Collecting all the records first and comparing afterwards would show the
// last path in every row.
TEST_F(FileTypes, TheFortyNineRowsMatchTheGoldenList) {
    const uint32_t mover = Game_RoutineId(&MEM_DefaultMover);
    for (uint16_t t = 0; t < FILE_TYPE_COUNT; ++t) {
        uint32_t addr = Get_file_type_record(t);
        // The result must be the address of the table's own row, not of a copy. This is an ASSERT
        // because the checks below read through that address; the EXPECTs let the loop go on and
        // report every wrong row by its type number.
        ASSERT_EQ(addr, Game_ToGame(&Data_file_types[t])) << t;
        const DataFileType* row = record(addr);
        EXPECT_STREQ(Game_ToHostAs<const char>(row->path), kGolden[t].path) << t;
        EXPECT_STREQ(Game_ToHostAs<const char>(row->mem_type.name), kGolden[t].description) << t;
        EXPECT_EQ(row->mem_type.flags, kGolden[t].flags) << t;
        // The mover does not follow from the flags: PALETTE.000 and SYSTEXTS both have flags 1,
        // yet only SYSTEXTS has mover 0.
        EXPECT_EQ(uint32_t{row->mem_type.mover}, kGolden[t].mover ? mover : 0u) << t;
        EXPECT_EQ(row->mem_type.area_mask, 0xFF) << t;
        EXPECT_EQ(row->mem_type.spare, 0x80) << t;
        EXPECT_EQ(uint32_t{row->post_load}, t == FT_LAB_DATA ? Game_RoutineId(&Adjust_lab_data) : 0u) << t;
    }
    // One past the last type gives the null game address, so a caller can tell a bad type from a
    // row.
    EXPECT_EQ(Get_file_type_record(FILE_TYPE_COUNT), 0u);
}

// The folder is chosen on each call from the variable's value at that moment. A path fetched
// before the language or state changes has to be fetched again.
TEST_F(FileTypes, LanguageAndStateFoldersFollowTheirVariables) {
    Current_language = LANGUAGE_FRENCH;
    EXPECT_STREQ(Game_ToHostAs<const char>(record(Get_file_type_record(FT_EVENT_TEXTS))->path),
                 "XLDLIBS\\FRENCH\\EVNTTXT0.XLD");
    Current_language = LANGUAGE_GERMAN;
    EXPECT_STREQ(Game_ToHostAs<const char>(record(Get_file_type_record(FT_SYSTEM_TEXTS))->path),
                 "XLDLIBS\\GERMAN\\SYSTEXTS");
    Current_state_directory = STATE_DIRECTORY_INITIAL;
    EXPECT_STREQ(Game_ToHostAs<const char>(record(Get_file_type_record(FT_CHEST_DATA))->path),
                 "XLDLIBS\\INITIAL\\CHESTDT0.XLD");
}

// After the second call the map data record also reads as FONTS0.XLD. A caller that needs two
// paths at once must copy the first before asking for the second.
TEST_F(FileTypes, AllRecordsShareThePathOfTheLastCall) {
    const DataFileType* a = record(Get_file_type_record(FT_MAP_DATA));
    const DataFileType* b = record(Get_file_type_record(FT_FONT));
    EXPECT_EQ(uint32_t{a->path}, uint32_t{b->path});
    EXPECT_STREQ(Game_ToHostAs<const char>(a->path), "XLDLIBS\\FONTS0.XLD");
}

TEST_F(FileTypes, GameDirectoryIsEnteredAndReportsTheGameProgram) {
    mount();
    // The directory is entered in the list even when the result is 0; the result only tells
    // whether the game program was found there.
    EXPECT_EQ(Add_game_directory(), 0);
    EXPECT_EQ(Data_directory_count, 1);
    EXPECT_STREQ(Data_directories[0], "C:\\");

    put("VELMOR.EXE", "x");
    mount();
    ASSERT_EQ(XLD_ChangeDirectory("C:\\XLDLIBS"), 0);  // no such folder: stays at the root
    // Drops whatever the failed directory change left on the stack, so the zero checked below
    // speaks for Add_game_directory alone.
    ERROR_ClearStack();
    EXPECT_EQ(Add_game_directory(), 1);
    // The second call leaves a single entry, not a duplicate.
    EXPECT_EQ(Data_directory_count, 1);
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(FileTypes, DirectoryListHoldsTwoEntriesAndChangesOnlyToEnteredOnes) {
    make_dir("A/XLDLIBS");
    mount();
    // An index without an entry leaves the current directory as it was, here the root.
    Change_data_directory(1);  // only the game directory exists
    EXPECT_STREQ(vfs_get_current_dir()->dos_name, "C:");
    Add_data_directory("C:\\A");
    Add_data_directory("C:\\B");  // a third entry is ignored
    EXPECT_EQ(Data_directory_count, 2);
    EXPECT_STREQ(Data_directories[1], "C:\\A");
    Change_data_directory(1);
    EXPECT_STREQ(vfs_get_current_dir()->dos_name, "A");
    Change_data_directory(0);
    EXPECT_STREQ(vfs_get_current_dir()->dos_name, "C:");

    // A path that does not fit an entry is not cut into another path.
    Data_directory_count = 1;
    // Three characters of drive and root plus 97 make 100, or 101 bytes with the terminator. The
    // count was put back to 1 first, so a free slot exists and only the length can cause the
    // refusal.
    std::string long_path = "C:\\" + std::string(97, 'P');
    Add_data_directory(long_path.c_str());
    EXPECT_EQ(Data_directory_count, 1);
}

// SOURCE_PATH is a setting of [SYSTEM] like any other: read with the game's
// own SETUP.INI rules (leading blanks dropped, the section ends the search).
TEST_F(FileTypes, SourceDirectoryFromSetupIni) {
    // Result and count answer different questions. Result 1 with count 1 means no source path was
    // found, which is no failure; 1 with 2 means it was entered; 0 with 1 means a path was given
    // but could not be used.
    struct Case {
        const char* name;
        const char* setup;  // nullptr: no SETUP.INI
        int result;
        int count;
        int errors;  // entries left on the error stack
    } cases[] = {
        {"no SETUP.INI", nullptr, 1, 1, 1},
        {"no SOURCE_PATH", "[SYSTEM]\nLANGUAGE=1\n", 1, 1, 0},
        {"trailing backslash", "[SYSTEM]\nSOURCE_PATH=C:\\SRC\\\n", 1, 2, 0},
        {"no backslash", "[SYSTEM]\nsource_path=c:\\src\n", 1, 2, 0},
        {"indented", "[SYSTEM]\n  \tSOURCE_PATH=C:\\SRC\n", 1, 2, 0},
        {"in another section", "[SYSTEM]\nLANGUAGE=1\n[VELMOR]\nSOURCE_PATH=C:\\SRC\n", 1, 1, 0},
        {"above the section", "SOURCE_PATH=C:\\SRC\n[SYSTEM]\nDEMO=0\n", 1, 2, 0},
        {"no XLDLIBS there", "[SYSTEM]\nSOURCE_PATH=C:\\EMPTY\n", 0, 1, 0},
        {"no such place", "[SYSTEM]\nSOURCE_PATH=C:\\NOWHERE\n", 0, 1, 0},
    };
    put("SRC/XLDLIBS/MAPDATA0.XLD", "x");
    make_dir("EMPTY");
    for (const Case& c : cases) {
        // Removes the previous case's file, which the case without a SETUP.INI depends on. On the
        // first pass there may be nothing to remove, so the return value is ignored.
        unlink(host("SETUP.INI").c_str());
        if (c.setup) put("SETUP.INI", c.setup);
        mount();
        // Every case has to start with just the game directory listed. A second entry left from
        // the case before would fill the list and spoil the expected count.
        Reset_file_types();
        Add_game_directory();
        ERROR_ClearStack();
        EXPECT_EQ(Add_source_directory(), c.result) << c.name;
        EXPECT_EQ(Data_directory_count, c.count) << c.name;
        EXPECT_EQ(ERROR_num_errors, c.errors) << c.name;
        if (c.count == 2) {
            std::string entered = Data_directories[1];
            EXPECT_TRUE(entered == "C:\\SRC" || entered == "c:\\src") << entered;
        }
        ERROR_ClearStack();
    }
}

// The source directory holds map data but no flics in a language folder, so the flic path loses
// its ENGLISH part once that directory is added.
TEST_F(FileTypes, FlicsComeFromXldlibsWhenNoLanguageFolderHasThem) {
    put("SETUP.INI", "[SYSTEM]\nSOURCE_PATH=C:\\SRC\n");
    put("SRC/XLDLIBS/MAPDATA0.XLD", "x");
    mount();
    ASSERT_EQ(Add_source_directory(), 1);
    // Missing language flics are a normal situation and must leave nothing on the error stack.
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_STREQ(Game_ToHostAs<const char>(record(Get_file_type_record(FT_FLIC))->path),
                 "XLDLIBS\\FLICS0.XLD");
    // Other language types keep their folder.
    EXPECT_STREQ(Game_ToHostAs<const char>(record(Get_file_type_record(FT_DICTIONARY))->path),
                 "XLDLIBS\\ENGLISH\\WORDLIS0.XLD");
}

// The counterpart of the test above: the flic file exists only under the source directory, and
// that alone is enough to keep ENGLISH in the path.
TEST_F(FileTypes, FlicsKeepTheLanguageFolderWhenTheSourceDirectoryHasThem) {
    put("SETUP.INI", "[SYSTEM]\nSOURCE_PATH=C:\\SRC\n");
    put("SRC/XLDLIBS/ENGLISH/FLICS0.XLD", "x");
    mount();
    ASSERT_EQ(Add_source_directory(), 1);
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_STREQ(Game_ToHostAs<const char>(record(Get_file_type_record(FT_FLIC))->path),
                 "XLDLIBS\\ENGLISH\\FLICS0.XLD");
}

}  // namespace
