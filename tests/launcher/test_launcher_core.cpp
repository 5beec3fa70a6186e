// The launcher's core without a display: the game directory checks, the
// remembered path and the start of KX-Main.
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher_core.h"
#include "launcher_fixture.h"

namespace {

using launcher::PathCheck;
using namespace launcher_test;

// The user config directory is read once per process: point it at a temporary
// directory before anything asks for it.
struct ConfigHome {
    // The member comes first, so the directory exists by the time the constructor body exports its
    // path.
    TempDir dir;
    ConfigHome() { ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1); }
};
// Built during static initialisation, so the variable is set before the test bodies run, and
// destroyed at exit, so the directory outlives what the tests store in it.
ConfigHome g_config_home;

struct CheckCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture; all they know of the
    // case is the directory they are given.
    void (*build)(const TempDir& t);  // builds t/"game" (or not)
    PathCheck expected;
};

// Writes SETUP.INI exactly as given and makes no source directory. A case with a non-empty value
// therefore has to create the directory itself if the value is to be found.
void ini(const TempDir& t, const std::string& text) {
    write_file(t / "game/VELMOR.EXE", "MZ");
    write_file(t / "game/SETUP.INI", text);
}

const CheckCase kChecks[] = {
    {"valid", [](const TempDir& t) { make_game_dir(t / "game"); }, PathCheck::ok},
    {"missing", [](const TempDir&) {}, PathCheck::missing},
    {"path is a file", [](const TempDir& t) { write_file(t / "game", "x"); }, PathCheck::no_game_files},
    {"VELMOR.EXE is a directory",
     [](const TempDir& t) {
         // The name is right but the entry is a directory. SETUP.INI is valid (an empty value
         // passes), so VELMOR.EXE alone decides the result.
         fs::create_directories(t / "game/VELMOR.EXE");
         write_file(t / "game/SETUP.INI", "SOURCE_PATH=\n");
     },
     PathCheck::no_game_files},
    {"no SETUP.INI", [](const TempDir& t) { write_file(t / "game/VELMOR.EXE", "MZ"); }, PathCheck::no_game_files},
    // A FIFO is no regular file: reading it would block the launcher for good.
    {"SETUP.INI is a FIFO",
     [](const TempDir& t) {
         write_file(t / "game/VELMOR.EXE", "MZ");
         ::mkfifo((t / "game/SETUP.INI").c_str(), 0644);
     },
     PathCheck::no_game_files},
    {"lower-case file names",
     [](const TempDir& t) {
         write_file(t / "game/velmor.exe", "MZ");
         write_file(t / "game/setup.ini", "SOURCE_PATH=\n");
     },
     PathCheck::ok},
    {"directory named setup.ini beside the file",
     [](const TempDir& t) {
         // Two entries now match SETUP.INI when case is ignored; the directory must not hide the
         // regular file.
         ini(t, "SOURCE_PATH=\n");
         fs::create_directories(t / "game/setup.ini");
     },
     PathCheck::ok},
    {"source path by the case-insensitive walk",
     [](const TempDir& t) {
         // Neither component matches as written: CD has to find cd, and DATA has to find Data
         // below it. The trailing backslash must not count as a further, empty component.
         ini(t, "SOURCE_PATH=CD\\DATA\\\n");
         fs::create_directories(t / "game/cd/Data");
     },
     PathCheck::ok},
    {"walk skips a file of the same name",
     [](const TempDir& t) {
         // For the component CD both cd (a file) and Cd (a directory) match. The walk has to reach
         // Cd in whatever order the directory lists the two.
         ini(t, "SOURCE_PATH=CD\\data\n");
         write_file(t / "game/cd", "");
         fs::create_directories(t / "game/Cd/DATA");
     },
     PathCheck::ok},
    {"walk misses a component",
     [](const TempDir& t) {
         // CD is found as cd, but nothing below it matches DATA: a partly resolved path is still a
         // refusal.
         ini(t, "SOURCE_PATH=CD\\DATA\n");
         fs::create_directories(t / "game/cd/other");
     },
     PathCheck::no_source_path},
    {"lower-case key", [](const TempDir& t) { ini(t, "source_path=\n"); }, PathCheck::no_source_path},
    {"no SOURCE_PATH line", [](const TempDir& t) { ini(t, "[SYSTEM]\nLANGUAGE=ENGLISH\n"); }, PathCheck::no_source_path},
    {"key not at the line start", [](const TempDir& t) { ini(t, " SOURCE_PATH=\n"); }, PathCheck::no_source_path},
    {"empty value is the game directory", [](const TempDir& t) { ini(t, "SOURCE_PATH="); }, PathCheck::ok},
    {"first line wins, lines split at CR",
     [](const TempDir& t) {
         // A doesn't exist and B does, so the refusal shows that a later SOURCE_PATH line is not
         // tried when the first one fails.
         ini(t, "X=1\rSOURCE_PATH=A\rSOURCE_PATH=B\r");
         fs::create_directories(t / "game/B");
     },
     PathCheck::no_source_path},
    {"drive letter stays a component", [](const TempDir& t) { ini(t, "SOURCE_PATH=C:\\DATA\n"); },
     PathCheck::no_source_path},
    {"drive letter as a directory name",
     [](const TempDir& t) {
         // A colon is an ordinary character in a file name here, so C: can match the directory c:
         // inside the game directory.
         ini(t, "SOURCE_PATH=C:\\DATA\n");
         fs::create_directories(t / "game/c:/data");
     },
     PathCheck::ok},
    // Directories outside the game directory exist, but KX-Main would not go there.
    {"parent component",
     [](const TempDir& t) {
         // From the game directory, ../x does exist. The refusal has to come from the component
         // "..", not from a missing directory.
         ini(t, "SOURCE_PATH=..\\x\n");
         fs::create_directories(t / "x");
     },
     PathCheck::no_source_path},
    {"current-directory component",
     [](const TempDir& t) {
         // ./CD would resolve too, so here it is the component "." that is refused.
         ini(t, "SOURCE_PATH=.\\CD\n");
         fs::create_directories(t / "game/CD");
     },
     PathCheck::no_source_path},
    {"SETUP.INI not UTF-8",
     [](const TempDir& t) {
         // The SOURCE_PATH line alone would pass. The bad bytes come after its line end, so the
         // whole text has to be UTF-8, not just the value.
         ini(t, "SOURCE_PATH=\n\xff\xfe");
     },
     PathCheck::no_source_path},
};

// Builds each tree in a TempDir of its own, so no case sees another's files, and carries on after
// a mismatch with the case's name in the report. The empty path is checked apart, because the loop
// passes t/"game" every time.
TEST(LauncherChecks, EachCaseGivesItsMessage) {
    for (const CheckCase& c : kChecks) {
        TempDir t;
        c.build(t);
        EXPECT_EQ(launcher::check_game_path(t / "game"), c.expected) << c.name;
    }
    EXPECT_EQ(launcher::check_game_path(""), PathCheck::empty);
    EXPECT_STREQ(launcher::check_message(PathCheck::empty), "Game path is empty");
    EXPECT_STREQ(launcher::check_message(PathCheck::missing), "Game path doesn't exist");
    EXPECT_STREQ(launcher::check_message(PathCheck::no_game_files),
                 "Game path doesn't contain file VELMOR.EXE and/or file SETUP.INI");
    EXPECT_STREQ(launcher::check_message(PathCheck::no_source_path), "Source path in file SETUP.INI doesn't exist");
    // A passing check has no text: callers get a null pointer, not an empty string.
    EXPECT_EQ(launcher::check_message(PathCheck::ok), nullptr);
}

// The file exists and is a regular one, so the check for the game files passes. The failure to
// read it is then reported as a missing source path.
TEST(LauncherChecks, UnreadableSetupIniHasNoSourcePath) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir t;
    ini(t, "SOURCE_PATH=\n");
    ::chmod((t / "game/SETUP.INI").c_str(), 0);
    EXPECT_EQ(launcher::check_game_path(t / "game"), PathCheck::no_source_path);
}

// KX-Main takes --game-dir= values up to 79 bytes and ignores longer ones.
TEST(LauncherChecks, PathLongerThanKxMainTakesIsRefused) {
    TempDir t;
    for (size_t length : {79u, 80u}) {
        std::string dir = t.path + "/";
        // Pads the name to the exact total length: the TempDir path and its slash take 16 bytes,
        // so 63 or 64 letters follow. Both directories are complete games, which leaves the length
        // as the one difference.
        dir += std::string(length - dir.size(), 'g');
        make_game_dir(dir);
        EXPECT_EQ(launcher::check_game_path(dir), length == 79 ? PathCheck::ok : PathCheck::too_long) << length;
    }
    EXPECT_STREQ(launcher::check_message(PathCheck::too_long), "Game path is longer than 79 characters");
}

// The empty load has to come before the first store. It also relies on no other test in this
// process having stored a path.
TEST(LauncherSettings, GamePathIsStoredAtomicallyInTheUserConfigDirectory) {
    std::string file = launcher::game_path_file();
    EXPECT_EQ(file, g_config_home.dir / "kx-velmor/gamepath.cfg");
    EXPECT_EQ(launcher::load_game_path(), "");  // nothing stored yet

    // UTF-8, blanks, both kinds of quotes and a command substitution must come back byte for byte,
    // without any escaping in the file.
    const std::string path = "/g\xc3\xa4me dir/'q' \"d\" $(x)";
    ASSERT_TRUE(launcher::store_game_path(path));
    EXPECT_EQ(read_file(file), path);  // no line end
    EXPECT_EQ(launcher::load_game_path(), path);
    ASSERT_TRUE(launcher::store_game_path("/other"));
    EXPECT_EQ(launcher::load_game_path(), "/other");
    size_t entries = 0;
    // After two stores the directory may hold gamepath.cfg and nothing else.
    for (auto& e : fs::directory_iterator(fs::path(file).parent_path())) entries += e.exists();
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";

    // The byte 0xff never occurs in UTF-8. Such a file loads like one that was never stored.
    write_file(file, "\xff");
    EXPECT_EQ(launcher::load_game_path(), "") << "not UTF-8";
}

TEST(LauncherStart, EnvironmentReplacesTheLibraryPath) {
    // Both LD_LIBRARY_PATH entries go and a single new one is appended. LD_LIBRARY_PATHX must
    // stay, so the name has to be compared up to and including the equals sign.
    const char* env[] = {"A=1", "LD_LIBRARY_PATH=/evil", "LD_LIBRARY_PATHX=2", "LD_LIBRARY_PATH=/more", nullptr};
    EXPECT_EQ(launcher::game_environment(env, "/inst"),
              (std::vector<std::string>{"A=1", "LD_LIBRARY_PATHX=2", "LD_LIBRARY_PATH=/inst"}));
}

// The stand-in as KX-Main: started without a shell, in its own directory.
TEST(LauncherStart, StartsTheProgramBesideTheLauncher) {
    // Takes one install directory through three states: no KX-Main, one that isn't executable, and
    // a working one. start_game reports the first two as errno values and success as 0.
    TempDir t;
    const std::string record = t / "record";
    ::setenv("KX_STANDIN_RECORD", record.c_str(), 1);
    fs::create_directories(t / "inst");
    // Passed through a shell, this text would create the file "pwned", which is looked for at the
    // end.
    const std::string game = "/x y/'a' \"b\" $(touch " + t.path + "/pwned);`c`";

    EXPECT_EQ(launcher::start_game(t / "inst", game), ENOENT);
    write_file(t / "inst/KX-Main", read_file(STANDIN_PROGRAM), 0644);
    EXPECT_EQ(launcher::start_game(t / "inst", game), EACCES);

    ::chmod((t / "inst/KX-Main").c_str(), 0755);
    ASSERT_EQ(launcher::start_game(t / "inst", game), 0);
    std::vector<std::string> fields = wait_for_record(record);
    int status = 0;
    ::wait(&status);
    // In order: argc, argv[0], the argument, the working directory and LD_LIBRARY_PATH. The last
    // two are both the install directory.
    EXPECT_EQ(fields, (std::vector<std::string>{"2", t / "inst/KX-Main", "--game-dir=" + game, t / "inst",
                                                t / "inst"}));
    EXPECT_FALSE(fs::exists(t / "pwned"));
    ::unsetenv("KX_STANDIN_RECORD");
}

// A couple of seconds of the seeded SETUP.INI fuzzer (the long run is by hand).
TEST(LauncherFuzz, ShortSeededRun) {
    // Two seconds with the fixed seed 4848; the number of rounds still depends on the machine's
    // speed. Only standard output is dropped, so a violation's seed and round still appear on
    // standard error.
    EXPECT_EQ(std::system(FUZZ_PROGRAM " 2 4848 > /dev/null"), 0);
}

}  // namespace
