// SETUP.INI: the reader's line preparation, section and key matching, the
// write-back through TMP.INI with its insert and append rules, and that a
// failed write never touches the old file.
#include <unistd.h>

#include "data_fixture.h"
#include "src/setup_ini.h"

namespace {

using data_test::DataDir;

// (code, source line) of every entry on the stack; checks that each is a game
// error of this module. Empties the stack.
std::vector<std::pair<int, int>> game_errors() {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < ERROR_num_errors; ++i) {
        GameErrorRecord r;
        std::memcpy(&r, ERROR_stack[i].data, sizeof r);
        EXPECT_STREQ(Game_ToHostAs<const char>(r.file_name), "xftypes");
        out.emplace_back(r.code, r.line);
    }
    ERROR_ClearStack();
    return out;
}

using Errors = std::vector<std::pair<int, int>>;

const char kSample[] =
    "[SYSTEM]\n"
    "LANGUAGE=ENGLISH\n"
    "  demo=0   ; not a demo\n"
    "midi_volume=77\n"
    "\n"
    "[VELMOR]\n"
    "\t3D_WINDOW_SIZE=2\n"
    "DIGI_VOLUME=100 percent\n"
    "MIDI=5\n"
    "SAVED_GAME_NRX=9\n"
    "SAVED_GAME_NR\n"
    "[OTHER]\r\n"
    "COMBAT_DETAIL_LEVEL=3\r\n";

class SetupIni : public DataDir {
protected:
    std::string value(const char* section, const char* key, uint16_t size = 100) {
        char buf[100];
        std::memset(buf, 'x', sizeof buf);
        found_ = Read_setup_value(section, key, buf, size);
        return std::string(buf);
    }
    int found_ = 0;
};

TEST_F(SetupIni, ReaderPreparesLinesAndMatchesSectionsAndKeys) {
    put("SETUP.INI", kSample);
    mount();
    struct Case {
        const char* section;
        const char* key;
        int found;
        const char* value;
    } cases[] = {
        {"SYSTEM", "LANGUAGE", 1, "ENGLISH"},
        {"system", "Demo", 1, "0"},              // leading blanks, comment after a blank
        {"VELMOR", "MIDI_VOLUME", 1, "77"},       // lower case, in [SYSTEM] above [VELMOR]
        {"VELMOR", "3D_WINDOW_SIZE", 1, "2"},     // leading tab
        {"VELMOR", "DIGI_VOLUME", 1, "100"},      // a value ends at its first blank
        {"VELMOR", "SAVED_GAME_NR", 1, ""},       // key without "=": empty value; ..NRX is another key
        {"VELMOR", "COMBAT_DETAIL_LEVEL", 0, ""}, // [OTHER] ends the search in [VELMOR]
        {"OTHER", "COMBAT_DETAIL_LEVEL", 1, "3"}, // CR LF line ends
        {"VELMOR", "MIDI_VOL", 0, ""},            // a prefix of a key is not the key
        {"VELMOR", "MISSING", 0, ""},
        {"NOSUCH", "LANGUAGE", 1, "ENGLISH"},     // key lines match before any header
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.section, c.key), c.value) << c.section << " " << c.key;
        EXPECT_EQ(found_, c.found) << c.section << " " << c.key;
    }
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(SetupIni, SectionHeadersMatchByTheirOwnLengthButAnEmptyOneMatchesNothing) {
    put("SETUP.INI",
        "[]\n"
        "[VEL]\n"
        "A=1\n"
        "[SYSTEMS]\n"
        "B=2\n");
    mount();
    // "[VEL]" holds the first letters of VELMOR: inside, and "[SYSTEMS]" ends it.
    EXPECT_EQ(value("VELMOR", "B"), "");
    EXPECT_EQ(found_, 0);
    // "[]" does not count as [SYSTEM]: B is still reached past [VEL] and [SYSTEMS]
    // (the latter is longer than SYSTEM and so no match).
    EXPECT_EQ(value("SYSTEM", "B"), "2");
    EXPECT_EQ(found_, 1);
}

TEST_F(SetupIni, BufferSizeBoundsTheValueAndTheBufferIsClearedFirst) {
    put("SETUP.INI", "[VELMOR]\nMIDI_VOLUME=127\n");
    mount();
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Read_setup_value("VELMOR", "MIDI_VOLUME", buf, 2), 1);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(buf[2], 'x');  // only size bytes are touched
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Read_setup_value("VELMOR", "NOPE", buf, 8), 0);
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
}

TEST_F(SetupIni, LongLinesAreReadInChunksOf198Characters) {
    std::string key = "K" + std::string(197, 'k');  // 198 characters: one chunk
    put("SETUP.INI", "[S]\n" + std::string(198, 'a') + "X=1\n" + key + "=v\n");
    mount();
    // The second chunk of the first long line is a line of its own.
    EXPECT_EQ(value("S", "X"), "1");
    // A key line of 198 characters up to "=" leaves "=v" for the next chunk.
    EXPECT_EQ(value("S", key.c_str()), "");
    EXPECT_EQ(found_, 1);
}

TEST_F(SetupIni, MissingFileIsError29AndNotFound) {
    mount();
    EXPECT_EQ(value("SYSTEM", "LANGUAGE"), "");
    EXPECT_EQ(found_, 0);
    EXPECT_EQ(game_errors(), (Errors{{29, 2056}}));
}

TEST_F(SetupIni, WriteReplacesInsertsAndAppendsAndRewritesLinesPrepared) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"replace", "VELMOR", "digi_volume", "64",
         "[SYSTEM]\nLANGUAGE=ENGLISH\ndemo=0\nmidi_volume=77\n\n[VELMOR]\n3D_WINDOW_SIZE=2\n"
         "digi_volume=64\nMIDI=5\nSAVED_GAME_NRX=9\nSAVED_GAME_NR\n[OTHER]\nCOMBAT_DETAIL_LEVEL=3\n"},
        {"replace above the section", "VELMOR", "MIDI_VOLUME", "1",
         "[SYSTEM]\nLANGUAGE=ENGLISH\ndemo=0\nMIDI_VOLUME=1\n\n[VELMOR]\n3D_WINDOW_SIZE=2\n"
         "DIGI_VOLUME=100\nMIDI=5\nSAVED_GAME_NRX=9\nSAVED_GAME_NR\n[OTHER]\nCOMBAT_DETAIL_LEVEL=3\n"},
        {"insert before the next header", "VELMOR", "COMBAT_MESSAGE_SPEED", "4",
         "[SYSTEM]\nLANGUAGE=ENGLISH\ndemo=0\nmidi_volume=77\n\n[VELMOR]\n3D_WINDOW_SIZE=2\n"
         "DIGI_VOLUME=100\nMIDI=5\nSAVED_GAME_NRX=9\nSAVED_GAME_NR\nCOMBAT_MESSAGE_SPEED=4\n[OTHER]\n"
         "COMBAT_DETAIL_LEVEL=3\n"},
        {"append to the last section", "OTHER", "Z", "q",
         "[SYSTEM]\nLANGUAGE=ENGLISH\ndemo=0\nmidi_volume=77\n\n[VELMOR]\n3D_WINDOW_SIZE=2\n"
         "DIGI_VOLUME=100\nMIDI=5\nSAVED_GAME_NRX=9\nSAVED_GAME_NR\n[OTHER]\nCOMBAT_DETAIL_LEVEL=3\n"
         "Z=q\n"},
        {"new section", "NEW", "K", "v",
         "[SYSTEM]\nLANGUAGE=ENGLISH\ndemo=0\nmidi_volume=77\n\n[VELMOR]\n3D_WINDOW_SIZE=2\n"
         "DIGI_VOLUME=100\nMIDI=5\nSAVED_GAME_NRX=9\nSAVED_GAME_NR\n[OTHER]\nCOMBAT_DETAIL_LEVEL=3\n"
         "[NEW]\nK=v\n"},
    };
    for (const Case& c : cases) {
        put("SETUP.INI", kSample);
        mount();
        EXPECT_EQ(Write_setup_value(c.section, c.key, c.value), 1) << c.name;
        EXPECT_EQ(read("SETUP.INI"), c.expected) << c.name;
        EXPECT_FALSE(exists("TMP.INI") || exists("tmp.ini")) << c.name;
        EXPECT_EQ(game_errors(), Errors{}) << c.name;
        // What was written reads back.
        char buf[32];
        EXPECT_EQ(Read_setup_value(c.section, c.key, buf, sizeof buf), 1) << c.name;
        EXPECT_STREQ(buf, c.value) << c.name;
    }
}

TEST_F(SetupIni, WriteWithoutSetupIniIsError29AndCreatesNothing) {
    mount();
    EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", "1"), 0);
    EXPECT_EQ(game_errors(), (Errors{{29, 2244}}));
    EXPECT_FALSE(exists("setup.ini") || exists("SETUP.INI"));
    EXPECT_FALSE(exists("tmp.ini") || exists("TMP.INI"));
}

TEST_F(SetupIni, TemporaryFileThatCannotBeOpenedLeavesSetupIni) {
    put("SETUP.INI", kSample);
    make_dir("tmp.ini");  // a directory where the copy should go
    mount();
    EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", "1"), 0);
    EXPECT_EQ(game_errors(), (Errors{{29, 2262}}));
    EXPECT_EQ(read("SETUP.INI"), kSample);
}

// The options window writes five settings and every save the saved game's
// number: in a folder where TMP.INI cannot be made each write fails at the
// same step, and the stack holds one report of it (with room left for the
// others), the other steps' failures beside it. Once the stack was printed,
// the next failure is reported again.
TEST_F(SetupIni, AFailureMetAgainIsReportedOnceWhileItsReportIsStacked) {
    put("SETUP.INI", kSample);
    make_dir("tmp.ini");
    mount();
    const std::string too_long(190, 'v');
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", "1"), 0);
        if (i == 2) {
            EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", too_long.c_str()), 0);
        }
    }
    EXPECT_EQ(game_errors(), (Errors{{29, 2262}, {29, 2413}}));
    EXPECT_EQ(Write_setup_value("VELMOR", "SAVED_GAME_NR", "100"), 0);
    EXPECT_EQ(game_errors(), (Errors{{29, 2262}}));
    EXPECT_EQ(read("SETUP.INI"), kSample);
}

// The copy may not grow past 16 bytes (a file-size limit, as on a full
// disk): the failure shows when the stream flushes, at close for a small file
// and during the copy for one larger than the stream's buffer. Either way
// SETUP.INI keeps every byte.
TEST_F(SetupIni, InjectedWriteFailureLeavesSetupIniUnchanged) {
    std::string big = kSample;
    for (int i = 0; i < 2000; ++i) big += "KEY" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    struct Case {
        std::string content;
        int line;
    } cases[] = {{kSample, 2530}, {big, 2413}};
    for (const Case& c : cases) {
        put("SETUP.INI", c.content);
        mount();
        int result;
        {
            data_test::FileSizeLimit limit(16);
            result = Write_setup_value("VELMOR", "MIDI_VOLUME", "1");
        }
        EXPECT_EQ(result, 0);
        Errors errors = game_errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, 29);
        if (c.line == 2413)
            EXPECT_TRUE(errors[0].second == 2413 || errors[0].second == 2428) << errors[0].second;
        else
            EXPECT_EQ(errors[0].second, c.line);
        EXPECT_EQ(read("SETUP.INI"), c.content);
        EXPECT_FALSE(exists("tmp.ini"));
        EXPECT_EQ(open_dos_files(), 0);
    }
}

// A SETUP.INI that is no file (here a directory of that name) is not
// opened: the reader and the writer report it, and nothing is replaced.
TEST_F(SetupIni, UnreadableSetupIniIsReportedAndNeverReplaced) {
    make_dir("SETUP.INI");
    put("SETUP.INI/keep", "x");
    mount();
    EXPECT_EQ(value("SYSTEM", "LANGUAGE"), "");
    EXPECT_EQ(found_, 0);
    EXPECT_EQ(game_errors(), (Errors{{29, 2056}}));
    EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", "1"), 0);
    EXPECT_EQ(game_errors(), (Errors{{29, 2244}}));
    EXPECT_EQ(read("SETUP.INI/keep"), "x");
    EXPECT_FALSE(exists("tmp.ini"));
    EXPECT_EQ(open_dos_files(), 0);
}

TEST_F(SetupIni, ValueTooLongForALineIsRefusedBeforeTouchingTheFile) {
    put("SETUP.INI", kSample);
    mount();
    std::string long_value(190, 'v');
    EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", long_value.c_str()), 0);
    EXPECT_EQ(game_errors(), (Errors{{29, 2413}}));
    EXPECT_EQ(read("SETUP.INI"), kSample);
    // One that fits is written whole.
    std::string fits(180, 'v');
    EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", fits.c_str()), 1);
    char buf[200];
    EXPECT_EQ(Read_setup_value("VELMOR", "MIDI_VOLUME", buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), fits);
}

TEST_F(SetupIni, WorksOnTheGameDirectoryWhateverTheCurrentDirectory) {
    put("SETUP.INI", "[VELMOR]\nMIDI_VOLUME=9\n");
    put("SUB/SETUP.INI", "[VELMOR]\nMIDI_VOLUME=1\n");
    mount();
    ASSERT_EQ(XLD_ChangeDirectory("C:\\SUB"), 1);
    char buf[8];
    EXPECT_EQ(Read_setup_value("VELMOR", "MIDI_VOLUME", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "9");
    ASSERT_EQ(XLD_ChangeDirectory("C:\\SUB"), 1);
    EXPECT_EQ(Write_setup_value("VELMOR", "MIDI_VOLUME", "5"), 1);
    EXPECT_EQ(read("SETUP.INI"), "[VELMOR]\nMIDI_VOLUME=5\n");
    EXPECT_EQ(read("SUB/SETUP.INI"), "[VELMOR]\nMIDI_VOLUME=1\n");
}

}  // namespace
