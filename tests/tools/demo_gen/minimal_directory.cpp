// The demo check on a game directory that the demo did not write.
#include "fixture.h"

namespace demo_gen_test {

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

namespace {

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

}  // namespace
}  // namespace demo_gen_test
