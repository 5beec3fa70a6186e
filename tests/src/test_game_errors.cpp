// Game error reports: the message table, the print routine's texts and
// bounds, the reporter, the error-log output routine, and a golden ERROR.LOG
// block for a fixed set of errors of several libraries.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../zk/error_capture.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/error_log.h"
#include "src/game_errors.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"

namespace {

using Lines = std::vector<std::string>;

// A second module's table: the same code with its own text, and a text that
// uses the record's arguments.
const GameErrorTableEntry kOtherTable[] = {
    {3, "Other module's code three."},
    {8, "Value %u of %u."},
    {9, "Bad %s directive."},
    {0, ""},
};

std::string format(const GameErrorRecord& r, uint32_t space = 400) {
    static char out[400];
    std::memset(out, '#', sizeof out);
    GameErrorRecord copy = r;  // on the test stack, which lies in the game memory
    Format_error_message(Game_ToGame(out), Game_ToGame(&copy), space);
    return out;
}

GameErrorRecord record(uint16_t code, uint16_t line, const char* file, const GameErrorTableEntry* table,
                       uint16_t a1 = 0, uint16_t a2 = 0) {
    GameErrorRecord r{};
    r.code = code;
    r.argument1 = a1;
    r.argument2 = a2;
    r.line = line;
    r.file_name = Game_ToGame(file);
    r.table = Game_ToGame(table);
    return r;
}

TEST(GameErrorTableData, HoldsTheCodesOtherModulesUse) {
    EXPECT_EQ(GameErrorTable[GAME_ERROR_TABLE_ENTRIES].code, 0);
    for (int i = 0; i < GAME_ERROR_TABLE_ENTRIES; i++) {
        EXPECT_EQ(GameErrorTable[i].code, i + 1);
        EXPECT_LT(strnlen(GameErrorTable[i].text, sizeof GameErrorTable[i].text), sizeof GameErrorTable[i].text);
    }
    EXPECT_STREQ(GameErrorTable[2].text, "Screen could not be opened.");
    EXPECT_STREQ(GameErrorTable[28].text, "Could not access SETUP.INI.");
}

TEST(FormatErrorMessage, TextsByCodeTableLineAndFile) {
    static const char kGame[] = "src\\game";
    struct Case {
        GameErrorRecord r;
        std::string expected;
    };
    const Case cases[] = {
        {record(3, 639, kGame, GameErrorTable), "Screen could not be opened.\n(line 639 of file src\\game)"},
        {record(29, 0, kGame, GameErrorTable), "Could not access SETUP.INI."},
        {record(29, 12, nullptr, GameErrorTable), "Could not access SETUP.INI."},
        {record(0, 5, kGame, GameErrorTable), "Illegal error code."},
        {record(37, 5, kGame, GameErrorTable), "Illegal error code."},
        {record(3, 0, nullptr, kOtherTable), "Other module's code three."},
        {record(8, 0, nullptr, kOtherTable, 2, 5), "Value 2 of 5."},
        {record(9, 0, nullptr, kOtherTable), "Bad %s directive."},  // never used as a format
        {record(3, 1, kGame, nullptr), "Illegal error code."},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.r), c.expected) << c.expected;
}

TEST(FormatErrorMessage, CutsToTwoHundredBytesAndToTheSpaceGiven) {
    static char long_file[300];
    std::memset(long_file, 'f', sizeof long_file - 1);
    std::string text = format(record(1, 7, long_file, GameErrorTable));
    EXPECT_EQ(text.size(), 199u);
    EXPECT_EQ(text.substr(0, 27), "Out of memory.\n(line 7 of f");
    EXPECT_EQ(format(record(1, 0, nullptr, GameErrorTable), 7), "Out of");
}

class GameErrorReports : public ::testing::Test {
protected:
    void SetUp() override { error_capture::install(); }
    void TearDown() override {
        ERROR_Init(nullptr);
        Error_log_file = 0;
        Error_log_open = 0;
    }
};

TEST_F(GameErrorReports, PushGameErrorPrintsAsVelmorEntries) {
    Push_game_error(GAME_ERR_OUT_OF_MEMORY, 639, "src\\game");
    Push_game_error(GAME_ERR_SETUP_INI, 0, "src\\setup");
    EXPECT_EQ(error_capture::take(),
              (Lines{"Velmor: Out of memory.\n(line 639 of file src\\game)\n", "Velmor: Could not access SETUP.INI.\n"}));
}

TEST_F(GameErrorReports, PrintErrorTextUsesTheStandardOutputWhileNoLogIsOpen) {
    static const char kText[] = "to stdout\n";
    ::testing::internal::CaptureStdout();
    Print_error_text(Game_ToGame(kText));
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kText);
}

// The whole path of a game run's end: errors of BASEMEM, the DOS library and
// the game module on the stack, printed with flags 0x3F into an open ERROR.LOG
// after a BASEMEM report.
TEST_F(GameErrorReports, GoldenErrorLog) {
    char old_cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
    char tmpl[] = "/tmp/kx_errlog_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    ASSERT_EQ(chdir(tmpl), 0);
    ASSERT_EQ(vfs_init(0), 0);
    ASSERT_EQ(chdir(old_cwd), 0);

    static const char kLogName[] = "C:\\ERROR.LOG";
    static const char kMode[] = "a";
    static const char kMissing[] = "C:\\XLDLIBS\\MAPDATA1.XLD";
    Error_log_file = Game_fopen(Game_ToGame(kLogName), Game_ToGame(kMode));
    ASSERT_NE(Error_log_file, 0u) << "errno_val " << errno_val;
    Error_log_open = 1;
    ERROR_Init(Print_error_text);

    BASEMEM_Exit();
    BASEMEM_Init();
    DOS_Exit();
    DOS_Init();
    BASEMEM_Alloc(64, 3);
    DOS_GetFileLength(Game_ToGame(kMissing));
    DOS_Close(7);
    Push_game_error(GAME_ERR_SCREEN, 639, "src\\game");
    Push_game_error(GAME_ERR_SETUP_INI, 210, "src\\setup_ini");
    ASSERT_EQ(ERROR_IsStackEmpty(), 0);
    BASEMEM_PrintReport(Error_log_file);  // as the start-up does after a memory failure
    BASEMEM_PrintReport(0x12345);         // not a stream: nothing is written
    ERROR_PrintAllErrors(ERROR_PRINT_ALL);
    EXPECT_EQ(ERROR_IsStackEmpty(), 1);
    ASSERT_EQ(Game_fclose(Error_log_file), 0);
    Error_log_file = 0;
    Error_log_open = 0;

    std::ifstream f(dir + "/ERROR.LOG", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(),
              "\nBASEMEM report\n\nPage size    : " + std::to_string(BASEMEM_page_size) +
              "\nLargest available free block in bytes  : 16777216\n\n"
              "ZKERROR: ERRORSTACK START:--------------\n"
              "BASEMEM: Unsupported memory type.\n(line 802 of file zkbasmem)\n"
              "ZKDOS Library:  DOS_Open: open() oserror - FILENAME: C:\\XLDLIBS\\MAPDATA1.XLD - DATA: 0 - OSERROR: 2\n"
              "ZKDOS Library:  DOS_GetFileLength: Open error - FILENAME: C:\\XLDLIBS\\MAPDATA1.XLD - DATA: -1 - OSERROR: 0\n"
              "ZKDOS Library:  DOS_Close: File is not open - FILENAME:   - DATA: 7 - OSERROR: 0\n"
              "Velmor: Screen could not be opened.\n(line 639 of file src\\game)\n"
              "Velmor: Could not access SETUP.INI.\n(line 210 of file src\\setup_ini)\n"
              "ZKERROR: ERRORSTACK END-----------------\n");
    DOS_Exit();
    BASEMEM_Exit();
    // The cache's entries lie in the game memory, where the leak checker does
    // not look for the paths they hold: drop them here.
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
