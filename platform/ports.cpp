// Port and interrupt services. The served set is exactly the one the game's
// libraries use; see ports.h.
#include "platform/ports.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/timer.h"

uint32_t Game_InterruptTable[256];
uint32_t Game_MouseTable[8];
uint8_t Game_Palette_Or[256][4];
uint32_t Game_ScreenWindow = 0;
uint32_t Game_ScreenWindowNum = 0;
std::atomic<uint32_t> Game_DisplayStart{0};
uint32_t Game_LastKeyStroke = 0;
uint32_t screen_window_ptr[4];
uint32_t Game_PaletteWriteIndex = 0;
uint32_t Game_PaletteComponent = 0;

namespace {

constexpr uint32_t VESA_OK = 0x4F;
constexpr uint32_t CARRY_SET = 0xFFFFFFFFu;
constexpr uint16_t GAME_MODE = 0x0157;  // 360 by 240 by 8 bits, the only mode served
// Windows 0 to 2 cover the frame buffer (the mode reports 3 banks); a higher
// window would let the blitters write past it.
constexpr uint32_t MAX_WINDOW = 2;
// Keys are spaced at least 30 ms apart as the game takes them, by the timer's
// clock (SDL's in the game; a test's virtual clock spaces them by its own
// time alone, so a seeded run takes the same keys however loaded the machine).
constexpr uint32_t KEY_SPACING_MS = 29;

// A request outside the served set.
[[noreturn]] void unserved() { Game_StopMain(); }

template <class T>
T* record_at(uint32_t addr) {
    void* p = Game_ToHostChecked(addr, sizeof(T));
    if (!p) unserved();
    return static_cast<T*>(p);
}

uint8_t* bytes_at(uint32_t addr, uint32_t len) {
    void* p = Game_ToHostChecked(addr, len);
    if (!p) unserved();
    return static_cast<uint8_t*>(p);
}

inline uint32_t lo16(uint32_t v) { return v & 0xFFFF; }
inline void set_lo16(uint32_t& r, uint32_t v) { r = (r & 0xFFFF0000u) | (v & 0xFFFF); }
inline void set_lo8(uint32_t& r, uint32_t v) { r = (r & 0xFFFFFF00u) | (v & 0xFF); }

uint32_t frame_buffer_address() {
    return Game_FrameBuffer ? Game_ToGame(Game_FrameBuffer) : 0;
}

bool key_ready() {
    return Game_KBufferRead.load() != Game_KBufferWrite.load() &&
           Game_TimerClock.ticks() - Game_LastKeyStroke > KEY_SPACING_MS;
}

// Blocks of DOS and DPMI memory requests are freed only when the services
// handed them out (they are recorded in Game_AllocatedMemory).
void* handed_out_block(uint32_t addr) {
    if (addr == 0) return nullptr;
    void* p = Game_ToHost(addr);
    for (void* q : Game_AllocatedMemory)
        if (q == p) return p;
    return nullptr;
}

void leave_mode() {
    if (Game_Window) Game_RequestWindow(GAME_EVENT_DESTROY_WINDOW);
}

void int10(_Game_REGS_& r) {
    const uint32_t ax = lo16(r.eax), bx = lo16(r.ebx);
    switch (ax) {
    case 0x0003:  // text mode
        leave_mode();
        return;
    case 0x4F02:  // set VESA mode
        if (bx == 0x0003) {
            leave_mode();
            r.eax = VESA_OK;
            return;
        }
        if (bx != GAME_MODE) unserved();
        leave_mode();
        Game_RequestWindow(GAME_EVENT_CREATE_WINDOW);
        if (!Game_Window) unserved();
        r.eax = VESA_OK;
        return;
    case 0x4F03:  // current mode
        r.eax = VESA_OK;
        r.ebx = 0x0003;
        return;
    case 0x4F06:  // get scan line length
        if ((r.ebx & 0xFF) != 0x01) unserved();
        r.eax = VESA_OK;
        r.ebx = 360;
        r.ecx = 360;
        r.edx = 480;
        return;
    case 0x4F07: {  // set display start
        if (bx != 0) unserved();
        const uint32_t start = lo16(r.edx);
        if (start != Game_DisplayStart.load()) Display_DisplayStartChanged();
        Game_DisplayStart.store(start);
        Game_PushUserEvent(GAME_EVENT_FLIP);
        r.eax = VESA_OK;
        return;
    }
    default:
        unserved();
    }
}

void int31(_Game_REGS_& r) {
    const uint32_t ax = lo16(r.eax);
    switch (ax) {
    case 0x0000: case 0x0001: case 0x0007: case 0x0008:
    case 0x0101: case 0x0600: case 0x0601:
        // Descriptors, freeing DOS memory, locking: nothing to do in a flat memory.
        r.cflag = 0;
        return;
    case 0x0100: {  // allocate DOS memory
        const uint32_t paragraphs = lo16(r.ebx);
        if (paragraphs == 0xFFFF) {
            set_lo16(r.eax, 0x0008);
            r.ebx = 0x19AA;
            r.cflag = CARRY_SET;
            return;
        }
        void* p = Game_AllocateMemory(paragraphs * 16);
        if (!p) {
            r.ecx = 0;
            r.cflag = CARRY_SET;
            return;
        }
        r.ecx = Game_ToGame(p);
        set_lo16(r.edx, 0);
        r.cflag = 0;
        return;
    }
    case 0x0300: {  // simulate a real-mode interrupt
        const uint32_t words = lo16(r.ecx);
        if (words != 0) {
            std::fprintf(stderr, "error: Request to copy words from stack: %i\n", int(words));
            unserved();
        }
        const uint32_t number = r.ebx & 0xFF;
        if (Game_InterruptTable[number] != 0) unserved();
        Game_intDPMI(number, r.edi);
        set_lo16(r.eax, 0x0300);
        set_lo16(r.ecx, 0);
        r.cflag = 0;
        return;
    }
    case 0x0400:  // version
        set_lo16(r.eax, 0x0102);
        set_lo16(r.ebx, 0x0001);
        r.ecx = 4;
        r.edx = 0;
        r.cflag = 0;
        return;
    case 0x0500: {  // free memory information
        uint8_t* info = bytes_at(r.edi, 48);
        std::memset(info, 0xFF, 48);
        Game_WriteU32(info, 0x01000000);
        r.cflag = 0;
        return;
    }
    case 0x0501: {  // allocate a memory block
        const uint32_t size = (lo16(r.ebx) << 16) | lo16(r.ecx);
        void* p = Game_AllocateMemory(size);
        if (!p) {
            r.ecx = 0;
            r.cflag = CARRY_SET;
            return;
        }
        const uint32_t a = Game_ToGame(p);
        set_lo16(r.ebx, a >> 16);
        r.ecx = a;
        set_lo16(r.esi, a >> 16);
        r.edi = a;
        r.cflag = 0;
        return;
    }
    case 0x0502: {  // free a memory block
        void* p = handed_out_block((lo16(r.esi) << 16) | lo16(r.edi));
        if (!p) {
            r.cflag = CARRY_SET;
            return;
        }
        Game_FreeMemory(p);
        set_lo16(r.eax, 0);
        r.cflag = 0;
        return;
    }
    case 0x0604:  // page size
        set_lo16(r.ebx, 0);
        set_lo16(r.ecx, 0x1000);
        r.cflag = 0;
        return;
    default:
        unserved();
    }
}

void int33(_Game_REGS_& r) {
    switch (lo16(r.eax)) {
    case 0x0000:  // reset the mouse driver
        std::memset(Game_MouseTable, 0, sizeof Game_MouseTable);
        r.eax = 0xFFFFFFFFu;
        r.ebx = 0xFFFFFFFFu;
        return;
    case 0x000C:  // user routine for the condition bits in CX
        for (int bit = 0; bit <= 6; bit++)
            if (r.ecx & (1u << bit)) Game_MouseTable[bit] = r.edx;
        return;
    default:
        unserved();
    }
}

// The VESA controller information block as far as the game reads it.
void vesa_controller_info(uint32_t buffer) {
    uint8_t* p = bytes_at(buffer, 20);
    std::memcpy(p, "VESA", 4);
    Game_WriteU16(p + 4, 0x0101);   // version
    Game_WriteU32(p + 6, 0);        // OEM string
    Game_WriteU32(p + 10, 0);       // capabilities
    Game_WriteU32(p + 14, 0);       // mode list
    Game_WriteU16(p + 18, 3);       // total memory in 64 KB blocks
}

// The VESA mode information block of mode 0157h.
void vesa_mode_info(uint32_t buffer) {
    uint8_t* p = bytes_at(buffer, 31);
    Game_WriteU16(p + 0, 0x0019);   // mode attributes
    p[2] = 0x07;                    // window A attributes
    p[3] = 0x00;                    // window B attributes
    Game_WriteU16(p + 4, 64);       // window granularity (KB)
    Game_WriteU16(p + 6, 64);       // window size (KB)
    Game_WriteU16(p + 8, 0xA000);   // window A segment
    Game_WriteU16(p + 10, 0);       // window B segment
    Game_WriteU32(p + 12, 0);       // window function
    Game_WriteU16(p + 16, 360);     // bytes per scan line
    Game_WriteU16(p + 18, 360);     // width
    Game_WriteU16(p + 20, 240);     // height
    p[22] = 9;                      // character cell
    p[23] = 16;
    p[24] = 1;                      // planes
    p[25] = 8;                      // bits per pixel
    p[26] = 3;                      // banks
    p[27] = 5;                      // memory model: packed pixel
    p[28] = 64;                     // bank size (KB)
    p[29] = 1;                      // image pages
    p[30] = 0;
}

}  // namespace

void X86_OutPortProcedure(uint32_t port, uint32_t value) {
    value &= 0xFF;
    switch (port) {
    case 0x3C8:
        Game_PaletteWriteIndex = value;
        Game_PaletteComponent = 0;
        return;
    case 0x3C9: {
        uint8_t* entry = Game_Palette_Or[Game_PaletteWriteIndex & 0xFF];
        entry[Game_PaletteComponent] = uint8_t((value * 4) | (value / 16));
        if (++Game_PaletteComponent < 3) return;
        Set_Palette_Value(int(Game_PaletteWriteIndex & 0xFF), entry[0], entry[1], entry[2]);
        Game_PaletteWriteIndex = (Game_PaletteWriteIndex + 1) & 0xFF;
        Game_PaletteComponent = 0;
        return;
    }
    case 0x43:
        if (value != 0x36) unserved();
        return;
    case 0x40:
        return;
    default:
        unserved();
    }
}

uint32_t X86_InPortProcedure(uint32_t port) { unserved(); }

void X86_InterruptProcedure(uint32_t number, uint32_t frame_addr) {
    X86_InterruptFrame& f = *record_at<X86_InterruptFrame>(frame_addr);
    const uint32_t ax = lo16(f.eax), ah = (f.eax >> 8) & 0xFF;
    switch (number) {
    case 0x10: {
        if (ax != 0x4F05 || lo16(f.ebx) != 0) unserved();
        const uint32_t window = lo16(f.edx);
        if (window > MAX_WINDOW) unserved();
        if (window != Game_ScreenWindowNum) {
            Game_ScreenWindowNum = window;
            const uint32_t fb = frame_buffer_address();
            Game_ScreenWindow = fb ? fb + window * 65536 : 0;
            for (uint32_t& p : screen_window_ptr) p = Game_ScreenWindow;
        }
        f.eax = VESA_OK;
        return;
    }
    case 0x16:
        if (Thread_Exit.load()) unserved();
        if (ah == 0x11) {
            if (key_ready()) {
                f.eflags &= ~X86_ZERO_FLAG;
                f.eax = Game_KBuffer[Game_KBufferRead.load() & 0xFF];
            } else {
                f.eflags |= X86_ZERO_FLAG;
            }
            return;
        }
        if (ah == 0x10) {
            while (!key_ready()) {
                if (Thread_Exit.load()) unserved();
                Game_RunTimerDelay();
            }
            Game_LastKeyStroke = Game_TimerClock.ticks();
            const uint32_t read = Game_KBufferRead.load();
            f.eax = Game_KBuffer[read & 0xFF];
            Game_KBufferRead.store((read + 1) & 0xFF);
            return;
        }
        unserved();
    case 0x21:
        switch (ah) {
        case 0x0E:  // select drive
            set_lo8(f.eax, 4);
            return;
        case 0x19:  // current drive: C:
            set_lo8(f.eax, 2);
            return;
        case 0x25:  // set vector
            Game_InterruptTable[f.eax & 0xFF] = f.edx;
            return;
        case 0x35:  // get vector
            f.ebx = Game_InterruptTable[f.eax & 0xFF];
            return;
        default:
            unserved();
        }
    case 0x31:
        if (ax != 0x0200) unserved();
        f.ecx = 0;
        f.edx = 0;
        return;
    default:
        unserved();
    }
}

uint32_t Game_int386x(uint32_t number, uint32_t in, uint32_t out) {
    _Game_REGS_ r = *record_at<_Game_REGS_>(in);
    _Game_REGS_* o = record_at<_Game_REGS_>(out);
    switch (number) {
    case 0x10: int10(r); break;
    case 0x31: int31(r); break;
    case 0x33: int33(r); break;
    default: unserved();
    }
    *o = r;
    return r.eax;
}

void Game_intDPMI(uint32_t number, uint32_t dpmiregs) {
    if (number != 0x10) unserved();
    _Game_DPMIREGS_* d = record_at<_Game_DPMIREGS_>(dpmiregs);
    uint32_t eax = d->eax;
    const uint32_t ax = lo16(eax);
    if (ax == 0x4F00) {
        vesa_controller_info(d->esi);
    } else if (ax == 0x4F01 && lo16(d->ecx) == GAME_MODE) {
        vesa_mode_info(d->esi);
    } else {
        unserved();
    }
    set_lo16(eax, VESA_OK);
    d->eax = eax;
}

void Game_outp(uint32_t port, uint32_t value) { unserved(); }

uint32_t Game_dos_getvect(int n) { return Game_InterruptTable[n & 255]; }
void Game_dos_setvect(int n, uint32_t handler) { Game_InterruptTable[n & 255] = handler; }
