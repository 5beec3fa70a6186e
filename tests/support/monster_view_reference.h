// A battle's monster at rest as the combat view draws it, worked out from
// the game directory's files for the play scenarios of a battle: its
// MONGRP0 group (which monster stands where), its MONCHAR0 record (graphics
// number, walk list, Y level, sizes, display kind) and its MONGFX0 rest
// frame (the walk's first picture), scaled by its sizes and by the depth of
// the point it stands on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/combat/combat.h"
#include "zk/zoom.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"

namespace kx_play {

struct MonsterRestFrame {
    int32_t x = 0, y = 0, w = 0, h = 0;  // scaled rectangle on the page
    std::vector<uint8_t> px;             // scaled picture, w x h, 0 transparent
    int32_t z = 0;
    uint16_t kind = 1;                   // display kind (2: hovering, blended)
};

// MONCHAR0 records of the battle's monsters (Combat_monster_group's
// MONGRP0 group), in participant order; an unreadable one empty.
inline std::vector<std::string> battle_monster_records() {
    const std::string group = xld_subfile(Play::file("XLDLIBS/MONGRP0.XLD"), size_t(Combat_monster_group - 1));
    const std::string characters = Play::file("XLDLIBS/MONCHAR0.XLD");
    std::vector<std::string> out;
    for (size_t square = 0; square < 18 && 2 * square + 1 < group.size(); square++) {
        const uint16_t number = uint16_t(uint8_t(group[2 * square]) | uint8_t(group[2 * square + 1]) << 8);
        if (number) out.push_back(xld_subfile(characters, size_t(number - 1)));
    }
    return out;
}

inline uint16_t record_u16(const std::string& rec, size_t at) {
    return uint16_t(uint8_t(rec[at]) | uint8_t(rec[at + 1]) << 8);
}

// The scene Y the monster rests at: its Y level.
inline int32_t monster_rest_y(const std::string& rec) { return -100 * int16_t(record_u16(rec, 1208)); }

inline int32_t project_axis(int32_t v, int32_t depth) { return v * 148 / depth; }

// The rest frame of the monster of record `rec` with its hotspot at scene
// point (x, y, z): the middle of its width and `hotspot_y` percent of its
// height from the top (100: its feet). Sizes in percent, 0 for the
// record's. False when the record or its graphics are unreadable.
inline bool monster_rest_frame(const std::string& rec, int32_t x, int32_t y, int32_t z, MonsterRestFrame* out,
                               uint16_t hotspot_y = 100, uint16_t size_x = 0, uint16_t size_y = 0) {
    static uint8_t frame_pixels[64 * 1024];
    static uint8_t scaled[360 * 192];
    if (rec.size() < MONSTER_DATA_SIZE) return false;
    const uint8_t rest = uint8_t(rec[944]);  // the walk's first picture
    const std::string gfx = xld_subfile(Play::file("XLDLIBS/MONGFX0.XLD"), size_t(uint8_t(rec[940]) - 1));
    // Frame 2 x rest of the block: frames one after another.
    size_t at = 0, fw = 0, fh = 0;
    for (int f = 0; f <= 2 * rest && at + 6 <= gfx.size(); f++) {
        fw = uint8_t(gfx[at]) | size_t(uint8_t(gfx[at + 1])) << 8;
        fh = uint8_t(gfx[at + 2]) | size_t(uint8_t(gfx[at + 3])) << 8;
        if (f < 2 * rest) at += 6 + fw * fh;
    }
    if (at + 6 + fw * fh > gfx.size() || fw * fh > sizeof frame_pixels) return false;
    std::memcpy(frame_pixels, gfx.data() + at + 6, fw * fh);
    const int32_t depth = 148 + z / 100;
    const int32_t px = 180 + project_axis(x / 100, depth), py = 96 - project_axis(y / 100 - 83, depth);
    MonsterRestFrame& s = *out;
    if (!size_x) size_x = record_u16(rec, 1210);
    if (!size_y) size_y = record_u16(rec, 1212);
    s.w = int32_t(fw * size_x / 100) * 148 / depth;
    s.h = int32_t(fh * size_y / 100) * 148 / depth;
    s.x = px - s.w * 50 / 100;
    s.y = py - s.h * hotspot_y / 100;
    s.z = z;
    s.kind = uint8_t(rec[13]) ? uint8_t(rec[13]) : 1;
    std::memset(scaled, 0, sizeof scaled);
    GFX_SetZoomClip(0, 0, 359, 191);
    GFX_DrawZoomedSprite(0, 0, Game_ToGame(scaled), Game_ToGame(frame_pixels), int32_t(fw), int32_t(fw), int32_t(fh),
                         360, s.w, s.h, 0, 0);
    s.px.clear();
    for (int32_t yy = 0; yy < s.h && yy < 192; yy++)
        s.px.insert(s.px.end(), scaled + yy * 360, scaled + yy * 360 + std::min(s.w, 360));
    s.w = std::min(s.w, 360);
    s.h = std::min(s.h, 192);
    return true;
}

// Of the drawn pixels of a frame with only the battle's background
// (COMBACK0's 360 x 192 pixels) behind it and nothing in front, the
// percentage that the page (360 x 240 indices) shows at the best of the
// offsets within 2 pixels (a step of the view may round the other way). The
// hovering kind is blended over the background through `blend`, the
// battle's TRANSTB0 sub-file (its third table).
inline int rest_frame_shown_percent(const std::vector<uint8_t>& page, const MonsterRestFrame& f,
                                    const std::string& background, const std::string& blend) {
    if (page.size() < 360 * 192 || background.size() < 360 * 192 || (f.kind == 2 && blend.size() < 3 * 65536))
        return 0;
    int best = 0, total = 0;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
            int same = 0, n = 0;
            for (int32_t yy = 0; yy < f.h; yy++)
                for (int32_t xx = 0; xx < f.w; xx++) {
                    uint8_t v = f.px[size_t(yy * f.w + xx)];
                    const int32_t x = f.x + xx, y = f.y + yy;
                    if (!v || x < 0 || x >= 360 || y < 0 || y >= 192) continue;
                    if (f.kind == 2)
                        v = uint8_t(blend[size_t(2 * 65536 + uint8_t(background[size_t(y * 360 + x)]) * 256 + v)]);
                    n++;
                    const int32_t X = x + dx, Y = y + dy;
                    same += X >= 0 && X < 360 && Y >= 0 && Y < 192 && page[size_t(Y * 360 + X)] == v;
                }
            total = n;
            best = std::max(best, same);
        }
    return total ? best * 100 / total : 0;
}

}  // namespace kx_play
