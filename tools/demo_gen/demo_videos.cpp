// The main menu's two videos: a still card each (the intro's title, the
// credits' lines) with a disc crossing it under the words, and a chord as
// the sound, written with the project's video encoder. Only the disc's
// blocks change from frame to frame, so the files stay small (the sound is
// most of them). Integer arithmetic only: the same bytes on every machine.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_data.h"
#include "tools/smk_encoder/smk_encoder.h"

namespace demo_data {

namespace {

// Palette indices of a card.
enum : uint8_t { kCardBackground, kCardInk, kCardShadow, kCardMark, kCardTrack };

struct Card {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kVideoWidth) * kVideoHeight, kCardBackground);
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < kVideoWidth && y < kVideoHeight) px[size_t(y) * kVideoWidth + x] = c;
    }
    // A text of the project's font, each pixel `scale` wide and high,
    // centred on the card at row y, with a shadow one scaled pixel down right.
    void Text(const std::string& text, int y, int scale, bool shadow) {
        const std::vector<std::pair<int, int>> ink = Text_ink(text);
        int width = 0;
        for (const auto& [x, r] : ink) width = std::max(width, x + 1);
        const int x0 = (kVideoWidth - width * scale) / 2;
        for (int pass = shadow ? 0 : 1; pass < 2; pass++) {
            const int off = pass ? 0 : (scale + 1) / 2;
            for (const auto& [x, r] : ink)
                for (int dy = 0; dy < scale; dy++)
                    for (int dx = 0; dx < scale; dx++)
                        Set(x0 + x * scale + dx + off, y + r * scale + dy + off, pass ? kCardInk : kCardShadow);
        }
    }
};

smk_encoder::Colour Six(const uint8_t (&c)[3]) { return {c[0], c[1], c[2]}; }

// A sine-like wave (a parabola per half turn) of a 32-bit phase: -16384 to 16384.
int Wave(uint32_t phase) {
    const int t = int32_t(phase) >> 17;
    return 4 * t * (16384 - std::abs(t)) / 16384;
}

// One note of a chord: its pitch in thousandths of a hertz and when it sounds (ms).
struct Note {
    uint32_t millihertz;
    int from_ms, to_ms;
};

// The chord's samples, 8-bit unsigned: each note at `amplitude`, faded in
// over its first 200 ms and out over its last 100 ms, and the whole faded
// out over the last 1,500 ms.
smk_encoder::Bytes Chord(const std::vector<Note>& notes, int amplitude, int ms) {
    const int count = int(int64_t(ms) * kVideoSoundRate / 1000);
    const int fade = 1500 * kVideoSoundRate / 1000;
    smk_encoder::Bytes out(size_t(count), 128);
    std::vector<uint32_t> phase(notes.size(), 0);
    for (int i = 0; i < count; i++) {
        const int at_ms = int(int64_t(i) * 1000 / kVideoSoundRate);
        int sum = 0;
        for (size_t n = 0; n < notes.size(); n++) {
            const Note& note = notes[n];
            if (at_ms < note.from_ms || at_ms >= note.to_ms) continue;
            phase[n] += uint32_t((uint64_t(note.millihertz) << 32) / (uint64_t(kVideoSoundRate) * 1000));
            const int attack = std::min(256, (at_ms - note.from_ms) * 256 / 200);
            const int decay = std::min(256, (note.to_ms - at_ms) * 256 / 100);
            sum += Wave(phase[n]) * amplitude / 16384 * std::min(attack, decay) / 256;
        }
        const int release = std::min(256, (count - i) * 256 / fade);
        out[size_t(i)] = uint8_t(128 + sum * release / 256);
    }
    return out;
}

// The card and its disc over `frames` frames, with the chord cut into the
// frames' shares of sound.
smk_encoder::Bytes Encode(const Card& card, const DemoVideoColours& colours, int frames,
                          const smk_encoder::Bytes& sound) {
    smk_encoder::Video v;
    v.width = kVideoWidth;
    v.height = kVideoHeight;
    v.frame_rate = kVideoFrameMs;
    v.tracks[0] = {uint32_t(kVideoSoundRate), false, false, true};
    std::vector<smk_encoder::Colour> palette(256, smk_encoder::Colour{0, 0, 0});
    palette[kCardBackground] = Six(colours.background);
    palette[kCardInk] = Six(colours.ink);
    palette[kCardShadow] = {uint8_t(colours.ink[0] / 4), uint8_t(colours.ink[1] / 4), uint8_t(colours.ink[2] / 4)};
    palette[kCardMark] = Six(colours.mark);
    palette[kCardTrack] = {uint8_t((colours.background[0] + colours.mark[0]) / 2),
                           uint8_t((colours.background[1] + colours.mark[1]) / 2),
                           uint8_t((colours.background[2] + colours.mark[2]) / 2)};
    Card track = card;
    for (int x = kVideoMarkFirstX - kVideoMarkRadius; x <= kVideoMarkLastX + kVideoMarkRadius; x++) track.Set(x, kVideoMarkY, kCardTrack);
    for (int f = 0; f < frames; f++) {
        smk_encoder::Frame fr;
        Card shown = track;
        const int cx = Video_mark_x(f, frames), r = kVideoMarkRadius;
        for (int y = -r; y <= r; y++)
            for (int x = -r; x <= r; x++)
                if (x * x + y * y <= r * r) shown.Set(cx + x, kVideoMarkY + y, kCardMark);
        fr.pixels = std::move(shown.px);
        if (f == 0) fr.palette = palette;
        const size_t from = sound.size() * size_t(f) / size_t(frames), to = sound.size() * size_t(f + 1) / size_t(frames);
        fr.sound[0].assign(sound.begin() + long(from), sound.begin() + long(to));
        v.frames.push_back(std::move(fr));
    }
    return smk_encoder::encode(v);
}

}  // namespace

Bytes Intro_video() {
    Card card;
    card.Text("KX-Main", 40, 6, true);
    card.Text("A role-playing game", 112, 2, true);
    const int ms = kIntroFrames * kVideoFrameMs;
    // C major, the octave joining halfway.
    const Bytes sound = Chord({{261630, 0, ms}, {329630, 0, ms}, {392000, 0, ms}, {523250, ms / 2, ms}}, 24, ms);
    return Encode(card, kIntroColours, kIntroFrames, sound);
}

Bytes Credits_video() {
    Card card;
    card.Text("KX-Main", 16, 4, true);
    card.Text("Made by the KX-Main developers", 64, 1, false);
    card.Text("The demo world, its people, pictures,", 88, 1, false);
    card.Text("music and these videos are made in code", 100, 1, false);
    card.Text("from the file formats alone.", 112, 1, false);
    card.Text("Thank you for playing!", 140, 1, false);
    const int ms = kCreditsFrames * kVideoFrameMs;
    // A minor, then F major.
    const Bytes sound = Chord({{220000, 0, ms / 2}, {261630, 0, ms}, {329630, 0, ms / 2}, {174610, ms / 2, ms},
                               {220000, ms / 2, ms}},
                              28, ms);
    return Encode(card, kCreditsColours, kCreditsFrames, sound);
}

}  // namespace demo_data
