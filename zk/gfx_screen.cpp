// Copies into and out of video memory by screen kind, and the pointer merge.
#include "zk/gfx_screen.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "zk/dsa.h"
#include "zk/system_mouse.h"

uint16_t GFX_RememberedBank = 0xFFFF;
uint8_t GFX_CurrentMapMask = 0, GFX_CurrentReadPlane = 0;
uint8_t GFX_RememberedMapMask = 0, GFX_RememberedReadPlane = 0;
uint8_t GFX_PlanarWriting = 0, GFX_PlanarReading = 0;

namespace {

// The frame of the bank-selection interrupt lives in static data so that it
// has a game address whatever thread's stack the caller runs on.
X86_InterruptFrame bank_frame;

void select_window(uint32_t window, uint32_t bank) {
    bank_frame = {};
    bank_frame.eax = 0x4F05;
    bank_frame.ebx = window;
    bank_frame.edx = bank;
    X86_InterruptProcedure(0x10, Game_ToGame(&bank_frame));
}

// The cache is updated first, so a mouse routine that runs inside the call
// remembers the bank being selected.
void select_bank_plain(uint32_t bank) {
    DSA_CurrentBank = uint16_t(bank);
    select_window(0, bank);
    if (DSA_SecondWindow) select_window(1, bank);
}

// Host pointer to rows bytes areas of width bytes, line bytes apart, or null
// when any of it lies outside the game memory.
uint8_t* checked_area(uint32_t addr, int32_t line, int32_t width, int32_t height) {
    const int64_t last = int64_t(height - 1) * line;
    const int64_t from = int64_t(addr) + std::min<int64_t>(0, last);
    const int64_t to = int64_t(addr) + std::max<int64_t>(0, last) + width;
    if (width < 1 || height < 1 || from <= 0 || to > int64_t(GAME_MEMORY_SIZE)) return nullptr;
    if (!Game_ToHostChecked(uint32_t(from), uint64_t(to - from))) return nullptr;
    return static_cast<uint8_t*>(Game_ToHost(addr));
}

// n bytes at in-window offset pos of the selected window; null when they do
// not lie inside the window (a caller that did not clip) or there is none.
uint8_t* window_bytes(int64_t pos, int64_t n) {
    if (Game_ScreenWindow == 0 || pos < 0 || pos + n > int64_t(DSA_WindowSize)) return nullptr;
    return static_cast<uint8_t*>(Game_ToHostChecked(uint32_t(Game_ScreenWindow + pos), uint64_t(n)));
}

void move_bytes(bool put, int64_t pos, uint8_t* mem, int64_t n) {
    if (n <= 0) return;
    uint8_t* w = window_bytes(pos, n);
    if (!w) return;
    if (put) std::memcpy(w, mem, size_t(n));
    else std::memcpy(mem, w, size_t(n));
}

// The walk of the banked rectangle copies: room is what is left of the window
// from the row's start; a row or the step to the next row that passes the
// window's end selects the next bank there.
void vesa_rect(bool put, uint32_t mem_addr, int32_t mem_line, int32_t x, int32_t line,
               int32_t width, int32_t height) {
    const int64_t ws = DSA_WindowSize, vl = DSA_VideoLineLength;
    if (ws <= 0 || vl <= 0 || width > vl) return;
    const int64_t offset = int64_t(line) * vl + x;
    uint8_t* mem = checked_area(mem_addr, mem_line, width, height);
    if (offset < 0 || !mem) return;
    const uint32_t bank = uint32_t((offset / ws) * DSA_BankStep);
    if (bank != DSA_CurrentBank) GFX_VesaSelectBank(bank);
    int64_t pos = offset % ws, room = ws - pos;
    for (int32_t j = 0; j < height; j++, mem += mem_line) {
        KX_CheckTimer();
        if (room - vl >= 0) {
            move_bytes(put, pos, mem, width);
            pos += vl;
            room -= vl;
        } else if (width >= room) {
            move_bytes(put, pos, mem, room);
            GFX_VesaSelectBank(DSA_CurrentBank + DSA_BankStep);
            move_bytes(put, 0, mem + room, width - room);
            pos = (width - room) + (vl - width);
            room += ws - vl;
        } else {
            move_bytes(put, pos, mem, width);
            GFX_VesaSelectBank(DSA_CurrentBank + DSA_BankStep);
            pos += vl - ws;
            room += ws - vl;
        }
    }
}

void out_indexed(uint32_t port, uint32_t index, uint32_t value) {
    X86_OutPortProcedure(port, index);
    X86_OutPortProcedure(port + 1, value);
}

void set_map_mask(uint8_t mask) {
    GFX_CurrentMapMask = mask;
    out_indexed(0x3C4, 2, mask);
}

void set_read_plane(uint8_t plane) {
    GFX_CurrentReadPlane = plane;
    out_indexed(0x3CE, 4, plane);
}

// Pixel (x + i, y + j) lies in plane (x + i) mod 4 at plane byte
// (y + j) x (line length / 4) + (x + i) / 4. One plane at a time.
void planar_rect(bool put, uint32_t mem_addr, uint32_t page, int32_t mem_line, int32_t x, int32_t y,
                 int32_t width, int32_t height) {
    uint8_t* mem = checked_area(mem_addr, mem_line, width, height);
    const int64_t quarter = DSA_VideoLineLength / 4;
    if (!mem || x < 0 || y < 0 || quarter <= 0) return;
    const int64_t first = int64_t(y) * quarter + x / 4;
    const int64_t last = int64_t(y + height - 1) * quarter + (x + width - 1) / 4;
    auto* plane = static_cast<uint8_t*>(Game_ToHostChecked(uint32_t(page + first), uint64_t(last - first + 1)));
    uint8_t& busy = put ? GFX_PlanarWriting : GFX_PlanarReading;
    busy = 255;
    for (int p = 0; p < 4; p++) {
        if (put) set_map_mask(uint8_t(1 << p));
        else set_read_plane(uint8_t(p));
        if (!plane) continue;
        for (int32_t j = 0; j < height; j++)
            for (int32_t i = (p - x % 4 + 4) % 4; i < width; i += 4) {
                uint8_t& v = plane[int64_t(y + j) * quarter + (x + i) / 4 - first];
                uint8_t& m = mem[int64_t(j) * mem_line + i];
                if (put) v = m;
                else m = v;
            }
    }
    busy = 0;
}

}  // namespace

void GFX_VesaSelectBank(uint32_t bank) {
    SYSTEM_ScreenBusy = 0xFFFF;
    select_bank_plain(bank);
    SYSTEM_ScreenBusy = 0;
}

void GFX_VesaCopyScreen(uint32_t source, uint32_t byte_count) {
    const int64_t ws = DSA_WindowSize;
    if (ws <= 0 || int64_t(byte_count) < ws) return;
    const uint8_t* s = checked_area(source, 0, int32_t(byte_count), 1);
    if (!s) return;
    int64_t remaining = int64_t(byte_count) - ws;
    for (;;) {
        KX_CheckTimer();
        move_bytes(true, 0, const_cast<uint8_t*>(s), ws);
        s += ws;
        remaining -= ws;
        select_bank_plain(DSA_CurrentBank + DSA_BankStep);
        if (remaining < 0) break;
    }
    move_bytes(true, 0, const_cast<uint8_t*>(s), remaining + ws);
}

void GFX_VesaPutRect(uint32_t source, uint32_t, int32_t source_line, int32_t x, int32_t line,
                     int32_t width, int32_t height) {
    vesa_rect(true, source, source_line, x, line, width, height);
}

void GFX_VesaGetRect(uint32_t target, uint32_t, int32_t target_line, int32_t x, int32_t line,
                     int32_t width, int32_t height) {
    vesa_rect(false, target, target_line, x, line, width, height);
}

void GFX_LinearPutRect(uint32_t source, uint32_t page, int32_t source_line, int32_t x, int32_t y,
                       int32_t width, int32_t height) {
    const int64_t vl = DSA_VideoLineLength;
    const uint8_t* s = checked_area(source, source_line, width, height);
    const int64_t target = int64_t(page) + int64_t(y) * vl + x;
    if (!s || target < 0 || target > int64_t(GAME_MEMORY_SIZE)) return;
    uint8_t* t = checked_area(uint32_t(target), int32_t(vl), width, height);
    if (!t) return;
    for (int32_t j = 0; j < height; j++, s += source_line, t += vl) std::memcpy(t, s, size_t(width));
}

void GFX_PlanarCopyScreen(uint32_t source, uint32_t page, int32_t width) {
    const int32_t lines = width == 320 ? 200 : 240;
    if (width != 320) width = 360;
    const int32_t quarter = width / 4;
    const uint8_t* s = checked_area(source, width, width, lines);
    auto* plane = static_cast<uint8_t*>(Game_ToHostChecked(page, uint64_t(quarter) * lines));
    for (int p = 0; p < 4; p++) {
        set_map_mask(uint8_t(1 << p));
        if (!s || !plane) continue;
        for (int32_t line = 0; line < lines; line++)
            for (int32_t k = 0; k < quarter; k++)
                plane[line * quarter + k] = s[line * width + 4 * k + p];
    }
    GFX_PlanarWriting = 0;
}

void GFX_PlanarPutRect(uint32_t source, uint32_t page, int32_t source_line, int32_t x, int32_t y,
                       int32_t width, int32_t height) {
    planar_rect(true, source, page, source_line, x, y, width, height);
}

void GFX_PlanarGetRect(uint32_t target, uint32_t page, int32_t target_line, int32_t x, int32_t y,
                       int32_t width, int32_t height) {
    planar_rect(false, target, page, target_line, x, y, width, height);
}

void GFX_VesaRestoreBank() {
    if (GFX_RememberedBank != DSA_CurrentBank) select_bank_plain(GFX_RememberedBank);
}

void GFX_PlanarRestorePlanes() {
    const GFX_InterruptsOff interrupts_off;
    if (GFX_PlanarWriting) out_indexed(0x3C4, 2, GFX_RememberedMapMask);
    if (GFX_PlanarReading) out_indexed(0x3CE, 4, GFX_RememberedReadPlane);
}

void GFX_MergePointer(uint32_t byte_count, uint32_t key, uint32_t image, uint32_t composite,
                      uint32_t save) {
    const int32_t n = int32_t(std::min<uint32_t>(byte_count, 0x7FFFFFFF));
    const uint8_t* img = checked_area(image, n, n, 1);
    uint8_t* comp = checked_area(composite, n, n, 1);
    uint8_t* sv = checked_area(save, n, n, 1);
    if (!img || !comp || !sv) return;
    for (int32_t i = 0; i < n; i++) {
        sv[i] = comp[i];
        if (img[i] != uint8_t(key)) comp[i] = img[i];
    }
}
