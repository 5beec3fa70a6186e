// A small FLIC writer for tests and the fuzzer: sub-chunks of every codec the
// player decodes, frames and whole animations with the ring frame.
//
// Images are width * height palette indices, row by row. The delta encoders
// code only the pixels that differ from the previous image, so a decoder that
// starts from the previous image ends with the new one. Widths up to 250 keep
// every skip and packet count inside its byte.
#pragma once

#include <cstdint>
#include <vector>

#include "src/flic.h"

namespace flic_enc {

using Bytes = std::vector<uint8_t>;
using Image = std::vector<uint8_t>;

inline void u8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
inline void u16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void u32(Bytes& b, uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
}
inline void put_u32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// A sub-chunk: size (with its 6-byte head), type, data.
inline Bytes chunk(uint16_t type, const Bytes& data) {
    Bytes b;
    u32(b, uint32_t(data.size() + FLC_CHUNK_HEAD_SIZE));
    u16(b, type);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A frame of sub-chunks (type 0xF1FA unless given).
inline Bytes frame(const std::vector<Bytes>& chunks, uint16_t type = FLC_FRAME_TYPE) {
    Bytes b;
    size_t size = FLC_FRAME_HEAD_SIZE;
    for (const Bytes& c : chunks) size += c.size();
    u32(b, uint32_t(size));
    u16(b, type);
    u16(b, uint32_t(chunks.size()));
    b.resize(FLC_FRAME_HEAD_SIZE, 0);
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

// Literal or repeat packets of one row segment, as (count byte, data) pairs:
// runs of three or more equal values become repeats. unit is 1 (bytes) or
// 2 (pixel pairs); repeat_negative says which sign marks a repeat.
inline void packets_of(const uint8_t* px, int n_units, int unit, bool repeat_negative,
                       std::vector<Bytes>* out) {
    auto same = [&](int a, int b) {
        for (int k = 0; k < unit; k++)
            if (px[a * unit + k] != px[b * unit + k]) return false;
        return true;
    };
    int i = 0;
    while (i < n_units) {
        int run = 1;
        while (i + run < n_units && run < 127 && same(i, i + run)) run++;
        Bytes p;
        if (run >= 3) {
            u8(p, uint32_t(repeat_negative ? -run : run));
            for (int k = 0; k < unit; k++) u8(p, px[i * unit + k]);
            i += run;
        } else {
            int lit = 0;
            while (i + lit < n_units && lit < 127) {
                int r = 1;
                while (i + lit + r < n_units && r < 3 && same(i + lit, i + lit + r)) r++;
                if (r >= 3) break;
                lit++;
            }
            if (lit == 0) lit = 1;
            u8(p, uint32_t(repeat_negative ? lit : -lit));
            for (int k = 0; k < lit * unit; k++) u8(p, px[i * unit + k]);
            i += lit;
        }
        out->push_back(p);
    }
}

inline Bytes byte_run(const Image& img, int w, int h) {
    Bytes b;
    for (int y = 0; y < h; y++) {
        std::vector<Bytes> ps;
        packets_of(&img[size_t(y) * w], w, 1, false, &ps);
        u8(b, uint32_t(ps.size()));
        for (const Bytes& p : ps) b.insert(b.end(), p.begin(), p.end());
    }
    return chunk(FLC_CHUNK_BYTE_RUN, b);
}

inline Bytes fli_copy(const Image& img) { return chunk(FLC_CHUNK_FLI_COPY, img); }

inline Bytes delta_fli(const Image& prev, const Image& img, int w, int h) {
    int first = 0, last = h - 1;
    auto row_same = [&](int y) {
        return std::equal(img.begin() + y * w, img.begin() + (y + 1) * w, prev.begin() + y * w);
    };
    while (first < h && row_same(first)) first++;
    while (last > first && row_same(last)) last--;
    Bytes b;
    if (first == h) {
        u16(b, 0);
        u16(b, 0);
        return chunk(FLC_CHUNK_DELTA_FLI, b);
    }
    u16(b, uint32_t(first));
    u16(b, uint32_t(last - first + 1));
    for (int y = first; y <= last; y++) {
        Bytes line;
        int count = 0, x = 0, column = 0;
        while (x < w) {
            if (img[y * w + x] == prev[y * w + x]) {
                x++;
                continue;
            }
            int end = x;
            while (end < w && img[y * w + end] != prev[y * w + end]) end++;
            std::vector<Bytes> ps;
            packets_of(&img[y * w + x], end - x, 1, true, &ps);
            bool first_packet = true;
            int at = x;
            for (const Bytes& p : ps) {
                u8(line, uint32_t(first_packet ? at - column : 0));
                line.insert(line.end(), p.begin(), p.end());
                first_packet = false;
                count++;
            }
            column = end;
            x = end;
            (void)at;
        }
        u8(b, uint32_t(count));
        b.insert(b.end(), line.begin(), line.end());
    }
    return chunk(FLC_CHUNK_DELTA_FLI, b);
}

inline Bytes delta_flc(const Image& prev, const Image& img, int w, int h) {
    Bytes body;
    int coded = 0, pending_skip = 0;
    const int pairs = w / 2;
    for (int y = 0; y < h; y++) {
        const uint8_t* a = &img[size_t(y) * w];
        const uint8_t* p = &prev[size_t(y) * w];
        const bool odd_changed = (w & 1) && a[w - 1] != p[w - 1];
        bool any = odd_changed;
        for (int x = 0; x < 2 * pairs && !any; x++) any = a[x] != p[x];
        if (!any) {
            pending_skip++;
            continue;
        }
        if (pending_skip) u16(body, uint32_t(-pending_skip) & 0xFFFF);
        pending_skip = 0;
        if (odd_changed) u16(body, 0x8000u | a[w - 1]);
        Bytes line;
        int count = 0, column = 0, q = 0;
        while (q < pairs) {
            if (a[2 * q] == p[2 * q] && a[2 * q + 1] == p[2 * q + 1]) {
                q++;
                continue;
            }
            int end = q;
            while (end < pairs && (a[2 * end] != p[2 * end] || a[2 * end + 1] != p[2 * end + 1])) end++;
            std::vector<Bytes> ps;
            packets_of(&a[2 * q], end - q, 2, true, &ps);
            bool first_packet = true;
            for (const Bytes& pk : ps) {
                u8(line, uint32_t(first_packet ? 2 * q - column : 0));
                line.insert(line.end(), pk.begin(), pk.end());
                first_packet = false;
                count++;
            }
            column = 2 * end;
            q = end;
        }
        u16(body, uint32_t(count));
        body.insert(body.end(), line.begin(), line.end());
        coded++;
    }
    Bytes b;
    u16(b, uint32_t(coded));
    b.insert(b.end(), body.begin(), body.end());
    return chunk(FLC_CHUNK_DELTA_FLC, b);
}

// One colour packet per run: (skip, count, triples).
struct ColourRun {
    uint8_t skip;
    std::vector<uint8_t> rgb;  // 3 bytes per colour; 256 colours are written as count 0
};
inline Bytes colours(uint16_t type, const std::vector<ColourRun>& runs) {
    Bytes b;
    u16(b, uint32_t(runs.size()));
    for (const ColourRun& r : runs) {
        u8(b, r.skip);
        u8(b, uint32_t(r.rgb.size() / 3) & 0xFF);
        b.insert(b.end(), r.rgb.begin(), r.rgb.end());
    }
    return chunk(type, b);
}

// A whole animation: header, the frames, then the ring frame. Offsets 80 and
// 84 point at the first two frames (the second at the ring frame when there
// is only one).
inline Bytes animation(uint16_t magic, int w, int h, const std::vector<Bytes>& frames,
                       const Bytes& ring) {
    Bytes b(FLC_HEADER_SIZE, 0);
    b[FLC_HDR_MAGIC] = uint8_t(magic);
    b[FLC_HDR_MAGIC + 1] = uint8_t(magic >> 8);
    b[FLC_HDR_FRAMES] = uint8_t(frames.size());
    b[FLC_HDR_FRAMES + 1] = uint8_t(frames.size() >> 8);
    b[FLC_HDR_WIDTH] = uint8_t(w);
    b[FLC_HDR_WIDTH + 1] = uint8_t(w >> 8);
    b[FLC_HDR_HEIGHT] = uint8_t(h);
    b[FLC_HDR_HEIGHT + 1] = uint8_t(h >> 8);
    b[FLC_HDR_SPEED] = 5;
    std::vector<uint32_t> offsets;
    for (const Bytes& f : frames) {
        offsets.push_back(uint32_t(b.size()));
        b.insert(b.end(), f.begin(), f.end());
    }
    offsets.push_back(uint32_t(b.size()));
    b.insert(b.end(), ring.begin(), ring.end());
    put_u32(b, FLC_HDR_FIRST_FRAME, offsets[0]);
    put_u32(b, FLC_HDR_SECOND_FRAME, offsets[1]);
    put_u32(b, 0, uint32_t(b.size()));
    return b;
}

// A looping animation as the game's FLIC files are made: the first frame a
// colour chunk (runs) and a BYTE_RUN of image 0, every further frame a
// DELTA_FLC from the image before, the ring frame a DELTA_FLC from the last
// image back to the first. speed: milliseconds per frame.
inline Bytes looping_animation(const std::vector<Image>& images, int w, int h, uint32_t speed,
                               const std::vector<ColourRun>& palette) {
    std::vector<Bytes> frames;
    frames.push_back(frame({colours(FLC_CHUNK_COLOR_256, palette), byte_run(images[0], w, h)}));
    for (size_t i = 1; i < images.size(); i++) frames.push_back(frame({delta_flc(images[i - 1], images[i], w, h)}));
    Bytes b = animation(FLC_MAGIC_FLC, w, h, frames, frame({delta_flc(images.back(), images[0], w, h)}));
    put_u32(b, FLC_HDR_SPEED, speed);
    return b;
}

}  // namespace flic_enc
