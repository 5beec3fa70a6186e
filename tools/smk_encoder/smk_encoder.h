// An encoder of the video format (version 2): writes what the platform's
// decoder reads. demo_gen makes the demo's videos with it, and the tests
// their fixtures. It writes the four header trees (Huffman codes built from
// the frames, with escape leaves for values found in the three-value cache,
// empty trees for unused ones), palette change records (kept runs, runs
// copied from another index, new colours), runs of the four block types
// (unchanged against the previous frame, solid, two-colour, full) and sound
// tracks, compressed (8 or 16 bits, mono or stereo, byte trees over the
// deltas) or raw. Frame sizes are padded to multiples of 4; the first
// frame's size carries the key-frame bit, which readers must mask off.
// Host-side code: standard library only. The same video gives the same
// bytes on every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <vector>

namespace smk_encoder {

using Bytes = std::vector<uint8_t>;

struct Colour {
    uint8_t r, g, b;  // 6-bit components 0..63
};

// Each frame holds a complete picture. encode finds the unchanged blocks itself by comparing it
// with the frame before.
struct Frame {
    Bytes pixels;                 // rounded width x rounded height indices
    std::vector<Colour> palette;  // 256 entries, or empty: palette unchanged
    Bytes sound[7];               // sound of each track for this frame (empty: no chunk)
};

struct Track {
    uint32_t rate = 0;  // Hz; 0: no track
    // stereo means interleaved samples, channel 0 first; wide means 16-bit samples, low byte
    // first. With compressed off, the sound bytes go into the frame exactly as given.
    bool stereo = false, wide = false, compressed = true;
};

struct Video {
    uint32_t width = 0, height = 0;  // as stored; pixels use the rounded sizes
    int32_t frame_rate = 100;
    uint32_t flags = 0;
    Track tracks[7];
    std::vector<Frame> frames;
    // Only becomes the fourth byte of the file; the encoding of trees and blocks does not depend
    // on it.
    char version = '2';
    // Rounds up to whole 4x4 blocks: 13 gives 16, and 16 stays 16. Pixel buffers are laid out with
    // this width as their row length.
    uint32_t rounded_width() const { return (width + 3) & ~3u; }
    uint32_t rounded_height() const { return (height + 3) & ~3u; }
};

// The mask keeps the index inside the table, so 64 wraps to entry 0. palette_chunk writes the
// unexpanded 6-bit components, not these values.
inline uint8_t expand6(uint8_t c) {
    static const uint8_t table[64] = {
        0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C,
        0x41, 0x45, 0x49, 0x4D, 0x51, 0x55, 0x59, 0x5D, 0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D,
        0x82, 0x86, 0x8A, 0x8E, 0x92, 0x96, 0x9A, 0x9E, 0xA2, 0xA6, 0xAA, 0xAE, 0xB2, 0xB6, 0xBA, 0xBE,
        0xC3, 0xC7, 0xCB, 0xCF, 0xD3, 0xD7, 0xDB, 0xDF, 0xE3, 0xE7, 0xEB, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF};
    return table[c & 63];
}

// Packs bits into bytes from the lowest bit up. n_ is the position of the next bit in the last
// byte; 0 means that a new byte has to be started.
class BitWriter {
public:
    void bit(uint32_t b) {
        if (n_ == 0) out_.push_back(0);
        if (b & 1) out_.back() |= static_cast<uint8_t>(1u << n_);
        n_ = (n_ + 1) & 7;
    }
    // Sends the low count bits of v, lowest first, and drops the higher ones: bits(6, 3) sends 0,
    // 1, 1 and makes the byte 0x06 on a fresh writer.
    void bits(uint32_t v, int count) {
        for (int i = 0; i < count; i++) bit(v >> i);
    }
    // Codes go out in path order from the root, one bit per element, so a reader can walk the tree
    // while it reads.
    void code(const std::vector<uint8_t>& c) {
        for (uint8_t b : c) bit(b);
    }
    // Moves the buffer out but leaves n_ alone, so call it once, after the last bit. The unused
    // high bits of the last byte are 0.
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
    int n_ = 0;
};

// A Huffman tree over integer symbols with its codes (0 = first branch).
struct Huffman {
    // A leaf has zero and one at -1 and carries a symbol; an inner node has both children and
    // symbol -1. The children are indices into nodes, which stay valid while the vector grows.
    struct Node {
        int zero = -1, one = -1;
        int64_t symbol = -1;
    };
    std::vector<Node> nodes;  // nodes[root]
    int root = -1;
    std::map<int64_t, std::vector<uint8_t>> codes;

    // At least two symbols (callers add a dummy); balanced when too deep.
    static Huffman build(const std::map<int64_t, uint64_t>& weights, bool balanced = false) {
        Huffman h;
        using Item = std::pair<uint64_t, int>;
        // Smallest weight first, and the lower node index on equal weights. This tie-break makes
        // the tree the same on every run. With weights A 1, B 1, C 2, A and B join to a node of
        // weight 2, C wins the tie by its lower index, and the codes are C 0, A 10, B 11.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
        for (const auto& [sym, w] : weights) {
            h.nodes.push_back({-1, -1, sym});
            // In a balanced build all leaves weigh the same, which keeps the depth near the
            // logarithm of the symbol count. Otherwise a weight of 0 counts as 1.
            q.push({balanced ? 1 : std::max<uint64_t>(w, 1), static_cast<int>(h.nodes.size() - 1)});
        }
        while (q.size() > 1) {
            const Item a = q.top();
            q.pop();
            const Item b = q.top();
            q.pop();
            h.nodes.push_back({a.second, b.second, -1});
            q.push({a.first + b.first, static_cast<int>(h.nodes.size() - 1)});
        }
        h.root = q.top().second;
        const int depth = h.assign(h.root, {});
        // Very uneven weights can give long, thin trees. The second build ignores the weights, and
        // the balanced flag stops it from recursing again.
        if (depth > 24 && !balanced) return build(weights, true);
        return h;
    }
    // Fills codes below node n and returns the greatest depth found. path is passed by value, so
    // each call extends its own copy and the caller can reuse its own for the second branch.
    int assign(int n, std::vector<uint8_t> path) {
        if (nodes[n].zero < 0) {
            codes[nodes[n].symbol] = path;
            return static_cast<int>(path.size());
        }
        path.push_back(0);
        const int a = assign(nodes[n].zero, path);
        path.back() = 1;
        const int b = assign(nodes[n].one, path);
        return std::max(a, b);
    }
    // Pre-order: 1 for an inner node, 0 and the leaf's payload for a leaf.
    template <class Leaf>
    void write(BitWriter& w, Leaf leaf, int n = -2) const {
        // -2 stands for the root, because -1 already means that there is no child.
        if (n == -2) n = root;
        if (nodes[n].zero < 0) {
            w.bit(0);
            leaf(nodes[n].symbol);
            return;
        }
        w.bit(1);
        write(w, leaf, nodes[n].zero);
        write(w, leaf, nodes[n].one);
    }
    size_t count() const { return nodes.size(); }
};

// An 8-bit tree over byte weights; empty when only 0 occurs (or nothing),
// so that its values cost no bits.
struct ByteCode {
    bool empty = true;
    Huffman h;
    explicit ByteCode(std::map<int64_t, uint64_t> weights) {
        // An empty tree can only stand for the value 0, which a reader supplies without reading
        // bits. A lone value other than 0 still needs a real tree.
        if (weights.empty() || (weights.size() == 1 && weights.begin()->first == 0)) return;
        // A single leaf would get a code of no bits, so 0 joins as a second symbol. With only the
        // byte 7 present, the tree holds 0 and 7 and each takes one bit.
        if (weights.size() == 1) weights[weights.begin()->first == 0 ? 1 : 0] = 1;
        empty = false;
        h = Huffman::build(weights);
    }
    // A value that was not among the weights makes at() throw, so the caller must count everything
    // that it later puts.
    void put(BitWriter& w, uint8_t v) const {
        if (!empty) w.code(h.codes.at(v));
    }
    // Only for a tree that is not empty, since an empty one has no root; callers test empty first.
    void write_tree(BitWriter& w) const {
        h.write(w, [&](int64_t s) { w.bits(static_cast<uint32_t>(s), 8); });
    }
};

// One of the four video trees with its escape leaves and cache.
class VideoTree {
public:
    // The first number above the 16-bit values, so an escape symbol cannot collide with a value
    // that is coded directly.
    static constexpr int64_t kEscape = 0x10000;  // symbols kEscape + k stand for escape k

    // Pass 1: the values in decoding order, with a reset at every frame.
    void frame_start() { last_[0] = last_[1] = last_[2] = 0; }
    // The symbol is looked up before the cache takes in v, and put keeps the same order. Otherwise
    // each value would find itself in slot 0.
    void count(uint32_t v) {
        weights_[symbol_for(v)]++;
        update(v);
    }

    // Ends pass 1: picks the escape words, then builds the main tree and the two byte trees that
    // spell its leaves. A tree that counted nothing stays absent.
    void finish() {
        if (weights_.empty()) return;
        // Values coded directly. An escape word must differ from all of them, or a reader would
        // take that value's leaf for an escape.
        std::set<uint32_t> used;
        for (const auto& [s, w] : weights_)
            if (s < kEscape) used.insert(static_cast<uint32_t>(s));
        uint32_t next = 0x1234;
        for (int k = 0; k < 3; k++) {
            while (used.count(next)) next = (next + 0x0101) & 0xFFFF;
            // With none of the candidates in use, the three words are 0x1234, 0x1335 and 0x1436.
            // Each chosen word joins used, so the next one differs from it.
            escapes_[k] = next;
            used.insert(next);
        }
        if (weights_.size() == 1) {  // a lone leaf: add an unused value
            uint32_t v = 0x4321;
            while (used.count(v)) v = (v + 1) & 0xFFFF;
            // The search also avoided the escape words, so this extra leaf cannot be mistaken for
            // one. It gives the real leaf a code of one bit.
            weights_[v] = 1;
        }
        h_ = Huffman::build(weights_);
        std::map<int64_t, uint64_t> lo, hi;
        for (const auto& [s, w] : weights_) {
            // Escape leaves are spelled by their escape words, so this has to come after the words
            // are chosen. Each leaf counts once here, however often its symbol occurs in the
            // frames, because the header writes it once.
            const uint32_t v = leaf_value(s);
            lo[v & 0xFF]++;
            hi[v >> 8]++;
        }
        low_ = std::make_unique<ByteCode>(lo);
        high_ = std::make_unique<ByteCode>(hi);
        present_ = true;
    }

    // Layout: a presence bit, the low-byte tree, the high-byte tree, three escape words, the main
    // tree, and a closing 0 bit.
    void write_header(BitWriter& w) const {
        if (!present_) {
            w.bit(0);
            return;
        }
        w.bit(1);
        for (const ByteCode* b : {low_.get(), high_.get()}) {
            if (b->empty) {
                // An empty byte tree is this single bit with no closing bit after it, unlike the
                // trees in sound_chunk.
                w.bit(0);
            } else {
                w.bit(1);
                b->write_tree(w);
                w.bit(0);
            }
        }
        for (uint32_t e : escapes_) w.bits(e, 16);
        // Each leaf's 16-bit value goes out as its low byte and then its high byte, each in the
        // code of its own byte tree.
        h_.write(w, [&](int64_t s) {
            const uint32_t v = leaf_value(s);
            low_->put(w, static_cast<uint8_t>(v));
            high_->put(w, static_cast<uint8_t>(v >> 8));
        });
        w.bit(0);
    }
    // Grows with the nodes, inner ones included: 5 leaves make 9 nodes and give 12 + 36 = 48. It
    // is valid only after finish.
    uint32_t header_size() const { return present_ ? static_cast<uint32_t>(12 + 4 * h_.count()) : 16; }

    // Pass 2: the same values again, written as codes.
    void put(BitWriter& w, uint32_t v) {
        // Needs the same values and the same frame_start calls as pass 1. A symbol that pass 1 did
        // not count makes at() throw.
        if (present_) w.code(h_.codes.at(symbol_for(v)));
        update(v);
    }

private:
    // The lowest matching slot wins. After frame_start all slots hold 0, so a first value of 0
    // becomes escape 0 and not the plain value 0.
    int64_t symbol_for(uint32_t v) const {
        for (int k = 0; k < 3; k++)
            if (last_[k] == v) return kEscape + k;
        return v;
    }
    uint32_t leaf_value(int64_t s) const {
        return s >= kEscape ? escapes_[s - kEscape] : static_cast<uint32_t>(s);
    }
    // A value already in front changes nothing. Any other moves in and pushes the rest down, even
    // when it was in a later slot: a, b, c followed by b becomes b, a, b, and c is lost. A reader
    // has to update its cache by the same rule.
    void update(uint32_t v) {
        if (last_[0] != v) {
            last_[2] = last_[1];
            last_[1] = last_[0];
            last_[0] = v;
        }
    }

    std::map<int64_t, uint64_t> weights_;
    uint32_t last_[3] = {0, 0, 0};
    uint32_t escapes_[3] = {0, 0, 0};
    bool present_ = false;
    Huffman h_;
    std::unique_ptr<ByteCode> low_, high_;
};

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The palette chunk that turns old (8-bit entries) into next.
inline Bytes palette_chunk(const std::vector<Colour>& old6, bool have_old, const std::vector<Colour>& next) {
    auto same = [](const Colour& a, const Colour& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    Bytes rec;
    uint32_t pos = 0;
    while (pos < 256) {
        uint32_t keep = 0;
        while (have_old && pos + keep < 256 && keep < 128 && same(old6[pos + keep], next[pos + keep])) keep++;
        if (keep) {
            // Bit 7 marks a kept run and the low 7 bits hold its length less one: 10 kept entries
            // give 0x89, and 128 give 0xFF.
            rec.push_back(static_cast<uint8_t>(0x80 | (keep - 1)));
            pos += keep;
            continue;
        }
        uint32_t best = 0, from = 0;
        // Looks for the longest run of up to 64 entries anywhere in the old palette. The earliest
        // source wins a tie. Matching against old6, not the palette being built, means that a
        // reader must keep its old palette until the record ends.
        for (uint32_t s = 0; have_old && s < 256; s++) {
            uint32_t n = 0;
            while (s + n < 256 && pos + n < 256 && n < 64 && same(old6[s + n], next[pos + n])) n++;
            if (n > best) best = n, from = s;
        }
        if (best >= 2) {
            // Bit 6 marks a copy, with the length less one below it: 5 entries from index 32 give
            // 0x44, 0x20.
            rec.push_back(static_cast<uint8_t>(0x40 | (best - 1)));
            rec.push_back(static_cast<uint8_t>(from));
            pos += best;
            continue;
        }
        // The mask leaves bits 6 and 7 clear, which tells a literal colour from the two run codes.
        rec.push_back(next[pos].r & 63);
        rec.push_back(next[pos].g & 63);
        rec.push_back(next[pos].b & 63);
        pos++;
    }
    Bytes chunk{0};
    chunk.insert(chunk.end(), rec.begin(), rec.end());
    while (chunk.size() % 4) chunk.push_back(0);
    // Byte 0 holds the chunk length in units of 4 bytes, itself included. The longest case, 256
    // literals, is 769 bytes, padded to 772, so the unit count 193 still fits in a byte.
    chunk[0] = static_cast<uint8_t>(chunk.size() / 4);
    return chunk;
}

// One compressed sound chunk (without its length word).
inline Bytes sound_chunk(const Track& t, const Bytes& pcm) {
    Bytes out;
    put32(out, static_cast<uint32_t>(pcm.size()));
    const int channels = t.stereo ? 2 : 1, bytes = t.wide ? 2 : 1;
    const size_t count = pcm.size() / bytes;
    auto sample = [&](size_t i) -> uint32_t { return t.wide ? pcm[2 * i] | (pcm[2 * i + 1] << 8) : pcm[i]; };
    const int ntrees = channels * bytes;
    std::vector<std::map<int64_t, uint64_t>> weights(ntrees);
    std::vector<std::pair<int, uint8_t>> symbols;
    uint32_t prev[2] = {0, 0};
    for (size_t i = 0; i < count; i++) {
        const int c = static_cast<int>(i % channels);
        const uint32_t s = sample(i);
        if (i >= static_cast<size_t>(channels)) {
            // The difference wraps at the sample width, so adding it back with the same wrap
            // restores the sample. For 8 bits, 250 followed by 5 gives 11, and 250 + 11 = 261
            // wraps to 5.
            const uint32_t d = (s - prev[c]) & (t.wide ? 0xFFFF : 0xFF);
            for (int k = 0; k < bytes; k++) {
                // Trees are ordered by channel, then low byte before high byte. In 16-bit stereo,
                // the high byte of channel 1 uses tree 3.
                const int tree = c * bytes + k;
                const uint8_t v = static_cast<uint8_t>(d >> (8 * k));
                weights[tree][v]++;
                symbols.push_back({tree, v});
            }
        }
        prev[c] = s;
    }
    std::vector<ByteCode> trees;
    for (auto& w : weights) trees.emplace_back(w);
    BitWriter w;
    w.bit(1);
    w.bit(t.stereo);
    w.bit(t.wide);
    for (const ByteCode& b : trees) {
        w.bit(!b.empty);
        if (!b.empty) b.write_tree(w);
        // The closing bit follows here whether or not the tree is empty.
        w.bit(0);
    }
    // Starting samples go out with the last channel first, and 16-bit ones with the high byte
    // first, the reverse of the order used for the deltas.
    for (int c = channels - 1; c >= 0; c--) {
        const uint32_t s = sample(c);
        if (t.wide) {
            w.bits(s >> 8, 8);
            w.bits(s & 0xFF, 8);
        } else {
            w.bits(s, 8);
        }
    }
    for (const auto& [tree, v] : symbols) trees[tree].put(w, v);
    const Bytes bits = w.take();
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

inline uint32_t track_rate_word(const Track& t) {
    if (!t.rate) return 0;
    // The low 24 bits hold the rate and the top four the flags. A compressed 8-bit mono track at
    // 22050 Hz gives 0xC0005622.
    return (t.rate & 0xFFFFFF) | (1u << 30) | (t.stereo ? 1u << 28 : 0) | (t.wide ? 1u << 29 : 0) |
           (t.compressed ? 1u << 31 : 0);
}

// Blocks of a frame as (type value, per-block tree values) in decoding order.
struct BlockOut {
    uint32_t type;
    std::vector<std::pair<int, uint32_t>> values;  // (tree 0..2, value) per block of the run
};

// Cuts the frame into 4x4 blocks in row order, classifies each, then joins equal neighbours into
// runs. cur, and prev when given, must cover the full rounded size. A null prev means that no
// block can be unchanged.
inline std::vector<BlockOut> frame_blocks(const Video& v, const Bytes& cur, const Bytes* prev) {
    static const uint32_t sizes[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,  32,
                                       33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,  48,
                                       49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};
    const uint32_t w = v.rounded_width(), bw = w / 4, nb = bw * (v.rounded_height() / 4);
    struct Block {
        uint32_t kind, colour;
        std::vector<std::pair<int, uint32_t>> values;
    };
    std::vector<Block> blocks;
    blocks.reserve(nb);
    for (uint32_t b = 0; b < nb; b++) {
        // Offset of the block's top left pixel: whole block rows of 4 * w pixels, then 4 pixels
        // per block to the left.
        const size_t at = (b / bw) * 4 * w + (b % bw) * 4;
        uint8_t px[16];
        bool unchanged = prev != nullptr;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                px[y * 4 + x] = cur[at + y * w + x];
                if (prev && (*prev)[at + y * w + x] != px[y * 4 + x]) unchanged = false;
            }
        // The block's colours: one, two (lo < hi) or more (distinct = 3).
        int distinct = 1;
        uint8_t lo = px[0], hi = px[0];
        // While only one colour has been seen, lo and hi are equal, so the second colour sorts
        // itself into one of them. A third ends the search.
        for (int k = 1; k < 16 && distinct < 3; k++) {
            if (px[k] == lo || px[k] == hi) continue;
            if (distinct == 2) {
                distinct = 3;
            } else {
                distinct = 2;
                lo = std::min(lo, px[k]);
                hi = std::max(hi, px[k]);
            }
        }
        // Zeroed, so the kinds that carry no colour put 0 into the high byte of their type value.
        Block blk{};
        // Comes before the colour tests, so an unchanged block costs no pixel values whatever it
        // contains.
        if (unchanged) {
            blk.kind = 2;
        } else if (distinct == 1) {
            blk.kind = 3;
            blk.colour = px[0];
        } else if (distinct == 2) {
            blk.kind = 0;
            uint32_t map = 0;
            for (int k = 0; k < 16; k++)
                if (px[k] == hi) map |= 1u << k;
            // The colour pair goes before the map. Bit k of the map is set where pixel k has the
            // higher colour: hi at pixels 0 and 5 only gives 0x21.
            blk.values = {{1, static_cast<uint32_t>(hi << 8 | lo)}, {0, map}};
        } else {
            blk.kind = 1;
            for (int y = 0; y < 4; y++) {
                const uint8_t* r = px + y * 4;
                // The right half of each row comes first. A row 0x10 0x20 0x30 0x40 gives 0x4030,
                // then 0x2010.
                blk.values.push_back({2, static_cast<uint32_t>(r[2] | r[3] << 8)});
                blk.values.push_back({2, static_cast<uint32_t>(r[0] | r[1] << 8)});
            }
        }
        blocks.push_back(std::move(blk));
    }
    std::vector<BlockOut> out;
    for (size_t b = 0; b < blocks.size();) {
        size_t n = 1;
        while (b + n < blocks.size() && blocks[b + n].kind == blocks[b].kind &&
               (blocks[b].kind != 3 || blocks[b + n].colour == blocks[b].colour))
            n++;
        // Takes the longest size that fits, and the rest of the run starts a new record: 200 equal
        // blocks become runs of 128, 59 and 13. sizes[0] is 1, so the search ends.
        int idx = 63;
        while (sizes[idx] > n) idx--;
        BlockOut o;
        // Kind in bits 0 and 1, size index in bits 2 to 7, colour above. Seven solid blocks of
        // colour 5 give 3 | 6 << 2 | 5 << 8 = 0x51B.
        o.type = blocks[b].kind | (static_cast<uint32_t>(idx) << 2) | (blocks[b].colour << 8);
        for (uint32_t k = 0; k < sizes[idx]; k++)
            o.values.insert(o.values.end(), blocks[b + k].values.begin(), blocks[b + k].values.end());
        out.push_back(std::move(o));
        b += sizes[idx];
    }
    return out;
}

// Works in two passes over the same blocks, because the trees stand before the frames in the file
// and need the counts of all frames first. Returns the whole file in memory.
inline Bytes encode(const Video& v) {
    const size_t nf = v.frames.size();
    std::vector<std::vector<BlockOut>> blocks(nf);
    VideoTree trees[4];  // MMap, MClr, Full, Type
    for (size_t f = 0; f < nf; f++) {
        blocks[f] = frame_blocks(v, v.frames[f].pixels, f ? &v.frames[f - 1].pixels : nullptr);
        // The caches restart at each frame in both passes; if only one pass did so, the symbols
        // would no longer match the counted ones.
        for (auto& t : trees) t.frame_start();
        for (const BlockOut& b : blocks[f]) {
            trees[3].count(b.type);
            for (const auto& [tree, value] : b.values) trees[tree].count(value);
        }
    }
    for (auto& t : trees) t.finish();
    BitWriter hw;
    for (const auto& t : trees) t.write_header(hw);
    Bytes tree_data = hw.take();
    while (tree_data.size() % 4) tree_data.push_back(0);

    std::vector<Bytes> frames(nf);
    std::vector<uint8_t> types(nf);
    uint32_t max_sound[7] = {};
    std::vector<Colour> pal6(256, Colour{0, 0, 0});
    bool have_pal = false;
    for (size_t f = 0; f < nf; f++) {
        const Frame& fr = v.frames[f];
        Bytes& out = frames[f];
        if (!fr.palette.empty()) {
            types[f] |= 1;
            Bytes chunk = palette_chunk(pal6, have_pal, fr.palette);
            out.insert(out.end(), chunk.begin(), chunk.end());
            // Later palettes are coded against this one, also across frames that bring no palette
            // of their own.
            pal6 = fr.palette;
            have_pal = true;
        }
        for (int k = 0; k < 7; k++) {
            if (!v.tracks[k].rate || fr.sound[k].empty()) continue;
            // Bit 0 marks a palette and bit k + 1 a chunk of track k, so track 0 sets 2 and track
            // 6 sets 128.
            types[f] |= static_cast<uint8_t>(2 << k);
            Bytes body = v.tracks[k].compressed ? sound_chunk(v.tracks[k], fr.sound[k]) : fr.sound[k];
            // The length word counts its own 4 bytes as well.
            put32(out, static_cast<uint32_t>(body.size() + 4));
            out.insert(out.end(), body.begin(), body.end());
            // Keeps the largest size before compression, which the header gives for each track.
            max_sound[k] = std::max<uint32_t>(max_sound[k], static_cast<uint32_t>(fr.sound[k].size()));
        }
        BitWriter vw;
        for (auto& t : trees) t.frame_start();
        for (const BlockOut& b : blocks[f]) {
            trees[3].put(vw, b.type);
            for (const auto& [tree, value] : b.values) trees[tree].put(vw, value);
        }
        Bytes bits = vw.take();
        bits.push_back(0);
        out.insert(out.end(), bits.begin(), bits.end());
        while (out.size() % 4) out.push_back(0);
    }

    Bytes file = {'S', 'M', 'K', static_cast<uint8_t>(v.version)};
    put32(file, v.width);
    put32(file, v.height);
    put32(file, static_cast<uint32_t>(nf));
    put32(file, static_cast<uint32_t>(v.frame_rate));
    put32(file, v.flags);
    // A track with a rate but no sound in any frame still gets 4, so that 0 only appears for an
    // absent track.
    for (int k = 0; k < 7; k++) put32(file, v.tracks[k].rate ? std::max<uint32_t>(max_sound[k], 4) : 0);
    put32(file, static_cast<uint32_t>(tree_data.size()));
    for (const auto& t : trees) put32(file, t.header_size());
    for (int k = 0; k < 7; k++) put32(file, track_rate_word(v.tracks[k]));
    put32(file, 0);
    // Padding leaves the low two bits of a size clear, so the flag fits in bit 0: a first frame of
    // 1000 bytes is stored as 1001.
    for (size_t f = 0; f < nf; f++) put32(file, static_cast<uint32_t>(frames[f].size()) | (f == 0 ? 1 : 0));
    for (size_t f = 0; f < nf; f++) file.push_back(types[f]);
    // The size table and the type bytes come before the trees, and the frame data follows in frame
    // order.
    file.insert(file.end(), tree_data.begin(), tree_data.end());
    for (const Bytes& fr : frames) file.insert(file.end(), fr.begin(), fr.end());
    return file;
}

}  // namespace smk_encoder
