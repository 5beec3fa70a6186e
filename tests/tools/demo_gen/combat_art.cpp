// The demo's combat art: backgrounds, blend tables, monster and show graphics, missiles.
#include "fixture.h"

namespace demo_gen_test {

namespace {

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

}  // namespace
}  // namespace demo_gen_test
