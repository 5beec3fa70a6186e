// The command line, the configuration file and SOURCE_PATH of SETUP.INI.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/config.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/vfs.h"

namespace {

// ---- Command line ------------------------------------------------------------------

struct ArgCase {
    // The whole argument vector with the program path at index 0, because the parser scans that
    // entry as well.
    std::vector<std::string> args;
    // Expected values after parsing, where "" stands for an option that is absent or has no text
    // after its name. Some cases point into v80 and v5000, so those strings have to outlive the
    // table.
    const char* config;
    const char* dir;
};

// Both globals are set to "stale" before each parse, so a case that expects "" also proves that
// the parser clears what an earlier run left behind.
TEST(CommandLine, OptionFormsAndLimits) {
    // Host paths of any length: the game's 80-byte buffers hold DOS names.
    const std::string v80(80, 'b'), v5000 = "/" + std::string(4999, 'c');
    const ArgCase cases[] = {
        {{"KX-Main"}, "", ""},
        {{"KX-Main", "--game-dir=/x", "--config-file=y.cfg"}, "y.cfg", "/x"},
        {{"KX-Main", "--game-dir="}, "", ""},
        {{"KX-Main", "--game-dir=" + v80}, "", v80.c_str()},
        {{"KX-Main", "--game-dir=" + v5000, "--config-file=" + v80}, v80.c_str(), v5000.c_str()},
        // The character after the option name is skipped whatever it is.
        {{"KX-Main", "--config-file:y.cfg"}, "y.cfg", ""},
        {{"KX-Main", "--game-dir /z"}, "", "/z"},
        // A later argument of the same kind replaces an earlier one; an
        // empty one does not.
        {{"KX-Main", "--game-dir=/a", "--game-dir=/b"}, "", "/b"},
        {{"KX-Main", "--game-dir=/a", "--game-dir="}, "", "/a"},
        {{"KX-Main", "--config-file"}, "", ""},
        {{"KX-Main", "-config-file=x", "config-file=x", "--Game-dir=/q"}, "", ""},
        // The program path is scanned too.
        {{"--game-dir=/p"}, "", "/p"},
    };
    for (const ArgCase& c : cases) {
        std::vector<char*> argv;
        // The parser takes char*, so it gets pointers into a writable copy of the const case. The
        // copy must not grow or shrink once its data() pointers are in argv, and it has to live
        // until the parse is over.
        std::vector<std::string> copy = c.args;
        for (auto& s : copy) argv.push_back(s.data());
        Game_ConfigFilename = "stale";
        Game_Directory = "stale";
        // argv holds exactly the counted entries, without the closing null pointer that main's
        // argv has, so the count alone marks the end.
        Game_ParseArguments(int(argv.size()), argv.data());
        EXPECT_EQ(Game_ConfigFilename, c.config) << c.args.back();
        EXPECT_EQ(Game_Directory, c.dir) << c.args.back();
    }
}

// ---- Configuration file --------------------------------------------------------------

class TempDir : public ::testing::Test {
protected:
    // mkdtemp writes the unique name over the six X characters, which is why the template is a
    // local array and not a pointer to a literal. dir_ is set only after the call has succeeded.
    void SetUp() override {
        char tmpl[] = "/tmp/kx_config_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // The single quotes are enough for the shell here, since the path is the fixed prefix plus the
    // letters and digits that mkdtemp puts in.
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // The text goes out byte for byte: binary mode keeps the carriage returns, and the explicit
    // size keeps NUL bytes that some SOURCE_PATH cases contain. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void write(const char* name, const std::string& text) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Absolute path without a closing slash, so users add "/" themselves.
    std::string dir_;
};

// One configuration text and the checks on the settings it leads to. The check reads global
// variables, so it has to run after read() and before the next case's read().
struct ConfigCase {
    const char* name;
    std::string text;
    std::function<void()> check;
};

class ConfigFile : public TempDir {
protected:
    // Puts the settings back to known values, writes the text as test.cfg and lets the game read
    // it. Since a key that is missing or refused leaves its setting alone, the reset must come
    // before the read; otherwise a case would see values from the case before it.
    void read(const std::string& text) {
        Init_Display();
        Init_Audio();
        Init_Input();
        // Sound, music and intro start at 1 and the screenshot settings at 0, so that "off" in the
        // first group and "yes" in the second make a visible change.
        Game_Sound = Game_Music = Game_PlayIntro = 1;
        Game_ScreenshotFormat = Game_ScreenshotEnabled = 0;
        // The path is a heap string that belongs to the global. It is freed and set to null so
        // that the empty-path case can tell "nothing stored" from a path kept from an earlier
        // case.
        SDL_free(Game_SoundFontPath);
        Game_SoundFontPath = nullptr;
        write("test.cfg", text);
        Game_ConfigFilename = dir_ + "/test.cfg";
        Game_ReadConfig();
    }
    // Both strings are process-wide and outlive the fixture. Setting them to null after the free
    // keeps the next test's SDL_free from releasing the same block twice.
    void TearDown() override {
        SDL_free(Game_SoundFontPath);
        Game_SoundFontPath = nullptr;
        SDL_free(Game_MidiDevice);
        Game_MidiDevice = nullptr;
        TempDir::TearDown();
    }
};

TEST_F(ConfigFile, KeysValuesAndLineForms) {
    const ConfigCase cases[] = {
        {"spaces and any case", "   Display_Scaling = ADVANCEDNB   \n",
         [] {
             // ADVANCEDNB and basicnb both give scaling quality 0; only the advanced flag tells
             // them apart, so the next case checks the same pair.
             EXPECT_EQ(Game_AdvancedScaling, 1);
             EXPECT_EQ(Game_ScalingQuality, 0);
         }},
        {"basicnb", "display_scaling=basicnb\n",
         [] {
             EXPECT_EQ(Game_AdvancedScaling, 0);
             EXPECT_EQ(Game_ScalingQuality, 0);
         }},
        {"key must be exact", "Soundx = off\n", [] { EXPECT_EQ(Game_Sound, 1); }},
        {"upper case key and value", "SOUND=OFF\n", [] { EXPECT_EQ(Game_Sound, 0); }},
        {"music and intro", "music = off\nINTRO = Off\n",
         [] {
             EXPECT_EQ(Game_Music, 0);
             EXPECT_EQ(Game_PlayIntro, 0);
         }},
        {"scaler factor 7 ignored", "Display_ScalerFactor = 7\n", [] { EXPECT_EQ(Game_ScaleFactor, 0); }},
        {"scaler factor 1 ignored", "Display_ScalerFactor = 3\nDisplay_ScalerFactor = 1\n",
         [] { EXPECT_EQ(Game_ScaleFactor, 3); }},
        {"scaler factor hex", "Display_ScalerFactor = 0x4\n", [] { EXPECT_EQ(Game_ScaleFactor, 4); }},
        {"scaler factor max", "Display_ScalerFactor = 5\nDisplay_ScalerFactor = MAX\n",
         [] { EXPECT_EQ(Game_ScaleFactor, 0); }},
        {"deadzone negative kept", "Controller_Deadzone = -5\n",
         [] { EXPECT_EQ(Input_ControllerDeadzone, 1000); }},
        {"deadzone unreadable is 0", "Controller_Deadzone = lots\n",
         [] { EXPECT_EQ(Input_ControllerDeadzone, 0); }},
        {"scaled width negative is 0", "Display_ScaledWidth = -5\n", [] { EXPECT_EQ(Display_ConfigWidth, 0); }},
        {"scaled width unreadable kept", "Display_ScaledHeight = tall\n",
         [] { EXPECT_EQ(Display_ConfigHeight, 480); }},
        {"scaled size octal", "Display_ScaledWidth = 010\n", [] { EXPECT_EQ(Display_ConfigWidth, 8); }},
        {"comment line", "# Sound = off\n  # Music = off\n",
         [] {
             // A # starts a comment only as the first character after leading spaces. In the next
             // case it follows a value, so the whole "off # quiet" is compared, matches no
             // keyword, and the sound stays on.
             EXPECT_EQ(Game_Sound, 1);
             EXPECT_EQ(Game_Music, 1);
         }},
        {"trailing comment is part of the value", "Sound = off # quiet\n", [] { EXPECT_EQ(Game_Sound, 1); }},
        {"carriage-return line ends", "Sound = off\r\rMusic = off\rIntro = off",
         [] {
             // A lone carriage return ends a line just as a newline does, two in a row only make
             // an empty line, and the last line counts without any line end.
             EXPECT_EQ(Game_Sound, 0);
             EXPECT_EQ(Game_Music, 0);
             EXPECT_EQ(Game_PlayIntro, 0);
         }},
        {"many empty lines", "\n\n\r\n\n\n   \n\nIntro = off\n\n\n", [] { EXPECT_EQ(Game_PlayIntro, 0); }},
        {"empty soundfont path", "Audio_SoundFont_Path =\n", [] { EXPECT_EQ(Game_SoundFontPath, nullptr); }},
        {"punctuation read whole", "Audio_SoundFont_Path = /x/a^b=c!.sf2\nAudio_MIDI_Device = Port 1: A\n",
         [] {
             // The line is split at its first =, so the later one in "a^b=c!" stays in the path,
             // as do the blanks inside the device name. The null checks leave this lambda before
             // EXPECT_STREQ would compare a missing string.
             ASSERT_NE(Game_SoundFontPath, nullptr);
             EXPECT_STREQ(Game_SoundFontPath, "/x/a^b=c!.sf2");
             ASSERT_NE(Game_MidiDevice, nullptr);
             EXPECT_STREQ(Game_MidiDevice, "Port 1: A");
         }},
        {"last valid value wins", "Music = off\nMusic = loud\n", [] { EXPECT_EQ(Game_Music, 0); }},
        {"only spaces are trimmed", "Sound\t= off\n", [] { EXPECT_EQ(Game_Sound, 1); }},
        {"line without =", "Sound off\n", [] { EXPECT_EQ(Game_Sound, 1); }},
        {"audio keywords", "Audio_Channels = Mono\nAudio_Resolution = 8\nAudio_MIDI_Subsystem = MT32-CoreMIDI\n"
                           "Audio_OPL3_Emulator = fast\nAudio_MT32_Delay_Sysex = yes\nAudio_Swap_Channels = no\n",
         [] {
             // Keywords end up as plain numbers in the globals, here Mono as 1, MT32-CoreMIDI as
             // 23 and fast as 0. Changing one of these numbers means changing it here too.
             EXPECT_EQ(Game_AudioChannels, 1);
             EXPECT_EQ(Game_AudioFormat, AUDIO_S8);
             EXPECT_EQ(Game_MidiSubsystem, 23);
             EXPECT_EQ(Game_OPL3Emulator, 0);
             EXPECT_EQ(Game_MT32DelaySysex, 1);
             EXPECT_EQ(Game_SwapSoundChannels, 0);
         }},
        {"audio numbers", "Audio_Sample_Rate = 22050\nAudio_Buffer_Size = 0x400\nAudio_Resampling_Quality = 3\n",
         [] {
             // The buffer size is given in hex: 0x400 is 4 * 256 = 1024.
             EXPECT_EQ(Game_AudioRate, 22050);
             EXPECT_EQ(Game_AudioBufferSize, 1024);
             EXPECT_EQ(Game_ResamplingQuality, 3);
         }},
        {"bad audio numbers", "Audio_Sample_Rate = fast\nAudio_Buffer_Size = -1\nAudio_Resampling_Quality = 3\n"
                              "Audio_Resampling_Quality = best\nAudio_MIDI_Subsystem = fluidsynth\n",
         [] {
             // What bad input does depends on the key. The rate and the buffer size keep their
             // defaults, but an unreadable resampling quality falls to 0 even though the line
             // before it had set 3.
             EXPECT_EQ(Game_AudioRate, 44100);
             EXPECT_EQ(Game_AudioBufferSize, 4096);
             EXPECT_EQ(Game_ResamplingQuality, 0);
             EXPECT_EQ(Game_MidiSubsystem, 3);
         }},
        {"display keywords", "Display_Enhanced_3D_Rendering = off\nDisplay_MouseCursor = minimal\n"
                             "Display_AdvancedScaler = XBRZ\nDisplay_ExtraScalerThreads = 2\nDisplay_Fullscreen = yes\n",
         [] {
             EXPECT_EQ(Game_UseEnhanced3DEngineNewValue, 0);
             EXPECT_EQ(Game_MouseCursor, 1);
             EXPECT_EQ(Game_AdvancedScaler, 3);
             EXPECT_EQ(Game_ExtraScalerThreads, 2);
             EXPECT_EQ(Display_ConfigFullscreen, 1);
         }},
        {"extra scaler threads", "Display_ExtraScalerThreads = many\n",
         [] { EXPECT_EQ(Game_ExtraScalerThreads, 0); }},
        {"extra scaler threads auto", "Display_ExtraScalerThreads = 4\nDisplay_ExtraScalerThreads = Auto\n",
         [] { EXPECT_EQ(Game_ExtraScalerThreads, -1); }},
        {"screenshots", "Screenshot_Format = lbm_pad16\nScreenshot_Enabled = YES\n"
                        "Screenshot_Enhanced_Resolution = on\nScreenshot_Automatic_Filename = yes\n",
         [] {
             EXPECT_EQ(Game_ScreenshotFormat, 2);
             EXPECT_EQ(Game_ScreenshotEnabled, 1);
             EXPECT_EQ(Game_ScreenshotEnhancedResolution, 1);
             EXPECT_EQ(Game_ScreenshotAutomaticFilename, 1);
         }},
        {"keys and controller", "Keys_WSAD = arrowkeys\nKeys_ArrowKeys = wsad\nInput_GameController = Yes\n",
         [] {
             EXPECT_EQ(Game_SwitchWSAD, 1);
             EXPECT_EQ(Game_SwitchArrowKeys, 1);
             EXPECT_EQ(Input_ControllerEnabled, 1);
         }},
        {"unknown keys ignored", "Audio_Volume = 3\nDisplay_Gamma = 2\nFoo = bar\n=\n = x\n",
         [] {
             // Lines with an empty key, "=" and " = x", are passed over like unknown names, and
             // the settings around them keep their starting values.
             EXPECT_EQ(Game_Sound, 1);
             EXPECT_EQ(Display_ConfigWidth, 720);
         }},
        {"line longer than the buffer comes in pieces", std::string(9000, 'x') + "\nSound = off\n",
         [] { EXPECT_EQ(Game_Sound, 0); }},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        read(c.text);
        c.check();
    }
}

// A scaled size no window can take (above 16384) is not taken, with one
// line that names the key, the value and the size kept; 16384 is taken.
TEST_F(ConfigFile, ScaledSizeAboveAnyWindowKeepsTheSizeBeforeWithAWarning) {
    struct Case {
        const char* text;
        int width, height;
        const char* warning;  // "" for none
    };
    // The warning is built from the parsed number and the key's own spelling, not from the text of
    // the line: display_scaledheight = 0x4001 is reported as Display_ScaledHeight = 16385. The
    // third case shows that the size kept is the last one accepted, 1000, and not the default 720.
    const Case cases[] = {
        {"Display_ScaledWidth = 99999\n", 720, 480,
         "Warning: Display_ScaledWidth = 99999 is larger than any window (16384 at most); using 720 instead\n"},
        {"display_scaledheight = 0x4001\n", 720, 480,
         "Warning: Display_ScaledHeight = 16385 is larger than any window (16384 at most); using 480 instead\n"},
        {"Display_ScaledWidth = 1000\nDisplay_ScaledWidth = 2147483647\n", 1000, 480,
         "Warning: Display_ScaledWidth = 2147483647 is larger than any window (16384 at most); using 1000 instead\n"},
        {"Display_ScaledWidth = 16384\nDisplay_ScaledHeight = 16384\n", 16384, 16384, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The capture has to start before read(), because the messages come out while the file is
        // being read, and it has to be closed in every round before the next one may start.
        testing::internal::CaptureStderr();
        read(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Display_ConfigWidth, c.width);
        EXPECT_EQ(Display_ConfigHeight, c.height);
        // The complete output is compared, so a second warning or any other line on stderr fails
        // the case as well.
        EXPECT_EQ(err, "Using config file: " + dir_ + "/test.cfg\n" + c.warning);
    }
}

// Numbers of any length are read without wrapping: one beyond what its key
// takes keeps the value before, with the line a window size above 16384
// gets; a number beyond any range is shown by its first digits. Far below
// the range is below it, as the key's rule for that says.
TEST_F(ConfigFile, NumbersOfAnyLengthAreNeverWrapped) {
    // The warning shows only the first 40 digits of such a number, followed by three dots.
    const std::string many(10000, '9'), shown = std::string(40, '9') + "...";
    struct Case {
        std::string text;
        std::function<void()> check;
        std::string warning;  // "" for none
    };
    // Most of the numbers are chosen so that cutting them to 32 bits would give a believable
    // value. 4294968096 is 2^32 + 800 and would turn into a width of 800; 4294967300 is 2^32 + 4
    // and would turn into scaler factor 4. The expected values show that the setting from before
    // is kept instead.
    const Case cases[] = {
        {"Display_ScaledWidth = 4294968096\n", [] { EXPECT_EQ(Display_ConfigWidth, 720); },
         "Warning: Display_ScaledWidth = 4294968096 is larger than any window (16384 at most); using 720 instead\n"},
        {"Display_ScaledHeight = " + many + "\n", [] { EXPECT_EQ(Display_ConfigHeight, 480); },
         "Warning: Display_ScaledHeight = " + shown + " is larger than any window (16384 at most); using 480 instead\n"},
        {"Display_ScaledWidth = 0x100000320\n", [] { EXPECT_EQ(Display_ConfigWidth, 720); },
         "Warning: Display_ScaledWidth = 4294968096 is larger than any window (16384 at most); using 720 instead\n"},
        {"Display_ScaledWidth = -4294966496\nDisplay_ScaledHeight = -" + many + "\n",
         [] {
             // -4294966496 is -2^32 + 800, so a wrapped read would give 800. A negative size
             // counts as 0 whatever its length, and no warning is printed for it.
             EXPECT_EQ(Display_ConfigWidth, 0);
             EXPECT_EQ(Display_ConfigHeight, 0);
         },
         ""},
        {"Display_ScaledWidth = +800\n", [] { EXPECT_EQ(Display_ConfigWidth, 800); }, ""},
        {"Audio_Sample_Rate = 4294989396\n", [] { EXPECT_EQ(Game_AudioRate, 44100); },
         "Warning: Audio_Sample_Rate = 4294989396 is larger than any sample rate (2147483647 at most); using 44100 "
         "instead\n"},
        {"Audio_Buffer_Size = 2147483648\n", [] { EXPECT_EQ(Game_AudioBufferSize, 4096); },
         "Warning: Audio_Buffer_Size = 2147483648 is larger than any buffer size (2147483647 at most); using 4096 "
         "instead\n"},
        {"Audio_Buffer_Size = 2147483647\n", [] { EXPECT_EQ(Game_AudioBufferSize, 2147483647); }, ""},
        {"Audio_Resampling_Quality = 4294967299\n", [] { EXPECT_EQ(Game_ResamplingQuality, 0); },
         "Warning: Audio_Resampling_Quality = 4294967299 is larger than any resampling quality (2147483647 at most); "
         "using 0 instead\n"},
        {"Display_ScalerFactor = 4294967300\n", [] { EXPECT_EQ(Game_ScaleFactor, 0); },
         "Warning: Display_ScalerFactor = 4294967300 is larger than any scaler factor (6 at most); using max "
         "instead\n"},
        {"Display_ScalerFactor = 3\nDisplay_ScalerFactor = 7\n", [] { EXPECT_EQ(Game_ScaleFactor, 3); },
         "Warning: Display_ScalerFactor = 7 is larger than any scaler factor (6 at most); using 3 instead\n"},
        {"Display_ExtraScalerThreads = 4294967298\n", [] { EXPECT_EQ(Game_ExtraScalerThreads, -1); },
         "Warning: Display_ExtraScalerThreads = 4294967298 is larger than any number of threads (2147483647 at "
         "most); using auto instead\n"},
        {"Controller_Deadzone = " + many + "\n", [] { EXPECT_EQ(Input_ControllerDeadzone, 1000); },
         "Warning: Controller_Deadzone = " + shown + " is larger than any dead zone (2147483647 at most); using "
         "1000 instead\n"},
        {"Controller_Deadzone = -4294967296\n", [] { EXPECT_EQ(Input_ControllerDeadzone, 1000); }, ""},
    };
    for (const Case& c : cases) {
        // Some texts hold 10000 digits, so the trace shows just the start, which is enough to see
        // the key.
        SCOPED_TRACE(c.text.substr(0, 60));
        testing::internal::CaptureStderr();
        read(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        c.check();
        EXPECT_EQ(err, "Using config file: " + dir_ + "/test.cfg\n" + c.warning);
    }
}

// The settings are reset by hand because read() would create a file. The directory is new for this
// test, so none.cfg cannot exist in it.
TEST_F(ConfigFile, MissingFileKeepsTheDefaults) {
    Init_Display();
    Init_Audio();
    Init_Input();
    Game_ConfigFilename = dir_ + "/none.cfg";
    Game_ReadConfig();
    EXPECT_EQ(Game_AudioRate, 44100);
    EXPECT_EQ(Game_MidiSubsystem, 3);
    EXPECT_EQ(Display_ConfigWidth, 720);
    EXPECT_EQ(Input_ControllerDeadzone, 1000);
}

// ---- SOURCE_PATH ----------------------------------------------------------------------

class SourcePath : public TempDir {
protected:
    // SETUP.INI is looked for without a path being passed, so the test moves into its temporary
    // directory. The old directory has to be saved before the move, as TearDown needs it.
    void SetUp() override {
        TempDir::SetUp();
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    // Leaves the temporary directory before the base class deletes it, so the process is not left
    // in a directory that no longer exists.
    void TearDown() override {
        ASSERT_EQ(chdir(cwd_), 0);
        TempDir::TearDown();
    }
    // Runs one lookup in a directory that holds just the given file, or no file when text is null.
    // Old files are removed first because SETUP.INI and setup.ini can exist side by side on a
    // case-sensitive file system. EXPECT is used throughout since the ASSERT macros need a
    // function that returns void.
    std::string read(const char* file_name, const std::string* text, size_t size = 256) {
        std::string cmd = "rm -f '" + dir_ + "'/*";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        if (text) write(file_name, *text);
        vfs_init(1);
        // One byte more than the reader is told about; the last # shows afterwards whether it
        // wrote past its limit.
        std::vector<char> out(size + 1, '#');
        const size_t len = Game_ReadSourcePath(out.data(), size);
        // The returned length leaves out the terminating zero.
        EXPECT_EQ(len, std::strlen(out.data()));
        EXPECT_EQ(out[size], '#');  // nothing written past the buffer
        // The return type makes a std::string copy of the text before the vector is destroyed.
        return out.data();
    }
    char cwd_[1024];
};

struct SourceCase {
    const char* name;
    const char* file;
    // A std::string and not a char pointer, because two cases contain NUL bytes and pass their
    // length explicitly: "A", NUL and newline are 3 bytes, the key with its = 12, the path 4 and
    // the line end 1, which makes 20.
    std::string text;
    std::string expected;
};

TEST_F(SourcePath, LineForms) {
    // Longer than the 256-byte buffer. The backslash and the terminating zero take two places, so
    // 254 letters are left.
    const std::string long_value(300, 'L');
    const SourceCase cases[] = {
        {"any case, backslash appended", "SETUP.INI", "[SYSTEM]\nsource_path=D:\\GAME\nDEMO=0\n", "D:\\GAME\\"},
        {"file name in any case", "setup.ini", "Source_Path=E:\\\n", "E:\\"},
        {"carriage return removed", "SETUP.INI", "SOURCE_PATH=D:\\GAME\r\n", "D:\\GAME\\"},
        {"empty value skipped", "SETUP.INI", "SOURCE_PATH=\r\nSOURCE_PATH=F:\\CD\n", "F:\\CD\\"},
        {"only an empty value", "SETUP.INI", "SOURCE_PATH=\n", ""},
        {"no such key", "SETUP.INI", "[SYSTEM]\nLANGUAGE=E\n", ""},
        {"must start the line", "SETUP.INI", " SOURCE_PATH=X\nMY_SOURCE_PATH=Y\n", ""},
        {"blanks after a line end are skipped", "SETUP.INI", "DEMO=0\n \t SOURCE_PATH=C:\\I\n", "C:\\I\\"},
        {"a NUL byte inside the line before", "SETUP.INI", std::string("A\0\nSOURCE_PATH=D:\\X\n", 20), "D:\\X\\"},
        {"a NUL byte ends the value", "SETUP.INI", std::string("SOURCE_PATH=D:\\Y\0Z\n", 19), "D:\\Y\\"},
        {"empty lines", "SETUP.INI", "\n\n\n\nSOURCE_PATH=C:\\A\n", "C:\\A\\"},
        {"last line without line end", "SETUP.INI", "LANGUAGE=E\nSOURCE_PATH=C:\\B", "C:\\B\\"},
        {"long value cut", "SETUP.INI", "SOURCE_PATH=" + long_value + "\n", std::string(254, 'L') + "\\"},
        {"key inside an over-long line is not a line start", "SETUP.INI",
         std::string(8191, 'x') + "SOURCE_PATH=BAD\nSOURCE_PATH=GOOD\n", "GOOD\\"},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.file, &c.text), c.expected);
    }
    // Without a file the result is an empty string of length 0, the same as for a file without the
    // key.
    EXPECT_EQ(read("SETUP.INI", nullptr), "");
}

TEST_F(SourcePath, SmallBuffersAreNeverOverrun) {
    const std::string text = "SOURCE_PATH=ABCDEF\n";
    // Of 4 bytes, one goes to the terminating zero and one to the backslash, which leaves room for
    // "AB".
    EXPECT_EQ(read("SETUP.INI", &text, 4), "AB\\");
    // With 2 bytes no letter of the value fits, but the backslash is still added.
    EXPECT_EQ(read("SETUP.INI", &text, 2), "\\");
}

}  // namespace
