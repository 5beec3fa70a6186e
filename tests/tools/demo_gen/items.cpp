// The demo's item pictures.
#include "fixture.h"

namespace demo_gen_test {

namespace {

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

}  // namespace
}  // namespace demo_gen_test
