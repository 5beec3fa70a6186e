// The demo's animations (FLICS0) and songs.
#include "demo_parts.h"

namespace demo_data {

// ---- Animations -------------------------------------------------------------------------------

// The FLIC colour chunk of every animation: the 256 colours of map palette 1
// over the interface colours (the players take 0-191 at most).
std::vector<flic_enc::ColourRun> AnimationColours() {
    const Bytes map = MapPalette(kFirstMapPalette), ui = InterfaceColours();
    flic_enc::ColourRun run{0, {}};
    run.rgb.insert(run.rgb.end(), map.begin(), map.end());
    run.rgb.insert(run.rgb.end(), ui.begin(), ui.begin() + 64 * 3);
    return {run};
}

// Animation 1: a ring of light that grows and fades over the square, in
// the yellow and red ramps; colour 0 (clear) never drawn, so every pixel of
// the rectangle is the animation's own.
// Animation 2: a field of sparks, a new pattern in every pixel of every
// frame, so no frame packs small (above the streaming limit).
// Animation 11: the game over, a red curtain closing over a dark field.
AnimationImages Animation_images(uint16_t n) {
    AnimationImages a;
    int frames = 0;
    if (n == kSquareAnimation) a.width = kSquareAnimationW, a.height = kSquareAnimationH, frames = 6;
    else if (n == kBigAnimation) a.width = 250, a.height = 100, frames = 6;
    else if (n == kGameOverAnimation) a.width = 250, a.height = 120, frames = 8;
    else return a;
    for (int k = 0; k < frames; k++) {
        Bytes img(size_t(a.width) * a.height);
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++) {
                uint8_t c;
                if (n == kSquareAnimation) {
                    const int dx = x - a.width / 2, dy = y - a.height / 2;
                    const int d = int(std::abs(dx) + std::abs(dy) * 3 / 2);
                    const int ring = 8 + 9 * k;
                    const int off = std::abs(d - ring);
                    c = off < 6 ? Ramp(kYellow, 31 - off * 3 - k) : Ramp(kRed, 2 + (d + k * 5) % 10);
                } else if (n == kBigAnimation) {
                    c = Ramp(kYellow, int(Noise(uint32_t(x), uint32_t(y), uint32_t(k + 7)) % 32));
                } else {
                    const int edge = (k + 1) * a.width / (2 * frames);
                    c = x < edge || x >= a.width - edge ? Ramp(kRed, 8 + (y + x / 3) % 16) : Ramp(kStone, 2 + y % 4);
                }
                img[size_t(y) * a.width + x] = c;
            }
        a.images.push_back(img);
    }
    return a;
}

// FLICS0: the animations by sub-file number, speeds 200 (1: long enough to
// be seen in a real window), 30 (2) and 100
// (11) milliseconds a frame.
Bytes Flics() {
    std::map<uint16_t, Bytes> files;
    for (const auto& [n, speed] : {std::pair<uint16_t, uint32_t>{kSquareAnimation, 200}, {kBigAnimation, 30},
                                   {kGameOverAnimation, 100}}) {
        const AnimationImages a = Animation_images(n);
        files[n] = flic_enc::looping_animation(a.images, a.width, a.height, speed, AnimationColours());
    }
    return NumberedLibrary(files, 0);
}

// The village green's tune (song 43): an XMIDI sequence of the demo's own,
// a lilting melody in G major on a flute over a plucked bass, 120 ticks a
// second, played in a loop.
Bytes FirstMapTune() {
    static const uint8_t kMelody[][2] = {  // key, length in eighths
        {67, 2}, {71, 1}, {74, 1}, {72, 2}, {71, 1}, {69, 1}, {67, 2}, {64, 2}, {66, 2}, {62, 2},
        {67, 1}, {69, 1}, {71, 2}, {74, 2}, {72, 1}, {71, 1}, {69, 2}, {67, 4},
    };
    static const uint8_t kBass[] = {43, 48, 43, 38, 43, 48, 38, 43};  // one a bar of eight eighths
    xmi_fixture::Events e;
    e.program(0, 73).program(1, 32).controller(0, 7, 100).controller(1, 7, 90);
    constexpr uint32_t kEighth = 30;
    uint32_t melody_at = 0, bass_at = 0, now = 0;
    size_t m = 0, b = 0;
    const size_t melody_notes = 2 * std::size(kMelody);  // the melody twice, 60 eighths
    const uint32_t total = 8 * kEighth * 8;
    while (now < total) {
        if (m < melody_notes && melody_at == now) {
            const auto& n = kMelody[m % std::size(kMelody)];
            e.note(0, n[0], 96, n[1] * kEighth - 4);
            melody_at += n[1] * kEighth;
            m++;
        }
        if (b < std::size(kBass) && bass_at == now) {
            e.note(1, kBass[b], 80, 8 * kEighth - 10);
            bass_at += 8 * kEighth;
            b++;
        }
        const uint32_t next = std::min(m < melody_notes ? melody_at : total, b < std::size(kBass) ? bass_at : total);
        e.wait(next - now);
        now = next;
    }
    e.end();
    return xmi_fixture::xmidi({e.bytes});
}

// The battles' tune (song 26): a driving figure in A minor, strings over a
// pounding low bass, a bar of eight eighths each, played in a loop.
Bytes CombatTune() {
    static const uint8_t kFigure[] = {57, 60, 64, 60, 57, 60, 65, 64, 55, 59, 62, 59, 56, 59, 64, 59};
    static const uint8_t kRoots[] = {45, 41, 43, 40};
    xmi_fixture::Events e;
    e.program(0, 48).program(1, 38).controller(0, 7, 100).controller(1, 7, 110);
    constexpr uint32_t kEighth = 26;
    for (int bar = 0; bar < 8; bar++)
        for (int k = 0; k < 8; k++) {
            if (k % 2 == 0) e.note(1, kRoots[bar % 4], 100, kEighth - 4);
            e.note(0, kFigure[(bar % 2) * 8 + k], 90, kEighth - 4);
            e.wait(kEighth);
        }
    e.end();
    return xmi_fixture::xmidi({e.bytes});
}

}  // namespace demo_data
