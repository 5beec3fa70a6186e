// What the shown page holds of the playing animation: shared by the play
// scenarios that read FLICS0 animations of the demo back frame by frame.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "src/animation.h"
#include "support/kx_play.h"
#include "tools/demo_gen/demo_data.h"

namespace kx_play {

// The image of the animation that the shown page holds inside the playing
// animation's clip rectangle, -1 when none does.
inline int shown_image(const std::vector<uint8_t>& screen, const demo_data::AnimationImages& a) {
    const int x0 = Animation.player.x, y0 = Animation.player.y;
    // The clip and the frame's own rectangle: a frame above or left of the
    // view leaves part of the clip to the map.
    const int left = std::max<int>(Animation.clip_x, x0), top = std::max<int>(Animation.clip_y, y0);
    const int right = std::min(Animation.clip_x + Animation.clip_width, x0 + a.width);
    const int bottom = std::min(Animation.clip_y + Animation.clip_height, y0 + a.height);
    if (right <= left || bottom <= top) return -1;
    for (size_t k = 0; k < a.images.size(); k++) {
        bool same = true;
        for (int y = top; y < bottom && same; y++)
            for (int x = left; x < right; x++)
                if (screen[size_t(y) * W + x] != a.images[k][size_t(y - y0) * a.width + (x - x0)]) {
                    same = false;
                    break;
                }
        if (same) return int(k);
    }
    return -1;
}

// Follows the playing animation tick by tick until it stops (at most
// max_ticks): the images it showed, in order ("0 1 2 ..."), and the ticks
// after the first image on which the clip held none of them. False when a
// wait of the run failed.
struct FollowedAnimation {
    std::string sequence;
    int mismatches = 0;
};
inline bool follow_animation(Play& p, const demo_data::AnimationImages& a, FollowedAnimation* out,
                             int max_ticks = 600) {
    int last = -2;
    for (int ticks = 0; Animation.running && ticks < max_ticks; ticks++) {
        const int k = shown_image(p.screen(), a);
        if (k < 0 && last != -2) out->mismatches++;
        if (k >= 0 && k != last) out->sequence += (out->sequence.empty() ? "" : " ") + std::to_string(k);
        if (k >= 0) last = k;
        if (!p.frames(1)) return false;
    }
    return true;
}

}  // namespace kx_play
