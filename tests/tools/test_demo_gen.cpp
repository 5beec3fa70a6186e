// The demo game directory: the generator writes the same tree on every run,
// the check accepts it and finds each kind of fault, and the game's own data
// services read every file it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "src/map/map_data.h"
#include "src/map/automap_drawing.h"
#include "src/map/automap_travel.h"
#include "src/map/automap_window.h"
#include "src/event_data.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "demo_data.h"
#include "src/data_fixture.h"
#include "platform/smk_decoder.h"
#include "platform/xmi_convert.h"
#include "src/data_loaders.h"
#include "src/xftypes.h"
#include "src/map/map_display.h"
#include "src/map/map_palette.h"
#include "src/setup_ini.h"
#include "src/game_state.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/events/text_event.h"
#include "src/itmlogic.h"
#include "src/dialogue/dialogue_log.h"
#include "src/prtlogic.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/ui/text_window.h"
#include "src/resting.h"
#include "src/game_state_files.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/modlist.h"
#include "src/map/npc_sounds.h"
#include "src/party.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/combat/tactical_window.h"
#include "src/ui/userface.h"
#include "zk/text.h"
#include "tests/support/status_area_doubles.h"
#include "support/text_reference.h"

namespace {

using demo_data::Bytes;
using demo_data::Tree;

uint64_t Hash(const Tree& t) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    };
    for (const std::string& d : t.dirs) mix(d.data(), d.size() + 1);
    for (const auto& [path, bytes] : t.files) {
        mix(path.data(), path.size() + 1);
        const uint64_t n = bytes.size();
        mix(&n, sizeof n);
        mix(bytes.data(), bytes.size());
    }
    return h;
}

// Runs demo_gen with the arguments; its exit code (-1 when it did not end).
int RunDemoGen(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(kx_build::demo_gen())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execv(kx_build::demo_gen(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kx_demo_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        if (!path.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
        }
    }
};

Tree Read(const std::string& dir) {
    Tree t;
    std::string error;
    EXPECT_TRUE(demo_data::Read_tree(dir, &t, &error)) << error;
    return t;
}

TEST(DemoGen, TwoRunsWriteTheSameTreeAndRefuseAnExistingTarget) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    ASSERT_EQ(RunDemoGen({tmp.path + "/a"}), 0);
    ASSERT_EQ(RunDemoGen({tmp.path + "/b"}), 0);
    Tree built;
    demo_data::Build_demo_tree(&built);
    EXPECT_EQ(Hash(Read(tmp.path + "/a")), Hash(Read(tmp.path + "/b")));
    EXPECT_EQ(Hash(Read(tmp.path + "/a")), Hash(built));
    EXPECT_EQ(RunDemoGen({"--check", "--strict", tmp.path + "/a"}), 0);

    // A second run onto the same name fails and leaves nothing beside it.
    EXPECT_EQ(RunDemoGen({tmp.path + "/a"}), 1);
    const Tree parent = Read(tmp.path);
    std::set<std::string> top;
    for (const std::string& d : parent.dirs)
        if (d.find('/') == std::string::npos) top.insert(d);
    EXPECT_EQ(top, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(Hash(Read(tmp.path + "/a")), Hash(built));
}

// The main menu's videos, decoded by the platform's decoder from the bytes
// demo_gen writes: where the game's search finds them (C:\VIDEO\), sizes the
// player takes, every frame with its share of the chord on track 0 (the
// one track), the card's colours, and the disc at its place in each frame
// (the real-window check reads how far a video played from it): a disc of
// radius 6 on row 176 whose centre goes in even steps from x = 24 in the
// first frame to x = 296 in the last.
TEST(DemoGen, TheMenusVideosDecodeWithTheirSound) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    const struct {
        const char* path;
        int frames;
        demo_data::DemoVideoColours colours;
    } videos[] = {{"VIDEO/INTRO.SMK", demo_data::kIntroFrames, demo_data::kIntroColours},
                  {"VIDEO/CREDITS.SMK", demo_data::kCreditsFrames, demo_data::kCreditsColours}};
    auto rgb = [](const uint8_t (&c)[3]) {
        return uint32_t(SMK_PaletteTable[c[0]]) << 16 | uint32_t(SMK_PaletteTable[c[1]]) << 8 | SMK_PaletteTable[c[2]];
    };
    for (const auto& v : videos) {
        SCOPED_TRACE(v.path);
        ASSERT_TRUE(t.files.count(v.path));
        Bytes file = t.files.at(v.path);
        // Small: the card stands still but for the disc's blocks.
        EXPECT_LT(file.size(), 80u * 1024);
        FILE* f = fmemopen(file.data(), file.size(), "rb");
        ASSERT_NE(f, nullptr);
        _SmackStruct_* s = SmackOpen(f);
        ASSERT_NE(s, nullptr) << SmackError();
        EXPECT_EQ(s->width, 320u);
        EXPECT_EQ(s->height, 200u);
        EXPECT_EQ(s->header.frames, uint32_t(v.frames));
        EXPECT_EQ(s->header.frame_rate, demo_data::kVideoFrameMs);
        EXPECT_EQ(s->header.audio_rate[0], SMK_AUDIO_PRESENT | SMK_AUDIO_COMPRESSED | 11025u);
        EXPECT_GT(s->header.audio_size[0], 0u);
        for (int k = 1; k < 7; k++) EXPECT_EQ(s->header.audio_size[k] | s->header.audio_rate[k], 0u) << k;
        _SmackFrame_* fr = SmackAllocateFrame(s, nullptr, 0, 0, 1, 0, 0, 0);
        ASSERT_NE(fr, nullptr);
        uint32_t sound = 0;
        int quiet = 255, loud = 0;
        for (int i = 0; i < v.frames; i++) {
            SmackDecodeFrame(s, fr, fr, 0);
            ASSERT_EQ(SmackError(), 0) << "frame " << i;
            EXPECT_GE(fr->sound_length, 1102u) << "frame " << i;
            sound += fr->sound_length;
            for (uint32_t k = 0; k < fr->sound_length; k++) {
                quiet = std::min<int>(quiet, fr->sound[k]);
                loud = std::max<int>(loud, fr->sound[k]);
            }
            std::map<uint32_t, int> count;
            int mark_x = 0, mark_y = 0, mark_n = 0;
            for (uint32_t p = 0; p < 320 * 200; p++) {
                const uint8_t* c = fr->palette + 4 * fr->picture[p];
                const uint32_t colour = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
                count[colour]++;
                if (colour == rgb(v.colours.mark)) mark_x += int(p % 320), mark_y += int(p / 320), mark_n++;
            }
            EXPECT_GT(count[rgb(v.colours.background)], 320 * 200 / 2) << "frame " << i;
            EXPECT_GT(count[rgb(v.colours.ink)], 500) << "frame " << i;
            // The 113 pixels of a disc of radius 6 (x * x + y * y <= 36).
            ASSERT_EQ(mark_n, 113) << "frame " << i;
            EXPECT_EQ(mark_y / mark_n, 176) << "frame " << i;
            EXPECT_EQ(mark_x / mark_n, 24 + (296 - 24) * i / (v.frames - 1)) << "frame " << i;
            EXPECT_EQ(SmackNextFrame(s), i + 1 < v.frames ? 1 : 0);
        }
        // The whole chord: 11,025 samples a second of video, well away from silence.
        EXPECT_EQ(sound, uint32_t(v.frames) * 11025 / 10);
        EXPECT_LT(quiet, 100);
        EXPECT_GT(loud, 156);
        SmackDeallocateFrame(fr);
        SmackClose(s);
        std::fclose(f);
    }
}

TEST(DemoGen, CheckFailsOnACopyMissingAnInitialLibraryOrWithTruncatedSystemTexts) {
    TempDir tmp;
    ASSERT_EQ(RunDemoGen({tmp.path + "/a"}), 0);
    ASSERT_EQ(RunDemoGen({tmp.path + "/b"}), 0);
    ASSERT_EQ(unlink((tmp.path + "/a/XLDLIBS/INITIAL/MERCHDT2.XLD").c_str()), 0);
    ASSERT_EQ(truncate((tmp.path + "/b/XLDLIBS/ENGLISH/SYSTEXTS").c_str(), 9000), 0);
    EXPECT_EQ(RunDemoGen({"--check", tmp.path + "/a"}), 1);
    EXPECT_EQ(RunDemoGen({"--check", tmp.path + "/b"}), 1);
    EXPECT_EQ(RunDemoGen({"--check", tmp.path + "/missing"}), 1);
}

// Offset of square (x, y) of the first map inside its sub-file.
size_t SquareAt(int x, int y) { return 10 + 320 + (size_t(y - 1) * 48 + size_t(x - 1)) * 3; }

// The first sub-file of a library file in the tree (rebuilt after a change).
Bytes& OnlySubfile(Tree& t, const std::string& path, std::vector<Bytes>* all) {
    xld_writer::Library lib;
    EXPECT_TRUE(xld_writer::Parse(t.files[path].data(), t.files[path].size(), &lib));
    *all = lib.subfiles;
    return (*all)[0];
}
void Rebuild(Tree& t, const std::string& path, const std::vector<Bytes>& all) {
    t.files[path] = xld_writer::Build(all);
}

// Sub-file n (from 1) of a library file of the tree, changed in place.
Bytes& SubfileOf(Tree& t, const std::string& path, size_t n, std::vector<Bytes>* all) {
    OnlySubfile(t, path, all);
    if (all->size() < n) all->resize(n);
    return (*all)[n - 1];
}

// Offset of the u32 size of SAVE.099's permanent modification list.
size_t PermanentListAt(const Bytes& save) {
    const uint32_t name = uint32_t(save[0] | save[1] << 8 | save[2] << 16 | uint32_t(save[3]) << 24);
    return 4 + name + 8 + GAME_STATE_SIZE + demo_data::kSavedNpcSlotsSize + demo_data::kSavedSoundSlotsSize;
}
// Byte `at` of entry `entry` of SAVE.099's permanent list.
uint8_t& SavedEntryByte(Tree& t, int entry, int at) {
    Bytes& s = t.files[demo_data::kClearingSavedGamePath];
    return s[PermanentListAt(s) + 6 + 8 * size_t(entry) + size_t(at)];
}

// Replaces the first `from` in file `name` of the tree by `to`.
void Reword(Tree& t, const std::string& name, const std::string& from, const std::string& to) {
    Bytes& s = t.files[name];
    auto it = std::search(s.begin(), s.end(), from.begin(), from.end());
    ASSERT_NE(it, s.end()) << from;
    it = s.erase(it, it + long(from.size()));
    s.insert(it, to.begin(), to.end());
}

// The class a finding is expected in: an error of the game's rules, a
// warning, or the demo's convention (found only with --strict, as an error).
enum Expect : char { kError = 'E', kWarning = 'W', kStrict = 'S' };

std::string Lines(const std::vector<std::string>& findings) {
    std::string all;
    for (const std::string& f : findings) all += f + "\n";
    return all;
}
// Expects the check of `t` to find `finding` in class `cls`: an error fails
// the check; a warning leaves it passing; a convention is no finding at all
// without strict and an error that says so with it. (Under strict the demo's
// own findings stay, so that check is held to the finding's line alone.)
void ExpectFinding(const Tree& t, Expect cls, const std::string& finding, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<std::string> plain, strict;
    const bool ok = demo_data::Check_tree(t, &plain);
    demo_data::Check_tree(t, &strict, true);
    const auto line = [&](const std::vector<std::string>& in, const std::string& prefix, const char* suffix) {
        return std::any_of(in.begin(), in.end(), [&](const std::string& f) {
            return f.rfind(prefix, 0) == 0 && f.find(finding) != std::string::npos &&
                   (!*suffix || f.find(suffix) != std::string::npos);
        });
    };
    switch (cls) {
    case kError:
        EXPECT_FALSE(ok);
        EXPECT_TRUE(line(plain, "ERROR: ", "")) << Lines(plain);
        break;
    case kWarning:
        EXPECT_TRUE(ok) << Lines(plain);
        EXPECT_TRUE(line(plain, "WARNING: ", "")) << Lines(plain);
        break;
    case kStrict:
        EXPECT_TRUE(ok) << Lines(plain);
        EXPECT_FALSE(line(plain, "", "")) << Lines(plain);
        EXPECT_TRUE(line(strict, "ERROR: ", "(the demo's convention)")) << Lines(strict);
        break;
    }
}

// Expects `count` findings of the strict check of `t` to hold `part`.
void ExpectFindingsWith(const Tree& t, const std::string& part, size_t count, const std::string& what) {
    std::vector<std::string> problems;
    demo_data::Check_tree(t, &problems, true);
    const size_t found = size_t(std::count_if(problems.begin(), problems.end(),
                                              [&](const std::string& f) { return f.find(part) != std::string::npos; }));
    EXPECT_EQ(found, count) << what << ":\n" << Lines(problems);
}

TEST(DemoCheck, FindsEachFault) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        const char* finding;
        Expect cls = kError;
    };
    const Case cases[] = {
        {"a combat spell castable on the maps",
         [](Tree& t) { t.files["XLDLIBS/SPELLDAT.DAT"][(3 * 30 + 14 - 1) * 5] = 0x21; }, "combat spell 3:14", kStrict},
        {"a caster knowing a spell that does not exist",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all)[242] |= 1u << 2;
             Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
         },
         "character 1: knows spell 0:2, which the demo does not have", kStrict},
        {"a caster whose spell points pay one cast of the dearest spell",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& tamsin = OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all);
             tamsin[208] = 25, tamsin[209] = 0;
             Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
         },
         "25 spell points, fewer than two casts of its dearest spell (25)", kStrict},
        {"a 17th game-state library",
         [](Tree& t) { t.files["XLDLIBS/INITIAL/NPCCHAR1.XLD"] = xld_writer::Build({}); }, "17 game-state"},
        {"the last system text running to the end of the file",
         [](Tree& t) { t.files["XLDLIBS/ENGLISH/SYSTEXTS"].pop_back(); }, "has no closing ']': the loader zeroes"},
        // A library of the game's language that does not parse is an error;
        // another language's folder the game never opens.
        {"the English event texts cut short",
         [](Tree& t) { t.files["XLDLIBS/ENGLISH/EVNTTXT0.XLD"].resize(10); }, "XLDLIBS/ENGLISH/EVNTTXT0.XLD: "},
        {"the German event texts cut short",
         [](Tree& t) { t.files["XLDLIBS/GERMAN/EVNTTXT0.XLD"].resize(10); }, "XLDLIBS/GERMAN/EVNTTXT0.XLD: ", kStrict},
        {"an English text number defined twice",
         [](Tree& t) {
             Bytes& s = t.files["XLDLIBS/ENGLISH/SYSTEXTS"];
             const std::string extra = "[0042:again]";
             s.insert(s.begin(), extra.begin(), extra.end());
         },
         "text 42 defined twice"},
        {"a text number defined twice",
         [](Tree& t) {
             Bytes& s = t.files["XLDLIBS/GERMAN/SYSTEXTS"];
             const std::string extra = "[0042:again]";
             s.insert(s.begin(), extra.begin(), extra.end());
         },
         "text 42 defined twice", kStrict},
        {"level-up text with its numbers before the name",
         [](Tree& t) {
             Bytes& s = t.files["XLDLIBS/ENGLISH/SYSTEXTS"];
             const std::string from = "[0750:%s has", to = "[0750:%d has";
             auto it = std::search(s.begin(), s.end(), from.begin(), from.end());
             ASSERT_NE(it, s.end());
             std::copy(to.begin(), to.end(), it);
         },
         "text 750 needs a name", kWarning},
        {"a member-menu label worded as a message",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0070:Inventory]", "[0070:Nothing to see.]"); },
         "menu label 70 reads as a sentence", kStrict},
        {"the item slots' status text without the item's name",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0022:%s]", "[0022:Miscellaneous]"); },
         "text 22 needs a name as its one directive", kWarning},
        {"the experience share without its number",
         [](Tree& t) {
             Reword(t, "XLDLIBS/FRENCH/SYSTEXTS", "[0552:Every member gets %d experience points.]",
                    "[0552:Every member gets experience.]");
         },
         "text 552 needs 1 number as its directives", kStrict},  // French: not the game's language
        {"a merchant's offer with a name where the price goes",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0579:%s: %d.%d gold.]", "[0579:%s: %s gold.]"); },
         "text 579 needs a name and 2 numbers as its directives", kWarning},
        {"a status message about a member without the member's name",
         [](Tree& t) { Reword(t, "XLDLIBS/GERMAN/SYSTEXTS", "[0739:%s is paralysed!]", "[0739:Paralysed!]"); },
         "text 739 needs a name as its one directive", kStrict},  // German
        {"two attribute labels alike",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0659:PCK]", "[0659:LUC]"); },
         "texts 655 and 659 read alike on the attribute display", kStrict},
        {"the details window's two penalties alike",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0686:Second penalty]", "[0686:First penalty]"); },
         "texts 685 and 686 read alike on the details window", kStrict},
        {"a map pop-up entry worded as another",
         [](Tree& t) { Reword(t, "XLDLIBS/ENGLISH/SYSTEXTS", "[0723:Wait]", "[0723:rest]"); },
         "texts 12 and 723 read alike on the map's pop-up menu", kStrict},
        {"an item of type 0, named by the item slots' format",
         [](Tree& t) { t.files["XLDLIBS/ITEMLIST.DAT"][40 * 4 + 1] = 0; },
         "item 5 is of type 0, named by the format text 22", kWarning},
        {"a display-button label wider than its button",
         [](Tree& t) { Reword(t, "XLDLIBS/GERMAN/SYSTEXTS", "[0057:1]", "[0057:Gold]"); },
         "label 57 is wider than its 14-pixel button", kStrict},
        {"the start square blocked by a tree",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& m = OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all);
             m[SquareAt(31, 76)] = 6 >> 4;
             m[SquareAt(31, 76) + 1] = uint8_t((6 & 15) << 4);
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "start square (31, 76) is not walkable"},
        {"a lab whose first wall is 257 texels tall",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& lab = OnlySubfile(t, "XLDLIBS/LABDATA0.XLD", &all);
             // The groups, the counted floors (10 bytes each) and objects (16).
             const size_t floors = 40 + 66 * size_t(lab[38]);
             const size_t objects = floors + 2 + 10 * size_t(lab[floors] | lab[floors + 1] << 8);
             const size_t wall = objects + 2 + 16 * size_t(lab[objects] | lab[objects + 1] << 8) + 2;
             lab[wall + 12] = 1, lab[wall + 13] = 1;
             Rebuild(t, "XLDLIBS/LABDATA0.XLD", all);
         },
         "lab 1: a wall is taller than 256"},
        {"a floor graphic one frame short",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/3DFLOOR0.XLD", &all).resize(4095);
             Rebuild(t, "XLDLIBS/3DFLOOR0.XLD", all);
         },
         "floor graphic 1 is shorter than its frames"},
        {"a map cut inside its chain table",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all).resize(all[0].size() - 2);
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "chain table runs past the end"},
        {"a map square with an icon beyond the icon data",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all)[SquareAt(2, 2) + 2] = 200;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "icon 200 beyond the icon data"},
        {"an event block that continues at itself",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/EVNTSET0.XLD", &all);
             Bytes& s = all[1];
             s[s.size() - 2] = 8;  // set 2: its last block, block 8 (the salve's text), continues at block 8
             s[s.size() - 1] = 0;
             Rebuild(t, "XLDLIBS/EVNTSET0.XLD", all);
         },
         "block 8 continues at 8"},
        {"a picture whose run passes its row's end",
         [](Tree& t) {
             xld_writer::Library lib;
             Bytes& f = t.files["XLDLIBS/PICTURE0.XLD"];
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             Bytes& pic = lib.subfiles[22];  // picture 23
             const std::string body = "BODY";
             auto it = std::search(pic.begin(), pic.end(), body.begin(), body.end());
             ASSERT_NE(it, pic.end());
             *(it + 8) = 0x80 + 1;  // a repeat of 128 pixels at the start of row 0
             *(it + 9) = 5;
             f = xld_writer::Build(lib.subfiles);
         },
         "picture 23: row 0"},
        {"character 1 one byte short",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all).pop_back();
             Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
         },
         "record of 939 bytes"},
        {"character 1's portrait missing",
         [](Tree& t) { t.files["XLDLIBS/SMLPORT0.XLD"] = xld_writer::Build({}); }, "SMLPORT0.XLD: sub-file 1"},
        {"a library with a bad magic",
         [](Tree& t) { t.files["XLDLIBS/ICONGFX0.XLD"][3] = '1'; }, "ICONGFX0.XLD"},
        {"fewer than 16 entries in the last word list",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/ENGLISH/WORDLIS0.XLD", &all);
             all[2].resize(1499 * 21);
             Rebuild(t, "XLDLIBS/ENGLISH/WORDLIS0.XLD", all);
         },
         "word list 3 shorter", kWarning},
        {"a glyph drawn wider than its advance",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/FONTS0.XLD", &all)[8 * 64 + 3 * 8 + 2] = 4;  // glyph 9 ('i'), 1 wide
             Rebuild(t, "XLDLIBS/FONTS0.XLD", all);
         },
         "font 1 glyph 9: ink beyond its advance", kStrict},
        {"no SAVES folder", [](Tree& t) { t.dirs.erase("SAVES"); }, "SAVES: folder missing"},
        {"the first map's night palette cut short",
         [](Tree& t) {
             xld_writer::Library lib;
             Bytes& f = t.files["XLDLIBS/PALETTE0.XLD"];
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             lib.subfiles[46].resize(575);  // palette 47
             f = xld_writer::Build(lib.subfiles);
         },
         "palette 47 has fewer than 192 colours"},
        {"the first map's song missing",
         [](Tree& t) { t.files["XLDLIBS/SONGS0.XLD"] = xld_writer::Build({}); }, "SONGS0.XLD: sub-file 43", kWarning},
        {"music with an ambient track the demo lacks",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all)[3] = 43;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "music 43 needs ambient track 9", kStrict},
        {"a saved change stamping a block beyond the block list",
         [](Tree& t) { SavedEntryByte(t, 1, 4) = 2; }, "stamps a block beyond the block list", kWarning},
        {"a saved change right of its map",
         [](Tree& t) { SavedEntryByte(t, 0, 0) = demo_data::kClearingWidth + 1; }, "(17, 4) of map 301 lies outside the map", kWarning},
        {"a saved change for a map that does not exist",
         [](Tree& t) { SavedEntryByte(t, 0, 6) = 0x4F; }, "MAPDATA3.XLD: sub-file 335"},
        {"a saved change of the event kinds where no event entry is",
         [](Tree& t) { SavedEntryByte(t, 0, 2) = 10; }, "finds no event entry", kWarning},
        {"a saved list counting more entries than its block holds",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             s[PermanentListAt(s) + 4] = 3;
         },
         "permanent modification list: 3 entries do not fit its 18 bytes"},
        {"a saved game cut inside its library records",
         [](Tree& t) { t.files[demo_data::kClearingSavedGamePath].resize(t.files[demo_data::kClearingSavedGamePath].size() - 9); },
         "library record of"},
        {"a saved game whose party stands off its map",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             s[PermanentListAt(s) - demo_data::kSavedNpcSlotsSize - demo_data::kSavedSoundSlotsSize - GAME_STATE_SIZE + 14] = 13;
         },
         "the party's square (8, 13) lies outside map 301"},
        {"a saved party member without a character record",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             s[PermanentListAt(s) - demo_data::kSavedNpcSlotsSize - demo_data::kSavedSoundSlotsSize - GAME_STATE_SIZE +
               offsetof(GameStateBlock, party_list) + 2 * 3] = 9;
         },
         "PRTCHAR0.XLD: sub-file 9 missing"},
        {"a saved party member whose big figure is missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/PARTGR0.XLD", &all);
             all.resize(10);
             Rebuild(t, "XLDLIBS/PARTGR0.XLD", all);
         },
         "PARTGR0.XLD: sub-file 11 missing"},
        {"a saved game without a party",
         [](Tree& t) {
             Bytes& s = t.files[demo_data::kClearingSavedGamePath];
             const size_t list = PermanentListAt(s) - demo_data::kSavedNpcSlotsSize - demo_data::kSavedSoundSlotsSize -
                                 GAME_STATE_SIZE + offsetof(GameStateBlock, party_list);
             std::fill(s.begin() + list + 2, s.begin() + list + 14, 0);
         },
         "the party has no member"},
        {"tile set 3's block list missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/BLKLIST0.XLD", &all);
             all.resize(1);
             Rebuild(t, "XLDLIBS/BLKLIST0.XLD", all);
         },
         "BLKLIST0.XLD: sub-file 3 missing"},
        {"a second map whose chain table is cut short",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes second = OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all);
             second.resize(second.size() - 2);
             all.resize(6);
             all[5] = second;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "map 305: chain table runs past the end"},
        {"a 2D map on a palette cycled in 3D",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all)[8] = 3;
             Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
         },
         "palette 3 cycles 3D colours"},
    };
    const Case automap_cases[] = {
        {"short automap graphics",
         [](Tree& t) {
             xld_writer::Library lib;
             const Bytes& f = t.files["XLDLIBS/AUTOGFX0.XLD"];
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             lib.subfiles[0].resize(0xC7FF);
             t.files["XLDLIBS/AUTOGFX0.XLD"] = xld_writer::Build(lib.subfiles);
         },
         "map 302: automap graphics shorter than 0xC800 bytes"},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    std::vector<std::string> none;
    ASSERT_TRUE(demo_data::Check_tree(good, &none) && none.empty()) << Lines(none);
    std::vector<const Case*> all_cases;
    for (const Case& c : cases) all_cases.push_back(&c);
    for (const Case& c : automap_cases) all_cases.push_back(&c);
    for (const Case* cp : all_cases) {
        const Case& c = *cp;
        Tree t = good;
        c.change(t);
        ExpectFinding(t, c.cls, c.finding, c.what);
    }
}

// ---- A game directory that the demo did not write -------------------------------------------

// The least a game directory holds to start a new game and play its first
// map, made of the demo's files: a SETUP.INI without keys (English and the
// default options), no saved game, only the English texts, no song or sample, and
// no battle: the maps' monster groups become villager 1 (the records keep
// their routes, so the maps keep their layout), and every combat file and
// the debug keys' battle go.
Tree MinimalTree() {
    Tree t;
    demo_data::Build_demo_tree(&t);
    const auto dropped = [](const std::string& path) {
        static const char* const kPrefixes[] = {"SAVES/", "XLDLIBS/GERMAN", "XLDLIBS/FRENCH",
                                                "XLDLIBS/SONGS", "XLDLIBS/SAMPLES",
                                                "XLDLIBS/MONCHAR", "XLDLIBS/MONGRP", "XLDLIBS/MONGFX",
                                                "XLDLIBS/COMGFX", "XLDLIBS/COMBACK", "XLDLIBS/TRANSTB",
                                                "XLDLIBS/TACTICO", "XLDLIBS/WAVELIB"};
        for (const char* p : kPrefixes)
            if (path.rfind(p, 0) == 0 && path != "SAVES") return true;
        return false;
    };
    std::erase_if(t.files, [&](const auto& f) { return dropped(f.first); });
    std::erase_if(t.dirs, dropped);
    const std::string setup = "[SYSTEM]\r\n[VELMOR]\r\n";
    t.files["SETUP.INI"] = Bytes(setup.begin(), setup.end());
    xld_writer::Library maps;
    Bytes& f = t.files["XLDLIBS/MAPDATA3.XLD"];
    EXPECT_TRUE(xld_writer::Parse(f.data(), f.size(), &maps));
    for (Bytes& m : maps.subfiles) {
        if (m.size() < 10) continue;
        const int npcs = (m[0] | m[1] << 8) & 0x4000 ? 96 : 32;
        const uint8_t kinds = (m[0] | m[1] << 8) & 0x2000 ? 7 : 3;
        for (int i = 0; i < npcs; i++)
            if (uint8_t& kind = m[10 + 10 * size_t(i) + 6]; (kind & kinds) >= 2) {
                kind = uint8_t((kind & ~kinds) | 1);
                m[10 + 10 * size_t(i)] = 1;
            }
    }
    f = xld_writer::Build(maps.subfiles);
    return t;
}

TEST(DemoCheck, AMinimalDirectoryThatPlaysPassesWithWarningsOnly) {
    const Tree t = MinimalTree();
    std::vector<std::string> found;
    EXPECT_TRUE(demo_data::Check_tree(t, &found)) << Lines(found);
    const demo_data::FindingCounts counts = demo_data::Count_findings(found);
    EXPECT_EQ(counts.errors, 0u);
    EXPECT_EQ(counts.warnings, found.size()) << Lines(found);
    // What it does without is each a warning: the options, a song.
    EXPECT_NE(Lines(found).find("WARNING: SETUP.INI: no SYSTEM/LANGUAGE: the game takes English"), std::string::npos)
        << Lines(found);
    EXPECT_NE(Lines(found).find("WARNING: XLDLIBS/SONGS0.XLD: missing (sub-file 43)"), std::string::npos)
        << Lines(found);
    // The demo's conventions (the other languages, the debug keys' battle)
    // fail it under --strict.
    std::vector<std::string> strict;
    EXPECT_FALSE(demo_data::Check_tree(t, &strict, true));
    EXPECT_NE(Lines(strict).find("XLDLIBS/GERMAN/SYSTEXTS: missing (the demo's convention)"), std::string::npos);
    EXPECT_NE(Lines(strict).find("XLDLIBS/MONGRP0.XLD: missing (sub-file 2: the monster group of the debug keys' "
                                 "test battle) (the demo's convention)"),
              std::string::npos)
        << Lines(strict);

    // demo_gen --check says the same of it on disk: exit 0 without
    // --strict, 1 with it.
    TempDir tmp;
    std::string error;
    ASSERT_TRUE(demo_data::Write_tree_atomic(tmp.path + "/game", t, &error)) << error;
    EXPECT_EQ(RunDemoGen({"--check", tmp.path + "/game"}), 0);
    EXPECT_EQ(RunDemoGen({"--check", "--strict", tmp.path + "/game"}), 1);

    // And the game plays it: a new game enters the first map, runs its
    // welcome and forty steps of the main loop, and leaves. What its error
    // log holds is the samples the people's sounds would play, and nothing
    // else.
    const child_process::Result run = child_process::run(std::string(kx_build::test_bin_dir()) + "/prog_game_run",
                                                         "menu=new;step_quit=40", "", tmp.path + "/game");
    EXPECT_NE(run.err.find("trace enter_map\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("trace leave_map\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("trace error_window"), std::string::npos) << run.err;
    std::ifstream log(tmp.path + "/game/ERROR.LOG");
    bool inside = false;
    for (std::string line; std::getline(log, line);) {
        if (line.find("ERRORSTACK") != std::string::npos) {
            inside = line.find("START") != std::string::npos;
            continue;
        }
        if (!inside) continue;
        static const char* const kSampleLines[] = {"Xload: File does not exist.", "Xload: Library could not be opened.",
                                                   "     (Name : Sample", "Sound: File could not be loaded.",
                                                   "ZKERROR Library: INTERNAL ERROR: STACK FULL"};
        EXPECT_TRUE(std::any_of(std::begin(kSampleLines), std::end(kSampleLines),
                                [&](const char* l) { return line.rfind(l, 0) == 0; }))
            << line;
    }
}

// ---- Every number a map or an event names resolves in its library ------------------------------

// Map n of MAPDATA3 (300, 301, 302 at 0, 1, 2), changed by `edit`.
void EditMap(Tree& t, uint16_t n, const std::function<void(Bytes&)>& edit) {
    xld_writer::Library lib;
    Bytes& f = t.files["XLDLIBS/MAPDATA3.XLD"];
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
    edit(lib.subfiles.at(size_t(n - 300)));
    f = xld_writer::Build(lib.subfiles);
}
// Sub-file n of a library, changed by `edit`.
void EditSubfile(Tree& t, const std::string& path, uint16_t n, const std::function<void(Bytes&)>& edit) {
    xld_writer::Library lib;
    Bytes& f = t.files[path];
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
    edit(lib.subfiles.at(size_t(n - 1)));
    f = xld_writer::Build(lib.subfiles);
}
void Set16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
uint16_t At16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// Offset of block 0 of a map with 32 NPC records.
size_t MapBlocks(const Bytes& m) {
    size_t o = 10 + 320 + size_t(m[4]) * m[5] * 3;
    for (int y = 0; y <= m[5]; y++) o += 2 + 6 * size_t(At16(m, o));
    return o + 2;
}
// Block 0 of map 300 made an event of `type` with bytes 1-5, word 6 and word 8.
// (The bytes are held by value: the lambda outlives the caller's list.)
std::function<void(Tree&)> FirstBlock(uint8_t type, std::vector<uint8_t> bytes, uint16_t w6, uint16_t w8) {
    return [=](Tree& t) {
        EditMap(t, 300, [&](Bytes& m) {
            const size_t b = MapBlocks(m);
            m[b] = type;
            size_t at = b + 1;
            for (const uint8_t v : bytes) m[at++] = v;
            Set16(m, b + 6, w6);
            Set16(m, b + 8, w8);
        });
    };
}
// Byte or word `at` of NPC record i of map n.
std::function<void(Tree&)> NpcRecord(uint16_t n, int i, size_t at, uint16_t v, bool word = false) {
    return [=](Tree& t) {
        EditMap(t, n, [&](Bytes& m) {
            if (word) Set16(m, 10 + 10 * size_t(i) + at, v);
            else m[10 + 10 * size_t(i) + at] = uint8_t(v);
        });
    };
}

// A word or topic that a chain takes is answered in words on some way
// through the chain; else the player gets no answer at all (the dialogue
// takes the word as answered). Global event set 2 made of chains of its own.
// What the game loads by a fixed number, each taken out of the demo: the
// check names the use, in the class of what the game does without it, and
// demo_gen --check exits by it. (The game-over sequence failing on a missing
// animation 11 is Activation.NobodyQualifiesInAndOutOfABattle.)
TEST(DemoCheck, TellsEachMissingFixedLoadByItsUse) {
    struct Case {
        const char* what;
        const char* library;
        uint16_t n;
        const char* line;  // the whole finding
        int exit_plain, exit_strict;
    };
    const Case cases[] = {
        {"the game-over animation", "XLDLIBS/ENGLISH/FLICS0.XLD", 11,
         "ERROR: XLDLIBS/ENGLISH/FLICS0.XLD: sub-file 11 missing or empty (the game-over animation, played when "
         "the party is lost: without it the game ends with \"File access error\")",
         1, 1},
        {"the automap's graphics", "XLDLIBS/AUTOGFX0.XLD", 1,
         "ERROR: XLDLIBS/AUTOGFX0.XLD: sub-file 1 missing or empty (the automap's graphics on 3D maps with fatigue: "
         "opening the automap there ends the game)",
         1, 1},
        {"the game-over song", "XLDLIBS/SONGS0.XLD", 43,
         "WARNING: XLDLIBS/SONGS0.XLD: sub-file 43 missing or empty (the game-over song)", 0, 0},
        {"the hit's sound", "XLDLIBS/SAMPLES2.XLD", 268,
         "WARNING: XLDLIBS/SAMPLES2.XLD: sub-file 268 missing or empty (the sound of a hit in battle)", 0, 0},
        {"a locked chest's picture", "XLDLIBS/PICTURE0.XLD", 13,
         "WARNING: XLDLIBS/PICTURE0.XLD: sub-file 13 missing or empty (the picture of a locked chest's screen)", 0, 0},
        {"the debug keys' battle background", "XLDLIBS/COMBACK0.XLD", 2,
         "ERROR: XLDLIBS/COMBACK0.XLD: sub-file 2 missing or empty (the background of the debug keys' test battle) "
         "(the demo's convention)",
         0, 1},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = good;
        std::vector<Bytes> all;
        // Sub-files 1-99 lie in library 0 from its first place, the others at n % 100.
        SubfileOf(t, c.library, size_t(c.n < 100 ? c.n : c.n % 100 + 1), &all).clear();
        Rebuild(t, c.library, all);
        std::vector<std::string> plain, strict;
        demo_data::Check_tree(t, &plain);
        demo_data::Check_tree(t, &strict, true);
        // Without --strict a convention is no finding at all.
        const std::vector<std::string>& in = c.exit_plain == c.exit_strict ? plain : strict;
        EXPECT_EQ(std::count(in.begin(), in.end(), c.line), 1) << Lines(in);
        if (c.exit_plain != c.exit_strict) {
            EXPECT_TRUE(plain.empty()) << Lines(plain);
        }
        const std::string dir = tmp.path + "/" + std::to_string(&c - cases);
        std::string error;
        ASSERT_TRUE(demo_data::Write_tree_atomic(dir, t, &error)) << error;
        EXPECT_EQ(RunDemoGen({"--check", dir}), c.exit_plain);
        EXPECT_EQ(RunDemoGen({"--check", "--strict", dir}), c.exit_strict);
    }
    // The menu's videos are files of their own, in the directory or its
    // VIDEO folder; without one its entry plays nothing.
    Tree t = good;
    ASSERT_EQ(t.files.erase("VIDEO/CREDITS.SMK"), 1u);
    t.files["INTRO.SMK"] = t.files["VIDEO/INTRO.SMK"];
    t.files.erase("VIDEO/INTRO.SMK");
    std::vector<std::string> found;
    EXPECT_TRUE(demo_data::Check_tree(t, &found)) << Lines(found);
    EXPECT_EQ(found, std::vector<std::string>{"WARNING: VIDEO/CREDITS.SMK: missing: the main menu's Credits plays nothing"});
}

// A sub-file that several uses load (a sample three spells play, a graphic
// two effects draw), taken out of the demo: one finding names it, in the
// class of its gravest use, with every use.
TEST(DemoCheck, TellsAMissingFixedLoadOfSeveralUsesOnceWithAllItsUses) {
    const struct {
        const char* library;
        uint16_t n;
        const char* head;  // the finding up to its uses
        std::vector<const char*> uses;
    } cases[] = {
        {"XLDLIBS/SAMPLES2.XLD", 235, "WARNING: XLDLIBS/SAMPLES2.XLD: sub-file 235 missing or empty (",
         {"a sound of the lifting beam, the halo, the chained bolt or the circling orbs",
          "a sound of the spiralling sparks or a gathered orb", "a sound of the bouncing storm"}},
        {"XLDLIBS/SAMPLES2.XLD", 215, "WARNING: XLDLIBS/SAMPLES2.XLD: sub-file 215 missing or empty (",
         {"a sound of the glowing spells, the move or the vortex", "a sound of the spiralling sparks or a gathered orb"}},
        {"XLDLIBS/COMGFX0.XLD", 21, "ERROR: XLDLIBS/COMGFX0.XLD: sub-file 21 missing or empty (",
         {"graphics of the spiralling sparks, a gathered orb or a condition missile", "graphics of the bouncing storm"}},
        {"XLDLIBS/COMGFX0.XLD", 43, "ERROR: XLDLIBS/COMGFX0.XLD: sub-file 43 missing or empty (",
         {"graphics of the combat view", "graphics of the bouncing storm"}},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.n));
        Tree t = good;
        std::vector<Bytes> all;
        SubfileOf(t, c.library, size_t(c.n < 100 ? c.n : c.n % 100 + 1), &all).clear();
        Rebuild(t, c.library, all);
        std::vector<std::string> found;
        const bool ok = demo_data::Check_tree(t, &found);
        EXPECT_EQ(ok, std::string(c.head).rfind("WARNING", 0) == 0) << Lines(found);
        const std::string named = "sub-file " + std::to_string(c.n) + " ";
        std::vector<std::string> lines;
        for (const std::string& f : found)
            if (f.find(c.library) != std::string::npos && f.find(named) != std::string::npos) lines.push_back(f);
        ASSERT_EQ(lines.size(), 1u) << Lines(found);
        EXPECT_EQ(lines[0].rfind(c.head, 0), 0u) << lines[0];
        for (const char* use : c.uses) EXPECT_NE(lines[0].find(use), std::string::npos) << use << "\n" << lines[0];
    }
}

// Calls fn on every event block of the tree (12 bytes each): the blocks of
// every map of the map libraries and of every event set, until fn returns
// false. Changed blocks are written back.
void ForEachEventBlock(Tree& t, const std::function<bool(uint8_t*)>& fn) {
    bool go_on = true;
    for (auto& [path, bytes] : t.files) {
        const bool maps = path.rfind("XLDLIBS/MAPDATA", 0) == 0, sets = path.rfind("XLDLIBS/EVNTSET", 0) == 0;
        if (!go_on || (!maps && !sets)) continue;
        xld_writer::Library lib;
        if (!xld_writer::Parse(bytes.data(), bytes.size(), &lib)) continue;
        for (Bytes& s : lib.subfiles) {
            size_t at = 0, count = 0;
            if (maps && s.size() >= 10) {
                // Flags, NPC records, squares, the chain lists of the rows, then the blocks.
                const size_t npcs = At16(s, 0) & 0x4000 ? 96 : 32;
                size_t o = 10 + 10 * npcs + size_t(s[4]) * s[5] * 3;
                for (int y = 0; y <= s[5] && o + 2 <= s.size(); y++) o += 2 + 6 * size_t(At16(s, o));
                if (o + 2 > s.size()) continue;
                count = At16(s, o);
                at = o + 2;
            } else if (sets && s.size() >= 4) {
                // Chain count, a word, the chains' first blocks, then the blocks to the end.
                at = 4 + 2 * size_t(At16(s, 0));
                count = at <= s.size() ? (s.size() - at) / 12 : 0;
            }
            for (size_t b = 0; b < count && at + 12 * b + 12 <= s.size() && go_on; b++) go_on = fn(&s[at + 12 * b]);
        }
        bytes = xld_writer::Build(lib.subfiles);
    }
}

// The game-over animation is needed only where the party can be lost:
// outside a battle when a trap or a data change that hurts kills a member,
// when a character casts (spells may be paid in life points) or starts
// poisoned, or when a saved game is there (its records are not read); and
// by any battle. The fixture is the minimal directory (no battle, no saved
// game) with every trap, data change and encounter of its maps and event
// sets made a pause, its party without spell classes or conditions, and no
// animation 11; each row adds one way back.
TEST(DemoCheck, TheGameOverAnimationIsNeededWhereThePartyCanBeLost) {
    Tree base = MinimalTree();
    ForEachEventBlock(base, [](uint8_t* b) {
        if (b[0] == 6 || b[0] == 8 || b[0] == 10) b[0] = 26;  // Trap, Datachange, Encounter: Pause
        return true;
    });
    std::vector<Bytes> party;
    OnlySubfile(base, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &party);
    for (Bytes& c : party)
        if (c.size() == size_t(demo_data::kCharacterSize)) c[4] = 0, Set16(c, demo_data::kConditionsOffset, 0);  // spell classes, conditions
    Rebuild(base, "XLDLIBS/INITIAL/PRTCHAR0.XLD", party);
    std::vector<Bytes> flics;
    OnlySubfile(base, "XLDLIBS/ENGLISH/FLICS0.XLD", &flics);
    ASSERT_GE(flics.size(), 11u);
    flics[10].clear();  // sub-file 11
    Rebuild(base, "XLDLIBS/ENGLISH/FLICS0.XLD", flics);

    // The first event block of the tree made an event of `type`, bytes 1-5 and word 6.
    const auto event = [](uint8_t type, std::vector<uint8_t> bytes, uint16_t w6) {
        return [=](Tree& t) {
            bool made = false;
            ForEachEventBlock(t, [&](uint8_t* b) {
                b[0] = type;
                for (size_t i = 0; i < bytes.size(); i++) b[1 + i] = bytes[i];
                b[6] = uint8_t(w6), b[7] = uint8_t(w6 >> 8);
                made = true;
                return false;
            });
            ASSERT_TRUE(made);
        };
    };
    // Character 1 (the new game's party) changed by `edit`.
    const auto character_1 = [](std::function<void(Bytes&)> edit) {
        return [=](Tree& t) {
            std::vector<Bytes> all;
            Bytes& c = OnlySubfile(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", &all);
            ASSERT_EQ(c.size(), size_t(demo_data::kCharacterSize));
            edit(c);
            Rebuild(t, "XLDLIBS/INITIAL/PRTCHAR0.XLD", all);
        };
    };
    Tree demo;
    demo_data::Build_demo_tree(&demo);
    const struct {
        const char* what;
        std::function<void(Tree&)> add;
        bool lost;
    } rows[] = {
        {"none of them", [](Tree&) {}, false},
        // Datachange of kind 2 (life points), mode 4 (add) to the active member.
        {"only a data change that heals", event(8, {2, 4, 0, 0, 0}, 0), false},
        // Encounter of monster group 1.
        {"a battle", event(10, {0, 0, 0, 0, 0}, 1), true},
        {"a trap", event(6, {0, 0, 0, 0, 0}, 0), true},
        // Datachange of kind 2 (life points), mode 5 (subtract) from the active member.
        {"a data change that hurts", event(8, {2, 5, 0, 0, 0}, 0), true},
        // Datachange of kind 5 (condition), mode 1 (set) on the active member, condition 0.
        {"a data change that sets a condition", event(8, {5, 1, 0, 0, 0}, 0), true},
        {"a caster", character_1([](Bytes& c) { c[4] = 1; }), true},  // spell class 0
        {"a poisoned character", character_1([](Bytes& c) { Set16(c, demo_data::kConditionsOffset, uint16_t(1u << CONDITION_POISONED)); }), true},
        {"a saved game",
         [&demo](Tree& t) {
             auto save = std::find_if(demo.files.begin(), demo.files.end(),
                                      [](const auto& f) { return f.first.rfind("SAVES/SAVE.", 0) == 0; });
             ASSERT_NE(save, demo.files.end());
             t.files.insert(*save);
         },
         true},
    };
    const std::string animation = "ERROR: XLDLIBS/ENGLISH/FLICS0.XLD: sub-file 11 missing or empty (the game-over "
                                  "animation, played when the party is lost: without it the game ends with \"File "
                                  "access error\")";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Tree t = base;
        row.add(t);
        std::vector<std::string> found;
        const bool ok = demo_data::Check_tree(t, &found);
        EXPECT_EQ(std::count(found.begin(), found.end(), animation), row.lost ? 1 : 0) << Lines(found);
        if (!row.lost) {
            EXPECT_TRUE(ok) << Lines(found);
            EXPECT_EQ(Lines(found).find("FLICS0.XLD: sub-file 11"), std::string::npos) << Lines(found);
        }
    }
}

TEST(DemoCheck, AWordChainThatShowsNoTextIsAgainstTheConvention) {
    const auto block = [](uint8_t type, uint8_t b1, uint8_t b5, uint16_t w6, uint16_t w8, uint16_t next) {
        Bytes b(12, 0);
        b[0] = type, b[1] = b1, b[5] = b5;
        Set16(b, 6, w6), Set16(b, 8, w8), Set16(b, 10, next);
        return b;
    };
    constexpr uint8_t kAction = 14, kText = 4, kQuery = 12, kWord = 0, kTopic = 8;
    constexpr uint16_t kEnd = 0xFFFF;
    const std::vector<Bytes> blocks = {
        block(kAction, kWord, 0, 101, 0, 1), block(kText, 0, 0, 0, 0, kEnd),     // chain 0: answers in the text area
        block(kAction, kWord, 0, 102, 0, 3), block(kText, 12, 0, 0, 0, kEnd),    // chain 1: entries only
        block(kAction, kTopic, 0, 103, 0, 5), block(kQuery, 0, 0, 0, 6, kEnd),   // chain 2: the query's other way
        block(kText, 1, 0, 0, 0, kEnd),                                          //          shows a message
        block(kAction, kWord, 0, 104, 0, 8), block(kText, 5, 0, 0, 0, kEnd),     // chain 3: the kind that shows nothing
        block(kAction, kWord, 0, 105, 0, 10), block(kText, 11, 255, 0, 0, kEnd), // chain 4: clears the topic text
        block(kAction, 1, 0, 106, 0, kEnd),                                      // chain 5: an item, not a word
    };
    const uint16_t firsts[] = {0, 2, 4, 7, 9, 11};
    Bytes set;
    const auto add16 = [&](uint16_t v) { set.push_back(uint8_t(v)), set.push_back(uint8_t(v >> 8)); };
    add16(6), add16(0);
    for (const uint16_t f : firsts) add16(f);
    for (const Bytes& b : blocks) set.insert(set.end(), b.begin(), b.end());

    Tree t;
    demo_data::Build_demo_tree(&t);
    EditSubfile(t, "XLDLIBS/EVNTSET0.XLD", 2, [&](Bytes& s) { s = set; });
    ExpectFinding(t, kStrict, "XLDLIBS/EVNTSET0.XLD 2: chain 1 takes word 102 but shows no text", "entries only");
    ExpectFinding(t, kStrict, "XLDLIBS/EVNTSET0.XLD 2: chain 3 takes word 104 but shows no text", "kind 5");
    ExpectFinding(t, kStrict, "XLDLIBS/EVNTSET0.XLD 2: chain 4 takes word 105 but shows no text", "topic cleared");
    std::vector<std::string> strict;
    demo_data::Check_tree(t, &strict, true);
    for (const char* answered : {"chain 0 ", "chain 2 ", "chain 5 "})
        EXPECT_EQ(Lines(strict).find(std::string("EVNTSET0.XLD 2: ") + answered), std::string::npos) << answered;
}

// The system texts' loader zeroes the file's last byte: only a text that
// runs to the end of the file, without its ']', loses a character to it.
TEST(DemoCheck, SystemTextsLoseACharacterOnlyToAnOpenLastText) {
    const struct {
        const char* file;
        bool lost;
    } cases[] = {{"[0000:a]\n[0001:b]", false},
                 {"[0000:a]\n[0001:b]\r\n", false},
                 {"[0000:a]\n[0001:b", true},
                 {"[0000:a]\n[0001:", false}};
    for (const auto& c : cases) {
        const std::string text = c.file;
        std::vector<std::string> found;
        demo_data::Check_system_texts("SYSTEXTS", Bytes(text.begin(), text.end()), &found);
        // The one error of these files, when there is one.
        EXPECT_EQ(Lines(found).find("ERROR: SYSTEXTS: text 0001 has no closing ']'") != std::string::npos, c.lost)
            << c.file << "\n" << Lines(found);
        EXPECT_EQ(demo_data::Count_findings(found).errors, c.lost ? 1u : 0u) << c.file << "\n" << Lines(found);
    }
}

TEST(DemoCheck, FindsEveryDanglingNumber) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        const char* finding;
        Expect cls = kError;
    };
    const Case cases[] = {
        // The records by kind, the dialogue data of a person, figures, chains.
        {"a person of an NPC character that is not there", NpcRecord(300, 3, 0, 9),
         "map 300 NPC record 3: names NPC character 9, which XLDLIBS/INITIAL/NPCCHAR0.XLD does not hold"},
        {"a person of a party character that is not there", NpcRecord(300, demo_data::kCorwenSlot, 0, 7),
         "map 300 NPC record 5: names party character 7, which XLDLIBS/INITIAL/PRTCHAR0.XLD does not hold"},
        {"a monster group that is not there", NpcRecord(300, 2, 0, 9),
         "map 300 NPC record 2: names monster group 9, which XLDLIBS/MONGRP0.XLD does not hold"},
        {"a person whose character has no portrait",
         [](Tree& t) { EditSubfile(t, "XLDLIBS/INITIAL/NPCCHAR0.XLD", 2, [](Bytes& c) { c[10] = 0; }); },
         "map 300 NPC record 1: names portrait 0, which XLDLIBS/SMLPORT0.XLD does not hold"},
        {"a person whose event set is not there",
         [](Tree& t) { EditSubfile(t, "XLDLIBS/INITIAL/NPCCHAR0.XLD", 4, [](Bytes& c) { Set16(c, 18, 40); }); },
         "map 300 NPC record 3: names event set 40, which XLDLIBS/EVNTSET0.XLD does not hold"},
        {"a person whose event texts are missing in one language",
         [](Tree& t) {
             xld_writer::Library lib;
             Bytes& f = t.files["XLDLIBS/FRENCH/EVNTTXT0.XLD"];
             ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
             lib.subfiles.resize(10);
             f = xld_writer::Build(lib.subfiles);
         },
         "names event texts 12, which XLDLIBS/FRENCH/EVNTTXT0.XLD does not hold", kStrict},
        {"a 2D figure that is not there", NpcRecord(300, 1, 4, 40, true),
         "map 300 NPC record 1: names figure 40, which XLDLIBS/NPCKL0.XLD does not hold"},
        {"a 3D object group that is not there", NpcRecord(302, demo_data::kDungeonWatcherSlot, 4, 9, true),
         "map 302 NPC record 5: shows object group 9, which lab 1"},
        {"a record of no kind", NpcRecord(300, 3, 6, 5), "map 300 NPC record 3: is of kind 5"},
        {"a person whose chain starts in the middle of another",
         [](Tree& t) {
             EditMap(t, 300, [](Bytes& m) {
                 std::vector<std::string> none;
                 uint32_t chains = 0;
                 demo_data::Check_map("", m, {}, &none, &chains);
                 ASSERT_NE(chains, 0u);
                 std::set<uint16_t> starts;
                 for (size_t c = 0; c < 250; c++) starts.insert(At16(m, chains + 2 * c));
                 uint16_t mid = 0;
                 while (starts.count(mid)) mid++;
                 Set16(m, 10 + 2, mid);
             });
         },
         "map 300 NPC record 0: starts at block"},
        // What map blocks name.
        {"a map exit to a map that is not there", FirstBlock(1, {1, 1, 255, 0, 0}, 399, 0xFFFF),
         "map 300 block 0: names map 399, which XLDLIBS/MAPDATA0.XLD does not hold"},
        {"a chest that is not there", FirstBlock(3, {0, 0, 0, 255, 0}, 40, 0xFFFF),
         "map 300 block 0: names chest 40, which XLDLIBS/INITIAL/CHESTDT0.XLD does not hold"},
        {"a text that is not there", FirstBlock(4, {1, 0, 0, 0, 200}, 0, 0xFFFF),
         "map 300 block 0: names text 200, which XLDLIBS/ENGLISH/MAPTEXT3.XLD"},
        {"a speaker that is not there", FirstBlock(4, {3, 0, 0, 9, 0}, 0, 0xFFFF),
         "map 300 block 0: names NPC character 9, which XLDLIBS/INITIAL/NPCCHAR0.XLD does not hold"},
        {"an item that is not there", FirstBlock(27, {0, 0, 0, 0, 0}, 99, 1),
         "map 300 block 0: names item 99, which XLDLIBS/ITEMLIST.DAT"},
        {"a monster group that an encounter names", FirstBlock(10, {0, 0, 0, 0, 0}, 9, 0),
         "map 300 block 0: names monster group 9, which XLDLIBS/MONGRP0.XLD does not hold"},
        {"a merchant that is not there", FirstBlock(11, {7, 255, 255, 255, 0}, 100, 9),
         "map 300 block 0: names merchant 9, which XLDLIBS/INITIAL/MERCHDT0.XLD does not hold"},
        {"a script that is not there", FirstBlock(29, {0, 0, 0, 0, 0}, 5, 0),
         "map 300 block 0: names script 5, which XLDLIBS/SCRIPT0.XLD does not hold"},
        {"an animation that is not there", FirstBlock(24, {9, 0, 0, 0, 0}, 0, 0),
         "map 300 block 0: names animation 9, which XLDLIBS/ENGLISH/FLICS0.XLD does not hold"},
        {"a song that is not there", FirstBlock(17, {0, 99, 0, 0, 0}, 0, 0),
         "map 300 block 0: names song 99, which XLDLIBS/SONGS0.XLD does not hold", kWarning},
        // What a set's blocks name, against the set's own texts.
        {"a villager's greeting of a text the set does not have",
         [](Tree& t) { EditSubfile(t, "XLDLIBS/EVNTSET0.XLD", 8, [](Bytes& s) { s[6 + 12 + 5] = 5; }); },
         "XLDLIBS/EVNTSET0.XLD 8 block 1: names text 5, which XLDLIBS/ENGLISH/EVNTTXT0.XLD (1 texts) does not hold"},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    std::vector<std::string> none;
    ASSERT_TRUE(demo_data::Check_tree(good, &none) && none.empty()) << Lines(none);
    for (const Case& c : cases) {
        Tree t = good;
        c.change(t);
        ExpectFinding(t, c.cls, c.finding, c.what);
    }
}

// The game's data services read the demo directory: every file the start-up,
// a new game and the first map load comes back whole and without an error.
class DemoOnGameServices : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        demo_data::Build_demo_tree(&tree_);
        for (const std::string& d : tree_.dirs) make_dir(d);
        for (const auto& [path, bytes] : tree_.files) put_bytes(path, bytes);
        mount();
    }
    Bytes Sub(const std::string& path, uint16_t n) {
        xld_writer::Library lib;
        const Bytes& f = tree_.files.at(xld_writer::LibraryPath(path, xld_writer::SubfileLibrary(n)));
        EXPECT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
        return lib.subfiles.at(size_t(xld_writer::SubfileIndex(n)));
    }
    // The handle holds exactly `want`; it is dropped afterwards.
    void ExpectHandle(uint32_t h, const Bytes& want, const std::string& what) {
        ASSERT_NE(h, 0u) << what;
        EXPECT_EQ(handle_bytes(h), std::string(want.begin(), want.end())) << what;
        MEM_KillMemory(h);
    }
    // The game's services started on the demo directory as a game's start
    // starts them, ready for a new game or a saved one, and ended again.
    void Start_game_services() {
        Current_language = LANGUAGE_ENGLISH;
        ASSERT_EQ(Init_system_texts(), 1);
        ASSERT_EQ(Init_game_state(), 1);
        ASSERT_EQ(Scan_initial_game_files(), 1);
        Permanent_modification_list = Visit_modification_list = 0;
        Dialogue_log = 0;  // none of this memory manager's
    }
    void End_game_services() {
        Free_party_data();
        Free_modification_list(Permanent_modification_list);
        Free_modification_list(Visit_modification_list);
        Permanent_modification_list = Visit_modification_list = 0;
        Exit_game_state();
        Exit_system_texts();
    }
    static uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
    // Text n of a text block, empty when the block has no such text.
    static std::string TextOf(const Bytes& texts, uint16_t n) {
        if (texts.size() < 2 || n >= U16(texts, 0)) return {};
        size_t at = 2 + 2 * size_t(U16(texts, 0));
        for (uint16_t t = 0; t < n; t++) at += U16(texts, 2 + 2 * size_t(t));
        return at < texts.size() ? std::string(reinterpret_cast<const char*>(&texts[at]), strnlen(
                                       reinterpret_cast<const char*>(&texts[at]), texts.size() - at))
                                 : std::string();
    }
    Bytes Take(uint32_t h) {
        const std::string s = handle_bytes(h);
        MEM_KillMemory(h);
        return Bytes(s.begin(), s.end());
    }
    // Every person the demo's maps place whose Talk opens a conversation (an
    // NPC record of kind 0 or 1 without a chain of its own), with both of
    // the character's event sets and their texts as the game's loaders give
    // them for a new game.
    struct Person {
        std::string who, person;  // "map n record i", "kind:character"
        std::vector<std::pair<Bytes, Bytes>> sets;
    };
    std::vector<Person> People() {
        Current_state_directory = STATE_DIRECTORY_INITIAL;  // a new game's characters
        std::vector<Person> out;
        for (const uint16_t n : {demo_data::kFirstMap, demo_data::kClearingMap, demo_data::kDungeonMap}) {
            const uint32_t h = Load_subfile(FT_MAP_DATA, n);
            EXPECT_NE(h, 0u) << "map " << n;
            if (!h) continue;
            const Bytes m = Take(h);
            for (int i = 0; i < 32; i++) {
                const uint8_t* r = &m[10 + 10 * size_t(i)];
                const int kind = r[6] & 7;
                if (!r[0] || kind > 1 || U16(m, 10 + 10 * size_t(i) + 2) != 0xFFFF || (r[6] & 0x10)) continue;
                Person p{"map " + std::to_string(n) + " record " + std::to_string(i),
                         std::to_string(kind) + ":" + std::to_string(r[0]), {}};
                const uint32_t c = Load_subfile(kind ? FT_NPC_CHAR_DATA : FT_PARTY_CHAR_DATA, r[0]);
                EXPECT_NE(c, 0u) << p.who << ": character " << int(r[0]);
                if (!c) continue;
                const Bytes character = Take(c);
                EXPECT_EQ(character.size(), size_t(demo_data::kCharacterSize)) << p.who;
                if (character.size() != size_t(demo_data::kCharacterSize)) continue;
                const uint32_t portrait = Load_subfile(FT_SMALL_PORTRAIT, character[10]);
                EXPECT_NE(portrait, 0u) << p.who << ": portrait " << int(character[10]);
                if (portrait) MEM_KillMemory(portrait);
                for (int k = 0; k < 2; k++) {
                    const uint16_t set = U16(character, 18 + 2 * size_t(k));
                    if (!set) continue;
                    const uint32_t sh = Load_subfile(FT_EVENT_SET, set), th = Load_subfile(FT_EVENT_TEXTS, set);
                    EXPECT_NE(sh, 0u) << p.who << ": event set " << set;
                    EXPECT_NE(th, 0u) << p.who << ": event texts " << set;
                    if (sh && th) p.sets.emplace_back(Take(sh), Take(th));
                    else if (sh) MEM_KillMemory(sh);
                    else if (th) MEM_KillMemory(th);
                }
                out.push_back(std::move(p));
            }
        }
        return out;
    }
    Tree tree_;
};

TEST_F(DemoOnGameServices, StartUpNewGameAndFirstMapFilesLoad) {
    char value[10] = {};
    ASSERT_EQ(Read_setup_value("SYSTEM", "LANGUAGE", value, 2), 1);
    EXPECT_STREQ(value, "2");
    Current_language = LANGUAGE_ENGLISH;

    const std::string x = "XLDLIBS/";
    ExpectHandle(Load_file(5), tree_.files[x + "SLAB"], "slab");
    ExpectHandle(Load_file(4), tree_.files[x + "PALETTE.000"], "interface colours");
    ExpectHandle(Load_file(19), tree_.files[x + "ENGLISH/SYSTEXTS"], "system texts");
    for (uint16_t f = 1; f <= 2; f++) ExpectHandle(Load_subfile(15, f), Sub(x + "FONTS0.XLD", f), "font");
    for (uint16_t n = 20; n <= 27; n++) ExpectHandle(Load_subfile(47, n), Sub(x + "PICTURE0.XLD", n), "picture");

    // Game state: the start-up pass finds exactly 16 INITIAL libraries.
    Current_state_directory = STATE_DIRECTORY_INITIAL;
    int found = 0;
    for (uint16_t type : {17, 27, 33, 34, 35})
        for (uint16_t lib = 0; lib <= 9; lib++) {
            const uint32_t h = XLD_LoadLibraryFile(Get_file_type_record(type), lib);
            if (!h) {
                EXPECT_EQ(XLD_FailureKind, 2) << type << " " << lib;
                ERROR_ClearStack();
                continue;
            }
            found++;
            MEM_KillMemory(h);
        }
    EXPECT_EQ(found, 16);
    ExpectHandle(Load_subfile(17, 1), Sub(x + "INITIAL/PRTCHAR0.XLD", 1), "character 1");
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    data_test::error_lines();

    // A new game's files: word lists, the three global event sets and their
    // texts, items, spells, character 1's portrait, event sets and figure.
    const uint16_t lists[3] = {1, 2, 3};
    uint32_t handles[3] = {};
    ASSERT_EQ(Load_subfiles(45, 3, lists, handles), 1);
    for (int i = 0; i < 3; i++) ExpectHandle(handles[i], Sub(x + "ENGLISH/WORDLIS0.XLD", lists[i]), "word list");
    for (uint16_t s = 1; s <= 5; s++) {
        ExpectHandle(Load_subfile(20, s), Sub(x + "EVNTSET0.XLD", s), "event set");
        ExpectHandle(Load_subfile(21, s), Sub(x + "ENGLISH/EVNTTXT0.XLD", s), "event texts");
    }
    ExpectHandle(Load_file(23), tree_.files[x + "ITEMLIST.DAT"], "item list");
    ExpectHandle(Load_file(24), tree_.files[x + "ITEMNAME.DAT"], "item names");
    ExpectHandle(Load_file(25), tree_.files[x + "ITEMGFX"], "item graphics");
    ExpectHandle(Load_file(42), tree_.files[x + "SPELLDAT.DAT"], "spell data");
    ExpectHandle(Load_subfile(18, 1), Sub(x + "SMLPORT0.XLD", 1), "portrait");
    ExpectHandle(Load_subfile(7, 9), Sub(x + "PARTKL0.XLD", 9), "small figure");
    ExpectHandle(Load_subfile(6, 9), Sub(x + "PARTGR0.XLD", 9), "big figure");

    // The first map and what it names.
    ExpectHandle(Load_subfile(0, demo_data::kFirstMap), Sub(x + "MAPDATA0.XLD", 300), "map 300");
    ExpectHandle(Load_subfile(22, demo_data::kFirstMap), Sub(x + "ENGLISH/MAPTEXT0.XLD", 300), "map texts");
    // Daylight on palette 1 with night palette 47, music 56: song 43 as an
    // XMIDI file the music code converts.
    const Bytes& map = Sub(x + "MAPDATA0.XLD", 300);
    EXPECT_EQ(map[0] & 3, 2) << "light mode";
    EXPECT_EQ(map[8], demo_data::kFirstMapPalette);
    EXPECT_EQ(map[3], demo_data::kFirstMapMusic);
    EXPECT_EQ(SongTable[0][demo_data::kFirstMapMusic - 1], demo_data::kFirstMapSong);
    EXPECT_EQ(Night_palette_of(demo_data::kFirstMapPalette), demo_data::kFirstMapNightPalette);
    ExpectHandle(Load_subfile(3, 1), Sub(x + "PALETTE0.XLD", 1), "map palette");
    ExpectHandle(Load_subfile(3, 47), Sub(x + "PALETTE0.XLD", 47), "night palette");
    const Bytes& tune = Sub(x + "SONGS0.XLD", demo_data::kFirstMapSong);
    ExpectHandle(Load_subfile(29, demo_data::kFirstMapSong), tune, "song");
    uint32_t midi_length = 0;
    uint8_t* midi = xmi2mid(tune.data(), tune.size(), 0, &midi_length);
    ASSERT_NE(midi, nullptr);
    EXPECT_GT(midi_length, 100u);
    std::free(midi);
    ExpectHandle(Load_subfile(1, 1), Sub(x + "ICONDAT0.XLD", 1), "icon data");
    ExpectHandle(Load_subfile(2, 1), Sub(x + "ICONGFX0.XLD", 1), "icon graphics");
    ExpectHandle(Load_subfile(16, 1), Sub(x + "BLKLIST0.XLD", 1), "block list");
    for (uint16_t g = 1; g <= 2; g++) ExpectHandle(Load_subfile(43, g), Sub(x + "NPCKL0.XLD", g), "NPC figure");
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

// Map 302's automap files: both graphics sub-files and both automap
// palettes whole, text 0 naming its two locations, and the first arrival on
// (10, 10) marking the location there.
// Every person the demo's maps place can be talked to: for each NPC record of
// a person (kind 0 or 1) whose Talk opens a conversation, the game's loaders
// give what the pop-up menu's Talk and the conversation load (the character
// from its library by kind, its portrait, both event sets and their texts),
// and the greeting its set answers with is worded for that person alone.
TEST_F(DemoOnGameServices, EveryPersonOnTheMapsLoadsForATalkAndGreetsInWordsOfItsOwn) {
    Start_game_services();
    std::map<std::string, std::string> greetings;  // "kind:character" -> its greeting
    int persons = 0;
    for (const Person& p : People()) {
        persons++;
        std::string greeting;
        for (const auto& [s, texts] : p.sets) {
            // The chain that answers the greeting (Action 6) and the first
            // text it shows.
            const size_t chains = U16(s, 0), blocks = 4 + 2 * chains;
            for (size_t ch = 0; ch < chains && greeting.empty(); ch++) {
                uint16_t b = U16(s, 4 + 2 * ch);
                if (b == 0xFFFF || s[blocks + 12 * b] != 14 || s[blocks + 12 * b + 1] != 6) continue;
                for (int steps = 0; b != 0xFFFF && steps < 16 && greeting.empty(); steps++) {
                    const uint8_t* e = &s[blocks + 12 * size_t(b)];
                    if (e[0] == 4) greeting = TextOf(texts, e[5]);
                    b = uint16_t(e[10] | e[11] << 8);
                }
            }
        }
        EXPECT_FALSE(greeting.empty()) << p.who << ": no greeting";
        auto [it, fresh] = greetings.emplace(p.person, greeting);
        EXPECT_EQ(it->second, greeting) << p.who;
    }
    EXPECT_GE(persons, 8);
    std::set<std::string> words;
    for (const auto& [person, greeting] : greetings)
        EXPECT_TRUE(words.insert(greeting).second) << person << " greets with another's words: " << greeting;
    EXPECT_TRUE(data_test::error_lines().empty());
    End_game_services();
}

// Every word and topic that a person's chain takes (an Action chain of one
// of the person's event sets answering a word, an unanswered or unknown
// word, or a topic: dialogue actions 0, 2, 9 and 8) puts words before the
// player: walked block by block, it reaches a Text event that shows a text
// of the set's texts in the text area or a window, or leaves it as the next
// text the conversation shows. A chain that takes the word and only sets
// new topics or entries leaves the text area blank, and since a chain took
// the word, the game's own "no answer" text does not come either.
TEST_F(DemoOnGameServices, EveryWordAndTopicAPersonAnswersShowsAText) {
    Start_game_services();
    const std::set<uint8_t> kWordAndTopicActions = {0, 2, 8, 9};
    // Text kinds that show their text now (0-3, 7, 8, 10) or at the
    // conversation's next step (4, 9).
    const std::set<uint8_t> kShowingKinds = {0, 1, 2, 3, 4, 7, 8, 9, 10};
    int answers = 0;
    for (const Person& p : People())
        for (const auto& [s, texts] : p.sets) {
            const size_t chains = U16(s, 0), blocks = 4 + 2 * chains;
            for (size_t ch = 0; ch < chains; ch++) {
                uint16_t b = U16(s, 4 + 2 * ch);
                if (b == 0xFFFF || blocks + 12 * (b + 1u) > s.size()) continue;
                EventBlock first;
                memcpy(&first, &s[blocks + 12 * size_t(b)], sizeof first);
                if (first.type != EVENT_ACTION || !kWordAndTopicActions.count(first.byte1)) continue;
                answers++;
                std::string shown;
                for (int steps = 0; b != 0xFFFF && blocks + 12 * (b + 1u) <= s.size() && steps < 32 && shown.empty();
                     steps++) {
                    EventBlock e;
                    memcpy(&e, &s[blocks + 12 * size_t(b)], sizeof e);
                    if (e.type == 4 && kShowingKinds.count(e.byte1)) shown = TextOf(texts, e.byte5);
                    b = e.next;
                }
                EXPECT_FALSE(shown.empty()) << p.who << ": chain " << ch << " takes action " << int(first.byte1)
                                            << " (value " << first.word6 << ", sub-value " << int(first.byte3)
                                            << ") and shows no text";
            }
        }
    // Corwen's topics 10-12, the twenty of "path", and the words "pond" and
    // "path", at the least.
    EXPECT_GE(answers, 6);
    End_game_services();
}

// Corwen's list after "path" (text 4 of his answer texts): twenty topics,
// sub-blocks 10-29 of one line each (with the standard entries a list
// taller than the screen, which the real-window check scrolls), no two
// alike and none a stand-in; his first list's topics among them, answered
// as there; every topic taken by a chain of its own whose text is its own.
TEST_F(DemoOnGameServices, CorwensLongListHoldsHisTopicsEachWithItsOwnAnswer) {
    using namespace demo_data;
    const Bytes set = Sub("XLDLIBS/EVNTSET0.XLD", kCorwenSets[1]);
    const Bytes texts = Sub("XLDLIBS/ENGLISH/EVNTTXT0.XLD", kCorwenSets[1]);
    const Bytes first_texts = Sub("XLDLIBS/ENGLISH/EVNTTXT0.XLD", kCorwenSets[0]);
    // Sub-block n of a text: from its mark to the next one.
    const auto topics = [](const std::string& text) {
        std::map<int, std::string> out;
        for (size_t at = text.find("{BLOK"); at != std::string::npos;) {
            const int n = std::stoi(text.substr(at + 5, 3));
            const size_t next = text.find("{BLOK", at + 9);
            out[n] = text.substr(at + 9, next == std::string::npos ? std::string::npos : next - at - 9);
            at = next;
        }
        return out;
    };
    // The text the chain taking topic (text, sub-block) shows first; "" for none.
    const auto answer = [&](const Bytes& s, const Bytes& t, uint16_t text, uint8_t sub) {
        const size_t chains = U16(s, 0), blocks = 4 + 2 * chains;
        std::string found;
        for (size_t ch = 0; ch < chains; ch++) {
            uint16_t b = U16(s, 4 + 2 * ch);
            if (b == 0xFFFF) continue;
            const uint8_t* e = &s[blocks + 12 * size_t(b)];
            if (e[0] != EVENT_ACTION || e[1] != 8 || e[3] != sub || U16(s, blocks + 12 * size_t(b) + 6) != text)
                continue;
            EXPECT_TRUE(found.empty()) << "two chains take topic " << int(sub) << " of text " << text;
            for (int steps = 0; b != 0xFFFF && steps < 8 && found.empty(); steps++) {
                e = &s[blocks + 12 * size_t(b)];
                if (e[0] == 4) found = TextOf(t, e[5]);
                b = uint16_t(e[10] | e[11] << 8);
            }
        }
        return found;
    };
    const std::map<int, std::string> list = topics(TextOf(texts, kCorwenManyTopicsText));
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.begin()->first, 10);
    EXPECT_EQ(list.rbegin()->first, 29);
    std::set<std::string> labels, answers;
    for (const auto& [n, label] : list) {
        EXPECT_TRUE(labels.insert(label).second) << label;
        EXPECT_EQ(label.find("Question"), std::string::npos) << label;
        EXPECT_LE(Text_width(label), 276) << label << ": one line each, as the stand-ins were";
        const std::string a = answer(set, texts, kCorwenManyTopicsText, uint8_t(n));
        EXPECT_FALSE(a.empty()) << label;
        EXPECT_TRUE(answers.insert(a).second) << label << " shares its answer: " << a;
        EXPECT_EQ(a.find("long story"), std::string::npos) << label;
    }
    for (const auto& [n, label] : topics(TextOf(first_texts, kCorwenTopicText))) {
        const auto in_list = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.second == label; });
        ASSERT_NE(in_list, list.end()) << label << ", of his first list, is not in his long one";
        EXPECT_EQ(answer(set, texts, kCorwenManyTopicsText, uint8_t(in_list->first)),
                  answer(set, texts, kCorwenTopicText, uint8_t(n)))
            << label;
    }
}

TEST_F(DemoOnGameServices, DungeonAutomapFilesAndItsLocation) {
    Current_language = LANGUAGE_ENGLISH;
    for (uint16_t n : {1, 2}) {
        const uint32_t h = Load_subfile(AUTOMAP_GRAPHICS_FILE_TYPE, n);
        ASSERT_NE(h, 0u);
        EXPECT_GE(MEM_GetBlockSize(h), AUTOMAP_GRAPHICS_SIZE);
        MEM_KillMemory(h);
    }
    for (uint16_t n : {AUTOMAP_PALETTE, AUTOMAP_PALETTE_NO_FATIGUE}) EXPECT_EQ(Sub("XLDLIBS/PALETTE0.XLD", n).size(), 576u);

    const uint32_t text = Load_subfile(22, demo_data::kDungeonMap);
    ASSERT_NE(text, 0u);
    uint32_t names[16];
    const uint32_t t0 = Get_text_from_block(MEM_ClaimPointer(text), 0);
    Find_text_subblock(t0, Game_ToGame(names), 16);
    EXPECT_EQ(std::string(Game_ToHostAs<const char>(t0 + names[0])).substr(0, 14), "The Cold Steps");
    EXPECT_NE(names[1], 0u);
    MEM_ReleasePointer(text);
    MEM_KillMemory(text);

    const Bytes map = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kDungeonMap);
    MapSections sections{};
    ASSERT_TRUE(Walk_map_sections(map.data(), uint32_t(map.size()), &sections));
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = MapInfo.is_3d = 1;
    MapInfo.width = MapInfo.height = 12;
    MapInfo.location_count = sections.location_count;
    MapInfo.locations_offset = sections.locations_offset;
    MapInfo.data_handle = Load_subfile(0, demo_data::kDungeonMap);
    std::memset(&GameState, 0, sizeof GameState);
    GameState.map = demo_data::kDungeonMap;
    GameState.x = GameState.y = 10;
    Recorded_system_messages = RecordedSystemMessages{};
    EXPECT_EQ(Find_automap_location(10, 10), 0xFFFF);
    Check_automap_location_visit();
    EXPECT_EQ(Recorded_system_messages.count, 1u);
    EXPECT_EQ(Find_automap_location(10, 10), 0) << "the first record, now visited";
    AutomapLocation l;
    ASSERT_TRUE(Read_automap_location(0, &l));
    EXPECT_EQ(l.direction, 3) << "facing west";
    MEM_KillMemory(MapInfo.data_handle);
    MapInfo = MapInfoRecord{};
}

// SAVE.099, "Party of three", loads through the game's own loader: the
// three members on the clearing, whose data and big figures load without an
// error and walk as the leader and two followers; the permanent list
// holding the two changes, the game-state libraries in CURRENT; applied to
// the clearing's map data the changes put up the sign and stamp the pond,
// and leave every other square as it was.
TEST_F(DemoOnGameServices, SavedGameOnTheClearingLoadsAndChangesTheMap) {
    Current_language = LANGUAGE_ENGLISH;
    ASSERT_EQ(Scan_initial_game_files(), 1);
    Permanent_modification_list = Visit_modification_list = 0;
    Permanent_modification_count = Visit_modification_count = 0;
    ASSERT_EQ(Load_saved_game(demo_data::kClearingSavedGame, 0), 1) << data_test::error_lines().size();
    EXPECT_EQ(restoring_saved_game, 1);
    restoring_saved_game = 0;
    EXPECT_EQ(GameState.map, demo_data::kClearingMap);
    EXPECT_EQ(GameState.x, demo_data::kClearingX);
    EXPECT_EQ(GameState.y, demo_data::kClearingY);
    const Bytes& file = tree_.files[demo_data::kClearingSavedGamePath];
    EXPECT_EQ(std::string(file.begin(), file.begin() + 18), std::string("\x0E\0\0\0Party of three", 18));
    EXPECT_EQ(PartyList[0], 1);
    EXPECT_EQ((std::array<uint16_t, 6>{PartyList[1], PartyList[2], PartyList[3], PartyList[4], PartyList[5], PartyList[6]}),
              (std::array<uint16_t, 6>{1, 2, 3, 0, 0, 0}));
    ASSERT_EQ(Load_party_data(), 1);
    big_figures = 1;
    ASSERT_EQ(Init_party_figures(), 1);
    EXPECT_TRUE(data_test::error_lines().empty());
    ASSERT_EQ(follower_count, 3);
    for (uint16_t i = 0; i < 3; i++) {
        EXPECT_EQ(party_followers[i].member, i + 1);
        EXPECT_EQ(party_followers[i].position, (256 - 10 * i) & 0xFF);
        const uint32_t figure = party_member_figures[i].graphics;
        ASSERT_NE(figure, 0u) << "member " << i + 1;
        const std::string bytes = handle_bytes(figure);
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x20\0\x30\0", 4)) << "a 32 x 48 figure";
    }
    EXPECT_NE(handle_bytes(party_member_figures[1].graphics), handle_bytes(party_member_figures[2].graphics));
    Exit_party_figures();
    Free_party_data();
    for (uint16_t m = 0; m <= 6; m++) PartyList[m] = 0;
    big_figures = 0;
    follower_count = 0;
    EXPECT_EQ(Visit_modification_count, 0);
    ASSERT_EQ(Permanent_modification_count, 2);
    const uint32_t packed = Pack_modification_list(Permanent_modification_list, Permanent_modification_count);
    const std::string want = std::string("\x02\x00", 2) +                       // count 2
                             std::string("\x04\x04\x01\x00\x08\x00\x2D\x01", 8) +  // overlay 8 at (4, 4) of map 301
                             std::string("\x0B\x08\x08\x03\x01\x00\x2D\x01", 8);   // block 1 at (11, 8), mode 3
    EXPECT_EQ(handle_bytes(packed), want);
    MEM_FreeMemory(packed);
    Current_state_directory = STATE_DIRECTORY_CURRENT;
    ExpectHandle(Load_subfile(17, 1), Sub("XLDLIBS/INITIAL/PRTCHAR0.XLD", 1), "character 1 in CURRENT");

    // The clearing as the map entry loads it, with tile set 3's block list.
    const uint32_t map = Load_subfile(0, demo_data::kClearingMap);
    const uint32_t blocks = Load_subfile(16, demo_data::kClearingTileSet);
    ASSERT_NE(map, 0u);
    ASSERT_NE(blocks, 0u);
    const Bytes before = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kClearingMap);
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.data_handle = map;
    MapInfo.width = before[4];
    MapInfo.height = before[5];
    MapInfo.squares_offset = 330;
    MapInfo.event_rows_offset = 330 + uint32_t(before[4]) * before[5] * 3;
    Map2D_block_list_handle = blocks;
    view_rectangle_count = 0;
    Apply_map_modifications(demo_data::kClearingMap, Permanent_modification_list, Permanent_modification_count);
    Apply_map_modifications(demo_data::kFirstMap, Permanent_modification_list, Permanent_modification_count);

    const std::string after = handle_bytes(map);
    ASSERT_EQ(after.size(), before.size());
    const auto square = [&](const auto& m, int x, int y) {
        const size_t at = 330 + (size_t(y - 1) * demo_data::kClearingWidth + size_t(x - 1)) * 3;
        const unsigned b0 = uint8_t(m[at]), b1 = uint8_t(m[at + 1]), b2 = uint8_t(m[at + 2]);
        return std::pair<unsigned, unsigned>{b0 << 4 | b1 >> 4, (b1 & 15) << 8 | b2};  // overlay, underlay
    };
    constexpr unsigned kGrass = 2, kPath = 3, kWater = 4, kFlowers = 7, kSign = 8;
    for (int y = 1; y <= demo_data::kClearingHeight; y++)
        for (int x = 1; x <= demo_data::kClearingWidth; x++) {
            std::pair<unsigned, unsigned> want_square = square(before, x, y);
            if (x == 4 && y == 4) want_square = {kSign, kGrass};
            if (x >= 11 && x <= 13 && y >= 8 && y <= 10)
                want_square = x == 12 && y == 9 ? std::pair<unsigned, unsigned>{0, kWater} : std::pair<unsigned, unsigned>{kFlowers, kPath};
            EXPECT_EQ(square(after, x, y), want_square) << "square " << x << ", " << y;
        }
    ASSERT_EQ(view_rectangle_count, 2);
    EXPECT_EQ((std::array<uint16_t, 4>{view_rectangles[0].left, view_rectangles[0].top, view_rectangles[0].right,
                                       view_rectangles[0].bottom}),
              (std::array<uint16_t, 4>{3, 3, 4, 4}));
    EXPECT_EQ((std::array<uint16_t, 4>{view_rectangles[1].left, view_rectangles[1].top, view_rectangles[1].right,
                                       view_rectangles[1].bottom}),
              (std::array<uint16_t, 4>{10, 7, 13, 10}));

    view_rectangle_count = 0;
    MapInfo = MapInfoRecord{};
    Map2D_block_list_handle = 0;
    MEM_KillMemory(map);
    MEM_KillMemory(blocks);
    Free_modification_list(Permanent_modification_list);
    Free_modification_list(Visit_modification_list);
    Permanent_modification_list = Visit_modification_list = 0;
    Permanent_modification_count = Visit_modification_count = 0;
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

// The saved parties hold what Corwen's join from his hedge gap on map 300
// leaves (the game's Add_party_member in a new game there, with the NPC
// slot of his figure on the map): his record and bit array 3 alike. His
// leave (Remove_party_member) then shows him on the map again, with no
// other NPC kept off any map.
TEST_F(DemoOnGameServices, TheSavedPartiesHoldWhatCorwensJoinFromTheMapLeaves) {
    const Bytes map = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kFirstMap);
    uint16_t slot = 0xFFFF;
    for (uint16_t i = 0; i < 32 && slot == 0xFFFF; i++)
        if (map[10 + 10 * size_t(i)] == demo_data::kCorwenCharacter && (map[10 + 10 * size_t(i) + 6] & 7) == 0) slot = i;
    ASSERT_NE(slot, 0xFFFF) << "no figure of Corwen on map 300";
    const uint32_t flag = (demo_data::kFirstMap - 1u) * 96 + slot;

    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    ASSERT_EQ(Start_game(0, 0), 1) << ::testing::PrintToString(data_test::error_lines());
    ASSERT_EQ(GameState.map, demo_data::kFirstMap);
    ASSERT_EQ(Add_party_member(demo_data::kCorwenCharacter, slot), 1);
    ASSERT_EQ(PartyList[2], demo_data::kCorwenCharacter);
    const std::string joined_record = handle_bytes(PartyMemberHandles[1].character_data);
    // The bits set in bit array 3.
    const auto flags_set = [] {
        std::vector<uint32_t> set;
        for (uint32_t b = 0; b < 8 * sizeof GameState.npc_off_flags; b++)
            if (GameState.npc_off_flags[b / 8] >> (b & 7) & 1) set.push_back(b);
        return set;
    };
    const std::vector<uint32_t> joined_flags = flags_set();
    EXPECT_EQ(joined_flags, std::vector<uint32_t>{flag});
    Free_party_data();

    const Bytes initial = Sub("XLDLIBS/INITIAL/PRTCHAR0.XLD", demo_data::kCorwenCharacter);
    for (const uint16_t n : {demo_data::kClearingSavedGame, uint16_t(98), demo_data::kBackRowSavedGame}) {
        SCOPED_TRACE(testing::Message() << "SAVE." << n);
        ASSERT_EQ(Load_saved_game(n, 0), 1) << ::testing::PrintToString(data_test::error_lines());
        restoring_saved_game = 0;
        ASSERT_EQ(Load_party_data(), 1);
        ASSERT_EQ(PartyList[2], demo_data::kCorwenCharacter);
        EXPECT_EQ(flags_set(), joined_flags);
        // His record is the new game's but for what the join wrote (and,
        // in the wounded party, his poison).
        const std::string record = handle_bytes(PartyMemberHandles[1].character_data);
        ASSERT_EQ(record.size(), joined_record.size());
        for (size_t i = 0; i < record.size(); i++) {
            const bool conditions = i == demo_data::kConditionsOffset || i == demo_data::kConditionsOffset + 1;
            if (n == 98 && conditions) continue;
            EXPECT_EQ(uint8_t(record[i]), uint8_t(joined_record[i])) << "byte " << i;
            if (i != offsetof(CharacterData, npc_off_flag) && i != offsetof(CharacterData, npc_off_flag) + 1) {
                EXPECT_EQ(uint8_t(record[i]), initial[i]) << "byte " << i << " changed by more than the join";
            }
        }
        Remove_party_member(2);
        EXPECT_EQ(PartyList[2], 0);
        EXPECT_EQ(flags_set(), std::vector<uint32_t>{});
        Free_party_data();
    }
    EXPECT_TRUE(data_test::error_lines().empty()) << ::testing::PrintToString(data_test::error_lines());
    End_game_services();
    Dialogue_log = 0;  // the games' logs go with the memory manager
    expect_clean();
}

// A new game on the demo directory: Tamsin's spells are answered from the
// generated spell data and system texts.
TEST_F(DemoOnGameServices, ANewGameAnswersTamsinsSpellQueries) {
    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    ASSERT_EQ(Start_game(0, 0), 1) << ::testing::PrintToString(data_test::error_lines());
    const uint32_t tamsin = PartyMemberHandles[0].character_data;
    ASSERT_NE(tamsin, 0u);
    for (uint16_t c = 0; c < 7; c++)
        EXPECT_EQ(Character_has_spell_class(tamsin, c) != 0, ((demo_data::kCasterSpellClasses >> c) & 1) != 0) << c;
    int combat_spells = 0;
    for (const demo_data::DemoSpell& s : demo_data::kDemoSpells) {
        SCOPED_TRACE(testing::Message() << int(s.cls) << ":" << int(s.number));
        ASSERT_EQ(Is_spell_implemented(s.cls, s.number), 1);
        EXPECT_EQ(Get_spell_locations(s.cls, s.number),
                  s.combat ? demo_data::kCombatSpellLocations : demo_data::kPartySpellLocations);
        EXPECT_EQ(Get_spell_cost(s.cls, s.number), s.cost);
        EXPECT_EQ(Get_spell_learn_requirement(s.cls, s.number), s.learn_level);
        EXPECT_EQ(Get_spell_targets(s.cls, s.number), s.target);
        const uint32_t name = Get_spell_name(s.cls, s.number);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(std::string(Game_ToHostAs<const char>(name)), demo_data::System_text(202 + 30 * s.cls + s.number));
        // She knows exactly the combat spells.
        const bool known = s.combat;
        combat_spells += known;
        EXPECT_EQ((demo_data::kCombatSpellMasks[s.cls] >> s.number) & 1, known ? 1u : 0u);
        EXPECT_EQ(Character_knows_spell(tamsin, s.cls, s.number), known ? 1 : 0);
        EXPECT_EQ(Get_spell_strength(tamsin, s.cls, s.number), known ? demo_data::kTamsinSpellStrength : 0);
    }
    EXPECT_EQ(combat_spells, demo_data::kCombatSpellCount);
    EXPECT_EQ(std::string(Game_ToHostAs<const char>(Get_spell_name(0, 1))), "Binding");
    // Her spell points pay for several casts of the dearest spell.
    EXPECT_EQ(Get_spell_points(tamsin), demo_data::kTamsinSpellPoints);
    EXPECT_EQ(Can_cast_spell(tamsin, 3, 14), 0);
    // With 12 spell points left: Binding (3) is paid by them; Great glitter (14)
    // takes 2 x 137 / 100 = 2 of her life points at attribute 4 = 42.
    Set_spell_points(tamsin, 12);
    EXPECT_EQ(Can_cast_spell(tamsin, 0, 1), 0);
    EXPECT_EQ(Can_cast_spell(tamsin, 0, 8), 2);
    // Learning Lesser heal: strength 4 x attribute 7 (51).
    Learn_spell(tamsin, 0, 9);
    EXPECT_EQ(Character_knows_spell(tamsin, 0, 9), 1);
    EXPECT_EQ(Get_spell_strength(tamsin, 0, 9), 204);
    EXPECT_TRUE(data_test::error_lines().empty());

    End_game_services();
    EXPECT_EQ(Magic_event_set_handle | Magic_event_texts_handle | Spell_data_handle, 0u);
    Dialogue_log = 0;  // the new game's log goes with the memory manager
    expect_clean();
}

// SAVE.099's Ilsa carries the charged wand and the stack of scrolls; event
// set 3's Action chain takes a cast of the warded spell: its text shows, the
// cast pays nothing and no handler runs, while the wand's cast is paid.
TEST_F(DemoOnGameServices, IlsasSpellItemsAndTheWardedCast) {
    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    ASSERT_EQ(Load_saved_game(demo_data::kClearingSavedGame, 0), 1);
    restoring_saved_game = 0;
    ASSERT_EQ(Load_party_data(), 1);
    const uint32_t ilsa = PartyMemberHandles[2].character_data;
    ASSERT_NE(ilsa, 0u);
    const auto packet = [&](uint16_t slot) {
        ItemPacket p;
        std::memcpy(&p, handle_bytes(ilsa).data() + 736 + 6 * slot, sizeof p);
        return p;
    };
    const auto item = [&](const ItemPacket& p) {
        const uint32_t d = Get_item_data(Game_ToGame(&p));
        const ItemData copy = d ? *Game_ToHostAs<const ItemData>(d) : ItemData{};
        if (d) Release_item_data();
        return copy;
    };
    const ItemPacket wand = packet(11), scrolls = packet(12);
    EXPECT_EQ(wand.item, demo_data::kMendingWandItem);
    EXPECT_EQ(wand.charges, demo_data::kMendingWandCharges);
    EXPECT_EQ(scrolls.item, demo_data::kLightScrollItem);
    EXPECT_EQ(scrolls.quantity, demo_data::kLightScrolls);
    EXPECT_EQ(item(wand).spell_class * 100 + item(wand).spell_number, 207);
    EXPECT_EQ(item(scrolls).flags & ITEM_FLAG_STACKABLE, ITEM_FLAG_STACKABLE);
    EXPECT_EQ(item(scrolls).spell_class * 100 + item(scrolls).spell_number, 21);

    static std::vector<uint16_t> texts;
    texts.clear();
    const TextEventWindows saved = Text_event_windows;
    Text_event_windows.block_text = [](uint32_t, uint16_t n) { texts.push_back(n); };
    // She knows the combat spells as Tamsin does, with points for several casts.
    EXPECT_EQ(Get_spell_points(ilsa), demo_data::kIlsaSpellPoints);
    for (const demo_data::DemoSpell& s : demo_data::kDemoSpells)
        EXPECT_EQ(Character_knows_spell(ilsa, s.cls, s.number), s.combat ? 1 : 0) << int(s.cls) << ":" << int(s.number);
    Set_spell_points(ilsa, 16);
    Set_condition(ilsa, 6);
    const auto cast = [&](uint16_t spell_class, uint16_t spell, uint16_t source) {
        SpellRequest = SpellRequestRecord{};
        SpellRequest.Class = spell_class;
        SpellRequest.Number = spell;
        SpellRequest.Source_slot = source;
        SpellRequest.Target_slot = 0xFFFF;
        SpellRequest.Caster_member = 3;
        SpellRequest.Caster_handle = ilsa;
        SpellRequest.Target_members = 1u << 3;
        return Perform_action(Fill_inventory_cast_template(3, spell_class, spell));
    };
    EXPECT_EQ(cast(demo_data::kWardedSpellClass, demo_data::kWardedSpellNumber, 0xFFFF), 0);
    EXPECT_EQ(texts, std::vector<uint16_t>{1});
    EXPECT_EQ(Get_spell_points(ilsa), 16) << "not paid";
    EXPECT_EQ(Get_conditions(ilsa) & (1u << 6), 1u << 6) << "no handler ran";
    EXPECT_EQ(cast(2, 7, 11), 1);
    EXPECT_EQ(packet(11).charges, demo_data::kMendingWandCharges - 1);
    EXPECT_EQ(texts.size(), 1u);
    Text_event_windows = saved;
    SpellRequest = SpellRequestRecord{};

    for (uint16_t m = 0; m <= 6; m++) PartyList[m] = 0;
    End_game_services();
    Dialogue_log = 0;
    expect_clean();
}

// Every party character of the demo (PRTCHAR0, read back as a game loads
// it) holds the maxima its own rates give: life points = level x life
// points per level and, for one with spell classes, spell points = level x
// (spell points per level + attribute 1 / 30), 16-bit signed points that
// stay at 32767 where the product passes it. The game's level-up, driven
// one level at a time from the next level up to the highest its experience
// can reach in the demo (every monster group of MONGRP0 beaten once, all
// its experience this character's own), sets those maxima, never lower
// than the stored ones; with its rates raised to 1000 a level, on to level
// 50, the maxima pass 32767 and stay there.
TEST_F(DemoOnGameServices, PartyCharactersMaximaFollowTheirRatesAndNoLevelUpLowersThem) {
    ASSERT_NO_FATAL_FAILURE(Start_game_services());
    uint32_t demo_experience = 0;
    for (uint16_t g = 1; Get_subfile_length(FT_MONSTER_GROUP, g) > 0; g++) {
        const Bytes group = Take(Load_subfile(FT_MONSTER_GROUP, g));
        for (size_t square = 0; square + 1 < group.size(); square += 2)
            if (const uint16_t m = U16(group, square))
                demo_experience += U16(Take(Load_subfile(FT_MONSTER_CHAR_DATA, m)), offsetof(CharacterData, defeat_value));
    }
    EXPECT_GT(demo_experience, 0u);
    // The experience a level-up asks of class c to leave level l.
    const auto needed = [](int c, int l) {
        static const int32_t kFactor[10] = {25, 35, 30, 25, 25, 20, 40, 0, 25, 35};
        const int32_t entry = l + 125 * l * l / 100 - 14;
        return kFactor[c] * (entry > 0 ? entry : 1);
    };
    const auto points = [](int level, int rate) { return std::min(level * rate, 32767); };
    const auto record = [&](uint32_t h) {
        CharacterData c;
        const std::string b = handle_bytes(h);
        EXPECT_GE(b.size(), sizeof c);
        memcpy(&c, b.data(), std::min(sizeof c, b.size()));
        return c;
    };
    Show_text_window_hook = [](uint32_t) {};  // the level-up's messages
    Current_state_directory = STATE_DIRECTORY_INITIAL;  // a new game's characters
    int members = 0;
    for (uint16_t n = 1; Get_subfile_length(FT_PARTY_CHAR_DATA, n) > 0; n++) {
        const uint32_t h = Load_subfile(FT_PARTY_CHAR_DATA, n);
        ASSERT_NE(h, 0u);
        const CharacterData stored = record(h);
        if (stored.type != 0) {
            MEM_KillMemory(h);
            continue;
        }
        members++;
        SCOPED_TRACE(stored.names[LANGUAGE_ENGLISH]);
        ASSERT_LT(stored.character_class, 10);
        const int32_t experience = int32_t(stored.experience + demo_experience);
        int reach = 1;
        while (reach < 50 && experience >= needed(stored.character_class, reach)) reach++;
        const bool caster = stored.spell_classes != 0;
        const int life_rate = stored.life_points_per_level;
        const int spell_rate = stored.spell_points_per_level + int16_t(stored.attributes[1].value) / 30;
        EXPECT_EQ(stored.max_life_points, points(stored.level, life_rate));
        if (caster) {
            EXPECT_EQ(stored.max_spell_points, points(stored.level, spell_rate));
        }
        const auto raise_to = [&](int last, int life, int spell) {
            for (int level = record(h).level + 1; level <= last; level++) {
                SCOPED_TRACE(level);
                Raise_character_level(h, 1);
                const CharacterData c = record(h);
                EXPECT_EQ(c.level, level);
                EXPECT_EQ(c.max_life_points, points(level, life));
                EXPECT_GE(c.max_life_points, stored.max_life_points);
                if (caster) {
                    EXPECT_EQ(c.max_spell_points, points(level, spell));
                    EXPECT_GE(c.max_spell_points, stored.max_spell_points);
                }
            }
        };
        raise_to(std::max(reach, stored.level + 1), life_rate, spell_rate);
        // The same character with rates that pass the 16-bit points.
        CharacterData c = record(h);
        c.life_points_per_level = 1000;
        c.spell_points_per_level = int16_t(1000 - int16_t(stored.attributes[1].value) / 30);
        const uint32_t at = MEM_ClaimPointer(h);
        ASSERT_NE(at, 0u);
        memcpy(Game_ToHost(at), &c, sizeof c);
        MEM_ReleasePointer(h);
        raise_to(MAXIMUM_LEVEL, 1000, 1000);
        MEM_KillMemory(h);
    }
    EXPECT_EQ(members, 3) << "Tamsin, Corwen and Ilsa";
    Show_text_window_hook = nullptr;
    End_game_services();
    expect_clean();
}

// Map 300's NPCs carry sound sets 1, 2 and 4 (and 0); every sample their
// sets name loads through the sample file type as the sound module asks
// for it, an unsigned 8-bit wave that is not silence.
TEST_F(DemoOnGameServices, NpcSoundSamplesLoad) {
    const Bytes& map = Sub("XLDLIBS/MAPDATA0.XLD", demo_data::kFirstMap);
    std::set<uint16_t> sets, samples;
    for (int i = 0; i < 32; i++) {
        const size_t r = 10 + 10 * size_t(i);
        if (!map[r]) continue;
        ASSERT_LT(map[r + 1], NPC_SOUND_SETS);
        sets.insert(map[r + 1]);
        for (const NpcSoundEntry& e : NpcSoundTable[map[r + 1]])
            if (e.sample) samples.insert(e.sample);
    }
    EXPECT_EQ(sets, (std::set<uint16_t>{0, 1, 2, 4}));
    EXPECT_EQ(samples, (std::set<uint16_t>{11, 56, 151}));
    samples.insert(demo_data::kPartySpellSample);
    for (const uint16_t n : samples) {
        const Bytes& want = Sub("XLDLIBS/SAMPLES0.XLD", n);
        EXPECT_GT(want.size(), 1000u) << n;
        EXPECT_GT(*std::max_element(want.begin(), want.end()) - *std::min_element(want.begin(), want.end()), 20) << n;
        ExpectHandle(Load_subfile(SOUND_FILE_SAMPLES, n), want, "sample " + std::to_string(n));
    }
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

// The digits of the demo's fonts as FONTS0.XLD holds them (glyphs 53-61
// are '1'-'9', 62 is '0'), read as the ink pixels of their 8 x 8 images.
// At the window's size a digit that differs from another by a few pixels
// reads as it (the F10 line's 8, 9 and 0), the more so a pixel off, as a
// reader cutting digits from the screen may take it: every two differ by 7
// pixels or more, also with one of them shifted by a pixel in any
// direction. The zero is an outline with nothing inside: a stroke through
// it reads as a 9.
TEST(DemoFont, DigitsDifferEnoughToRead) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library fonts;
    const Bytes& f = t.files["XLDLIBS/FONTS0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &fonts));
    ASSERT_EQ(fonts.subfiles.size(), 2u);
    const char kDigits[] = "1234567890";
    for (int font = 0; font < 2; font++) {
        const Bytes& images = fonts.subfiles[size_t(font)];
        ASSERT_GE(images.size(), 111u * 64);
        const auto ink = [&](int d, int x, int y) {
            return x >= 0 && y >= 0 && x < 8 && y < 8 && images[size_t(52 + d) * 64 + y * 8 + x] != 0;
        };
        for (int a = 0; a < 10; a++)
            for (int b = a + 1; b < 10; b++) {
                // b shifted by (dx, dy) against a in place (a shifted the
                // other way is the same comparison).
                int least = 64, at_x = 0, at_y = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int differ = 0;
                        for (int y = -1; y <= 8; y++)
                            for (int x = -1; x <= 8; x++) differ += ink(a, x, y) != ink(b, x - dx, y - dy);
                        if (differ < least) least = differ, at_x = dx, at_y = dy;
                    }
                EXPECT_GE(least, 7) << "font " << font << ": " << kDigits[a] << " and " << kDigits[b] << " shifted by ("
                                    << at_x << ", " << at_y << ")";
            }
        for (int y = 1; y <= 4; y++) {
            EXPECT_TRUE(ink(9, 0, y) && ink(9, 3, y)) << "font " << font << " zero row " << y;
            EXPECT_FALSE(ink(9, 1, y) || ink(9, 2, y)) << "font " << font << " zero row " << y;
        }
    }
}

// Map 300 gives the map pop-up menu something on every line: squares that
// answer Examine, Touch and Speak, and a person (kind 0 or 1) without an
// event chain, to whom only talk is offered.
TEST(DemoMap, FirstMapHasPopupTargets) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library maps;
    const Bytes& f = t.files["XLDLIBS/MAPDATA3.XLD"];
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &maps));
    const Bytes& m = maps.subfiles[0];
    const auto u16 = [&](size_t at) { return uint16_t(m[at] | m[at + 1] << 8); };
    const int npcs = (u16(0) & 0x4000) ? 96 : 32;
    bool person_without_chain = false;
    for (int i = 0; i < npcs; i++) {
        const size_t r = 10 + 10 * size_t(i);
        person_without_chain |= m[r] != 0 && (m[r + 6] & 7) <= 1 && u16(r + 2) == 0xFFFF;
    }
    EXPECT_TRUE(person_without_chain);
    uint16_t modes = 0;
    size_t r = 10 + 10 * size_t(npcs) + size_t(m[4]) * m[5] * 3;
    for (int y = 0; y <= m[5]; y++) {
        for (uint16_t e = 0; e < u16(r); e++) modes |= u16(r + 2 + 6 * size_t(e) + 2);
        r += 2 + 6 * size_t(u16(r));
    }
    EXPECT_EQ(modes & 0x0E, 0x0E) << "Examine (1), Touch (2) and Speak (3)";
}

// Map 300's event entries: the event position rows of a (changed) map.
struct MapEvents {
    Bytes* m;
    MapSections sections;
    explicit MapEvents(Bytes& map) : m(&map) {
        EXPECT_TRUE(Walk_map_sections(map.data(), uint32_t(map.size()), &sections));
    }
    uint16_t u16(size_t at) const { return uint16_t((*m)[at] | (*m)[at + 1] << 8); }
    // Offset of square (x, y)'s first event entry (0 when it has none).
    size_t Entry(int x, int y) const {
        size_t r = sections.event_rows_offset;
        for (int row = 0; row < y; row++) r += 2 + 6 * size_t(u16(r));
        for (uint16_t e = 0; e < u16(r); e++)
            if (u16(r + 2 + 6 * size_t(e)) == x) return r + 2 + 6 * size_t(e);
        return 0;
    }
    size_t Block(uint16_t b) const { return sections.event_blocks_offset + 12 * size_t(b); }
    // The map's Text block of map text n.
    size_t TextBlock(uint16_t n) const {
        for (uint16_t b = 0; b < sections.event_block_count; b++)
            if ((*m)[Block(b)] == 4 && (*m)[Block(b) + 5] == n) return Block(b);
        return 0;
    }
};

// Places are entered by Touch on their doors, which the party cannot step
// on: none of them asks again while the party stands still. Each door
// stands beside a square of the path row where the party can stand, and the
// path row west of the start meets only the chain square's Normal entry.
TEST(DemoMap, PlacesAreTouchedDoorsBesideThePath) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    std::vector<Bytes> all;
    Bytes& m = OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all);
    MapEvents ev(m);
    const Bytes& icons = t.files["XLDLIBS/ICONDAT0.XLD"];
    xld_writer::Library icon_lib;
    ASSERT_TRUE(xld_writer::Parse(icons.data(), icons.size(), &icon_lib));
    const Bytes& flags = icon_lib.subfiles[size_t(xld_writer::SubfileIndex(1))];  // tile set 1
    const auto blocked = [&](int x, int y) {
        const uint8_t* q = &m[SquareAt(x, y)];
        for (const unsigned icon : {unsigned(q[0] << 4 | q[1] >> 4), unsigned((q[1] & 15) << 8 | q[2])})
            if (icon >= 2 && (flags[8 * (icon - 2) + 1] & (1u << 3))) return true;  // bit 11: class 0
        return false;
    };
    for (int i = 0; i < int(std::size(demo_data::kPlaces)); i++) {
        const int x = demo_data::Place_x(i), y = demo_data::Place_y(i);
        const size_t e = ev.Entry(x, y);
        ASSERT_NE(e, 0u) << "place " << i;
        EXPECT_EQ(ev.u16(e + 2), 1u << 2) << "place " << i << " answers Touch alone";
        EXPECT_TRUE(blocked(x, y)) << "place " << i;
        // Drawn as a door, not as the plain wall of a post (the number
        // lock's), and every place's door alike.
        const auto underlay = [&](int sx, int sy) {
            const uint8_t* q = &m[SquareAt(sx, sy)];
            return unsigned((q[1] & 15) << 8 | q[2]);
        };
        EXPECT_NE(underlay(x, y), underlay(demo_data::kLockX, demo_data::kLockY)) << "place " << i;
        EXPECT_EQ(underlay(x, y), underlay(demo_data::Place_x(0), demo_data::Place_y(0))) << "place " << i;
        const int stand_x = i == 0 ? x + 1 : x;
        EXPECT_FALSE(blocked(stand_x, demo_data::kPlaceY)) << "place " << i;
    }
    std::vector<int> stepped;
    for (int x = demo_data::kFirstMapX - 1; x >= 1; x--)
        if (const size_t e = ev.Entry(x, demo_data::kFirstMapY); e && (ev.u16(e + 2) & 1) && ev.u16(e + 4) != 0xFFFF)
            stepped.push_back(x);
    EXPECT_EQ(stepped, (std::vector<int>{demo_data::kChainSquareX}));
}

// Each place's chain, from its door's entry, shows only texts that name the
// place (demo_data::kPlaceNames), and one of them before anything the game
// may say for it (a system text of the kind's): a sign where the kind can
// stop before its own prompt (the trainer, the healers, the curse remover,
// the spell teacher), else its prompt or the inn's question. A prompt that
// asks ends with a question mark. The traders' greetings name their stalls.
TEST(DemoMap, EveryPlaceNamesItselfFirst) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    std::vector<Bytes> all;
    MapEvents ev(OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all));
    xld_writer::Library texts_lib;
    const Bytes& texts_file = t.files["XLDLIBS/ENGLISH/MAPTEXT3.XLD"];
    ASSERT_TRUE(xld_writer::Parse(texts_file.data(), texts_file.size(), &texts_lib));
    const Bytes& block = texts_lib.subfiles.at(size_t(xld_writer::SubfileIndex(demo_data::kFirstMap)));
    const auto map_text = [&](size_t n) -> std::string {
        const size_t count = block[0] | size_t(block[1]) << 8;
        if (n >= count) return "";
        size_t at = 2 + 2 * count;
        for (size_t i = 0; i < n; i++) at += block[2 + 2 * i] | size_t(block[3 + 2 * i]) << 8;
        const size_t len = block[2 + 2 * n] | size_t(block[3 + 2 * n]) << 8;
        return len ? std::string(block.begin() + long(at), block.begin() + long(at + len - 1)) : "";
    };
    enum Role { kPrompt, kAsking, kQuestion, kDone };
    for (size_t i = 0; i < std::size(demo_data::kPlaces); i++) {
        SCOPED_TRACE(demo_data::kPlaceNames[i]);
        const size_t e = ev.Entry(demo_data::Place_x(int(i)), demo_data::Place_y(int(i)));
        ASSERT_NE(e, 0u);
        // The texts in the order the player meets them, each with its role.
        std::vector<std::pair<Role, std::string>> shown;
        uint8_t kind = 255;
        for (uint16_t b = ev.u16(e + 4), steps = 0; b != 0xFFFF && steps < 4; steps++) {
            const size_t at = ev.Block(b);
            const uint8_t type = (*ev.m)[at];
            if (type == 4) shown.push_back({kPrompt, map_text((*ev.m)[at + 5])});
            if (type == 11) {
                kind = (*ev.m)[at + 1];
                const uint8_t prompt = (*ev.m)[at + 2], question = (*ev.m)[at + 3], done = (*ev.m)[at + 4],
                              parameter = (*ev.m)[at + 5];
                const bool own_prompt = kind == 0 || kind == 8, parameter_prompt = kind == 1 || kind == 2 ||
                                                                                   kind == 4 || kind == 5 || kind == 12;
                if (own_prompt && prompt != 255) shown.push_back({kAsking, map_text(prompt)});
                if (parameter_prompt && prompt != 255) shown.push_back({kAsking, map_text(parameter)});
                if (question != 255) shown.push_back({kQuestion, map_text(question)});
                if (done != 255) shown.push_back({kDone, map_text(done)});
            }
            b = ev.u16(at + 10);
        }
        ASSERT_EQ(kind, demo_data::kPlaces[i].kind);
        ASSERT_FALSE(shown.empty());
        for (const auto& [role, text] : shown) {
            EXPECT_NE(text.find(demo_data::kPlaceNames[i]), std::string::npos) << text;
            if (role == kAsking) {
                EXPECT_EQ(text.back(), '?') << text;
            }
        }
        // Kinds that may stop on a system text before their own prompt (or
        // that have none) open with a sign; the others with what they ask.
        const bool stops_early = kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 11;
        EXPECT_EQ(shown.front().first, stops_early ? kPrompt : kind == 6 ? kQuestion : kAsking);
        EXPECT_EQ(shown.back().first, kDone) << "the done text names the place too";
    }
    // The traders greet the party with their stalls' names.
    const int trader_y[] = {demo_data::kMerchantY, demo_data::kBuyingMerchantY};
    for (size_t i = 0; i < std::size(trader_y); i++) {
        SCOPED_TRACE(demo_data::kMerchantNames[i]);
        const size_t e = ev.Entry(demo_data::kMerchantX, trader_y[i]);
        ASSERT_NE(e, 0u);
        const size_t at = ev.Block(ev.u16(e + 4));
        ASSERT_EQ((*ev.m)[at], 11);
        ASSERT_NE((*ev.m)[at + 2], 255) << "a greeting";
        EXPECT_NE(map_text((*ev.m)[at + 2]).find(demo_data::kMerchantNames[i]), std::string::npos);
    }
}

// `good` with its map 300 changed by `change`.
Tree WithFirstMapChanged(const Tree& good, const std::function<void(MapEvents&)>& change) {
    Tree t = good;
    std::vector<Bytes> all;
    MapEvents ev(OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all));
    change(ev);
    Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
    return t;
}

// The check finds a chain on a square the party stands on that shows a
// window on some way through it and neither moves the party off nor
// switches itself off; the demo's own pass (DemoCheck.FindsEachFault).
TEST(DemoCheck, FindsAWindowThatComesBackWhileThePartyStandsStill) {
    struct Case {
        const char* what;
        std::function<void(MapEvents&)> change;
        const char* finding;  // null: no finding
    };
    const Case cases[] = {
        {"the narration's text ends its chain",
         [](MapEvents& ev) {
             const size_t b = ev.TextBlock(demo_data::kNarrationText);
             (*ev.m)[b + 10] = (*ev.m)[b + 11] = 0xFF;
         },
         "square (28, 60): chain 4 opens a window again"},
        {"the riddle's wrong answer ends its chain (one way of three)",
         [](MapEvents& ev) {
             const size_t b = ev.TextBlock(demo_data::kRiddleWrongText);
             (*ev.m)[b + 10] = (*ev.m)[b + 11] = 0xFF;
         },
         "square (24, 79): chain"},
        {"the narration's switch keeps Normal",
         [](MapEvents& ev) {
             const size_t text = ev.TextBlock(demo_data::kNarrationText);
             (*ev.m)[ev.Block(ev.u16(text + 10)) + 6] |= 1;
         },
         "square (28, 60)"},
        {"the narration's switch changes the square east of it",
         [](MapEvents& ev) {
             const size_t text = ev.TextBlock(demo_data::kNarrationText);
             (*ev.m)[ev.Block(ev.u16(text + 10)) + 1] = 1;
         },
         "square (28, 60)"},
        {"the inn's door answers Normal (the party cannot stand there)",
         [](MapEvents& ev) { (*ev.m)[ev.Entry(demo_data::kInnX, demo_data::kPlaceY) + 2] = 1; }, nullptr},
        {"the inn's door answers Normal and is a path square",
         [](MapEvents& ev) {
             (*ev.m)[ev.Entry(demo_data::kInnX, demo_data::kPlaceY) + 2] = 1;
             const size_t q = SquareAt(demo_data::kInnX, demo_data::kPlaceY);
             (*ev.m)[q + 1] &= 0xF0, (*ev.m)[q + 2] = 3;  // underlay: path
         },
         "square (11, 76): chain"},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    for (const Case& c : cases) {
        const Tree t = WithFirstMapChanged(good, c.change);
        // A window that comes back is the demo's rule for its squares.
        if (c.finding) {
            ExpectFinding(t, kStrict, c.finding, c.what);
            continue;
        }
        std::vector<std::string> problems;
        demo_data::Check_tree(t, &problems, true);
        EXPECT_EQ(Lines(problems).find("opens a window again"), std::string::npos) << c.what << ":\n" << Lines(problems);
    }
}

// The check finds an exit within the map (map 0) on a square stepped on
// that is drawn as plain ground (also under a decoration that looks like
// ground), or that sets the party down where a straight walk on leads back
// onto it (a key held through it walks the party round in a loop); the
// demo's lone arch at the tour's row's west end to (22, 62) is neither.
TEST(DemoCheck, FindsAHiddenJumpWithinTheMapAndItsLoop) {
    using demo_data::kInnerExitX, demo_data::kTourY;
    const auto grass = [](MapEvents& ev, int x, int y) {
        const size_t q = SquareAt(x, y);
        (*ev.m)[q] = 0, (*ev.m)[q + 1] = 0, (*ev.m)[q + 2] = 2;  // no overlay, underlay grass
    };
    // The demo's icons of a few flowers, of the stone never drawn and of a snare.
    constexpr unsigned kFlowers = 7, kStone = 13, kSnare = 25;
    const auto overlay = [](MapEvents& ev, int x, int y, unsigned icon) {
        const size_t q = SquareAt(x, y);
        (*ev.m)[q] = uint8_t(icon >> 4), (*ev.m)[q + 1] = uint8_t((icon & 15) << 4 | ((*ev.m)[q + 1] & 15));
    };
    const auto exit_block = [](MapEvents& ev) { return ev.Block(ev.u16(ev.Entry(kInnerExitX, kTourY) + 4)); };
    struct Case {
        const char* what;
        std::function<void(MapEvents&)> change;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {"the demo's arch", [](MapEvents&) {}, {}},
        {"the arch's square drawn as grass", [&](MapEvents& ev) { grass(ev, kInnerExitX, kTourY); },
         {"square (20, 66): an exit within the map on a square drawn as plain ground"}},
        {"set down in the arch's column, four rows north of it",
         [&](MapEvents& ev) { (*ev.m)[exit_block(ev) + 1] = uint8_t(kInnerExitX); },
         {"square (20, 66): an exit within the map to (20, 62), from where a straight walk (+0, +1) leads back"}},
        {"set down two rows east and north, in line", [&](MapEvents& ev) { (*ev.m)[exit_block(ev) + 2] = 64; },
         {"square (20, 66): an exit within the map to (22, 64), from where a straight walk (-1, +1) leads back"}},
        {"the pond's jump: on the grass of (22, 66) to (22, 62)",
         [&](MapEvents& ev) {
             const size_t e = ev.Entry(kInnerExitX, kTourY);
             (*ev.m)[e] = 22;
             grass(ev, kInnerExitX, kTourY);
         },
         {"square (22, 66): an exit within the map on a square drawn as plain ground",
          "square (22, 66): an exit within the map to (22, 62), from where a straight walk (+0, +1) leads back"}},
        // Decorations that look like ground are ground: a few flowers, an
        // icon never drawn, icon number 1 (none); a snare is a mark.
        {"the arch's square drawn as path with flowers over it",
         [&](MapEvents& ev) { overlay(ev, kInnerExitX, kTourY, kFlowers); },
         {"square (20, 66): an exit within the map on a square drawn as plain ground"}},
        {"the arch's square drawn as grass with flowers over it",
         [&](MapEvents& ev) {
             grass(ev, kInnerExitX, kTourY);
             overlay(ev, kInnerExitX, kTourY, kFlowers);
         },
         {"square (20, 66): an exit within the map on a square drawn as plain ground"}},
        {"the arch's square under the stone that is never drawn",
         [&](MapEvents& ev) { overlay(ev, kInnerExitX, kTourY, kStone); },
         {"square (20, 66): an exit within the map on a square drawn as plain ground"}},
        {"the arch's square under icon number 1", [&](MapEvents& ev) { overlay(ev, kInnerExitX, kTourY, 1); },
         {"square (20, 66): an exit within the map on a square drawn as plain ground"}},
        {"the arch's square under a snare", [&](MapEvents& ev) { overlay(ev, kInnerExitX, kTourY, kSnare); },
         {}},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    for (const Case& c : cases) {
        const Tree t = WithFirstMapChanged(good, c.change);
        for (const std::string& f : c.findings) ExpectFinding(t, kStrict, f, c.what);
        ExpectFindingsWith(t, "an exit within the map", c.findings.size(), c.what);
    }
}

// The check finds a member of the party whose figure still stands on a map
// (an NPC record of a party character whose NPC-off flag is clear): in a
// new game's party and in each saved party. The demo's saves hold Corwen's
// flag (map 300, NPC 5: (300 - 1) x 96 + 5 = 28709) as his join there sets
// it; before, they did not.
TEST(DemoCheck, FindsAMemberOfThePartyWhoStillStandsOnAMap) {
    constexpr uint32_t kCorwensFlag = 28709;
    const char* const kSaves[] = {demo_data::kClearingSavedGamePath, demo_data::kStatusBandSavedGamePath,
                                  demo_data::kBackRowSavedGamePath};
    // The flag as the saved game `path` holds it, cleared.
    const auto clear_flag = [](Tree& t, const std::string& path) {
        Bytes& save = t.files[path];
        const uint32_t name = uint32_t(save[0] | save[1] << 8 | save[2] << 16 | uint32_t(save[3]) << 24);
        uint8_t& byte = save[4 + name + 8 + offsetof(GameStateBlock, npc_off_flags) + kCorwensFlag / 8];
        ASSERT_NE(byte & 1u << (kCorwensFlag & 7), 0u) << path << ": the flag is not set";
        byte = uint8_t(byte & ~(1u << (kCorwensFlag & 7)));
    };
    // Corwen's record on map 300 (NPC 5) made another character's or of
    // another kind.
    const auto corwens_record = [](Tree& t, int at, uint8_t value) {
        std::vector<Bytes> all;
        Bytes& m = OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all);
        ASSERT_EQ(m[10 + 10 * 5], demo_data::kCorwenCharacter);
        m[10 + 10 * 5 + size_t(at)] = value;
        Rebuild(t, "XLDLIBS/MAPDATA3.XLD", all);
    };
    const std::string corwen = ": character 2 of the party also stands on map 300 (NPC 5): its NPC-off flag 28709 is not set";
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {"the demo's saves", [](Tree&) {}, {}},
        {"SAVE.099 without Corwen's flag", [&](Tree& t) { clear_flag(t, kSaves[0]); },
         {std::string(kSaves[0]) + corwen}},
        {"the three saves without his flag, as they were written before",
         [&](Tree& t) {
             for (const char* s : kSaves) clear_flag(t, s);
         },
         {std::string(kSaves[0]) + corwen, std::string(kSaves[1]) + corwen, std::string(kSaves[2]) + corwen}},
        {"Corwen's figure a villager's (kind 1) in saves without his flag",
         [&](Tree& t) {
             for (const char* s : kSaves) clear_flag(t, s);
             corwens_record(t, 6, 1);
         },
         {}},
        {"Corwen's figure Tamsin's: a new game's leader on map 300; the saves hide slot 5",
         [&](Tree& t) { corwens_record(t, 0, 1); },
         {"a new game: character 1 of the party also stands on map 300 (NPC 5): its NPC-off flag 28709 is not set"}},
    };
    Tree good;
    demo_data::Build_demo_tree(&good);
    for (const Case& c : cases) {
        Tree t = good;
        c.change(t);
        if (::testing::Test::HasFatalFailure()) return;
        for (const std::string& f : c.findings) ExpectFinding(t, kError, f, c.what);
        ExpectFindingsWith(t, "of the party also stands on map", c.findings.size(), c.what);
    }
}

// The map's sections walk to its chain table with the sizes of the format:
// header, 32 NPC records, 48 x 84 squares, 85 event rows (42 entries: ten
// of them the places, three the locks, one the way down to map 302, two the
// merchants), 85 event blocks (the three changes that end a square's chain
// for the visit, the locked door's way through, then five places' signs), the NPCs' start
// squares and routes, then 250 chains.
TEST(DemoMap, SectionsWalkToTheChainTable) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library lib;
    const Bytes& f = t.files["XLDLIBS/MAPDATA3.XLD"];
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &lib));
    std::vector<std::string> problems;
    uint32_t chains = 0;
    demo_data::Check_map("map", lib.subfiles[0], {}, &problems, &chains);
    EXPECT_TRUE(problems.empty()) << problems[0];
    const uint32_t expected =
        10 + 320 + 48 * 84 * 3 + (85 * 2 + 42 * 6) + (2 + 85 * 12) + (2 + 2304 + 2 + 2 + 2304 + 2);
    EXPECT_EQ(chains, expected);
    EXPECT_EQ(lib.subfiles[0].size(), expected + 250 * 2);
    // Map entry's own walk agrees, and the villagers hold movement types
    // 0-4 of the new record variant.
    const Bytes& m = lib.subfiles[0];
    MapSections sections;
    ASSERT_TRUE(Walk_map_sections(m.data(), uint32_t(m.size()), &sections));
    EXPECT_EQ(sections.chain_table_offset, expected);
    EXPECT_EQ(sections.end, m.size());
    EXPECT_TRUE((m[0] | m[1] << 8) & 0x2000) << "the new NPC record variant";
    std::vector<int> types;
    for (int i = 0; i < 32; i++)
        if (m[10 + 10 * i]) types.push_back(m[10 + 10 * i + 7]);
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 2, 3, 4})) << "Brannock and Corwen stand";
}

// Map 300's squares give the map code something to do: walls, class bits
// and depth classes among their icons, and icon pictures in colours that
// palette 1 cycles (153-159, 176-191).
TEST(DemoMap, TileSetHasWallsClassBitsDepthAndCycledColours) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library maps, icons, graphics;
    ASSERT_TRUE(xld_writer::Parse(t.files["XLDLIBS/MAPDATA3.XLD"].data(), t.files["XLDLIBS/MAPDATA3.XLD"].size(), &maps));
    ASSERT_TRUE(xld_writer::Parse(t.files["XLDLIBS/ICONDAT0.XLD"].data(), t.files["XLDLIBS/ICONDAT0.XLD"].size(), &icons));
    ASSERT_TRUE(xld_writer::Parse(t.files["XLDLIBS/ICONGFX0.XLD"].data(), t.files["XLDLIBS/ICONGFX0.XLD"].size(), &graphics));
    const Bytes& m = maps.subfiles[0];
    const Bytes& data = icons.subfiles[0];
    const Bytes& gfx = graphics.subfiles[0];
    auto record = [&](unsigned icon, size_t at) -> uint32_t {
        const size_t r = size_t(icon - 2) * 8 + at;
        return r + 4 <= data.size() ? uint32_t(data[r] | data[r + 1] << 8 | data[r + 2] << 16 | uint32_t(data[r + 3]) << 24) : 0;
    };
    int walls = 0, class_bits = 0, depth = 0, cycled = 0;
    for (size_t sq = 330; sq + 3 <= 330 + 48 * 84 * 3; sq += 3) {
        const unsigned ov = (m[sq] << 4) | (m[sq + 1] >> 4), ul = ((m[sq + 1] & 15) << 8) | m[sq + 2];
        for (unsigned icon : {ov, ul}) {
            if (icon < 2) continue;
            const uint32_t f = record(icon, 0);
            walls += (f >> 7 & 15) != 0;
            class_bits += (f >> 11 & 0x3FF) != 0;
            depth += (f >> 5 & 3) != 0;
            const size_t g = record(icon, 4) & 0xFFFF;
            for (size_t i = 0; i < 256 && g * 256 + i < gfx.size(); i++) {
                const uint8_t c = gfx[g * 256 + i];
                cycled += (c >= 153 && c <= 159) || (c >= 176 && c <= 191);
            }
        }
    }
    EXPECT_GT(walls, 0);
    EXPECT_GT(class_bits, 0);
    EXPECT_GT(depth, 0);
    EXPECT_GT(cycled, 0);
}

// Map 300 shows what the 2D view draws: icons of depth classes 1 to 3,
// icons that are never drawn, animated icons of 2 to 8 frames with
// animation bits 0, 3 and 4, and icons with a front part (the next icon).
TEST(DemoMap, FirstMapUsesEveryKindOfIcon) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library maps, icons;
    const Bytes& m = t.files["XLDLIBS/MAPDATA3.XLD"];
    const Bytes& i = t.files["XLDLIBS/ICONDAT0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(m.data(), m.size(), &maps));
    ASSERT_TRUE(xld_writer::Parse(i.data(), i.size(), &icons));
    const Bytes& map = maps.subfiles[0];
    const Bytes& data = icons.subfiles[0];
    std::set<uint32_t> layers, frames, animation_bits;
    int hidden = 0, fronts = 0;
    const size_t squares = 10 + 32 * 10;
    for (size_t s = 0; s < size_t(map[4]) * map[5]; s++) {
        const uint8_t* b = &map[squares + 3 * s];
        for (const uint32_t icon : {uint32_t(b[0] << 4 | b[1] >> 4), uint32_t((b[1] & 15) << 8 | b[2])}) {
            if (icon < 2) continue;
            ASSERT_LE((icon - 1) * 8, data.size());
            const uint8_t* r = &data[(icon - 2) * 8];
            const uint32_t flags = uint32_t(r[0] | r[1] << 8 | r[2] << 16 | r[3] << 24);
            layers.insert((flags >> 5) & 3);
            if (r[6] > 1) {
                frames.insert(r[6]);
                for (const uint32_t bit : {0u, 3u, 4u})
                    if (flags & (1u << bit)) animation_bits.insert(bit);
            }
            hidden += (flags >> 21) & 1;
            if (flags & (1u << 22)) {
                fronts++;
                EXPECT_LE(icon * 8, data.size()) << "the front part is the next icon";
            }
        }
    }
    EXPECT_EQ(layers, (std::set<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(frames, (std::set<uint32_t>{2, 4, 8}));
    EXPECT_EQ(animation_bits, (std::set<uint32_t>{0, 3, 4}));
    EXPECT_GT(hidden, 0);
    EXPECT_GT(fronts, 0);
}

// Item `item`'s 16 x 16 picture as the game draws it in a slot: the first
// picture that its record in ITEMLIST.DAT names (u16 at byte 34), from
// ITEMGFX (256 bytes a picture).
Bytes DrawnItemPicture(const Tree& t, int item) {
    const Bytes& list = t.files.at("XLDLIBS/ITEMLIST.DAT");
    const Bytes& gfx = t.files.at("XLDLIBS/ITEMGFX");
    const size_t r = size_t(item - 1) * 40;
    if (list.size() < r + 40) return {};
    const size_t at = size_t(list[r + 34] | list[r + 35] << 8) * 256;
    return gfx.size() >= at + 256 ? Bytes(gfx.begin() + long(at), gfx.begin() + long(at + 256)) : Bytes{};
}

int Opaque(const Bytes& picture) {
    return int(std::count_if(picture.begin(), picture.end(), [](uint8_t c) { return c != 0; }));
}

// The wolves' loot looks like what its name says: the pelt's picture, as
// its record names it, is like no other item's, a ring's least of all.
TEST(DemoItems, TheWolfPeltHasAPictureOfItsOwn) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    const Bytes pelt = DrawnItemPicture(t, demo_data::kWolfPeltItem);
    ASSERT_EQ(pelt.size(), 256u);
    EXPECT_GT(Opaque(pelt), 60);
    for (int item = 1; item <= demo_data::kDemoItemCount; item++) {
        if (item == demo_data::kWolfPeltItem) continue;
        EXPECT_NE(DrawnItemPicture(t, item), pelt) << "item " << item;
    }
}

// Every item of the demo (Tamsin's backpack, the rings, the merchants'
// stock, the loot, the locks' and the monsters' items) shows a picture of
// its own, as its record names it: any two differ in 32 or more of their
// 256 pixels, and in their shape (the pixels they cover) in 12 or more,
// also with one of them moved up to two pixels any way, so that a picture
// recoloured or moved is not taken for another one.
//
// And each shows what its name says, by a sketch of it: its 16 blocks of
// 4 x 4 pixels row by row, '#' a block of six or more covered pixels, '+'
// one of two to five, '.' one of one or none. An item's picture agrees with
// its own sketch in 14 blocks or more and with every other item's in fewer
// blocks than with its own.
TEST(DemoItems, EveryItemHasAPictureOfItsOwn) {
    struct Sketch {
        const char* name;  // English, as ITEMNAME.DAT holds it
        const char* blocks;
    };
    const Sketch kSketches[] = {
        {"Torch", ".++. .##. .++. .++."},            // a flame on a stick
        {"Healing herb", "..+. +##+ .##. .##."},     // leaves on stalks, tied
        {"Greatsword", "...+ ..#. +#.. #..."},       // a blade up to the right, the hilt low left
        {"Ring of thorns", ".... +##+ ++.# .##+"},   // a band round a hole, thorns outside
        {"Glimmer stone", ".+.. .##. .##. ...."},    // a diamond
        {"Moon ring", ".#.. .##. .+.+ .++."},        // a crescent over a thin band
        {"Healing draught", ".++. .##+ .##+ .##+"},  // a flask's neck and belly
        {"Spell scroll", "+..+ #### #### ++++"},     // a sheet between two rods
        {"Soothing salve", ".... +##+ +### .+++"},   // a low round tin
        {"Pocket clock", ".++. +##+ +### .##+"},     // a round case, its bow on top
        {"Wand of healing", "...# ..++ .++. .+.."},  // a rod rising to a knob at the top right
        {"Ring of woe", ".##. .##. .#++ .+#."},      // a stone over a broad band
        {"Sealed letter", ".... #### #### ++++"},    // a wide sheet
        {"Iron key", "++.. +##+ .... ...."},         // a bow and a shaft, high up
        {"Lock pick", ".... ..++ .++. .+.."},        // two thin picks
        {"Bone charm", "..+. .##. .++. ...."},       // a bone on a cord
        {"Wolf pelt", ".+#. +##+ +##+ +.++"},        // a hide spread out, the head on top
        {"Bow", "..#. .#+. .#+. .+#."},              // a bent limb and its string
        {"Arrow", "++.. ++.. ..+. ...#"},            // feathers top left, the head low right
        {"Sling", ".##. .++. +##+ +##+"},            // a loop, cords, a pouch below
        {"Wand of mending", "#+.. +#.. ..#. ...+"},  // an orb at the top left, a rod falling
        {"Scroll of light", "+##+ +##+ +##+ +##+"},  // a tall sheet on two rods
    };
    Tree t;
    demo_data::Build_demo_tree(&t);
    const Bytes& names = t.files.at("XLDLIBS/ITEMNAME.DAT");
    ASSERT_EQ(std::size(kSketches), size_t(demo_data::kDemoItemCount));
    std::vector<Bytes> pictures(demo_data::kDemoItemCount + 1);
    std::vector<const Sketch*> sketch_of(demo_data::kDemoItemCount + 1);
    for (int item = 1; item <= demo_data::kDemoItemCount; item++) {
        pictures[size_t(item)] = DrawnItemPicture(t, item);
        ASSERT_EQ(pictures[size_t(item)].size(), 256u) << "item " << item;
        EXPECT_GE(Opaque(pictures[size_t(item)]), 12) << "item " << item;
        ASSERT_GE(names.size(), size_t(item) * 60);
        const char* english = reinterpret_cast<const char*>(&names[size_t(item - 1) * 60 + 20]);
        for (const Sketch& k : kSketches)
            if (std::string(english, strnlen(english, 20)) == k.name) sketch_of[size_t(item)] = &k;
        ASSERT_NE(sketch_of[size_t(item)], nullptr) << "item " << item << " has no sketch";
    }
    // The picture moved by (dx, dy), transparent where nothing moved in.
    const auto moved = [](const Bytes& p, int dx, int dy) {
        Bytes out(256, 0);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if (x - dx >= 0 && x - dx < 16 && y - dy >= 0 && y - dy < 16)
                    out[size_t(y * 16 + x)] = p[size_t((y - dy) * 16 + x - dx)];
        return out;
    };
    for (int a = 1; a <= demo_data::kDemoItemCount; a++)
        for (int b = a + 1; b <= demo_data::kDemoItemCount; b++)
            for (int dy = -2; dy <= 2; dy++)
                for (int dx = -2; dx <= 2; dx++) {
                    const Bytes q = moved(pictures[size_t(b)], dx, dy);
                    int pixels = 0, shape = 0;
                    for (size_t i = 0; i < 256; i++) {
                        const uint8_t p = pictures[size_t(a)][i];
                        pixels += p != q[i];
                        shape += (p != 0) != (q[i] != 0);
                    }
                    EXPECT_GE(pixels, 32) << "items " << a << " and " << b << " moved " << dx << "," << dy;
                    EXPECT_GE(shape, 12) << "items " << a << " and " << b << " moved " << dx << "," << dy;
                }
    // The blocks of a picture that agree with a sketch.
    const auto agree = [](const Bytes& p, const char* blocks) {
        int n = 0;
        for (int block = 0; block < 16; block++) {
            int covered = 0;
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) covered += p[size_t((block / 4 * 4 + y) * 16 + block % 4 * 4 + x)] != 0;
            n += blocks[block + block / 4] == (covered >= 6 ? '#' : covered >= 2 ? '+' : '.');
        }
        return n;
    };
    for (int item = 1; item <= demo_data::kDemoItemCount; item++) {
        const Bytes& p = pictures[size_t(item)];
        const Sketch& own = *sketch_of[size_t(item)];
        EXPECT_GE(agree(p, own.blocks), 14) << own.name << " (item " << item << ") against its sketch";
        for (const Sketch& other : kSketches)
            if (&other != &own) {
                EXPECT_LT(agree(p, other.blocks), agree(p, own.blocks))
                    << own.name << " (item " << item << ") looks like the sketch of " << other.name;
            }
    }
}

// ---- Colours, as demo_gen writes them -----------------------------------------------------

// The demo written by demo_gen into a temporary directory, read back once
// for the colour tests.
const Tree& WrittenDemo() {
    static const Tree t = [] {
        TempDir tmp;
        Tree r;
        if (!tmp.path.empty() && RunDemoGen({tmp.path + "/demo"}) == 0) r = Read(tmp.path + "/demo");
        return r;
    }();
    return t;
}

struct Rgb {
    int r, g, b;
};
Rgb Triplet(const Bytes& b, size_t i) { return {b[3 * i], b[3 * i + 1], b[3 * i + 2]}; }

// The glyph images of the written demo's fonts (FONTS0.XLD sub-files 1 and
// 2); none when the library does not read.
std::vector<Bytes> DemoFonts(const Tree& t) {
    xld_writer::Library fonts;
    const Bytes& f = t.files.at("XLDLIBS/FONTS0.XLD");
    if (!xld_writer::Parse(f.data(), f.size(), &fonts)) return {};
    return fonts.subfiles;
}

// The relative luminance of a colour (0 to 1) and the contrast of two
// (lighter over darker, each plus 0.05).
double Luminance(Rgb c) {
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(Rgb a, Rgb b) {
    const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// Colour c mixed toward t by `percent` (t + (100 - percent) (c - t) / 100 a
// component, truncated).
Rgb Mixed(Rgb c, Rgb t, int percent) {
    auto m = [percent](int v, int to) { return to + (100 - percent) * (v - to) / 100; };
    return {m(c.r, t.r), m(c.g, t.g), m(c.b, t.b)};
}

// The 256 colours a map shows at light `level` (0 black, 100 the night
// palette, 200 the day palette, linear between, colours 1-191) over the
// day palette `day`, its night palette `night` and the interface colours.
std::vector<Rgb> ShownColours(const Bytes& day, const Bytes& night, int level, const Bytes& ui) {
    std::vector<Rgb> p(256);
    for (size_t i = 0; i < 192; i++)
        p[i] = i == 0 || night.empty() ? Triplet(day, i)
               : level < 100           ? Mixed({0, 0, 0}, Triplet(night, i), level)
                                       : Mixed(Triplet(night, i), Triplet(day, i), level - 100);
    for (size_t i = 0; i < 64; i++) p[192 + i] = Triplet(ui, i);
    return p;
}

// The colour a recolour table takes for `rgb`: the nearest (squared
// distance) of the colours the search offers, all but 193 and, for the
// map's palettes 1, 2 and 47, the cycled 153-159 and 176-191.
int Nearest(const std::vector<Rgb>& p, bool cycled, Rgb rgb) {
    int best = -1, best_d = 0;
    for (int i = 0; i < 256; i++) {
        if (i == 193 || (cycled && ((i >= 153 && i <= 159) || i >= 176) && i < 192)) continue;
        const int d = (p[i].r - rgb.r) * (p[i].r - rgb.r) + (p[i].g - rgb.g) * (p[i].g - rgb.g) +
                      (p[i].b - rgb.b) * (p[i].b - rgb.b);
        if (best < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

// A refused member or item is drawn over the window's ground recoloured
// halfway to red (shading table 10): over map 300's palette, at the light
// of every hour, the windows' ground (242-252) and each of its shades
// (mixed 10 to 50 percent toward black or white, as boxes and edges draw
// it) turn to a plainly red colour, red above green and blue by 70 or more
// (by night the map's palette offers none, so the interface colours must).
TEST(DemoColours, ARefusalIsRedAtEveryHour) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &palettes));
    const auto palette = [&](uint16_t n) { return palettes.subfiles.at(size_t(xld_writer::SubfileIndex(n))); };
    const Bytes day = palette(demo_data::kFirstMapPalette), night = palette(demo_data::kFirstMapNightPalette);
    ASSERT_EQ(ui.size(), 192u);
    ASSERT_EQ(day.size(), 576u);
    ASSERT_EQ(night.size(), 576u);
    for (int hour = 0; hour < 24; hour++) {
        const std::vector<Rgb> p = ShownColours(day, night, DaylightTable[hour], ui);
        std::set<int> ground;
        for (int g = 242; g <= 252; g++) {
            ground.insert(g);
            for (int percent = 10; percent <= 50; percent += 10)
                for (Rgb to : {Rgb{0, 0, 0}, Rgb{255, 255, 255}}) ground.insert(Nearest(p, true, Mixed(p[g], to, percent)));
        }
        for (int c : ground) {
            const Rgb red = p[Nearest(p, true, Mixed(p[c], {255, 0, 0}, 50))];
            EXPECT_TRUE(red.r >= red.g + 70 && red.r >= red.b + 70)
                << "hour " << hour << ": colour " << c << " turns to (" << red.r << ", " << red.g << ", " << red.b << ")";
        }
    }
}

// The status band's bars: the full part (life 214, spell 225) lighter than
// the empty part (216, 227), the spell bar's by a contrast of 3 or more
// (its blues once drew a full bar darker than an empty one).
TEST(DemoColours, TheBarsFullPartsAreLighterThanTheirEmptyParts) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const struct {
        const char* bar;
        int full, empty;
        double contrast;
    } kBars[] = {{"life", 214, 216, 1.2}, {"spell", 225, 227, 3.0}};
    for (const auto& b : kBars) {
        const Rgb full = Triplet(ui, size_t(b.full - 192)), empty = Triplet(ui, size_t(b.empty - 192));
        EXPECT_GT(Luminance(full), Luminance(empty)) << b.bar;
        EXPECT_GE(Contrast(full, empty), b.contrast) << b.bar;
    }
}

// A slider's knob (the number requester's) shows its value in ink 1 on the
// knob's face, colour 198: every shade the demo's fonts draw, in ink 1
// (shades 1-7: 194 194 195 196 197 198 199), stands out of that face by a
// contrast of 3 or more (a font drawn in ink 1's 198 left only the shadow
// of the number lock's "0" on the knob).
TEST(DemoColours, InkOneReadsOnASlidersKnob) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const std::vector<Bytes> fonts = DemoFonts(t);
    ASSERT_EQ(fonts.size(), 2u);
    constexpr int kInkOne[8] = {0, 194, 194, 195, 196, 197, 198, 199};
    constexpr int kKnobFace = 198;
    const Rgb face = Triplet(ui, kKnobFace - 192);
    for (size_t font = 0; font < 2; font++) {
        std::set<int> shades(fonts[font].begin(), fonts[font].end());
        shades.erase(0);
        ASSERT_FALSE(shades.empty());
        for (int s : shades) {
            ASSERT_TRUE(s >= 1 && s <= 7) << "font " << font;
            EXPECT_GE(Contrast(Triplet(ui, size_t(kInkOne[s] - 192)), face), 3.0) << "font " << font << " shade " << s;
        }
    }
}

// A slot prints an item's amount in ink 1 over the picture's rows 12 to 15
// (its digits' light shades 195-199 from there down). Item lists are drawn
// in the inventory's palette and over the maps (the places' requesters),
// at every hour, so in every palette of PALETTE0 as by day and in map
// 300's at the light of every hour:
// - every pixel of every picture of ITEMGFX shows the colour it shows in
//   the inventory's palette (the healing herb, once in the map's greens,
//   turned black at the forge by night);
// - each pixel of rows 12 to 15 lies well below the darkest of the digits'
//   shades (195), a contrast of 3 or more, and is dark, as dark as the
//   interface's darkest tones: a relative luminance of 0.05 or less, a
//   contrast of 2 or less over black (the inventory's palette lifted the
//   map's darkest green under the herb's amount to (65, 97, 65)), so that
//   "99" reads as 99 over every item.
TEST(DemoColours, AmountsReadOverEveryItemPicture) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const Bytes& gfx = t.files.at("XLDLIBS/ITEMGFX");
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &palettes));
    const auto palette = [&](uint16_t n) { return palettes.subfiles.at(size_t(xld_writer::SubfileIndex(n))); };
    const Bytes day = palette(demo_data::kFirstMapPalette), night = palette(demo_data::kFirstMapNightPalette);
    std::vector<std::pair<std::string, std::vector<Rgb>>> shown = {
        {"inventory", ShownColours(palette(demo_data::kInventoryPalette), {}, 200, ui)}};
    for (size_t n = 0; n < palettes.subfiles.size(); n++)
        if (palettes.subfiles[n].size() == 576)
            shown.push_back({"palette " + std::to_string(n + 1), ShownColours(palettes.subfiles[n], {}, 200, ui)});
    for (int hour = 0; hour < 24; hour++)
        shown.push_back({"map 300 at " + std::to_string(hour), ShownColours(day, night, DaylightTable[hour], ui)});
    ASSERT_GE(shown.size(), 26u);
    ASSERT_GE(gfx.size(), size_t(demo_data::kDemoItemCount) * 256);
    const std::vector<Rgb>& inventory = shown.front().second;
    for (size_t picture = 0; picture < gfx.size() / 256; picture++)
        for (const auto& [name, p] : shown) {
            int changed = 0;
            double lowest = 100, lightest = 0;
            for (size_t y = 0; y < 16; y++)
                for (size_t x = 0; x < 16; x++) {
                    const uint8_t c = gfx[picture * 256 + y * 16 + x];
                    if (!c) continue;
                    changed += p[c].r != inventory[c].r || p[c].g != inventory[c].g || p[c].b != inventory[c].b;
                    if (y < 12) continue;
                    lowest = std::min(lowest, Luminance(p[195]) > Luminance(p[c]) ? Contrast(p[195], p[c]) : 0.0);
                    lightest = std::max(lightest, Luminance(p[c]));
                }
            EXPECT_EQ(changed, 0) << "picture " << picture << " in the " << name << " palette";
            EXPECT_GE(lowest, 3.0) << "picture " << picture << " in the " << name << " palette";
            EXPECT_LE(lightest, 0.05) << "picture " << picture << " in the " << name << " palette";
        }
}

// ---- Every text on its ground --------------------------------------------------------------
//
// A text reads when its glyphs stand out of the ground beside them by a
// contrast of 3 or more: for each colour the demo's font draws an ink in
// (the shades of font 0's images through the text library's ink table), 80
// percent or more of the ground's pixels reach it.

// The colours font 0 (and font 1 too, given 2 fonts) draws ink `ink` in.
std::set<int> GlyphColours(const Tree& t, int ink, size_t fonts = 1) {
    const std::vector<Bytes> images = DemoFonts(t);
    std::set<int> out;
    for (size_t f = 0; f < fonts && f < images.size(); f++)
        for (uint8_t s : images[f])
            if (s) out.insert(InkTable[7 * ink + s]);
    return out;
}

// The share of `ground` (colour index -> pixels) that stands out of colour
// `glyph` by a contrast of 3, in the colours `p`.
double ShareAtThree(const std::map<int, int>& ground, int glyph, const std::vector<Rgb>& p) {
    int all = 0, read = 0;
    for (const auto& [c, n] : ground) {
        all += n;
        if (Contrast(p[size_t(glyph)], p[size_t(c)]) >= 3.0) read += n;
    }
    return all ? double(read) / all : 0.0;
}

// A palette as a screen shows it: its name, its colours (the interface
// colours from 192 on) and whether a recolour table's search leaves its
// cycled colours out (palettes 1, 2 and 47).
struct Shown {
    std::string name;
    std::vector<Rgb> p;
    bool cycled;
};

// Every palette of PALETTE0 as by day, and map 300's at the light of every
// hour (its day and night palettes 1 and 47); none when the library does
// not read.
std::vector<Shown> PalettesShown(const Tree& t, const Bytes& ui) {
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    std::vector<Shown> out;
    if (!xld_writer::Parse(lib.data(), lib.size(), &palettes)) return out;
    const auto palette = [&](uint16_t n) { return palettes.subfiles.at(size_t(xld_writer::SubfileIndex(n))); };
    for (uint16_t n = 1; n <= palettes.subfiles.size(); n++)
        if (palette(n).size() == 576)
            out.push_back({"palette " + std::to_string(n), ShownColours(palette(n), {}, 200, ui), n == 1 || n == 2 || n == 47});
    const Bytes day = palette(demo_data::kFirstMapPalette), night = palette(demo_data::kFirstMapNightPalette);
    for (int hour = 0; hour < 24; hour++)
        out.push_back({"map 300 at " + std::to_string(hour), ShownColours(day, night, DaylightTable[hour], ui), true});
    return out;
}

// PICTURE0 sub-file n as the game shows it: its pixels (ByteRun1 rows) and
// the colours on screen, its colour map in 0-191 and the interface colours.
struct ShownPicture {
    int w = 0, h = 0;
    Bytes px;
    std::vector<Rgb> colours;
};
ShownPicture ReadPicture(const Tree& t, uint16_t n, const Bytes& ui) {
    ShownPicture out;
    xld_writer::Library lib;
    const Bytes& f = t.files.at("XLDLIBS/PICTURE0.XLD");
    if (!xld_writer::Parse(f.data(), f.size(), &lib) || lib.subfiles.size() < n) return out;
    const Bytes& b = lib.subfiles[n - 1];
    auto be = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) v = v << 8 | b[at + size_t(i)];
        return v;
    };
    out.colours.assign(256, Rgb{0, 0, 0});
    for (size_t i = 0; i < 64; i++) out.colours[192 + i] = Triplet(ui, i);
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at + 4));
        const size_t length = be(at + 4, 4), data = at + 8;
        if (data + length > b.size()) return ShownPicture{};
        if (id == "BMHD") out.w = int(be(data, 2)), out.h = int(be(data + 2, 2));
        if (id == "CMAP")
            for (size_t i = 0; i < 192 && 3 * i + 2 < length; i++)
                out.colours[i] = {b[data + 3 * i], b[data + 3 * i + 1], b[data + 3 * i + 2]};
        if (id == "BODY")
            for (size_t i = data; i < data + length && out.px.size() < size_t(out.w * out.h);) {
                const int c = int8_t(b[i++]);  // n >= 0: n + 1 bytes as they are; -127 to -1: the next byte 1 - n times
                if (c >= 0) {
                    if (i + size_t(c) + 1 > data + length) break;
                    out.px.insert(out.px.end(), b.begin() + long(i), b.begin() + long(i + size_t(c) + 1));
                    i += size_t(c) + 1;
                } else if (c > -128 && i < data + length) {
                    out.px.insert(out.px.end(), size_t(1 - c), b[i++]);
                }
            }
        at = data + length + (length & 1);
    }
    if (out.px.size() != size_t(out.w * out.h)) return ShownPicture{};
    return out;
}

// The interface's grounds, in every palette they are shown in: a window's
// tiled ground (the game's two patterns, the window texture) over a map by
// day, over map 300 at the light of every hour, in the inventory's, the
// automap's and every battle's palette and over each main-menu picture (the
// Load list's rows); the slab's view area in the inventory's palette (the
// inventory's displays, counters and buttons: the Formation button, the page
// buttons "1" to "3"). Each plain, and inside a box as the widgets draw it:
// highlighted (a fifth toward white: a highlighted menu entry, list row or
// button, a conversation's highlighted topic) and pressed (three tenths
// toward black: a pressed entry or button, a text input's field), a shading
// table's nearest colour of the palette shown. On each, every ink the
// interface prints there reads: ink 1 (texts, labels, names), ink 2 (a
// conversation's topics and speakers, item names), ink 6 (refused entries,
// conditions) and ink 8 (the Load list's empty slots) on a window, the text
// cursor's colour 194 in its field; inks 1 and 6 on the slab. (The old
// ground took ink 6 to 1.87 and ink 2 to 2.01 on its lightest brown, ink 1
// to 2.49 at the slab's foot, where the page buttons stand.)
TEST(DemoColours, EveryInkReadsOnTheInterfacesGrounds) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    const Bytes& slab = t.files.at("XLDLIBS/SLAB");
    ASSERT_EQ(ui.size(), 192u);
    ASSERT_EQ(slab.size(), 360u * 240u);
    xld_writer::Library palettes;
    const Bytes& lib = t.files.at("XLDLIBS/PALETTE0.XLD");
    ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &palettes));
    const auto palette = [&](uint16_t n) { return palettes.subfiles.at(size_t(xld_writer::SubfileIndex(n))); };
    std::vector<Shown> window_palettes = PalettesShown(t, ui);
    for (uint16_t n = 20; n <= 27; n++) {
        const ShownPicture m = ReadPicture(t, n, ui);
        ASSERT_FALSE(m.px.empty()) << "picture " << n;
        for (bool cycled : {false, true})
            window_palettes.push_back({"main-menu picture " + std::to_string(n), m.colours, cycled});
    }
    ASSERT_GE(window_palettes.size(), 60u);
    const std::vector<Shown> inventory = {
        {"the inventory's palette", ShownColours(palette(demo_data::kInventoryPalette), {}, 200, ui), false}};

    std::map<int, int> window_ground, slab_ground;
    for (const auto& pattern : Window_graphics.patterns)
        for (uint8_t c : pattern) window_ground[c]++;
    for (size_t i = 0; i < 360u * 192u; i++) slab_ground[slab[i]]++;
    std::set<int> window_inks, slab_inks;
    for (int ink : {1, 2, 6, 8})
        for (int c : GlyphColours(t, ink)) window_inks.insert(c);
    window_inks.insert(194);  // the text cursor
    for (int ink : {1, 6})
        for (int c : GlyphColours(t, ink)) slab_inks.insert(c);
    ASSERT_GE(window_inks.size(), 5u);

    const struct {
        const char* name;
        const std::map<int, int>& ground;
        const std::vector<Shown>& shown;
        const std::set<int>& inks;
    } kGrounds[] = {{"a window's ground", window_ground, window_palettes, window_inks},
                    {"the slab", slab_ground, inventory, slab_inks}};
    const struct {
        const char* name;
        Rgb to;
        int percent;
    } kLooks[] = {{"plain", {0, 0, 0}, 0}, {"highlighted", {255, 255, 255}, 20}, {"pressed", {0, 0, 0}, 30}};
    // Each ink on each ground and look reported once, in the palette where it
    // reads least.
    for (const auto& g : kGrounds)
        for (const auto& look : kLooks)
            for (int ink : g.inks) {
                double least = 1;
                std::string where;
                for (const Shown& s : g.shown) {
                    std::map<int, int> shaded;
                    for (const auto& [c, n] : g.ground)
                        shaded[look.percent ? Nearest(s.p, s.cycled, Mixed(s.p[size_t(c)], look.to, look.percent)) : c] += n;
                    const double share = ShareAtThree(shaded, ink, s.p);
                    if (share < least) least = share, where = s.name;
                }
                EXPECT_GE(least, 0.8) << "colour " << ink << " on " << g.name << ", " << look.name << ", in " << where;
            }
}

// Texts the game prints over pictures of the demo's own: the version line
// (ink 7, at (5, 167), up to about 250 pixels long: "Velmor DEMO v1.38
// (created on Jul 25 1996 12:39:09)") on each main-menu picture, 20-27; the
// chest's and the loot's titles (ink 1, centred over x 4 to 130 from row 1)
// on the chest pictures 11 and 12 and the loot picture 14; a battle's damage
// number (ink 7, centred in the square's width from the damage star's row
// 14) on the star. The ground beside the glyphs, the rows from one above
// their cells to one below their shadow, reads at 3 for 80 percent or more
// (the old pictures left the version line 0 to 58 percent of them, the
// titles' green 2.89, the star's light grey 2.10).
TEST(DemoColours, TextsOverPicturesReadOnThem) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    struct Case {
        std::string name;
        ShownPicture picture;
        int x, y, w, h, ink;
    };
    std::vector<Case> cases;
    for (uint16_t n = 20; n <= 27; n++)
        cases.push_back({"the version line on picture " + std::to_string(n), ReadPicture(t, n, ui), 5, 166, 250, 11, 7});
    for (uint16_t n : {demo_data::kChestPictureEmpty, demo_data::kChestPictureFilled, demo_data::kLootPicture})
        cases.push_back({"the title on picture " + std::to_string(n), ReadPicture(t, n, ui), 4, 0, 127, 11, 1});
    ShownPicture star;
    star.w = star.h = DAMAGE_STAR_SIZE;
    star.px.assign(std::begin(Tactical_pictures.damage_star), std::end(Tactical_pictures.damage_star));
    star.colours = ShownColours(Bytes(576, 0), {}, 200, ui);
    cases.push_back({"a damage number on the star", star, 6, 13, 20, 10, 7});
    for (const Case& c : cases) {
        ASSERT_GE(c.picture.w, c.x + c.w) << c.name;
        ASSERT_GE(c.picture.h, c.y + c.h) << c.name;
        std::map<int, int> ground;
        for (int y = c.y; y < c.y + c.h; y++)
            for (int x = c.x; x < c.x + c.w; x++) ground[c.picture.px[size_t(y * c.picture.w + x)]]++;
        ASSERT_EQ(ground.count(0), 0u) << c.name << ": the ground is the picture's";
        for (int ink : GlyphColours(t, c.ink))
            EXPECT_GE(ShareAtThree(ground, ink, c.picture.colours), 0.8) << c.name << ", colour " << ink;
    }
}

// The CIE L*a*b* (1976) of a colour: sRGB over the D65 white.
std::array<double, 3> Lab(Rgb c) {
    auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
    const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
                           (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
    double f[3];
    for (int i = 0; i < 3; i++)
        f[i] = xyz[i] > 216.0 / 24389 ? std::cbrt(xyz[i]) : (24389.0 / 27 * xyz[i] + 16) / 116;
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}
double LabDistance(Rgb a, Rgb b) {
    const auto x = Lab(a), y = Lab(b);
    return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
}

// A refused entry (ink 6) looks refused beside an offered one (ink 1): every
// colour the demo's fonts draw ink 6 in lies 40 or more from every colour
// they draw ink 1 in, in CIE L*a*b* (the 1976 difference); that it reads on
// the windows' ground, highlighted too, EveryInkReadsOnTheInterfacesGrounds
// holds. (The pale rose before lay 20 from ink 1's white.)
TEST(DemoColours, ARefusedEntryIsToldFromWhite) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const std::set<int> refused = GlyphColours(t, 6, 2), offered = GlyphColours(t, 1, 2);
    ASSERT_FALSE(refused.empty());
    ASSERT_FALSE(offered.empty());
    for (int a : refused)
        for (int b : offered) {
            const Rgb ra = Triplet(ui, size_t(a - 192)), rb = Triplet(ui, size_t(b - 192));
            EXPECT_GE(LabDistance(ra, rb), 40.0)
                << "ink 6's colour " << a << " (" << ra.r << ", " << ra.g << ", " << ra.b << ") against ink 1's " << b
                << " (" << rb.r << ", " << rb.g << ", " << rb.b << ")";
        }
}

// A change of a member's life points shows for 20 updates on the status
// band as a number in ink 7 (the text cursor's light grey) over a splash:
// healing at (1 + 28 i, 16), damage at (2 + 28 i, 19), centred in 32
// pixels, the splash at (3 + 28 i, 5), over the band's ground (the slab's
// rows 192 on), the portraits (lowered at y 5, the active member's raised
// at y 2 and drawn last) with a member's condition marker at portrait +
// (14, 11), and the splash the member before may show at the same time.
// Every number it can show, 1 to 32767, each of its digits where it stands,
// for each member, each active member, with and without a condition and
// with the member before showing no splash or either: 80 percent or more of
// the ground beside its glyphs (the pixels next to a glyph pixel that the
// number and its shadow leave) stands out of the glyphs by a contrast of 3,
// in every palette the status band shows with (the maps' by day, map 300's
// at every hour, the inventory's and the battles'). (The light splashes
// before left a "1" 1 of the 14 pixels beside it on the healing disc, none
// on the starburst.)
TEST(DemoColours, PointChangesReadOnTheirSplashes) {
    const Tree& t = WrittenDemo();
    ASSERT_FALSE(t.files.empty());
    const Bytes& ui = t.files.at("XLDLIBS/PALETTE.000");
    ASSERT_EQ(ui.size(), 192u);
    const std::vector<Shown> shown = PalettesShown(t, ui);
    ASSERT_GE(shown.size(), 40u);
    const std::vector<Bytes> fonts = DemoFonts(t);
    ASSERT_FALSE(fonts.empty());

    // Each number's pixels printed from (0, 0): the glyphs' (ink 7) and the
    // ground's beside them.
    constexpr int kInk = 7, kGlyph = 194, kLargest = 32767;
    // The window read under a number: 35 x 10 pixels from one column left
    // of its field and one row above it; a pixel (x, y) of the number
    // printed from (0, 0) lies at offset y x 35 + x of its origin there
    // (printed from (2, 2) below, so that the ground left of it and above
    // it is in the picture).
    constexpr int kWindowWidth = 35, kWindowHeight = 10;
    struct Number {
        int width;
        std::vector<int> ground;
    };
    std::vector<Number> numbers(kLargest + 1);
    const Bytes& images = fonts[0];
    for (int n = 1; n <= kLargest; n++) {
        const std::string s = std::to_string(n);
        text_reference::Picture p(40, 12, 0, 0, 40, 12);
        text_reference::ref_print(p, 0, text_reference::NORS, 2, 2, s, kInk, 0, 6, &images);
        Number& out = numbers[size_t(n)];
        out.width = 0;
        for (char c : s) out.width += text_reference::ref_width(0, text_reference::NORS, text_reference::ref_glyph(c)) + 1;
        std::vector<uint8_t> beside(p.px.size(), 0);
        for (int y = 1; y + 1 < p.h; y++)
            for (int x = 1; x + 1 < p.w; x++)
                if (p.px[size_t(y * p.w + x)] == kGlyph)
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++) beside[size_t((y + dy) * p.w + x + dx)] = 1;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++)
                if (beside[size_t(y * p.w + x)] && p.px[size_t(y * p.w + x)] == 0)
                    out.ground.push_back((y - 2) * kWindowWidth + x - 2);
        ASSERT_FALSE(out.ground.empty()) << s;
    }

    // The colours that stand out of the glyphs by 3 in every palette, and in
    // each.
    std::vector<std::array<bool, 256>> reads(shown.size());
    std::array<bool, 256> reads_everywhere{};
    reads_everywhere.fill(true);
    for (size_t k = 0; k < shown.size(); k++)
        for (int c = 0; c < 256; c++) {
            reads[k][size_t(c)] = Contrast(shown[k].p[kGlyph], shown[k].p[size_t(c)]) >= 3.0;
            reads_everywhere[size_t(c)] = reads_everywhere[size_t(c)] && reads[k][size_t(c)];
        }

    const Bytes& slab = t.files.at("XLDLIBS/SLAB");
    ASSERT_EQ(slab.size(), 360u * 240u);
    xld_writer::Library portraits;
    const Bytes& port = t.files.at("XLDLIBS/SMLPORT0.XLD");
    ASSERT_TRUE(xld_writer::Parse(port.data(), port.size(), &portraits));
    ASSERT_FALSE(portraits.subfiles.empty());
    ASSERT_EQ(portraits.subfiles[0].size(), 34u * 37u);
    constexpr int kBandHeight = 48;
    const struct {
        const char* name;
        const SplashPicture& splash;
        int x, y;
    } kKinds[] = {{"healing", Heal_splash_image, 1, 16}, {"damage", Damage_splash_image, 2, 19}};
    for (const auto& kind : kKinds) {
        double least = 1;
        std::string where;
        std::set<Bytes> seen;  // the grounds under the number already read
        for (int member = 1; member <= 6; member++)
            for (int active = 1; active <= 6; active++)
                for (int before = 0; before < 3; before++)
                    for (bool condition : {false, true}) {
                        if (before && member == 1) continue;
                        Bytes band(360u * kBandHeight, 0);
                        std::copy(slab.begin() + 192 * 360, slab.end(), band.begin());
                        auto put = [&](int x0, int y0, int w, int h, const uint8_t* px) {
                            for (int y = 0; y < h; y++)
                                for (int x = 0; x < w; x++)
                                    if (px[y * w + x] && y0 + y < kBandHeight) band[size_t((y0 + y) * 360 + x0 + x)] = px[y * w + x];
                        };
                        auto portrait = [&](int m) {
                            const Bytes& pic = portraits.subfiles[size_t(m - 1) % portraits.subfiles.size()];
                            const int x = 4 + 28 * (m - 1), y = m == active ? 2 : 5;
                            if (pic.size() == 34u * 37u) put(x, y, 34, 37, pic.data());
                            if (m == member && condition) put(x + 14, y + 11, 14, 13, &Condition_marker_image.pixels[0][0]);
                        };
                        for (int m = 1; m <= 6; m++)
                            if (m != active) portrait(m);
                        portrait(active);
                        if (before)
                            put(3 + 28 * (member - 2), 5, 32, 32,
                                &(before == 1 ? Heal_splash_image : Damage_splash_image).pixels[0][0]);
                        put(3 + 28 * (member - 1), 5, 32, 32, &kind.splash.pixels[0][0]);
                        // The part any number stands on (from one column left of
                        // the field, one row above the number), read once for each
                        // pattern of colours that read in every palette.
                        const int x0 = kind.x + 28 * (member - 1) - 1, y0 = kind.y - 1;
                        Bytes under, read_everywhere;
                        for (int y = y0; y < y0 + kWindowHeight; y++)
                            for (int x = x0; x < x0 + kWindowWidth; x++) {
                                under.push_back(band[size_t(y * 360 + x)]);
                                read_everywhere.push_back(reads_everywhere[under.back()]);
                            }
                        if (!seen.insert(read_everywhere).second) continue;
                        for (int n = 1; n <= kLargest; n++) {
                            const Number& number = numbers[size_t(n)];
                            // The number's origin in the window.
                            const int at = kWindowWidth + 1 + (32 - number.width) / 2;
                            // (Raw pointers: this loop runs 30 million times, at -O0.)
                            const uint8_t* window = read_everywhere.data() + at;
                            const int* ground = number.ground.data();
                            int read = 0;
                            for (size_t k = 0, size = number.ground.size(); k < size; k++) read += window[ground[k]];
                            double share = double(read) / double(number.ground.size());
                            if (share >= least) continue;
                            std::string in = "every palette";
                            // Below 0.8 with the colours that read in every palette
                            // taken together: the share in the palette where it
                            // reads least.
                            if (share < 0.8) {
                                share = 1;
                                for (size_t k = 0; k < shown.size(); k++) {
                                    int in_palette = 0;
                                    for (int offset : number.ground) in_palette += reads[k][under[size_t(at + offset)]];
                                    const double r = double(in_palette) / double(number.ground.size());
                                    if (r < share)
                                        share = r, in = shown[k].name + ", " + std::to_string(in_palette) + " of " +
                                                        std::to_string(number.ground.size()) + " pixels";
                                }
                            }
                            if (share < least)
                                least = share, where = std::to_string(n) + " of member " + std::to_string(member) +
                                                       " (active " + std::to_string(active) +
                                                       (condition ? ", with a condition" : "") +
                                                       (before ? ", the member before showing a splash" : "") +
                                                       ") in " + in;
                        }
                    }
        EXPECT_GE(least, 0.8) << "a " << kind.name << " number: " << where;
        EXPECT_FALSE(seen.empty()) << kind.name;
    }
}

// The pack of wolves on map 300 is drawn as a beast, not as a person: its
// figure (NPCKL0, by its NPC record's graphics number), walking east or
// west, is wider than high, where every person's figure (the NPCs' of kind
// 1 and the party's, PARTKL0) is higher than wide in every frame; and in
// each frame it covers other pixels than a person's same frame, 40 or more.
// Every frame shows it whole and facing the way it walks (frames 0-2 north,
// seen from behind; 3-5 east; 6-8 south and the poses 12-15, seen from the
// front; 9-11 west): four legs stand on its lowest row; its head, the
// highest part (the top third of the rows it covers), lies 2 pixels or more
// toward the walking side of its middle in the side frames and within one
// of the middle seen from the front or behind; and a face (eyes and nose on
// the fur) shows more colours in the head than the back of the head.
TEST(DemoMap, TheWolfPackHasAWolfsFigure) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library maps, npc_figures, party_figures;
    const Bytes& m = t.files["XLDLIBS/MAPDATA3.XLD"];
    const Bytes& n = t.files["XLDLIBS/NPCKL0.XLD"];
    const Bytes& f = t.files["XLDLIBS/PARTKL0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(m.data(), m.size(), &maps));
    ASSERT_TRUE(xld_writer::Parse(n.data(), n.size(), &npc_figures));
    ASSERT_TRUE(xld_writer::Parse(f.data(), f.size(), &party_figures));
    const Bytes& map = maps.subfiles[0];
    struct Figure {
        int w = 0, h = 0;
        std::vector<Bytes> frames;
    };
    const auto figure = [](const Bytes& g) {
        Figure out;
        if (g.size() < 6) return out;
        out.w = g[0] | g[1] << 8, out.h = g[2] | g[3] << 8;
        const size_t size = size_t(out.w) * size_t(out.h);
        for (size_t at = 6; size && at + size <= g.size(); at += size)
            out.frames.emplace_back(g.begin() + long(at), g.begin() + long(at + size));
        return out;
    };
    const auto npc_figure = [&](uint16_t graphics) {
        const int i = xld_writer::SubfileIndex(graphics);
        return i >= 0 && size_t(i) < npc_figures.subfiles.size() ? figure(npc_figures.subfiles[size_t(i)]) : Figure{};
    };
    Figure wolf;
    std::vector<Figure> people;
    for (int r = 0; r < 32; r++) {
        const uint8_t* rec = &map[10 + 10 * size_t(r)];
        if (!rec[0]) continue;
        const uint16_t graphics = uint16_t(rec[4] | rec[5] << 8);
        if ((rec[6] & 7) == 2) wolf = npc_figure(graphics);
        if ((rec[6] & 7) == 1) people.push_back(npc_figure(graphics));
    }
    for (const Bytes& g : party_figures.subfiles)
        if (!g.empty()) people.push_back(figure(g));
    ASSERT_EQ(wolf.frames.size(), 16u);
    ASSERT_GE(people.size(), 3u);
    // The covered pixels' bounding box of a frame: width, height.
    const auto extent = [](const Figure& g, size_t frame) {
        int x0 = g.w, x1 = -1, y0 = g.h, y1 = -1;
        for (int y = 0; y < g.h; y++)
            for (int x = 0; x < g.w; x++)
                if (g.frames[frame][size_t(y * g.w + x)]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        return std::pair{x1 - x0 + 1, y1 - y0 + 1};
    };
    for (const size_t frame : {3u, 4u, 5u, 9u, 10u, 11u}) {
        const auto [w, h] = extent(wolf, frame);
        EXPECT_GT(w, h) << "the wolf's frame " << frame;
    }
    // Of frame f: the covered pixels, the runs of them on the lowest row
    // covered, the mean column of all and of the head, the head's colours.
    struct Seen {
        int covered = 0, legs = 0;
        double middle = 0, head = 0;
        std::set<uint8_t> head_colours;
    };
    const auto seen = [&](size_t f) {
        Seen s;
        const Bytes& px = wolf.frames[f];
        int top = wolf.h, bottom = -1;
        for (int y = 0; y < wolf.h; y++)
            for (int x = 0; x < wolf.w; x++)
                if (px[size_t(y * wolf.w + x)]) top = std::min(top, y), bottom = std::max(bottom, y);
        if (bottom < 0) return s;
        const int head_rows = (bottom - top + 1) / 3;
        int head_pixels = 0;
        for (int y = top; y <= bottom; y++)
            for (int x = 0; x < wolf.w; x++) {
                const uint8_t c = px[size_t(y * wolf.w + x)];
                if (!c) continue;
                s.covered++, s.middle += x;
                if (y < top + head_rows) head_pixels++, s.head += x, s.head_colours.insert(c);
                if (y == bottom && (x == 0 || !px[size_t(y * wolf.w + x - 1)])) s.legs++;
            }
        s.middle /= s.covered, s.head /= head_pixels;
        return s;
    };
    for (size_t f = 0; f < 16; f++) {
        SCOPED_TRACE("the wolf's frame " + std::to_string(f));
        const Seen s = seen(f);
        ASSERT_GE(s.covered, 60);
        EXPECT_EQ(s.legs, 4);
        const int east = f >= 3 && f <= 5 ? 1 : f >= 9 && f <= 11 ? -1 : 0;
        const std::string head = "head at " + std::to_string(s.head) + ", middle " + std::to_string(s.middle);
        if (east) {
            EXPECT_GE(east * (s.head - s.middle), 2.0) << head;
        } else {
            EXPECT_LE(std::abs(s.head - s.middle), 1.0) << head;
        }
        for (size_t behind = 0; !east && f >= 3 && behind < 3; behind++)
            EXPECT_GT(s.head_colours.size(), seen(behind).head_colours.size()) << "the face against frame " << behind;
    }
    for (size_t k = 0; k < people.size(); k++) {
        const Figure& person = people[k];
        ASSERT_EQ(person.frames.size(), 16u) << "person " << k;
        ASSERT_EQ(std::pair(person.w, person.h), std::pair(wolf.w, wolf.h)) << "person " << k;
        for (size_t frame = 0; frame < 16; frame++) {
            const auto [w, h] = extent(person, frame);
            EXPECT_GT(h, w) << "person " << k << " frame " << frame;
            int shape = 0;
            for (size_t i = 0; i < person.frames[frame].size(); i++)
                shape += (person.frames[frame][i] != 0) != (wolf.frames[frame][i] != 0);
            EXPECT_GE(shape, 40) << "person " << k << " frame " << frame;
        }
    }
}

// The 3D map's battles stand in a stone vault: the map's header names its
// background (its floors name none), whose every pixel is of the map
// palette's stone ramp (colours 97-128), where the other backgrounds show
// sky (the water ramp, 65-96) above their hills.
TEST(DemoCombatArt, TheColdStepsFightInAStoneVault) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library maps, backgrounds;
    const Bytes& m = t.files["XLDLIBS/MAPDATA3.XLD"];
    ASSERT_TRUE(xld_writer::Parse(m.data(), m.size(), &maps));
    ASSERT_GE(maps.subfiles.size(), size_t(demo_data::kDungeonMap % 100 + 1));
    EXPECT_EQ(maps.subfiles[demo_data::kDungeonMap % 100][7], demo_data::kDungeonCombatBackground);
    const Bytes& b = t.files["XLDLIBS/COMBACK0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(b.data(), b.size(), &backgrounds));
    ASSERT_EQ(backgrounds.subfiles.size(), size_t(demo_data::kCombatBackgrounds));
    for (int n = 1; n <= demo_data::kCombatBackgrounds; n++) {
        SCOPED_TRACE(n);
        const Bytes& art = backgrounds.subfiles[size_t(n - 1)];
        const auto stone = std::count_if(art.begin(), art.end(), [](uint8_t c) { return c >= 97 && c <= 128; });
        const auto sky = std::count_if(art.begin(), art.end(), [](uint8_t c) { return c >= 65 && c <= 96; });
        if (n == demo_data::kDungeonCombatBackground) {
            EXPECT_EQ(size_t(stone), art.size());
        } else {
            EXPECT_GT(sky, 0);
        }
    }
}

// The combat view's files: blend tables for every combat palette a tree
// holds (here palette 24 of background 2, put in by the test), the check's
// own reading of the rule, and the faults it finds.
TEST(DemoCombatView, BlendTablesFollowTheTreesCombatPalettes) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library palettes;
    const Bytes& lib = t.files["XLDLIBS/PALETTE0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(lib.data(), lib.size(), &palettes));
    Bytes palette(576);
    for (size_t i = 3; i < palette.size(); i++) palette[i] = uint8_t(i * 37 % 251);
    const size_t index = size_t(xld_writer::SubfileIndex(demo_data::kCombatPalettes[1]));
    if (palettes.subfiles.size() <= index) palettes.subfiles.resize(index + 1);
    palettes.subfiles[index] = palette;
    t.files["XLDLIBS/PALETTE0.XLD"] = xld_writer::Build(palettes.subfiles);
    demo_data::Add_combat_view_files(t);

    std::vector<Bytes> tables;
    OnlySubfile(t, "XLDLIBS/TRANSTB0.XLD", &tables);
    ASSERT_GE(tables.size(), 2u);
    ASSERT_EQ(tables[1].size(), 3u * 65536);
    EXPECT_EQ(tables[1], demo_data::Blend_tables(palette));
    for (int k = 0; k < 3; k++)
        for (int v = 0; v < 256; v++) {
            EXPECT_EQ(tables[1][size_t(k * 65536 + v * 256 + 77)], demo_data::Blend_entry(palette, k, uint8_t(v), 77));
            EXPECT_EQ(tables[1][size_t(k * 65536 + 131 * 256 + v)], demo_data::Blend_entry(palette, k, 131, uint8_t(v)));
        }
    std::vector<std::string> problems;
    EXPECT_TRUE(demo_data::Check_tree(t, &problems)) << (problems.empty() ? "" : problems[0]);

    const auto finds = [](const Tree& copy, const char* finding, Expect cls = kError) {
        ExpectFinding(copy, cls, finding, finding);
    };
    Tree changed = t;
    std::vector<Bytes> all;
    OnlySubfile(changed, "XLDLIBS/TRANSTB0.XLD", &all);
    all[1][size_t(65536 + 30 * 256 + 45)] ^= 1;
    Rebuild(changed, "XLDLIBS/TRANSTB0.XLD", all);
    // Another blend is the demo's convention; fewer than the three tables
    // that draw modes 4, 7 and 8 read is an error, more are never read.
    finds(changed, "table 1 entry 30, 45 is not palette 24's blend", kStrict);
    all[1].resize(65536);
    Rebuild(changed, "XLDLIBS/TRANSTB0.XLD", all);
    finds(changed, "65536 bytes, fewer than three blend tables");
    all[1] = demo_data::Blend_tables(palette);
    all[1].resize(4 * 65536, 7);
    Rebuild(changed, "XLDLIBS/TRANSTB0.XLD", all);
    std::vector<std::string> longer;
    EXPECT_TRUE(demo_data::Check_tree(changed, &longer) && longer.empty()) << Lines(longer);
    changed = t;
    OnlySubfile(changed, "XLDLIBS/COMGFX0.XLD", &all);
    // The builders' own ground effect and burst, the shows' and spells'
    // graphics and the missiles up to 85, nothing between.
    ASSERT_EQ(all.size(), size_t(demo_data::kLastCombatGraphics));
    EXPECT_EQ(all[36][5], demo_data::kGroundEffectFrames);
    EXPECT_EQ(all[53][5], demo_data::kBurstFrames);
    EXPECT_EQ(all[demo_data::kTrapStrikerGraphics - 1][5], demo_data::kTrapStrikerFrames);
    EXPECT_TRUE(all[18].empty());
    // The glows' cores and halos and the vortex.
    EXPECT_FALSE(all[11].empty() || all[16].empty() || all[56].empty());
    for (const uint16_t n : demo_data::kBeamHaloOrbGraphics) EXPECT_FALSE(all[n - 1u].empty()) << n;
    for (const uint16_t n : demo_data::kColumnKillSpellGraphics) EXPECT_FALSE(all[n - 1u].empty()) << n;
    all[4].pop_back();
    all[6][5] = 0;
    all[36][5] = 0;
    all[53].resize(all[53].size() - 1);
    all[demo_data::kColumnBaseGraphics - 1].resize(4);
    Rebuild(changed, "XLDLIBS/COMGFX0.XLD", all);
    finds(changed, "COMGFX0.XLD 5: frame 3 runs past the block");
    finds(changed, "COMGFX0.XLD 7: holds no frame");
    finds(changed, "COMGFX0.XLD 37: holds no frame");
    finds(changed, "COMGFX0.XLD 54: frame 2 runs past the block");
    finds(changed, "COMGFX0.XLD 55: ");
    all[53].clear();
    Rebuild(changed, "XLDLIBS/COMGFX0.XLD", all);
    finds(changed, "sub-file 54 missing or empty");
}


// What the combat view reads of the generated monsters, at the offsets of
// the record (940 graphics, 941 ping-pong mask, 944 lists, 1200 lengths,
// 1208 Y level, 1210 and 1212 sizes), against what the shows need of them.
TEST(DemoCombatArt, DebugBattleShowsEveryDisplayKindAndEachAnimationCase) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    std::vector<Bytes> monsters, groups, graphics, icons;
    OnlySubfile(t, "XLDLIBS/MONCHAR0.XLD", &monsters);
    OnlySubfile(t, "XLDLIBS/MONGRP0.XLD", &groups);
    OnlySubfile(t, "XLDLIBS/MONGFX0.XLD", &graphics);
    OnlySubfile(t, "XLDLIBS/TACTICO0.XLD", &icons);
    ASSERT_EQ(monsters.size(), size_t(demo_data::kMonsterCharacters));
    const auto u16 = [](const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };

    std::set<int> kinds;
    const Bytes& debug = groups[demo_data::kDebugBattleGroup - 1];
    for (size_t square = 0; square < 18; square++)
        if (const uint16_t m = u16(debug, 2 * square)) kinds.insert(monsters[m - 1u][13]);
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4}));

    int ping_pong = 0, without_death_and_rise = 0, with_them = 0, flying = 0, dissolving = 0;
    std::set<Bytes> rest_pictures;
    for (const Bytes& m : monsters) {
        ASSERT_EQ(m.size(), size_t(demo_data::kMonsterSize));
        const uint8_t g = m[940];
        SCOPED_TRACE(int(g));
        ASSERT_GE(graphics.size(), g);
        std::vector<demo_data::Picture> frames;
        ASSERT_TRUE(demo_data::Read_graphics_block(graphics[g - 1u], &frames));
        ASSERT_EQ(frames.size(), 2u * demo_data::kMonsterPictures);
        for (size_t k = 0; k < frames.size(); k += 2)
            EXPECT_EQ(frames[k + 1].w, frames[k].w) << "the shadow of picture " << k / 2;
        for (int a = 0; a < 8; a++) {
            const uint8_t length = m[1200 + size_t(a)];
            if (length >= 3 && (m[941] >> a & 1)) ping_pong++;
            for (size_t k = 0; k < length; k++) EXPECT_LT(m[944 + 32 * size_t(a) + k], demo_data::kMonsterPictures);
        }
        // Animation 0 starts on its rest picture; a death ends on the body.
        if (m[1205]) {
            EXPECT_EQ(m[944 + 32 * 5 + m[1205] - 1], 9);
        }
        if (!m[1205] && !m[1206]) without_death_and_rise++;
        if (m[1205] && m[1206]) with_them++;
        flying += int16_t(u16(m, 1208)) < 0;
        EXPECT_GT(u16(m, 1210), 0);
        EXPECT_GT(u16(m, 1212), 0);
        // A dissolving body is shown only by the deaths of kinds 1 and 2.
        if (m[14] & 0x44) {
            dissolving++;
            EXPECT_LE(m[13], 2);
        }
        rest_pictures.insert(frames[2u * m[944]].px);
        // The icon: the 32 x 48 pixels alone at graphics number + 12.
        ASSERT_GE(icons.size(), size_t(g + demo_data::kMonsterIconOffset));
        EXPECT_EQ(icons[g + demo_data::kMonsterIconOffset - 1u].size(), 32u * 48);
    }
    EXPECT_GE(ping_pong, 1);
    EXPECT_GE(without_death_and_rise, 1);
    EXPECT_GE(with_them, 1);
    EXPECT_GE(flying, 1);
    EXPECT_GE(dissolving, 1);
    EXPECT_EQ(rest_pictures.size(), monsters.size()) << "each monster looks its own";
    // The party's icons stay at their character numbers.
    for (int c = 1; c <= demo_data::kTacticalIcons; c++) EXPECT_EQ(icons[size_t(c - 1)].size(), 32u * 48);
}

TEST(DemoCombatArt, CheckFindsFaultsOfTheMonsterAndShowGraphics) {
    Tree built;
    demo_data::Build_demo_tree(&built);
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        const char* finding;
        Expect cls = kError;
    };
    const auto monster = [](Tree& t, size_t n, const std::function<void(Bytes&)>& f) {
        std::vector<Bytes> all;
        f(SubfileOf(t, "XLDLIBS/MONCHAR0.XLD", n, &all));
        Rebuild(t, "XLDLIBS/MONCHAR0.XLD", all);
    };
    const Case cases[] = {
        {"a frame list showing a picture the graphics lack",
         [&](Tree& t) { monster(t, 2, [](Bytes& m) { m[944 + 32 * 4 + 1] = demo_data::kMonsterPictures; }); },
         "MONCHAR0.XLD 2: animation 4 entry 1 shows picture 10 of 10"},
        {"a monster floating out of the view",
         [&](Tree& t) { monster(t, 3, [](Bytes& m) { m[1208] = 0x9C, m[1209] = 0xFF; }); },
         "MONCHAR0.XLD 3: Y level -100 outside", kStrict},
        {"a monster of size 0",
         [&](Tree& t) { monster(t, 1, [](Bytes& m) { m[1212] = m[1213] = 0; }); }, "MONCHAR0.XLD 1: size 0%", kStrict},
        {"monster graphics with a picture and no shadow",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& g = SubfileOf(t, "XLDLIBS/MONGFX0.XLD", 4, &all);
             g[5] = uint8_t(g[5] - 1);
             Rebuild(t, "XLDLIBS/MONGFX0.XLD", all);
         },
         "MONGFX0.XLD 4: 19 frames, not pairs"},
        {"monster graphics in an interface colour",
         [](Tree& t) {
             std::vector<Bytes> all;
             SubfileOf(t, "XLDLIBS/MONGFX0.XLD", 3, &all)[6] = 200;
             Rebuild(t, "XLDLIBS/MONGFX0.XLD", all);
         },
         "MONGFX0.XLD 3: frame 0 holds colour 200", kStrict},
        {"a monster's icon missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             OnlySubfile(t, "XLDLIBS/TACTICO0.XLD", &all);
             all.resize(demo_data::kMonsterIconOffset + 4);
             Rebuild(t, "XLDLIBS/TACTICO0.XLD", all);
         },
         "TACTICO0.XLD: sub-file 17"},
        {"a dissolving body one frame short",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& g = SubfileOf(t, "XLDLIBS/COMGFX0.XLD", demo_data::kDissolveGraphics, &all);
             g[5] = demo_data::kDissolveFrames - 1;
             Rebuild(t, "XLDLIBS/COMGFX0.XLD", all);
         },
         "COMGFX0.XLD 43: 14 frames, the dissolving body rises in 15 steps", kStrict},
        {"a missile picture missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             SubfileOf(t, "XLDLIBS/COMGFX0.XLD", 77, &all).clear();
             Rebuild(t, "XLDLIBS/COMGFX0.XLD", all);
         },
         "COMGFX0.XLD: sub-file 77"},
        {"the trap's striker one frame short",
         [](Tree& t) {
             std::vector<Bytes> all;
             Bytes& g = SubfileOf(t, "XLDLIBS/COMGFX0.XLD", demo_data::kTrapStrikerGraphics, &all);
             g[5] = demo_data::kTrapStrikerFrames - 1;
             Rebuild(t, "XLDLIBS/COMGFX0.XLD", all);
         },
         "COMGFX0.XLD 44: 21 frames, the striker's path has 22", kStrict},
        {"the removal's sound missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             SubfileOf(t, "XLDLIBS/SAMPLES2.XLD", 221 % 100 + 1, &all).clear();  // index 21 of library 2
             Rebuild(t, "XLDLIBS/SAMPLES2.XLD", all);
         },
         "SAMPLES2.XLD: sub-file 221", kWarning},
        {"the storm's closing rumble missing",
         [](Tree& t) {
             std::vector<Bytes> all;
             SubfileOf(t, "XLDLIBS/SAMPLES2.XLD", demo_data::kStormEndSample % 100 + 1, &all).clear();
             Rebuild(t, "XLDLIBS/SAMPLES2.XLD", all);
         },
         "SAMPLES2.XLD: sub-file 241", kWarning},
        {"a weapon flying projectile type 10",
         [](Tree& t) { t.files["XLDLIBS/ITEMLIST.DAT"][40 * (demo_data::kSlingItem - 1) + 20] = 10; },
         "item 20 flies projectile type 10, beyond 9"},
    };
    for (const Case& c : cases) {
        Tree t = built;
        c.change(t);
        ExpectFinding(t, c.cls, c.finding, c.what);
    }
}

// The long-range weapons and what they fly: the bow fires the arrows'
// class, the arrows are ammunition (type 7) of it, and each names a
// missile whose pictures point along their way (right and away up the
// screen to the right, left and towards the opposite way: the same
// picture turned half round).
TEST(DemoCombatArt, WeaponsFlyMissilesThatPointTheirWay) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    const Bytes& items = t.files["XLDLIBS/ITEMLIST.DAT"];
    const auto item = [&](int n, size_t at) { return items[40 * size_t(n - 1) + at]; };
    EXPECT_EQ(item(demo_data::kBowItem, 1), 6);
    EXPECT_EQ(item(demo_data::kArrowsItem, 1), 7);
    EXPECT_NE(item(demo_data::kBowItem, 14), 0);
    EXPECT_EQ(item(demo_data::kArrowsItem, 14), item(demo_data::kBowItem, 14));
    EXPECT_NE(item(demo_data::kSlingItem, 14), item(demo_data::kBowItem, 14));
    EXPECT_NE(item(demo_data::kArrowsItem, 20), 0);
    EXPECT_NE(item(demo_data::kSlingItem, 20), item(demo_data::kArrowsItem, 20));

    std::vector<Bytes> all;
    OnlySubfile(t, "XLDLIBS/COMGFX0.XLD", &all);
    const auto frame0 = [&](uint16_t n) {
        std::vector<demo_data::Picture> f;
        EXPECT_TRUE(demo_data::Read_graphics_block(all[n - 1u], &f)) << n;
        return f.empty() ? demo_data::Picture{} : f[0];
    };
    for (int type : {0, 1, 3, 4, 8, 9}) {
        SCOPED_TRACE(type);
        const demo_data::Picture away = frame0(demo_data::kProjectiles[type][0]);
        const demo_data::Picture towards = frame0(demo_data::kProjectiles[type][3]);
        const demo_data::Picture left_away = frame0(demo_data::kProjectiles[type][1]);
        ASSERT_EQ(away.w, 16);
        // Ink along the rising diagonal: x grows as y falls.
        long slope = 0, slope_left = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                if (away.px[size_t(y * 16 + x)]) slope += (x - 8) * (y - 8);
                if (left_away.px[size_t(y * 16 + x)]) slope_left += (x - 8) * (y - 8);
                if (x && y) {
                    EXPECT_EQ(away.px[size_t(y * 16 + x)], towards.px[size_t((16 - y) * 16 + 16 - x)]);
                }
            }
        EXPECT_LT(slope, 0);
        EXPECT_GT(slope_left, 0);
    }
}

// Every system text number that the game shows has a wording of its own:
// these read "(unused)" before, among them the combat actions' messages,
// the formation button's description and the refusals of the member and
// item requesters.
TEST(DemoTexts, EveryNumberTheGameShowsIsWorded) {
    for (int n : {129, 195, 196, 443, 444, 445, 446, 449, 451, 452, 453, 454, 455, 541, 544, 567, 568, 627, 666, 718})
        EXPECT_NE(demo_data::System_text(n), "(unused)") << n;
}

// Every use of the system texts whose numbers serve more than one place, or
// whose wording tells what the game does, beside its number: where the game
// shows it and what is true there. A wording that fits one use and misleads
// in another (a refusal worded as a success, an effect the code does not
// have) fails on the use it misleads. Words are matched without case. The
// status line prints a text as it is, without the game's text commands, in
// 176 pixels.
bool Says(const std::string& text, const std::string& word) {
    std::string t = text, w = word;
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t.find(w) != std::string::npos;
}

struct TextUse {
    int number;
    const char* use;
    bool status_line;
    std::vector<std::string> says, never;
};

TEST(DemoTexts, EachUseOfANumberIsWordedForWhatTheGameDoesThere) {
    const TextUse kUses[] = {
        // Temporary effects (combat/temporary_effects.cpp): slot 0 doubles
        // the attacks per round, slot 3 takes a quarter of the life points
        // and raises strength and the combat skills by half.
        {419, "slot 0 starts: the participant's attacks per round double", false, {"%s", "twice"}, {"protect", "ward"}},
        {737, "slot 0 ends: single attacks again", false, {"%s", "usual"}, {"protect", "ward"}},
        {422, "slot 3 starts: strength raised for a quarter of the life points", false, {"%s", "strength"}, {"heal"}},
        {738, "slot 3 ends: the strength goes back", false, {"%s", "strength"}, {}},
        {739, "slot 1 starts: condition 4, no action but a magic item", false, {"%s", "paralysed"}, {}},
        {740, "slot 1 ends", false, {"%s", "move"}, {}},
        {627, "slot 2 starts: condition 7 halves the combat skills", false, {"%s", "blind"}, {}},
        {629, "slot 2 ends", false, {"%s", "see"}, {}},
        // Special items put into use (invitems_menu.cpp, 753 + n): bit 0 the
        // direction window, bit 1 the sighting window, bit 3 (the demo's
        // pocket clock) the clock; bit 2 turns on no window.
        {753, "special item 0 turns the direction window on", false, {"way"}, {}},
        {754, "special item 1 turns the sighting window on", false, {"sees"}, {"time"}},
        {755, "special item 2 put into use: no window", false, {"done", "once"}, {"shows", "advanced"}},
        {756, "special item 3 turns the clock window on", false, {"time"}, {"lens"}},
        // ... and 755 the participant menu's Advance refused once the party
        // has advanced this round (combat/participant_menu.cpp).
        {755, "Advance refused: the party advanced this round", true, {"done", "once"}, {"shows", "now", "case"}},
        // The 3D view's pointer (map/map3d_pick.cpp): too far to examine,
        // talk to, touch; a member's portrait while a drag is over it
        // (statarea_members.cpp): the backpack, purse or food is full.
        {596, "3D pointer: too far to examine", true, {"too far"}, {"%"}},
        {596, "portrait under a dragged item: the backpack is full", true, {"room"}, {"give"}},
        {597, "3D pointer: too far to talk to", true, {"too far"}, {"%"}},
        {597, "portrait under dragged gold: the member's purse is full", true, {"gold"}, {"give"}},
        // ... and 597 the refusal of a sale whose gold the purses cannot hold
        // (invitems_menu.cpp, a text window).
        {597, "sale refused: the purses hold no more gold", false, {"gold"}, {"sold", "thank", "done"}},
        {598, "3D pointer: too far to touch", true, {"too far"}, {"%"}},
        {598, "portrait under dragged food: the member's food is full", true, {"food"}, {"give"}},
        // What a conversation partner without an answer says
        // (dialogue/dialogue_entries.cpp): to a word outside and inside the
        // party (497, 498) and to a word not in the dictionary (509, 510),
        // never an item's refusal; the end (503, 504), after which the
        // conversation ends all the same.
        {497, "a word not answered, partner outside the party", false, {"that"}, {"use", "want", "keep"}},
        {498, "a word not answered, partner in the party", false, {"that"}, {"use", "want", "keep"}},
        {499, "an offered item not answered", false, {"want"}, {}},
        {509, "a word not in the dictionary, partner outside the party", false, {"word"}, {"use", "want", "keep"}},
        {510, "a word not in the dictionary, partner in the party", false, {"word"}, {"use", "want", "keep"}},
        {503, "the end not answered: the conversation ends", false, {}, {"not now", "nothing to say"}},
        {504, "the end not answered, partner in the party: it ends", false, {}, {"not now", "nothing to say"}},
        // The item details window's second spell line: the packet's
        // recharges and the item's most (examitem.cpp); the charges stand
        // beside the spell's name.
        {693, "examine details: recharges so far / at most", false, {"recharge"}, {}},
        // 184: the item menu's refusal of an item without charges; the
        // location kind 18 that would share it marks no demo location.
        {184, "item menu: no charges left", true, {"charges"}, {}},
        // The rest spell (party_spells.cpp) refused before 9 hours without rest.
        {413, "rest spell refused: nobody is tired yet", false, {"yet"}, {"rested", "feels"}},
        // The inventory of a member of condition 5 (fled) refused: the member
        // menu's disabled entry (statarea_members.cpp) and the inventory key
        // (party.cpp).
        {757, "inventory refused on the member menu: the member fled", true, {"fled"}, {"{"}},
        {757, "inventory key refused: the member fled", false, {"fled"}, {}},
        // A member's timed spell effects on the condition display
        // (invento_displays.cpp, 670 + slot): damage, protection, resistance.
        {670, "timed effect slot 0: a damage bonus", false, {"damage"}, {"protection"}},
        {671, "timed effect slot 1: a protection bonus", false, {"protection"}, {"strength"}},
        {672, "timed effect slot 2: a magic-resistance bonus", false, {"resist"}, {"light"}},
        // A dead member refused during a battle (party_logic.cpp, the member
        // requester's status line).
        {759, "member requester in a battle: the member is dead", true, {"dead", "not on"}, {}},
        // Condition names (609 + bit) and their announcements (762 + bit),
        // after what each bit does in the game logic.
        {613, "condition 4: cannot act", true, {"paralys"}, {}},
        {766, "condition 4 set", false, {"paralys"}, {}},
        {614, "condition 5: set by fleeing", true, {"fled"}, {"asleep"}},
        {767, "condition 5 set", false, {"fled"}, {"asleep"}},
        {615, "condition 6: no effect", true, {}, {"fright", "fear", "panic"}},
        {616, "condition 7: close and ranged combat halved", true, {"blind"}, {}},
        {617, "condition 8: retreats, neither attacks nor casts", true, {"panic"}, {"drunk"}},
        {770, "condition 8 set", false, {"panic"}, {"drunk"}},
        {618, "condition 9: no action until hurt", true, {"asleep"}, {}},
        {771, "condition 9 set", false, {"asleep"}, {}},
        {619, "condition 10: acts at random, against either side", true, {"confused"}, {"lost"}},
        {772, "condition 10 set", false, {"confused"}, {"lost"}},
        {620, "condition 11: casts no spells", true, {"silenced"}, {"curse"}},
        {773, "condition 11 set", false, {"silenced"}, {"curse"}},
    };
    for (const TextUse& u : kUses) {
        SCOPED_TRACE(testing::Message() << u.number << ", " << u.use);
        const std::string text = demo_data::System_text(u.number);
        for (const std::string& w : u.says) EXPECT_TRUE(Says(text, w)) << "\"" << text << "\" lacks " << w;
        for (const std::string& w : u.never) EXPECT_FALSE(Says(text, w)) << "\"" << text << "\" says " << w;
        if (u.status_line) {
            EXPECT_EQ(text.find('{'), std::string::npos) << text;
            EXPECT_LE(demo_data::Text_width(text), 176) << text << ": wider than the status line";
        }
    }
}

// Each spell's name (202 + 30 x class + number) says what its handler does,
// and only the spells that heal or cure are named so.
TEST(DemoTexts, SpellNamesSayWhatTheirHandlersDo) {
    struct Named {
        int cls, number;
        const char* handler;
        const char* says;
    };
    const Named kSpells[] = {
        {0, 1, "two sprites cover the target, condition 4", "bind"},
        {0, 4, "temporary effect slot 0: twice the attacks", "swift"},
        {0, 9, "heals 25 % of the maximum", "heal"},
        {0, 13, "condition 9: no action until hurt", "slumber"},
        {0, 17, "clears condition 6 (drunk)", "sobr"},
        {0, 18, "clears condition 7 (blinded)", "sight"},
        {0, 19, "clears condition 1 (poisoned)", "poison"},
        {0, 21, "the party light", "light"},
        {1, 1, "clears most conditions and heals", "restore"},
        {1, 2, "shows the automap", "map"},
        {1, 5, "heals 60 % of the maximum", "heal"},
        {1, 10, "condition 11: no spells", "silence"},
        {1, 11, "rest: ends exhaustion, restores the points", "rest"},
        {2, 1, "slot 3: a quarter of the life points for strength", "berserk"},
        {2, 6, "protection and spell resistance of the members", "shield"},
        {2, 7, "heals 40 % of the maximum", "heal"},
        {3, 7, "lays a trap on squares", "trap"},
        {3, 8, "lays a trap on squares", "trap"},
        {3, 13, "protection and spell resistance of the caster", "shield"},
        {3, 15, "removes square effects", "dispel"},
        {5, 1, "condition 8: retreat", "panic"},
        {5, 2, "condition 1: poisoned", "poison"},
        {5, 3, "condition 11: no spells", "silence"},
        {5, 4, "condition 2: diseased", "plague"},
    };
    for (const Named& s : kSpells)
        EXPECT_TRUE(Says(demo_data::System_text(202 + 30 * s.cls + s.number), s.says))
            << s.cls << ":" << s.number << " (" << s.handler << ") is called "
            << demo_data::System_text(202 + 30 * s.cls + s.number);
    const std::set<int> healing = {202 + 9, 202 + 17, 202 + 18, 202 + 19, 202 + 30 + 1, 202 + 30 + 3, 202 + 30 + 5,
                                   202 + 60 + 7};
    for (int n = 203; n <= 412; n++) {
        if (healing.count(n)) continue;
        const std::string name = demo_data::System_text(n);
        for (const char* w : {"heal", "cure", "mend", "protect", "ward"})
            EXPECT_FALSE(Says(name, w)) << n << " " << name;
    }
}

// ---- Every amount a text names is the amount the data gives ---------------------------------

// An amount a text names: a number in digits (with a tenth after a point) or
// in English words (halves too), then a unit of something the data counts. The value is
// in tenths of the unit; `at` is where the number begins.
struct NamedAmount {
    long tenths;
    std::string unit;
    size_t at;
};
std::vector<NamedAmount> AmountsNamed(const std::string& text) {
    static const std::map<std::string, long> kNumberWords = {
        {"zero", 0},      {"one", 1},        {"two", 2},       {"three", 3},     {"four", 4},       {"five", 5},
        {"six", 6},       {"seven", 7},      {"eight", 8},     {"nine", 9},      {"ten", 10},       {"eleven", 11},
        {"twelve", 12},   {"thirteen", 13},  {"fourteen", 14}, {"fifteen", 15},  {"sixteen", 16},   {"seventeen", 17},
        {"eighteen", 18}, {"nineteen", 19},  {"twenty", 20},   {"thirty", 30},   {"forty", 40},     {"fifty", 50},
        {"sixty", 60},    {"seventy", 70},   {"eighty", 80},   {"ninety", 90},   {"hundred", 100},  {"thousand", 1000},
        {"dozen", 12}};
    // Longest first: "life points" before "points".
    static const char* const kUnits[] = {
        "life points", "life point",  "spell points", "spell point", "training points", "training point",
        "experience points", "experience point", "points", "point", "gold", "coins", "coin", "crowns", "crown",
        "rations", "ration", "meals", "meal", "food", "lessons", "lesson", "charges", "charge", "damage", "wounds",
        "hours", "hour", "days", "day", "herbs", "herb", "torches", "torch", "arrows", "arrow", "scrolls", "scroll"};
    // Words (letters, or digits with at most one inner point) in lower case,
    // text commands ({...}) left out.
    struct Word {
        std::string w;
        size_t at;
    };
    std::vector<Word> words;
    for (size_t i = 0; i < text.size();) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '{') {
            const size_t end = text.find('}', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (std::isalpha(ch) || std::isdigit(ch)) {
            const bool digits = std::isdigit(ch);
            Word w{"", i};
            while (i < text.size()) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                const bool inner_point = digits && c == '.' && i + 1 < text.size() &&
                                         std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                                         w.w.find('.') == std::string::npos;
                if (!(digits ? std::isdigit(c) || inner_point : std::isalpha(c))) break;
                w.w += char(std::tolower(c));
                i++;
            }
            words.push_back(w);
        } else {
            i++;
        }
    }
    const auto is = [&](size_t k, const char* w) { return k < words.size() && words[k].w == w; };
    std::vector<NamedAmount> out;
    for (size_t i = 0; i < words.size(); i++) {
        long tenths = -1;
        size_t after = i;
        if (std::isdigit(static_cast<unsigned char>(words[i].w[0]))) {
            const std::string& w = words[i].w;
            const size_t point = w.find('.');
            tenths = std::stol(w.substr(0, point)) * 10 + (point == std::string::npos ? 0 : w[point + 1] - '0');
            after = i + 1;
            if (point == std::string::npos && is(after, "and") && is(after + 1, "a") && is(after + 2, "half"))
                tenths += 5, after += 3;
        } else {
            // "two", "twenty five", "a hundred", "three hundred and ten",
            // "three and a half", "half a", "a half".
            long total = 0, group = 0;
            bool any = false;
            size_t j = i;
            if ((is(j, "a") || is(j, "an")) && (is(j + 1, "hundred") || is(j + 1, "thousand") || is(j + 1, "dozen"))) {
                group = 1, j++;
            }
            for (; j < words.size(); j++) {
                const auto n = kNumberWords.find(words[j].w);
                if (n == kNumberWords.end()) {
                    if (words[j].w == "and" && any && j + 1 < words.size() && kNumberWords.count(words[j + 1].w))
                        continue;
                    break;
                }
                any = true;
                if (n->second == 100 || n->first == "dozen") group = (group ? group : 1) * n->second;
                else if (n->second == 1000) total += (group ? group : 1) * 1000, group = 0;
                else group += n->second;
            }
            tenths = (total + group) * 10;
            if (any && is(j, "and") && is(j + 1, "a") && is(j + 2, "half")) {
                tenths += 5, j += 3;
            } else if (!any && (is(j, "half") || (is(j, "a") && is(j + 1, "half")))) {
                j += is(j, "a") ? 2 : 1;
                if (is(j, "a") || is(j, "an")) j++;
                tenths = 5;
            } else if (!any) {
                continue;
            }
            after = j;
        }
        std::string rest;
        for (size_t k = after; k < words.size() && k < after + 2; k++) rest += (k > after ? " " : "") + words[k].w;
        for (const char* u : kUnits) {
            const std::string unit = u;
            if (rest.compare(0, unit.size(), unit) == 0 && (rest.size() == unit.size() || rest[unit.size()] == ' ')) {
                out.push_back({tenths, unit, words[i].at});
                break;
            }
        }
        i = after > i ? after - 1 : i;
    }
    return out;
}

TEST(DemoTexts, AmountsNamedFindsNumbersWithTheirUnits) {
    struct Case {
        const char* text;
        std::vector<std::pair<long, std::string>> want;  // tenths, unit
    };
    const Case kCases[] = {
        {"A hollow stump hides 15 gold", {{150, "gold"}}},
        {"It costs 1.5 gold, or 3 rations.", {{15, "gold"}, {30, "rations"}}},
        {"A room costs twenty gold a head", {{200, "gold"}}},
        {"A room costs three and a half gold a head, 3 and a half gold", {{35, "gold"}, {35, "gold"}}},
        {"Rest half a day, or one and a half hours, on a half ration", {{5, "day"}, {15, "hours"}, {5, "ration"}}},
        {"twenty-five life points and a hundred spell points", {{250, "life points"}, {1000, "spell points"}}},
        {"three hundred and ten coins", {{3100, "coins"}}},
        {"{BLOK010}The road north{BLOK011}one ration", {{10, "ration"}}},
        {"Pay %u.%u gold?", {}},
        {"Take away one letter. Two-handed weapon. I am one of you. A herb. Half the party. Two and a half.", {}},
        {"Age 12 years, 3 kg", {}},
    };
    for (const Case& c : kCases) {
        std::vector<std::pair<long, std::string>> got;
        for (const NamedAmount& a : AmountsNamed(c.text)) got.push_back({a.tenths, a.unit});
        EXPECT_EQ(got, c.want) << c.text;
    }
}

// Sub-file n (the game's numbering) of the library family whose file 0 is
// lib0; empty when the tree lacks it.
Bytes NumberedSubfile(const Tree& t, const std::string& lib0, uint16_t n) {
    const auto f = t.files.find(xld_writer::LibraryPath(lib0, xld_writer::SubfileLibrary(n)));
    xld_writer::Library lib;
    const size_t index = size_t(xld_writer::SubfileIndex(n));
    if (f == t.files.end() || !xld_writer::Parse(f->second.data(), f->second.size(), &lib) ||
        index >= lib.subfiles.size())
        return {};
    return lib.subfiles[index];
}

// The texts of a text block: a u16 count, the u16 lengths (each with its
// closing zero), then the texts.
std::vector<std::string> TextsOfBlock(const Bytes& block) {
    std::vector<std::string> out;
    if (block.size() < 2) return out;
    const size_t count = At16(block, 0);
    size_t at = 2 + 2 * count;
    for (size_t i = 0; i < count && 3 + 2 * i < block.size(); i++) {
        const size_t len = At16(block, 2 + 2 * i);
        if (at + len > block.size()) break;
        out.push_back(len ? std::string(block.begin() + long(at), block.begin() + long(at + len - 1)) : "");
        at += len;
    }
    return out;
}

// A text of a game directory and where the game finds it: the language's
// folder, the kind of text ("MAPTEXT" and "EVNTTXT": sub-file `number`,
// text `text`; "SYSTEXTS": text `text`; "ITEMNAME": item `number`, language
// `text`).
struct PlacedText {
    std::string language, kind;
    uint16_t number, text;
    std::string words;
};
std::vector<PlacedText> EveryText(const Tree& t) {
    std::vector<PlacedText> out;
    for (const char* language : {"GERMAN", "ENGLISH", "FRENCH"}) {
        const std::string folder = std::string("XLDLIBS/") + language + "/";
        for (const auto& [path, bytes] : t.files) {
            if (path.rfind(folder, 0) != 0) continue;
            const std::string file = path.substr(folder.size());
            if (file == "SYSTEXTS") {
                const std::string s(bytes.begin(), bytes.end());
                for (size_t at = s.find('['); at != std::string::npos && at + 6 < s.size(); at = s.find('[', at + 1)) {
                    const size_t end = s.find(']', at);
                    if (end == std::string::npos || s[at + 5] != ':') break;
                    out.push_back({language, "SYSTEXTS", 0, uint16_t(std::stoi(s.substr(at + 1, 4))),
                                   s.substr(at + 6, end - at - 6)});
                    at = end;
                }
                continue;
            }
            const bool maps = file.rfind("MAPTEXT", 0) == 0, sets = file.rfind("EVNTTXT", 0) == 0;
            xld_writer::Library lib;
            if ((!maps && !sets) || !xld_writer::Parse(bytes.data(), bytes.size(), &lib)) continue;
            const int library = file[7] - '0';
            for (size_t j = 0; j < lib.subfiles.size(); j++) {
                const std::vector<std::string> texts = TextsOfBlock(lib.subfiles[j]);
                for (size_t k = 0; k < texts.size(); k++)
                    out.push_back({language, maps ? "MAPTEXT" : "EVNTTXT",
                                   uint16_t(library ? library * 100 + int(j) : int(j) + 1), uint16_t(k), texts[k]});
            }
        }
    }
    // The item names: 20 bytes each, German, English and French per item.
    const auto names = t.files.find("XLDLIBS/ITEMNAME.DAT");
    if (names != t.files.end())
        for (size_t at = 0; at + 20 <= names->second.size(); at += 20) {
            const char* s = reinterpret_cast<const char*>(&names->second[at]);
            out.push_back({"", "ITEMNAME", uint16_t(at / 60 + 1), uint16_t(at / 20 % 3), std::string(s, strnlen(s, 20))});
        }
    return out;
}

// The blocks of map n's event chains, from the chain table, each chain
// followed along next and, for the types that branch (Door, Chest, Query),
// word 8: calls fn(chain's blocks) for every chain.
void ForEachMapChain(const Tree& t, uint16_t n, const std::function<void(const std::vector<const uint8_t*>&)>& fn) {
    Bytes m = NumberedSubfile(t, "XLDLIBS/MAPDATA0.XLD", n);
    MapSections s{};
    ASSERT_TRUE(Walk_map_sections(m.data(), uint32_t(m.size()), &s)) << "map " << n;
    const size_t chains = s.is_3d ? 64 : 250;
    for (size_t c = 0; c < chains; c++) {
        std::vector<uint16_t> todo = {At16(m, s.chain_table_offset + 2 * c)};
        std::set<uint16_t> seen;
        std::vector<const uint8_t*> blocks;
        while (!todo.empty()) {
            const uint16_t b = todo.back();
            todo.pop_back();
            if (b >= s.event_block_count || !seen.insert(b).second) continue;
            const uint8_t* k = &m[s.event_blocks_offset + 12 * size_t(b)];
            blocks.push_back(k);
            todo.push_back(uint16_t(k[10] | k[11] << 8));
            if (k[0] == 2 || k[0] == 3 || k[0] == 12) todo.push_back(uint16_t(k[8] | k[9] << 8));
        }
        if (!blocks.empty()) fn(blocks);
    }
}

// Word `word` of the blocks of event type `type` and byte 1 `kind` in every
// chain of map n that shows map text `text` (a Text event) on some way
// through it.
std::vector<long> AmountsBesideText(const Tree& t, uint16_t n, uint16_t text, uint8_t type, uint8_t kind, size_t word) {
    std::vector<long> out;
    ForEachMapChain(t, n, [&](const std::vector<const uint8_t*>& blocks) {
        if (std::none_of(blocks.begin(), blocks.end(), [&](const uint8_t* k) { return k[0] == 4 && k[5] == text; }))
            return;
        for (const uint8_t* k : blocks)
            if (k[0] == type && k[1] == kind) out.push_back(k[word] | k[word + 1] << 8);
    });
    return out;
}
// Word 6 (the price) of every Place action (type 11) of `kind` on map n.
std::vector<long> PlacePrices(const Tree& t, uint16_t n, uint8_t kind) {
    std::set<long> prices;
    ForEachMapChain(t, n, [&](const std::vector<const uint8_t*>& blocks) {
        for (const uint8_t* k : blocks)
            if (k[0] == 11 && k[1] == kind) prices.insert(k[6] | k[7] << 8);
    });
    return {prices.begin(), prices.end()};
}

// Every text of the directory demo_gen writes, in every language, that
// names an amount (AmountsNamed) says the amount its data gives, read back
// from the written files: one row a text, with where its amount lies and
// how many of the data's units one of the text's makes (gold is counted in
// tenths of a coin, the stump's simple chest and the places' prices too).
// An amount named by a text that no row ties to its data fails, so a new
// text cannot name a number the data does not give.
TEST(DemoTexts, EveryAmountATextNamesIsWhatTheDataGives) {
    using namespace demo_data;
    struct Row {
        const char* what;
        const char* kind;
        uint16_t number, text;
        const char* unit;
        int data_per_unit;
        std::function<std::vector<long>(const Tree&)> data;
    };
    constexpr uint8_t kSimpleChest = 27, kSimpleChestGoldKind = 1, kInnKind = 6;
    const Row kRows[] = {
        {"the stump's text: the gold of the simple chest in its chain", "MAPTEXT", kFirstMap, kStumpText, "gold", 10,
         [](const Tree& t) { return AmountsBesideText(t, kFirstMap, kStumpText, kSimpleChest, kSimpleChestGoldKind, 8); }},
        {"Corwen's answer about the inn: the inn's price a living member", "EVNTTXT", kCorwenSets[1],
         Corwen_topic_answer_text(2), "gold", 10, [](const Tree& t) { return PlacePrices(t, kFirstMap, kInnKind); }},
        // A rule of the game rather than data: the hours a rest by day
        // (noon, a map of kind 0) lets pass.
        {"the rest by day: the hours the game lets pass", "SYSTEXTS", 0, REST_TEXT_DAY, "hours", 1,
         [](const Tree&) { return std::vector<long>{Rest_hours(12, 0)}; }},
    };
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    ASSERT_EQ(RunDemoGen({tmp.path + "/game"}), 0);
    const Tree t = Read(tmp.path + "/game");
    const std::vector<PlacedText> texts = EveryText(t);
    ASSERT_GT(texts.size(), 800u * 3);
    std::map<const Row*, size_t> found;
    for (const PlacedText& p : texts) {
        for (const NamedAmount& a : AmountsNamed(p.words)) {
            const std::string where = p.language + " " + p.kind + " " + std::to_string(p.number) + " text " +
                                      std::to_string(p.text) + " \"" + p.words + "\"";
            const Row* row = nullptr;
            for (const Row& r : kRows)
                if (p.kind == r.kind && p.number == r.number && p.text == r.text && a.unit == r.unit) row = &r;
            if (!row) {
                ADD_FAILURE() << where << " names " << a.tenths / 10 << "." << a.tenths % 10 << " " << a.unit
                              << ", which no row ties to the data";
                continue;
            }
            found[row]++;
            const std::vector<long> data = row->data(t);
            ASSERT_EQ(data.size(), 1u) << row->what << ": the data gives " << data.size() << " amounts";
            EXPECT_EQ(a.tenths * row->data_per_unit, data[0] * 10)
                << where << ": " << row->what << " is " << data[0] << " (" << row->data_per_unit
                << " to the text's unit)";
        }
    }
    // Each row's text names its amount, once in each of the three languages.
    for (const Row& r : kRows) EXPECT_EQ(found[&r], 3u) << r.what;
}

TEST(DemoCheck, ShortSeededFuzzRun) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_demo_check_fuzz 2 35035 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
