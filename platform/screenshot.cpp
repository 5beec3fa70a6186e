// Screenshots (see screenshot.h).
#include "platform/screenshot.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>  // types and constants only: zlib itself is loaded at run time

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "platform/clib_file.h"
#include "platform/config.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/scaler_host.h"

// Copies the visible page into an indexed or truecolour picture, encodes it in memory as LBM, TGA,
// BMP or PNG, and writes the finished bytes at once. Game_save_screenshot gathers the source and
// settings, then runs capture, encoding and naming in that order; a failure in the first two ends
// it before a file is opened. g_zlib and g_counter persist between screenshots until
// Screenshot_Reset: one keeps the library or remembers that loading failed, the other holds the
// next automatic number.
const char* Screenshot_ZlibFiles[2] = {"libz.so.1", "libz.so"};

namespace {

constexpr int PW = DISPLAY_PAGE_WIDTH, PH = DISPLAY_PAGE_HEIGHT;
constexpr uint32_t PAGE_BYTES = uint32_t(PW) * PH;

// ---- zlib, loaded on the first PNG -------------------------------------------------

struct Zlib {
    // State 2 stops later PNG requests from searching for the library again; Screenshot_Reset
    // returns it to 0.
    int state = 0;  // 0 not tried, 1 loaded, 2 failed
    void* handle = nullptr;
    int (*deflateInit2_)(z_streamp, int, int, int, int, int, const char*, int) = nullptr;
    int (*deflate)(z_streamp, int) = nullptr;
    int (*deflateEnd)(z_streamp) = nullptr;
    uLong (*crc32)(uLong, const Bytef*, uInt) = nullptr;
    uLong (*deflateBound)(z_streamp, uLong) = nullptr;
};
Zlib g_zlib;
int g_counter = 0;

void zprint(const char* format, const char* text) { std::fprintf(stderr, format, "zlib", text); }

template <class F>
bool bind(void* h, const char* name, F* fn) {
    *fn = reinterpret_cast<F>(dlsym(h, name));
    return *fn != nullptr;
}

// The folder of the running program with a trailing slash.
std::string program_folder() {
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is held back for the zero stored at
    // path[n].
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return "./";
    slash[1] = 0;
    return path;
}

bool try_zlib(const std::string& path) {
    zprint("%s: loading shared object: %s\n", path.c_str());
    void* h = dlopen(path.c_str(), RTLD_LAZY);
    if (!h) {
        const char* err = dlerror();
        zprint("%s: load error: %s\n", err ? err : path.c_str());
        return false;
    }
    // Filled in locally and copied to g_zlib once all five functions are found, so a library that
    // lacks one leaves the global state untouched and is closed again.
    Zlib z;
    z.handle = h;
    // deflateBound sizes the output buffer: the stream of a picture can grow
    // beyond its rows when they do not compress.
    if (!bind(h, "deflateInit2_", &z.deflateInit2_) || !bind(h, "deflate", &z.deflate) ||
        !bind(h, "deflateEnd", &z.deflateEnd) || !bind(h, "crc32", &z.crc32) ||
        !bind(h, "deflateBound", &z.deflateBound)) {
        zprint("%s: error: %s\n", "functions not available in shared object");
        dlclose(h);
        return false;
    }
    z.state = 1;
    g_zlib = z;
    return true;
}

bool load_zlib() {
    if (g_zlib.state == 0) {
        // The second name is looked for beside the program, never in the
        // current (game) directory.
        if ((Screenshot_ZlibFiles[0] && try_zlib(Screenshot_ZlibFiles[0])) ||
            (Screenshot_ZlibFiles[1] && try_zlib(program_folder() + Screenshot_ZlibFiles[1]))) {
            std::fprintf(stderr, "%s: OK\n", "zlib");
        } else {
            // Reached when both names failed or were null; a null entry in Screenshot_ZlibFiles
            // skips that attempt.
            g_zlib.state = 2;
        }
    }
    return g_zlib.state == 1;
}

// ---- Byte writers -----------------------------------------------------------------

struct Out {
    // A reference, not a copy: the writers append to the caller's vector, which must outlive this
    // object.
    std::vector<uint8_t>& b;
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    // High byte first, whatever the host's byte order: 640 (0x0280) becomes 02 80. Higher bits are
    // dropped by u8.
    void be16(uint32_t v) { u8(v >> 8); u8(v); }
    void be32(uint32_t v) { be16(v >> 16); be16(v); }
    void le16(uint32_t v) { u8(v); u8(v >> 8); }
    void le32(uint32_t v) { le16(v); le16(v >> 16); }
    void text(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void bytes(const uint8_t* p, size_t n) { b.insert(b.end(), p, p + n); }
    // Overwrites four bytes already written, for a size known only later; at + 4 must not pass the
    // end.
    void put_be32(size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 24);
        b[at + 1] = uint8_t(v >> 16);
        b[at + 2] = uint8_t(v >> 8);
        b[at + 3] = uint8_t(v);
    }
};

// Colours are packed as 0xRRGGBB; the top byte, which holds the opacity in some palettes, is
// ignored by these three.
inline uint8_t red(uint32_t c) { return uint8_t(c >> 16); }
inline uint8_t green(uint32_t c) { return uint8_t(c >> 8); }
inline uint8_t blue(uint32_t c) { return uint8_t(c); }

// Writes an uncompressed IFF picture with one byte per pixel. The padded format rounds rows up to
// a multiple of 16, so a width of 330 gives rows of 336; the other formats keep the width as it
// is.
void encode_lbm(int format, const ScreenshotPicture& p, const uint32_t* pal, Out& o) {
    const size_t row = format == SCREENSHOT_LBM_PAD16 ? (size_t(p.width) + 15) / 16 * 16 : size_t(p.width);
    const bool original = format == SCREENSHOT_ORIGINAL;
    const bool small = p.basic_output && p.width == PW && p.height == PH;
    o.text("FORM");
    // Placeholder for the FORM size, filled in at the end when the length is known.
    o.be32(0);
    o.text("PBM ");
    o.text("BMHD");
    // The length must match the fields below: 14 common bytes plus 8 in the original layout, or
    // plus 6 in the other.
    o.be32(original ? 22 : 20);
    o.be16(p.width);
    o.be16(p.height);
    o.be16(0);
    o.be16(0);
    o.u8(8);   // planes
    o.u8(0);   // masking
    o.u8(0);   // compression
    o.u8(0);
    o.be16(0);  // transparent colour
    if (original) {
        o.u8(0);
        o.u8(0);
        o.u8(10);
        o.u8(11);
        o.be16(small ? 320 : 640);
        o.be16(small ? 200 : 480);
    } else {
        o.u8(8);
        o.u8(9);
        o.be16(small ? 320 : 640);
        o.be16(small ? 240 : 480);
    }
    o.text("CMAP");
    o.be32(768);
    for (int i = 0; i < 256; i++) {
        o.u8(red(pal[i]));
        o.u8(green(pal[i]));
        o.u8(blue(pal[i]));
    }
    o.text("BODY");
    o.be32(uint32_t(row * p.height));
    for (int y = 0; y < p.height; y++) {
        o.bytes(&p.index[size_t(y) * p.width], p.width);
        o.zeros(row - p.width);
    }
    // The FORM size leaves out its own tag and size field, hence 8 less than the file.
    o.put_be32(4, uint32_t(o.b.size() - 8));
}

// Writes an uncompressed TGA. An indexed picture carries a map of 256 entries of 24 bits before
// its pixels; a truecolour one has no map. Both store colours as blue, green, red.
void encode_tga(const ScreenshotPicture& p, const uint32_t* pal, Out& o) {
    o.u8(0);                        // no image identifier
    o.u8(p.truecolour ? 0 : 1);     // colour-map type
    o.u8(p.truecolour ? 2 : 1);     // image type
    o.le16(0);
    o.le16(p.truecolour ? 0 : 256);
    o.u8(p.truecolour ? 0 : 24);
    o.le16(0);
    o.le16(0);
    o.le16(p.width);
    o.le16(p.height);
    o.u8(p.truecolour ? 24 : 8);
    o.u8(0x20);                     // top-left origin
    if (!p.truecolour) {
        for (int i = 0; i < 256; i++) {
            o.u8(blue(pal[i]));
            o.u8(green(pal[i]));
            o.u8(red(pal[i]));
        }
        o.bytes(p.index.data(), p.index.size());
    } else {
        for (uint32_t c : p.rgb) {
            o.u8(blue(c));
            o.u8(green(c));
            o.u8(red(c));
        }
    }
}

void encode_bmp(const ScreenshotPicture& p, const uint32_t* pal, Out& o) {
    const size_t bpp = p.truecolour ? 3 : 1;
    // BMP rows end on a 4-byte boundary: 5 truecolour pixels take 15 bytes and are stored as 16.
    const size_t row = (size_t(p.width) * bpp + 3) / 4 * 4;
    // Pixel data starts after the 14-byte file header and the 40-byte info header; an indexed file
    // adds 256 * 4 palette bytes, 54 + 1024 = 1078.
    const uint32_t offset = p.truecolour ? 54 : 1078;
    o.text("BM");
    o.le32(uint32_t(offset + row * p.height));
    o.le32(0);
    o.le32(offset);
    o.le32(40);
    o.le32(uint32_t(p.width));
    o.le32(uint32_t(-p.height));  // negative: rows top-down
    o.le16(1);
    o.le16(p.truecolour ? 24 : 8);
    // Six zero fields: no compression, an image size that may be 0 for uncompressed data, no
    // stated resolution, and a colour count of 0, which means the full 256 at 8 bits.
    o.le32(0);
    o.le32(0);
    o.le32(0);
    o.le32(0);
    o.le32(0);
    o.le32(0);
    if (!p.truecolour) {
        for (int i = 0; i < 256; i++) {
            o.u8(blue(pal[i]));
            o.u8(green(pal[i]));
            o.u8(red(pal[i]));
            o.u8(0);
        }
    }
    for (int y = 0; y < p.height; y++) {
        if (p.truecolour) {
            for (int x = 0; x < p.width; x++) {
                const uint32_t c = p.rgb[size_t(y) * p.width + x];
                o.u8(blue(c));
                o.u8(green(c));
                o.u8(red(c));
            }
        } else {
            o.bytes(&p.index[size_t(y) * p.width], p.width);
        }
        o.zeros(row - size_t(p.width) * bpp);
    }
}

// Appends one PNG chunk. The length field counts the data alone, while the checksum also covers
// the 4-byte type, hence n + 4 bytes from at. It calls crc32 through g_zlib, so zlib must be
// loaded first.
void png_chunk(Out& o, const char* type, const uint8_t* data, size_t n) {
    o.be32(uint32_t(n));
    const size_t at = o.b.size();
    o.text(type);
    if (n) o.bytes(data, n);
    const uLong crc = g_zlib.crc32(0, &o.b[at], uInt(n + 4));
    o.be32(uint32_t(crc));
}

// Writes the signature, the header chunks, one IDAT with the whole compressed picture, and IEND.
// After a false return the output may hold a partial file, which the caller must discard.
bool encode_png(const ScreenshotPicture& p, const uint32_t* pal, Out& o) {
    if (!load_zlib()) return false;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    o.bytes(signature, 8);
    std::vector<uint8_t> d;
    // c appends to d, so clearing d between chunks lets the same writer build the next one.
    Out c{d};
    c.be32(p.width);
    c.be32(p.height);
    c.u8(8);
    // PNG colour type: 2 is truecolour, 3 is indexed and needs the PLTE chunk below.
    c.u8(p.truecolour ? 2 : 3);
    c.u8(0);
    c.u8(0);
    c.u8(0);
    png_chunk(o, "IHDR", d.data(), d.size());
    d.clear();
    // Pixel aspect only (unit 0). The basic output records 640 by 480; the
    // advanced output 320 by 240, whichever side scales it.
    c.be32(p.basic_output ? 640 : 320);
    c.be32(p.basic_output ? 480 : 240);
    c.u8(0);
    png_chunk(o, "pHYs", d.data(), d.size());
    if (!p.truecolour) {
        const uint8_t sbit[3] = {6, 6, 6};
        // PNG requires sBIT to come before PLTE.
        png_chunk(o, "sBIT", sbit, 3);
        d.clear();
        for (int i = 0; i < 256; i++) {
            c.u8(red(pal[i]));
            c.u8(green(pal[i]));
            c.u8(blue(pal[i]));
        }
        png_chunk(o, "PLTE", d.data(), d.size());
    }

    const size_t bpp = p.truecolour ? 3 : 1;
    // One extra byte per row for the PNG filter type that precedes the pixels.
    const size_t row_bytes = size_t(p.width) * bpp + 1;
    const size_t raw = row_bytes * size_t(p.height);
    z_stream z{};
    // deflateInit2 is a macro that would call a linked zlib, so the underlying function is called
    // by pointer with the header's version and structure size, which zlib checks. Window bits of
    // 15 select the zlib wrapper that PNG expects.
    if (g_zlib.deflateInit2_(&z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION, int(sizeof(z_stream))) !=
        Z_OK)
        return false;
    // Sized for the worst case of the whole picture, so the loop below has no need to drain or
    // enlarge it.
    std::vector<uint8_t> idat(g_zlib.deflateBound(&z, uLong(raw)));
    std::vector<uint8_t> row(row_bytes);
    z.next_out = idat.data();
    z.avail_out = uInt(idat.size());
    bool ok = true;
    for (int y = 0; y < p.height && ok; y++) {
        // Filter 2 stores the difference from the row above, so a repeated row becomes zeros,
        // which compress very well. At factor 3 without an overlay, rows 1 and 2 repeat row 0.
        // plain_enlarged is set for indexed pictures only, so index is filled whenever it is
        // compared.
        const bool up = p.plain_enlarged && y > 0 &&
                        std::memcmp(&p.index[size_t(y) * p.width], &p.index[size_t(y - 1) * p.width], p.width) == 0;
        row[0] = up ? 2 : 0;
        if (up) {
            std::fill(row.begin() + 1, row.end(), 0);
        } else if (p.truecolour) {
            for (int x = 0; x < p.width; x++) {
                const uint32_t px = p.rgb[size_t(y) * p.width + x];
                row[1 + 3 * x] = red(px);
                row[2 + 3 * x] = green(px);
                row[3 + 3 * x] = blue(px);
            }
        } else {
            std::memcpy(&row[1], &p.index[size_t(y) * p.width], p.width);
        }
        z.next_in = row.data();
        z.avail_in = uInt(row_bytes);
        const int last = y == p.height - 1;
        const int r = g_zlib.deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        // The row buffer is reused, so zlib must have taken all of its input before the next pass.
        // The last row must also finish the stream; Z_OK there would mean that output is still
        // pending.
        ok = last ? r == Z_STREAM_END : r == Z_OK && z.avail_in == 0;
    }
    const size_t used = idat.size() - z.avail_out;
    // Runs on failure too, because it frees zlib's internal state.
    g_zlib.deflateEnd(&z);
    if (!ok) return false;
    png_chunk(o, "IDAT", idat.data(), used);
    png_chunk(o, "IEND", nullptr, 0);
    return true;
}

bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// Writes through the game's own file services: the DOS name relative to the
// game directory.
void write_game_file(const std::string& dos_name, const std::vector<uint8_t>& file) {
    // One block holds both strings for Game_fopen, the name with its zero and then "wb" with its
    // zero: size + 1 + 3 bytes. It comes from x86_malloc because both are passed on as game
    // addresses.
    char* name = static_cast<char*>(x86_malloc(dos_name.size() + 4));
    if (!name) return;
    std::memcpy(name, dos_name.c_str(), dos_name.size() + 1);
    std::memcpy(name + dos_name.size() + 1, "wb", 3);
    const uint32_t f = Game_fopen(Game_ToGame(name), Game_ToGame(name + dos_name.size() + 1));
    if (f) {
        if (FILE* s = static_cast<FILE*>(Game_FileStream(f))) std::fwrite(file.data(), 1, file.size(), s);
        Game_fclose(f);
    }
    x86_free(name);
}

}  // namespace

const char* Screenshot_Extension(int format) {
    switch (format) {
    case SCREENSHOT_TGA: return ".tga";
    case SCREENSHOT_BMP: return ".bmp";
    case SCREENSHOT_PNG: return ".png";
    default: return ".lbm";
    }
}

// Unloads zlib and forgets the counter, so the next PNG loads the library afresh and the next
// automatic name scans the directory.
void Screenshot_Reset() {
    if (g_zlib.handle) dlclose(g_zlib.handle);
    g_zlib = Zlib{};
    g_counter = 0;
}

// Returns the next free name, or an empty string when the numbers are used up. A nonzero counter
// is tried first, which saves a directory scan; if that name is taken or past the limit, the scan
// restarts from the files present. In a directory with Screenshot0007.png as the highest, the
// result for .png is Screenshot0008.png and the counter becomes 9.
std::string Screenshot_AutomaticName(const char* extension) {
    // Four digits keep a name within 18 characters: past 9999 there is none.
    auto name_of = [&](int n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Screenshot%04d%s", n, extension);
        return n <= SCREENSHOT_LAST_AUTOMATIC_NUMBER ? std::string(buf) : std::string();
    };
    if (g_counter != 0) {
        const std::string name = name_of(g_counter);
        if (!name.empty() && !exists(name)) {
            g_counter++;
            return name;
        }
        g_counter = 0;
    }
    if (DIR* d = opendir(".")) {
        const size_t ext_len = std::strlen(extension);
        while (const dirent* e = readdir(d)) {
            const size_t len = std::strlen(e->d_name);
            // The length test comes first so that the extension compared at the tail cannot
            // overlap the 10-character prefix. Letter case is ignored.
            if (len < 10 + ext_len || strncasecmp(e->d_name, "Screenshot", 10) != 0 ||
                strcasecmp(e->d_name + len - ext_len, extension) != 0)
                continue;
            // Any number past the last one counts as one past it.
            int n = 0;
            // The cap inside the loop also keeps a long run of digits from overflowing n. A name
            // without digits counts as number 0.
            for (const char* s = e->d_name + 10; *s >= '0' && *s <= '9'; s++)
                n = std::min(n * 10 + (*s - '0'), SCREENSHOT_LAST_AUTOMATIC_NUMBER + 1);
            if (n + 1 > g_counter) g_counter = int(n + 1);
        }
        closedir(d);
    }
    const std::string name = name_of(g_counter);
    // When the numbers have run out the counter stays past the limit, so the next call scans again
    // and can use numbers freed by deleted files.
    if (!name.empty()) g_counter++;
    return name;
}

// Fills p in one of three ways: a plain copy of the page, a truecolour picture scaled as on
// screen, or an indexed enlargement. Returns false when memory runs out, and p may then be partly
// filled.
bool Screenshot_Capture(const ScreenshotSource& s, int format, ScreenshotPicture* p) {
    try {
        *p = ScreenshotPicture{};
        p->basic_output = !s.advanced;
        // Basic output has a fixed factor of 2; the advanced factor is clamped, and a factor of 1
        // takes the plain copy below.
        const int f = s.advanced ? std::clamp(s.factor, 1, DISPLAY_MAX_FACTOR) : 2;
        const bool enlarged = s.enhanced_resolution && f > 1;
        if (!enlarged) {
            p->width = PW;
            p->height = PH;
            p->index.assign(s.page, s.page + PAGE_BYTES);
            return true;
        }
        const int flags = Display_OverlayFlags(s.page, s.overlay);
        p->width = PW * f;
        p->height = PH * f;
        const size_t n = size_t(p->width) * p->height;
        // Formats numbered below SCREENSHOT_TGA stay indexed, since the LBM encoder has no
        // truecolour form and Screenshot_Encode refuses such a picture.
        const bool truecolour = s.advanced && s.cpu_scaling && format >= SCREENSHOT_TGA;
        if (truecolour) {
            // As the advanced flip: the page through the opaque palette with the
            // overlay's window left 0 and the overlay in the layer; then scaled
            // and the layer laid over the scaled window.
            std::vector<uint32_t> small(PAGE_BYTES), layer(n, 0);
            const int fl = Display_ConvertAdvanced(s.page, small.data(), layer.data(), s.opaque, s.opaque, s.overlay, f);
            p->rgb.assign(n, 0);
            // Passing 0 for use_workers scales on this thread and leaves the shared worker slots
            // alone.
            ScalerPlugin_scale(f, small.data(), p->rgb.data(), PW, PH, 0);
            if (fl)
                for (size_t i = 0; i < n; i++)
                    if (layer[i]) p->rgb[i] = layer[i];
            p->truecolour = true;
            p->cpu_scaled = true;
            return true;
        }
        // Indexed: the conversions with a palette that maps every index to
        // itself (marked with bit 8, so that 0 still means "overlay here").
        uint32_t identity[256];
        for (int i = 0; i < 256; i++) identity[i] = 0x100u | uint32_t(i);
        p->index.resize(n);
        if (!s.advanced) {
            std::vector<uint32_t> out(n);
            Display_ConvertBasic(s.page, out.data(), identity, s.overlay);
            for (size_t i = 0; i < n; i++) p->index[i] = uint8_t(out[i]);
        } else {
            std::vector<uint32_t> small(PAGE_BYTES), layer(n, 0);
            Display_ConvertAdvanced(s.page, small.data(), layer.data(), identity, identity, s.overlay, f);
            for (int y = 0; y < p->height; y++)
                for (int x = 0; x < p->width; x++) {
                    const size_t i = size_t(y) * p->width + x;
                    // Plain pixel repetition: at factor 3, output column 7 reads page column 2.
                    const uint32_t v = small[size_t(y / f) * PW + x / f];
                    // Index 0 arrives as 0x100, which is nonzero, and the cast brings it back to
                    // 0. A true 0 marks the overlay's window, so the pixel comes from the layer.
                    p->index[i] = uint8_t(v ? v : layer[i]);
                }
        }
        // With overlay flags of 0 the rows are pure enlargement, which lets the PNG encoder look
        // for repeated rows.
        p->plain_enlarged = flags == 0;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Screenshot_Encode(int format, const ScreenshotPicture& p, const uint32_t* palette, std::vector<uint8_t>* file) {
    try {
        file->clear();
        const size_t bpp = p.truecolour ? 3 : 1;
        // An estimate to limit regrowth: up to 15 padding bytes or one filter byte per row fit in
        // the 16, and headers with a palette of at most 1024 bytes fit in the 2000.
        file->reserve(size_t(p.width) * p.height * bpp + size_t(p.height) * 16 + 2000);
        Out o{*file};
        switch (format) {
        case SCREENSHOT_ORIGINAL:
        case SCREENSHOT_LBM:
        case SCREENSHOT_LBM_PAD16:
            if (p.truecolour) return false;
            encode_lbm(format, p, palette, o);
            return true;
        case SCREENSHOT_TGA: encode_tga(p, palette, o); return true;
        case SCREENSHOT_BMP: encode_bmp(p, palette, o); return true;
        case SCREENSHOT_PNG: return encode_png(p, palette, o);
        default: return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The game's output palette (src/ui/colours.h: u32 count, then 256 entries of
// red, green, blue and a spare byte, 8 bits each); weak, so that programs
// without the interface keep the display's own palette.
extern const uint8_t Screen_palette[1028] __attribute__((weak));

namespace {
// Screen_palette's colours as the game set them, 8 bits a component.
bool screen_palette_colours(uint32_t* out) {
    if (Screen_palette == nullptr) return false;  // weak: null when not linked
    for (int i = 0; i < 256; i++) {
        // Skips the 4-byte count; entry 1 therefore starts at byte 8.
        const uint8_t* c = &Screen_palette[4 + 4 * i];
        out[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    return true;
}
}  // namespace

void Game_save_screenshot(const char* name) {
    const int format = Game_ScreenshotFormat;
    // An unknown format or a frame buffer that does not exist yet ends the call without a file.
    if (format < SCREENSHOT_ORIGINAL || format > SCREENSHOT_PNG || !Game_FrameBuffer) return;
    // The screen library's draw page index is not there yet: the page shown
    // (display start 0 or 240) is the picture the player sees.
    const uint32_t page_index = Game_DisplayStart.load() >= uint32_t(PH) ? 1 : 0;
    ScreenshotSource s;
    s.page = Game_FrameBuffer + page_index * PAGE_BYTES;
    uint32_t palette[256];
    if (!screen_palette_colours(palette)) std::memcpy(palette, Display_Palette, sizeof palette);
    s.palette = palette;
    uint32_t opaque[256];
    // The advanced conversion gets these colours with the top byte set, so even black is nonzero
    // and differs from the 0 that means empty.
    for (int i = 0; i < 256; i++) opaque[i] = 0xFF000000u | palette[i];
    s.opaque = opaque;
    s.overlay = Game_OverlayDraw;
    s.advanced = Game_AdvancedScaling != 0;
    s.factor = Scaler_ScaleFactor;
    s.cpu_scaling = Scaler_ScaleTextureData != 0;
    s.enhanced_resolution = Game_ScreenshotEnhancedResolution != 0;
    ScreenshotPicture picture;
    std::vector<uint8_t> file;
    if (!Screenshot_Capture(s, format, &picture) || !Screenshot_Encode(format, picture, palette, &file)) return;

    const char* ext = Screenshot_Extension(format);
    // Automatic names ignore the name argument, so it may be null here, and the file is written
    // with the host's own calls in the current directory.
    if (Game_ScreenshotAutomaticFilename) {
        const std::string path = Screenshot_AutomaticName(ext);
        if (path.empty()) return;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
        return;
    }
    if (!name) return;
    std::string dos = name;
    // A name without a dot is cut to 8 characters and gets the format's extension: SCREENSHOTS
    // becomes SCREENSH.png. A name with a dot is used as it stands, whatever the format.
    if (dos.find('.') == std::string::npos) dos = dos.substr(0, 8) + ext;
    write_game_file(dos, file);
}
