// The project's own lab data builder and checker, for tools, test fixtures
// and demo data. Host-side code like the XLD writer beside it: host memory
// only, no game service. The format is the one src/map/lab_data.h reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lab_writer {

using Bytes = std::vector<uint8_t>;

// Limits of the game's tables.
constexpr size_t kMaxFloors = 50, kMaxObjects = 100, kMaxWalls = 60;
// The frame limit holds for floors, objects, walls and overlays alike, the overlay limit for each
// wall, and the height limit for object and wall textures.
constexpr unsigned kMaxFrames = 8, kMaxOverlays = 8, kMaxTextureHeight = 256;

// The defaults make a header that Check accepts: an otherwise empty Lab builds to 46 bytes, the 40
// of the header and three zero counts.
struct Header {
    uint16_t wall_height = 256;
    int16_t look_offset = 0;
    uint16_t background = 0;  // 3DBCKGR0 sub-file, 0 none
    int16_t picture_horizon = 0;
    int16_t base_depth_scale = 96;
    uint16_t shade_colour[3] = {0, 0, 0};
    uint8_t lower_background_colour = 0, upper_background_colour = 0;
    uint16_t shading_start = 0, shading_step = 16;
    uint16_t scale_exponent = 9;
    uint16_t repeats = 1, view_depth = 12, side_shade_strength = 0;
};
// Eight bytes in the lab data, written in the order declared here: dz comes before dy.
struct GroupEntry {
    int16_t dx = 0, dz = 0, dy = 0;
    uint16_t object = 0;  // 1-based, 0 empty
};
// The entry count is fixed, so a group takes 2 + 8 x 8 = 66 bytes, the step Check uses to pass
// over the groups. Unused entries stay in place with object 0.
struct Group {
    GroupEntry entries[8];
};
// The default graphic of 0 is refused by Check, so a floor needs a graphic before its lab can
// pass.
struct Floor {
    uint32_t flags = 0;
    uint8_t frames = 1;
    uint16_t graphic = 0;
    uint16_t height = 0;
};
// Check limits graphic_height, the texture's height, to 256; width and height are written as given
// and not limited.
struct Object {
    uint32_t flags = 0;
    uint16_t graphic = 0;
    uint8_t frames = 1;
    uint16_t graphic_width = 0, graphic_height = 0;
    uint16_t width = 0, height = 0;
};
// The rectangle is measured in the wall's texture: column + width may reach graphic_width and row
// + height graphic_height, but not go beyond.
struct Overlay {
    uint16_t graphic = 0;
    uint8_t frames = 1;
    uint8_t transparent = 0;
    uint16_t column = 0, row = 0, width = 0, height = 0;
};
// The only record of varying length: 16 bytes and 12 more for each overlay.
struct Wall {
    uint32_t flags = 0;
    uint16_t graphic = 0;
    uint8_t frames = 1;
    uint16_t colour = 0;
    uint16_t graphic_width = 0, graphic_height = 0;
    std::vector<Overlay> overlays;
};
struct Lab {
    Header header;
    std::vector<Group> groups;
    std::vector<Floor> floors;
    std::vector<Object> objects;
    std::vector<Wall> walls;
};

// Low byte first: 0x1234 is stored as 34 12. It overwrites and does not grow the vector, so at + 2
// bytes must already be there.
inline void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// The low half goes first, which keeps all four bytes little-endian.
inline void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}
// Grows the vector by the two bytes that put16 then fills.
inline void add16(Bytes& b, uint16_t v) {
    b.resize(b.size() + 2);
    put16(b, b.size() - 2, v);
}
// Reads without a bounds test; Check compares the size before each call.
inline uint16_t get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The LabData bytes of the description (counts as given, even past the
// limits, so that tests can build refused labs).
inline Bytes Build(const Lab& lab) {
    // The header starts as zeros, so the bytes no line below writes (4, 5, 19, 21, 32, 33, 36 and
    // 37) stay 0.
    Bytes b(40, 0);
    const Header& h = lab.header;
    put16(b, 0, h.wall_height);
    // The cast keeps the bits of a negative value: -2 is stored as FE FF.
    put16(b, 2, uint16_t(h.look_offset));
    put16(b, 6, h.background);
    put16(b, 8, uint16_t(h.picture_horizon));
    put16(b, 10, uint16_t(h.base_depth_scale));
    for (int i = 0; i < 3; i++) put16(b, 12 + 2 * size_t(i), h.shade_colour[i]);
    b[18] = h.lower_background_colour;
    b[20] = h.upper_background_colour;
    put16(b, 22, h.shading_start);
    put16(b, 24, h.shading_step);
    put16(b, 26, h.scale_exponent);
    put16(b, 28, h.repeats);
    put16(b, 30, h.view_depth);
    put16(b, 34, h.side_shade_strength);
    // The count field holds 16 bits while the loop writes every group, so the two agree only up to
    // 65535 groups. The same goes for the counts below.
    put16(b, 38, uint16_t(lab.groups.size()));
    for (const Group& g : lab.groups) {
        // Each group opens with a zero word ahead of its eight entries.
        add16(b, 0);
        for (const GroupEntry& e : g.entries) {
            add16(b, uint16_t(e.dx));
            add16(b, uint16_t(e.dz));
            add16(b, uint16_t(e.dy));
            add16(b, e.object);
        }
    }
    add16(b, uint16_t(lab.floors.size()));
    for (const Floor& f : lab.floors) {
        const size_t at = b.size();
        // The record is added as zeros and filled by offset, so byte 5, which has no field, stays
        // 0.
        b.resize(at + 10, 0);
        put32(b, at, f.flags);
        b[at + 4] = f.frames;
        put16(b, at + 6, f.graphic);
        put16(b, at + 8, f.height);
    }
    add16(b, uint16_t(lab.objects.size()));
    for (const Object& o : lab.objects) {
        const size_t at = b.size();
        // Sixteen bytes, of which byte 7 has no field and stays 0.
        b.resize(at + 16, 0);
        put32(b, at, o.flags);
        put16(b, at + 4, o.graphic);
        b[at + 6] = o.frames;
        put16(b, at + 8, o.graphic_width);
        put16(b, at + 10, o.graphic_height);
        put16(b, at + 12, o.width);
        put16(b, at + 14, o.height);
    }
    add16(b, uint16_t(lab.walls.size()));
    for (const Wall& w : lab.walls) {
        size_t at = b.size();
        // Makes room for the wall and its overlays in one step. With 2 overlays the record is 40
        // bytes, and the overlays start at 16 and 28 within it.
        b.resize(at + 16 + 12 * w.overlays.size(), 0);
        put32(b, at, w.flags);
        put16(b, at + 4, w.graphic);
        b[at + 6] = w.frames;
        put16(b, at + 8, w.colour);
        put16(b, at + 10, w.graphic_width);
        put16(b, at + 12, w.graphic_height);
        put16(b, at + 14, uint16_t(w.overlays.size()));
        // From here at points to the current overlay and no longer to the wall.
        at += 16;
        for (const Overlay& o : w.overlays) {
            put16(b, at, o.graphic);
            b[at + 2] = o.frames;
            b[at + 3] = o.transparent;
            put16(b, at + 4, o.column);
            put16(b, at + 6, o.row);
            put16(b, at + 8, o.width);
            put16(b, at + 10, o.height);
            at += 12;
        }
    }
    return b;
}

// A background picture: u16 width, u16 height, u16 0, then the rows.
inline Bytes Background(uint16_t width, uint16_t height, const Bytes& pixels) {
    Bytes b(6, 0);
    put16(b, 0, width);
    put16(b, 2, height);
    // The pixels are appended as given, so the caller supplies width x height bytes, row after
    // row.
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// True when the lab data lies whole in the bytes and keeps the game's
// limits: at most 50 floors, 100 objects and 60 walls, 8 frames and 8
// overlays, texture heights up to 256, overlays inside their wall texture,
// scale exponent 7 to 10. *error names the first fault.
inline bool Check(const Bytes& b, std::string* error) {
    // Returns false so that each test can report and leave in one statement; error may be null
    // when only the verdict matters.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (b.size() < 40) return fail("shorter than its header");
    const uint16_t exponent = get16(b, 26);
    if (exponent < 7 || exponent > 10) return fail("scale exponent outside 7 to 10");
    // With 2 groups the floor count lies at 40 + 132 = 172, so at least 174 bytes are needed to
    // read it.
    size_t at = 40 + 66 * size_t(get16(b, 38));
    if (b.size() < at + 2) return fail("object groups cut");
    const size_t floors = get16(b, at);
    if (floors > kMaxFloors) return fail("more than 50 floors");
    at += 2;
    // The extra 2 covers the object count behind the floors, so it can be read after the loop
    // without another test. The objects' test does the same for the wall count.
    if (b.size() < at + 10 * floors + 2) return fail("floors cut");
    for (size_t f = 0; f < floors; f++, at += 10) {
        // Only the upper bound is tested; a frame count of 0 passes.
        if (b[at + 4] > kMaxFrames) return fail("a floor has more than 8 frames");
        if (!get16(b, at + 6)) return fail("a floor has no graphic");
    }
    const size_t objects = get16(b, at);
    if (objects > kMaxObjects) return fail("more than 100 objects");
    at += 2;
    if (b.size() < at + 16 * objects + 2) return fail("objects cut");
    for (size_t o = 0; o < objects; o++, at += 16) {
        if (b[at + 6] > kMaxFrames) return fail("an object has more than 8 frames");
        if (get16(b, at + 10) > kMaxTextureHeight) return fail("an object is taller than 256");
    }
    const size_t walls = get16(b, at);
    if (walls > kMaxWalls) return fail("more than 60 walls");
    at += 2;
    // Walls differ in length, so their bounds cannot be tested in one go as for floors and
    // objects. Each wall's 16 fixed bytes are tested first, because the overlay count among them
    // gives the size of the rest.
    for (size_t w = 0; w < walls; w++) {
        if (b.size() < at + 16) return fail("walls cut");
        const uint16_t width = get16(b, at + 10), height = get16(b, at + 12), overlays = get16(b, at + 14);
        if (b[at + 6] > kMaxFrames) return fail("a wall has more than 8 frames");
        if (height > kMaxTextureHeight) return fail("a wall is taller than 256");
        if (overlays > kMaxOverlays) return fail("a wall has more than 8 overlays");
        if (b.size() < at + 16 + 12 * size_t(overlays)) return fail("overlays cut");
        for (size_t j = 0; j < overlays; j++) {
            const size_t o = at + 16 + 12 * j;
            if (b[o + 2] > kMaxFrames) return fail("an overlay has more than 8 frames");
            // The sums are made in int and cannot wrap at 16 bits. Column 100 with width 28 just
            // fits a texture 128 wide; width 29 is refused.
            if (get16(b, o + 4) + get16(b, o + 8) > width || get16(b, o + 6) + get16(b, o + 10) > height)
                return fail("an overlay reaches beyond its wall");
        }
        at += 16 + 12 * size_t(overlays);
    }
    // Bytes after the last wall are not looked at and do not make the check fail.
    return true;
}

}  // namespace lab_writer
