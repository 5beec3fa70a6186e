// The game's main program as a whole process (prog_game_main): start-up
// failures with their standard output in all three languages, ERROR.LOG
// reports with a fixed clock, the options and SETUP.INI settings, the
// out-of-memory report and the return from a handle error to the recovery
// point.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/child_process.h"

namespace {

const std::string kProg = std::string(kx_build::test_bin_dir()) + "/prog_game_main";

// The messages as a reader writes them; the program stores them in code page 850.
std::string cp850(const std::string& utf8) {
    static const std::pair<const char*, char> kMap[] = {
        {"ä", '\x84'}, {"ü", '\x81'}, {"é", '\x82'}, {"à", '\x85'}, {"ê", '\x88'}, {"î", '\x8C'}};
    std::string s = utf8;
    for (const auto& [from, to] : kMap)
        for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, std::strlen(from), 1, to);
    return s;
}

struct Texts {
    const char* wrong_directory;
    const char* no_game_in;  // the folder follows
    const char* error_occurred;
    const char* no_mouse;
    const char* no_memory;
    const char* not_logged;  // in place of error_occurred when ERROR.LOG could not be written
};
const Texts kTexts[3] = {
    {"Bitte starten Sie VELMOR aus dem VELMOR-Verzeichnis heraus.", "VELMOR.EXE fehlt in ",
     "Ein Fehler ist aufgetreten.\nNähere Angaben finden Sie in der Datei ERROR.LOG.", "Kein Maustreiber gefunden!\n",
     "Es ist nicht genügend Speicher vorhanden, oder der Speicher\nist zu stark fragmentiert. Geben Sie VELMLOW ein, "
     "um eine\nspezielle VELMOR-Version zu starten oder lesen Sie im README.TXT\nmehr über dieses Problem.\n",
     "Ein Fehler ist aufgetreten.\nDie Datei ERROR.LOG konnte nicht geschrieben werden; ihr Bericht steht oben."},
    {"Please start VELMOR from the VELMOR directory.", "VELMOR.EXE is not in ", "An error has occurred.\nPlease examine the file ERROR.LOG.",
     "A mouse driver could not be found.\n",
     "Your computer either does not have enough memory, or memory\nwas too fragmented. Please enter VELMLOW to start a "
     "special\nversion of Velmor, or read the README.TXT file to find out more\nabout this problem.\n",
     "An error has occurred.\nThe file ERROR.LOG could not be written; its report is printed above."},
    {"VELMOR n'a pas été lancé à partir du répertoire VELMOR.", "VELMOR.EXE est absent de ",
     "Une erreur est survenue.\nConsultez le fichier ERROR.LOG pour en connaître la cause.",
     "Pas de gestionnaire de souris détecté!\n",
     "Vous n'avez pas assez de mémoire, ou celle-ci est trop fragmentée.\nLancez le programme avec la commande "
     "VELMLOW pour lancer une\nversion spéciale d'VELMOR, ou consultez le fichier README.TXT\npour de plus amples "
     "informations.\n",
     "Une erreur est survenue.\nLe fichier ERROR.LOG n'a pas pu être écrit ; son rapport figure ci-dessus."},
};

const std::string kHeader =
    "\n\n**** Error log ****\n\nVelmor v1.38 (created on Jul 25 1996 12:39:09)\n"
    "Executed on Sun Sep 09 01:46:40 2001\n\n";
const std::string kStackStart = "ZKERROR: ERRORSTACK START:--------------\n";
const std::string kStackEnd = "ZKERROR: ERRORSTACK END-----------------\n";
const std::string kDown = "down dsa 0 blev 0 system 0 mem 0 basemem 0\n";
const std::string kDosFailed = "ZKDOS Library:  DOS_Init: Cannot init BASEMEM - FILENAME:   - DATA: 0 - OSERROR: 0\n";
const std::string kSupportEnglish = "Please look in the file README.TXT to find out how to reach\nour support hotline.";

std::string basemem_report() {
    return "\nBASEMEM report\n\nPage size    : " + std::to_string(sysconf(_SC_PAGESIZE)) +
           "\nLargest available free block in bytes  : 16777216\n\n";
}

// A game directory with SETUP.INI and the program file, removed at the end.
class GameDir {
public:
    explicit GameDir(const std::string& setup = "[SYSTEM]\nLANGUAGE=2\n", bool program = true) {
        char tmpl[] = "/tmp/kx_main_XXXXXX";
        path_ = mkdtemp(tmpl);
        write("SETUP.INI", setup);
        if (program) write("VELMOR.EXE", "");
    }
    ~GameDir() { [[maybe_unused]] int r = std::system(("rm -rf " + path_).c_str()); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }
    // ERROR.LOG as the file services created it (or an older one in lower
    // case that they found); "" when there is none.
    std::string log_path() const {
        return access((path_ + "/ERROR.LOG").c_str(), F_OK) == 0 ? path_ + "/ERROR.LOG" : path_ + "/error.log";
    }
    std::string log() const {
        std::ifstream f(log_path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    bool has_log() const { return access(log_path().c_str(), F_OK) == 0; }
    child_process::Result run(const std::string& mode) const { return child_process::run(kProg, mode, "", path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string setup_for(int language) { return "[SYSTEM]\nLANGUAGE=" + std::to_string(language + 1) + "\n"; }

TEST(MainProgram, StartupFailuresPrintTheirMessagesAndLog) {
    const std::string dos = kDosFailed;
    const std::string dsa = "ZKDSA Library: ERROR!: DSA_Init: Cannot init BASEMEM  0, 0\n";
    const std::string blev = "DOROREZ Library: ERROR! BLEV_Init: Cannot Init DSA 0 \n";
    const std::string sys = "VOZUR Library: ERROR!: SYSTEM_Init: Cannot init EVENT  0, 0\n";
    const std::string denied = "Memory manager: Memory request denied.\n(line 156 of file zkmem)\n";
    enum Out { WRONG_DIR, ERROR, NO_MOUSE, NO_MEMORY };
    struct Case {
        const char* name;
        const char* mode;
        bool program;
        Out out;
        std::string log_body;  // between header and trailer; "-" for no log at all
    };
    const Case cases[] = {
        {"no program file", "", false, WRONG_DIR, "-"},
        {"DOS library", "fault=dos", true, ERROR, kStackStart + dos + kStackEnd},
        {"screen library", "fault=dsa", true, ERROR, kStackStart + dsa + kStackEnd},
        {"event library", "fault=blev", true, ERROR, kStackStart + dsa + blev + kStackEnd},
        {"SYSTEM library", "fault=system", true, ERROR, kStackStart + dsa + blev + sys + kStackEnd},
        {"no mouse", "fault=nomouse", true, NO_MOUSE, "-"},
        {"memory manager", "args=maxmem 1", true, ERROR,
         "ZKMEM could not be initialised.\n" + basemem_report() + "\n" + kStackStart + denied + kStackEnd},
        {"too little memory", "args=maxmem 4000", true, NO_MEMORY,
         "Not enough memory (898880 bytes missing).\n" + basemem_report() + "\n"},
    };
    for (int language = 0; language < 3; language++) {
        const Texts& t = kTexts[language];
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", language " + std::to_string(language));
            GameDir dir(setup_for(language), c.program);
            const auto r = dir.run(c.mode);
            EXPECT_EQ(r.code, 1);
            std::string out;
            switch (c.out) {
                // The folder the game looked in follows on a line of its own.
                case WRONG_DIR: out = cp850(t.wrong_directory) + "\n" + t.no_game_in + dir.path(); break;
                case ERROR: out = cp850(t.error_occurred); break;
                case NO_MOUSE: out = cp850(t.no_mouse); break;
                case NO_MEMORY: out = cp850(t.no_memory) + cp850(t.error_occurred); break;
            }
            EXPECT_EQ(r.out, out + "\n\n");
            if (c.log_body == "-") {
                EXPECT_FALSE(dir.has_log());
            } else {
                const std::string log = dir.log();
                ASSERT_EQ(log.substr(0, kHeader.size() + c.log_body.size()), kHeader + c.log_body);
                const std::string trailer = log.substr(kHeader.size() + c.log_body.size());
                EXPECT_EQ(trailer.substr(0, 2), "\n\n");
                EXPECT_NE(trailer.find("README.TXT"), std::string::npos);
                // Two lines of support text (German ends with its own line feed).
                EXPECT_EQ(trailer.substr(trailer.size() - 2), "\n\n");
                EXPECT_EQ(trailer.back() == '\n' && trailer[trailer.size() - 3] == '\n', language == 0);
            }
            if (c.program) {
                EXPECT_NE(r.err.find(kDown), std::string::npos) << r.err;
            }
        }
    }
}

// --game-dir= takes a host path of any length (the game's 80-byte buffers
// hold DOS names): started from a folder without the game, the game runs
// on the named folder and reads its SETUP.INI; when that folder holds no
// game, the wrong-directory message names it.
TEST(MainProgram, LongGameDirectoryFromAnotherFolder) {
    GameDir start("", false);
    const std::string game = start.path() + "/" + std::string(60, 'g') + "/" + std::string(60, 'h');
    ASSERT_GT(game.size(), 120u);
    ASSERT_EQ(std::system(("mkdir -p '" + game + "'").c_str()), 0);
    std::ofstream(game + "/SETUP.INI") << "[SYSTEM]\nLANGUAGE=3\n";
    std::ofstream(game + "/VELMOR.EXE") << "";
    const std::vector<std::string> args{"--game-dir=" + game};
    auto r = child_process::run(kProg, "", "", start.path(), 60, args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_NE(r.err.find("words language 2 "), std::string::npos) << r.err;  // French, from its SETUP.INI
    EXPECT_NE(r.err.find(kDown), std::string::npos) << r.err;

    ASSERT_EQ(unlink((game + "/VELMOR.EXE").c_str()), 0);
    r = child_process::run(kProg, "", "", start.path(), 60, args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, cp850(kTexts[2].wrong_directory) + "\n" + kTexts[2].no_game_in + game + "\n\n");
}

TEST(MainProgram, CleanRunLeavesAnExistingLogUntouched) {
    GameDir dir;
    dir.write("error.log", "earlier report\n");
    struct stat before {};
    ASSERT_EQ(stat((dir.path() + "/error.log").c_str(), &before), 0);
    const auto r = dir.run("");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(dir.log(), "earlier report\n");
    EXPECT_NE(r.err.find(kDown), std::string::npos) << r.err;
}

TEST(MainProgram, OptionsAndSetupSettings) {
    struct Case {
        const char* setup;
        const char* args;
        const char* words;
    };
    const Case cases[] = {
        {"", "", "language 1 demo 0 nosound 0 novideo 0 maximum 7000000 minimum 0"},
        {"LANGUAGE=0\n", "", "language 1 demo 0"},
        {"LANGUAGE=1\n", "", "language 0 demo 0"},
        {"LANGUAGE=3\n", "", "language 2 demo 0"},
        {"LANGUAGE=4\n", "", "language 1 demo 0"},
        {"LANGUAGE=21\n", "", "language 1 demo 0"},  // only "2" is read
        {"DEMO=yes\n", "", "language 1 demo 1"},
        {"DEMO=Y\n", "", "language 1 demo 1"},
        {"DEMO=N\n", "", "language 1 demo 0"},
        {"", "NOSOUND", "nosound 1 novideo 0"},
        {"", "NoSoundPlease novideo", "nosound 1 novideo 1"},
        {"", "nosou", "nosound 0 novideo 0"},
        {"", "maxmem 65535", "maximum 67107840 minimum 0"},
        {"", "maxmem", "maximum 7000000 minimum 0"},  // no value: nothing changes
        {"LANGUAGE=3\n", "language 2", "language 1 demo 0"},
        {"", "language 3 language", "language 2 demo 0"},
        {"", "language 0", "language 1 demo 0"},
        {"", "language 4", "language 1 demo 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " / " + c.args);
        GameDir dir(std::string("[SYSTEM]\n") + c.setup);
        const auto r = dir.run(std::string("args=") + c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
}

// The report of a failed memory request stays open until the end of the
// program, which adds the error dump and the trailer: one report.
TEST(MainProgram, OutOfMemoryDuringTheGameGivesOneReport) {
    GameDir dir;
    const auto r = dir.run("run=oom");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, cp850(kTexts[1].error_occurred) + "\n\n");
    const std::string expected = kHeader +
                                 "\nZKMEM could not allocate memory.\n"
                                 "Type : Test type 7\n"
                                 "Desired size: 100000000\n"
                                 "\nMemory manager report\n"
                                 "\n--- AREA 0 (7000000 bytes) ---\n"
                                 "In use : 0, free : 7000000, potential : 7000000, LFB : 7000000.\n"
                                 "Free : 7000000 bytes.\n"
                                 "\n--- AREA 1 (5120 bytes) ---\n"
                                 "In use : 0, free : 5120, potential : 5120, LFB : 5120.\n"
                                 "Free : 5120 bytes.\n"
                                 "\n\n" +
                                 kStackStart +
                                 "Memory manager: Out of memory.\n(line 288 of file zkmemalo)\n"
                                 "Velmor: Out of memory.\n(line 639 of file src\\game)\n" +
                                 kStackEnd +
                                 "\n\nPlease look in the file README.TXT to find out how to reach\n"
                                 "our support hotline.\n\n";
    EXPECT_EQ(dir.log(), expected);
}

TEST(MainProgram, TwoFailingRunsAppendTwoReports) {
    GameDir dir;
    dir.run("fault=dos");
    const std::string one = dir.log();
    ASSERT_EQ(one.substr(0, kHeader.size()), kHeader);
    dir.run("fault=dos");
    EXPECT_EQ(dir.log(), one + one);
}

// A handle error inside an allocation (a mover's claim while memory is
// tidied) returns to the recovery point: the game run's frames unwind, every
// library started is shut down, and the error lands in ERROR.LOG.
TEST(MainProgram, HandleErrorReturnsToTheRecoveryPoint) {
    GameDir dir;
    const auto r = dir.run("run=fatal");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("unwound"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kDown), std::string::npos) << r.err;
    EXPECT_EQ(r.out, cp850(kTexts[1].error_occurred) + "\n\n");
    EXPECT_EQ(dir.log(), kHeader + kStackStart + "Memory manager: Illegal handle.\n(line 1068 of file zkmem)\n" +
                             kStackEnd +
                             "\n\nPlease look in the file README.TXT to find out how to reach\nour support hotline.\n\n");
}

// When ERROR.LOG cannot be opened (a folder of that name, as a game folder
// that cannot be written) its report goes to the standard output whole:
// header, what start-up wrote, the error dump and the trailer. The closing
// message then says the file could not be written instead of sending the
// reader to it, in each language.
TEST(MainProgram, AnUnopenableLogsReportIsPrintedOnTheTerminal) {
    for (int language = 0; language < 3; language++) {
        SCOPED_TRACE(language);
        GameDir dir(setup_for(language));
        ASSERT_EQ(mkdir((dir.path() + "/error.log").c_str(), 0755), 0);
        const auto r = dir.run("fault=dos");
        EXPECT_EQ(r.code, 1);
        const std::string report = kHeader + kStackStart + kDosFailed + kStackEnd + "\n\n";
        const std::string closing = cp850(kTexts[language].not_logged) + "\n\n";
        ASSERT_GT(r.out.size(), report.size() + closing.size()) << r.out;
        EXPECT_EQ(r.out.substr(0, report.size()), report);
        EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing);
        const std::string trailer = r.out.substr(report.size(), r.out.size() - report.size() - closing.size());
        EXPECT_NE(trailer.find("README.TXT"), std::string::npos) << trailer;
        EXPECT_EQ(trailer.substr(trailer.size() - 2), "\n\n");
        EXPECT_NE(access((dir.path() + "/ERROR.LOG").c_str(), F_OK), 0) << "a log beside the folder";
    }

    GameDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/error.log").c_str(), 0755), 0);
    const auto r = dir.run("args=maxmem 4000");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kHeader + "Not enough memory (898880 bytes missing).\n" + basemem_report() + "\n" +
                         cp850(kTexts[1].no_memory) + "\n\n" + kSupportEnglish + "\n\n" +
                         cp850(kTexts[1].not_logged) + "\n\n");
}

}  // namespace
