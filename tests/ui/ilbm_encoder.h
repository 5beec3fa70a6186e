// A small encoder of the picture files the interface reads: FORM/ILBM with
// BMHD, CMAP and a chunky BODY (one byte per pixel, rows of exactly width
// bytes), plain or ByteRun1-coded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ilbm {

using Bytes = std::vector<uint8_t>;

inline void be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
inline void be16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void chunk(Bytes& out, const char* tag, const Bytes& data) {
    out.insert(out.end(), tag, tag + 4);
    be32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
}

// ByteRun1 of one row: repeats of 3 or more as runs, the rest literally.
inline Bytes byterun1(const uint8_t* row, int n) {
    Bytes out;
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) run++;
        if (run >= 3) {
            out.push_back(uint8_t(int8_t(1 - run)));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        int lit = 0;
        while (i + lit < n && lit < 128) {
            int r = 1;
            while (i + lit + r < n && r < 3 && row[i + lit + r] == row[i + lit]) r++;
            if (r >= 3) break;
            lit++;
        }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), row + i, row + i + lit);
        i += lit;
    }
    return out;
}

inline Bytes bmhd(uint16_t w, uint16_t h, uint8_t compression) {
    Bytes b;
    be16(b, w);
    be16(b, h);
    be16(b, 0);
    be16(b, 0);
    b.push_back(8);
    b.push_back(0);
    b.push_back(compression);
    b.push_back(0);
    be16(b, 0);
    b.push_back(1);
    b.push_back(1);
    be16(b, w);
    be16(b, h);
    return b;
}

// pixels: w * h bytes; cmap: 3 bytes per colour.
inline Bytes encode(uint16_t w, uint16_t h, const Bytes& pixels, const Bytes& cmap, bool packed) {
    Bytes body;
    for (int r = 0; r < h; r++) {
        const uint8_t* row = pixels.data() + size_t(r) * w;
        if (packed) {
            Bytes code = byterun1(row, w);
            body.insert(body.end(), code.begin(), code.end());
        } else {
            body.insert(body.end(), row, row + w);
        }
    }
    Bytes form = {'I', 'L', 'B', 'M'};
    chunk(form, "BMHD", bmhd(w, h, packed ? 1 : 0));
    chunk(form, "CMAP", cmap);
    chunk(form, "BODY", body);
    Bytes out = {'F', 'O', 'R', 'M'};
    be32(out, uint32_t(form.size()));
    out.insert(out.end(), form.begin(), form.end());
    return out;
}

// A picture file with a hand-made body (for control bytes the encoder never makes).
inline Bytes with_body(uint16_t w, uint16_t h, uint8_t compression, const Bytes& body, const Bytes& cmap = {}) {
    Bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
    chunk(out, "BMHD", bmhd(w, h, compression));
    if (!cmap.empty()) chunk(out, "CMAP", cmap);
    chunk(out, "BODY", body);
    return out;
}

}  // namespace ilbm
