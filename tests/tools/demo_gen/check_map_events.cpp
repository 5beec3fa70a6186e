// The demo check on map 300's events: a window that comes back, a hidden jump, a member on a map.
#include "fixture.h"

namespace demo_gen_test {

namespace {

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

}  // namespace
}  // namespace demo_gen_test
