// The demo's maps: pop-up targets, places, sections, tiles, icons and figures.
#include "fixture.h"
#include "support/lab_colour.h"

namespace demo_gen_test {

namespace {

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
    const auto map_text = [&](size_t n) { return MapText(block, n); };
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

// Orla's Stall, Gethin's Cart, the old crate and the iron chest are drawn
// on the squares whose Touch opens them: each square shows an overlay icon
// that no other square of map 300 shows (a picture of its own, covering a
// quarter of the square or more), and nobody walks through it (class bit
// 11), as nobody walks through a stall, a cart or a crate in a hedge. Each
// is drawn as what it is: the crate's wooden boards brown, the iron chest
// grey (the mean of its picture's pixels in L*a*b*, in map 300's palette
// by day: the crate's hue between orange and yellow, 40 to 90 degrees, and
// 15 or more in chroma; the chest's chroma under 10). (The crate was slate
// grey with dark straps, and the iron chest not drawn at all: a hedge.)
TEST(DemoMap, TheStallTheCartAndTheCrateAreDrawnOnTheirSquares) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    std::vector<Bytes> all;
    Bytes& m = OnlySubfile(t, "XLDLIBS/MAPDATA3.XLD", &all);
    MapEvents ev(m);
    xld_writer::Library icon_data, icon_graphics;
    const Bytes& d = t.files["XLDLIBS/ICONDAT0.XLD"];
    const Bytes& g = t.files["XLDLIBS/ICONGFX0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(d.data(), d.size(), &icon_data));
    ASSERT_TRUE(xld_writer::Parse(g.data(), g.size(), &icon_graphics));
    const Bytes& records = icon_data.subfiles[size_t(xld_writer::SubfileIndex(1))];  // tile set 1
    const Bytes& pictures = icon_graphics.subfiles[size_t(xld_writer::SubfileIndex(1))];
    const auto overlay = [&](int x, int y) {
        const uint8_t* q = &m[SquareAt(x, y)];
        return unsigned(q[0] << 4 | q[1] >> 4);
    };
    std::map<unsigned, int> squares_showing;
    for (int y = 1; y <= m[5]; y++)
        for (int x = 1; x <= m[4]; x++) squares_showing[overlay(x, y)]++;
    using demo_data::kMerchantX;
    const struct {
        const char* what;
        int x, y;
    } kThings[] = {{"Orla's Stall", kMerchantX, demo_data::kMerchantY},
                   {"Gethin's Cart", kMerchantX, demo_data::kBuyingMerchantY},
                   {"the old crate", demo_data::kCrateX, demo_data::kCrateY},
                   {"the iron chest", demo_data::kLockChestX, demo_data::kLockChestY}};
    xld_writer::Library palettes;
    const Bytes& palette_lib = t.files["XLDLIBS/PALETTE0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(palette_lib.data(), palette_lib.size(), &palettes));
    const Bytes& day = palettes.subfiles.at(size_t(xld_writer::SubfileIndex(demo_data::kFirstMapPalette)));
    ASSERT_EQ(day.size(), 576u);
    // The mean colour of a picture's drawn pixels (map colours 1-191).
    const auto mean_colour = [&](size_t at) {
        lab_colour::Mean mean;
        for (size_t i = at; i < at + 256; i++)
            if (pictures[i] && pictures[i] < 192)
                mean.Add(lab_colour::ToLab(day[3 * pictures[i]], day[3 * pictures[i] + 1], day[3 * pictures[i] + 2]));
        return mean.Value();
    };
    for (const auto& thing : kThings) {
        SCOPED_TRACE(thing.what);
        const size_t e = ev.Entry(thing.x, thing.y);
        ASSERT_NE(e, 0u);
        EXPECT_TRUE(ev.u16(e + 2) & (1u << 2)) << "opened by Touch";
        const unsigned icon = overlay(thing.x, thing.y);
        ASSERT_GE(icon, 2u) << "no overlay";
        ASSERT_LE(8 * (icon - 1), records.size());
        const uint8_t* r = &records[8 * (icon - 2)];
        EXPECT_TRUE(r[1] & (1u << 3)) << "nobody walks through it";
        EXPECT_EQ(squares_showing[icon], 1) << "a picture of its own";
        const size_t at = 256 * size_t(r[4] | r[5] << 8);
        ASSERT_LE(at + 256, pictures.size());
        const auto drawn = std::count_if(pictures.begin() + long(at), pictures.begin() + long(at + 256),
                                         [](uint8_t c) { return c != 0; });
        EXPECT_GE(drawn, 64);
        const lab_colour::Lab mean = mean_colour(at);
        const double chroma = std::hypot(mean[1], mean[2]), hue = std::atan2(mean[2], mean[1]) * 180 / M_PI;
        if (thing.x == demo_data::kCrateX && thing.y == demo_data::kCrateY) {
            EXPECT_GE(chroma, 15.0) << "wooden boards";
            EXPECT_TRUE(hue >= 40 && hue <= 90) << "brown wood, not hue " << hue;
        }
        if (thing.y == demo_data::kLockChestY) {
            EXPECT_LT(chroma, 10.0) << "iron";
        }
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

}  // namespace
}  // namespace demo_gen_test
