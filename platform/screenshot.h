// Screenshots: the picture the game shows, written as LBM, TGA, BMP or PNG
// (Screenshot_Format), at the game's resolution or, with
// Screenshot_Enhanced_Resolution, at the output's resolution including the
// enhanced 3D view. PNG compression uses zlib loaded at run time; without it
// no PNG is written.
//
// Names: with Screenshot_Automatic_Filename, "Screenshot%04d" plus the
// format's extension in the current directory, continuing after the highest
// number already there; otherwise the game's DOS name (first 8 characters
// plus the extension when it has no dot) in the game directory.
//
// File layouts (rows top to bottom in all of them):
//   LBM  FORM/PBM with BMHD (20 bytes; 22 for Original), CMAP (768), BODY of
//        uncompressed rows (LBM_pad16: rows padded to 16 bytes); big-endian.
//   TGA  18-byte header, BGR colour map for indexed pictures, pixels; top-left
//        origin (descriptor 20h); little-endian.
//   BMP  BM header, 40-byte information header with a negative height, 256
//        BGR0 entries for indexed pictures, rows padded to 4 bytes.
//   PNG  IHDR, pHYs, sBIT and PLTE (indexed), one IDAT, IEND.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

// Writes one screenshot under the game's name (a DOS name) or an automatic
// name. Failures write nothing.
void Game_save_screenshot(const char* name);

// ---- Capture and encoding on their own, for tests ---------------------------------

enum : int {
    SCREENSHOT_ORIGINAL = 0,
    SCREENSHOT_LBM = 1,
    SCREENSHOT_LBM_PAD16 = 2,
    SCREENSHOT_TGA = 3,
    SCREENSHOT_BMP = 4,
    SCREENSHOT_PNG = 5,
};

struct ScreenshotPicture {
    int width = 0, height = 0;
    bool truecolour = false;
    std::vector<uint8_t> index;   // width*height palette indices (indexed pictures)
    std::vector<uint32_t> rgb;    // width*height 0x..RRGGBB pixels (true colour)
    bool plain_enlarged = false;  // indexed, enlarged, no overlay: rows may repeat
    bool basic_output = true;     // the basic output (for the page sizes and pHYs)
    bool cpu_scaled = false;      // the advanced output scaled by a plug-in
};

// The picture of a 360 by 240 page as the settings ask for it: basic or
// advanced output (factor, CPU scaling), enhanced resolution, overlay record,
// palette (0x00RRGGBB) and opaque palette (0xFFRRGGBB).
struct ScreenshotSource {
    const uint8_t* page = nullptr;
    const uint32_t* palette = nullptr;
    const uint32_t* opaque = nullptr;
    _overlay_info_ overlay{};
    bool advanced = false;
    int factor = 1;
    bool cpu_scaling = false;
    bool enhanced_resolution = false;
};
bool Screenshot_Capture(const ScreenshotSource& source, int format, ScreenshotPicture* picture);

// The file for a picture; false when it cannot be made (memory, or zlib for PNG).
bool Screenshot_Encode(int format, const ScreenshotPicture& picture, const uint32_t* palette,
                       std::vector<uint8_t>* file);

// The highest number of an automatic name: "Screenshot9999.png" is the
// longest name that fits the 18 characters.
constexpr int SCREENSHOT_LAST_AUTOMATIC_NUMBER = 9999;

// The next automatic name for an extension (".png"), advancing the counter;
// empty (no screenshot is written) once the next number would pass 9999.
std::string Screenshot_AutomaticName(const char* extension);
const char* Screenshot_Extension(int format);

// Forgets the automatic-name counter and the zlib state (tests).
void Screenshot_Reset();
// The zlib files tried in turn (tests point them elsewhere); the second one
// is looked for in the program's folder.
extern const char* Screenshot_ZlibFiles[2];
