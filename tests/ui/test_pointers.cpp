// The pointer shapes are drawn in interface colours, which no map palette
// and no hour of the day changes, and read over any ground the demo's
// palettes show: by day, by night and at midnight's light, over the map, a
// battle or the automap, at least a third of every shape's pixels stand
// out 3:1 (WCAG relative luminance) from the ground under them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "demo_parts.h"
#include "platform/gamemem.h"
#include "src/ui/pointers.h"

namespace {

using demo_data::Bytes;

struct Shape {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // 0 transparent
};

Shape shape(int n) {
    const auto* p = static_cast<const MousePointer*>(Game_ToHostChecked(Mouse_pointer_address(n), sizeof(MousePointer)));
    if (!p) return {};
    const auto* px = static_cast<const uint8_t*>(Game_ToHostChecked(p->pixels, uint32_t(p->width) * p->height));
    if (!px) return {};
    return {p->width, p->height, std::vector<uint8_t>(px, px + size_t(p->width) * p->height)};
}

// A component as the screen shows it: the palette's 6-bit value widened again.
double shown(uint8_t v) {
    const int six = v >> 2;
    return (six * 4 + six / 16) / 255.0;
}

double luminance(const uint8_t* rgb) {
    double l = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; i++) {
        const double c = shown(rgb[i]);
        l += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
}

double contrast(double a, double b) { return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05); }

// Map colours 0-191 at a light level (200 day, 100 night, 50 midnight):
// mixed between black, the night colours and the day colours.
Bytes lit(const Bytes& day, const Bytes& night, int level) {
    Bytes out(576);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = uint8_t(level <= 100 ? night[i] * level / 100 : night[i] + (day[i] - night[i]) * (level - 100) / 100);
    return out;
}

struct Ground {
    std::string name;
    Bytes colours;  // 192 triplets
};

std::vector<Ground> demo_grounds() {
    std::vector<Ground> g;
    for (int p = 1; p <= 5; p++) g.push_back({"map palette " + std::to_string(p), demo_data::MapPalette(p)});
    const Bytes day = demo_data::MapPalette(demo_data::kFirstMapPalette);
    const Bytes night = demo_data::NightPalette(day);
    g.push_back({"night palette", night});
    g.push_back({"midnight's light", lit(day, night, 50)});
    g.push_back({"inventory palette", demo_data::InventoryPalette()});
    for (int b = 1; b <= demo_data::kCombatBackgrounds; b++)
        g.push_back({"combat palette " + std::to_string(b), demo_data::CombatPalette(b)});
    for (int v = 1; v <= 2; v++)
        g.push_back({"automap palette " + std::to_string(v), demo_data::AutomapPalette(v)});
    return g;
}

// Each fault is told once a shape, with its count: the pixels in map
// colours (and which colours), the grounds a shape does not stand out from.
TEST(PointerShapes, AreDrawnInInterfaceColoursOnly) {
    for (int n = 0; n < UI_POINTER_COUNT; n++) {
        const Shape s = shape(n);
        ASSERT_FALSE(s.pixels.empty()) << "pointer " << n;
        int drawn = 0, in_map_colours = 0;
        std::set<int> colours;
        for (uint8_t c : s.pixels) {
            if (!c) continue;
            drawn++;
            if (c < 192) in_map_colours++, colours.insert(c);
        }
        EXPECT_GT(drawn, 0) << "pointer " << n << " draws nothing";
        std::string named;
        for (const int c : colours) named += (named.empty() ? "" : ", ") + std::to_string(c);
        EXPECT_EQ(in_map_colours, 0) << "pointer " << n << ": " << in_map_colours << " of " << drawn
                                     << " pixels in map colours (" << named << ")";
    }
}

TEST(PointerShapes, AThirdOfEachShapeStandsOutFromEveryGround) {
    const Bytes interface = demo_data::InterfaceColours();
    ASSERT_EQ(interface.size(), 64u * 3);
    const std::vector<Ground> grounds = demo_grounds();
    for (const Ground& ground : grounds) ASSERT_GE(ground.colours.size(), 576u) << ground.name;
    for (int n = 0; n < UI_POINTER_COUNT; n++) {
        const Shape s = shape(n);
        int counts[256] = {}, drawn = 0;
        for (uint8_t c : s.pixels)
            if (c) counts[c]++, drawn++;
        ASSERT_GT(drawn, 0) << "pointer " << n;
        // The palettes over which some map colour leaves fewer than a third
        // of the shape's pixels at 3:1, and the worst of all.
        int faulty = 0, worst = drawn, worst_colour = -1;
        std::string worst_ground;
        for (const Ground& ground : grounds) {
            // The whole palette the screen shows: the ground's map colours
            // and the fixed interface colours.
            double lum[256];
            for (int c = 0; c < 192; c++) lum[c] = luminance(&ground.colours[3 * size_t(c)]);
            for (int c = 192; c < 256; c++) lum[c] = luminance(&interface[3 * size_t(c - 192)]);
            int least = drawn, least_colour = -1;
            for (int g = 1; g < 192; g++) {
                int standing = 0;
                for (int c = 1; c < 256; c++)
                    if (counts[c] && contrast(lum[c], lum[g]) >= 3.0) standing += counts[c];
                if (standing < least) least = standing, least_colour = g;
            }
            if (3 * least >= drawn) continue;
            faulty++;
            if (least < worst) worst = least, worst_colour = least_colour, worst_ground = ground.name;
        }
        EXPECT_EQ(faulty, 0) << "pointer " << n << ": fewer than a third of its " << drawn
                             << " pixels contrast 3:1 over some colour of " << faulty << " of " << grounds.size()
                             << " grounds; the least " << worst << " of them, over colour " << worst_colour
                             << " of the " << worst_ground;
    }
}

}  // namespace
