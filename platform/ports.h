// Port and interrupt services: the hardware, BIOS, DOS, VESA, DPMI and mouse
// driver requests that the game's libraries make, answered exactly for the set
// the game uses. Every request outside that set stops the game thread in order
// (Game_StopMain, exit code 1); nothing is ignored silently.
//
// All entries run on the game thread. Records are passed as game addresses
// (the game's locals lie in the game memory); an address that does not lead to
// a whole record inside the game memory is a request outside the set too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The game's 256 interrupt vectors (0 = none). Entry 8 set: the game's timer
// callback runs on each tick; entry 9 set: each tick delivers input and asks
// for a flip.
extern uint32_t Game_InterruptTable[256];
// The game's mouse routines by condition bit.
extern uint32_t Game_MouseTable[8];
// The DAC palette as written: red, green, blue and an unused byte.
extern uint8_t Game_Palette_Or[256][4];

extern uint32_t Game_ScreenWindow;      // game address of the selected 64 KB window
extern uint32_t Game_ScreenWindowNum;   // its number
// First line of the visible page; written by the game thread, read by the flip thread.
extern std::atomic<uint32_t> Game_DisplayStart;
extern uint32_t Game_LastKeyStroke;     // Game_TimerClock's time of the last key taken

// _Game_REGS_: the register record of the game's int386x (28 bytes).
//   OFFSET SIZE MEANING
//   0      4    EAX (AX, AL, AH are its low 16 bits, low and high byte)
//   4      4    EBX
//   8      4    ECX
//   12     4    EDX
//   16     4    ESI
//   20     4    EDI
//   24     4    carry flag: 0 success, 0xFFFFFFFF failure
struct _Game_REGS_ {
    uint32_t eax, ebx, ecx, edx, esi, edi, cflag;
};
static_assert(sizeof(_Game_REGS_) == 28);
static_assert(offsetof(_Game_REGS_, edx) == 12);
static_assert(offsetof(_Game_REGS_, cflag) == 24);

// _Game_DPMIREGS_: the DPMI real-mode call structure (50 bytes).
//   OFFSET SIZE MEANING
//   0      4    EDI
//   4      4    ESI (game address of the caller's data buffer)
//   8      4    EBP
//   12     4    reserved
//   16     4    EBX
//   20     4    EDX
//   24     4    ECX
//   28     4    EAX
//   32     2    flags
//   34     2x8  ES, DS, FS, GS, IP, CS, SP, SS
#pragma pack(push, 1)
struct _Game_DPMIREGS_ {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(_Game_DPMIREGS_) == 50);
static_assert(offsetof(_Game_DPMIREGS_, esi) == 4);
static_assert(offsetof(_Game_DPMIREGS_, eax) == 28);
static_assert(offsetof(_Game_DPMIREGS_, flags) == 32);
static_assert(offsetof(_Game_DPMIREGS_, es) == 34);
static_assert(offsetof(_Game_DPMIREGS_, ss) == 48);

// Register frame of the game's own software interrupts: the order in which the
// processor's push-all stores the registers, then the flags word (36 bytes).
//   OFFSET SIZE MEANING
//   0..28  4x8  EDI, ESI, EBP, ESP, EBX, EDX, ECX, EAX
//   32     4    flags; bit 6 is the zero flag
struct X86_InterruptFrame {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax, eflags;
};
static_assert(sizeof(X86_InterruptFrame) == 36);
static_assert(offsetof(X86_InterruptFrame, ebx) == 16);
static_assert(offsetof(X86_InterruptFrame, eax) == 28);
static_assert(offsetof(X86_InterruptFrame, eflags) == 32);
constexpr uint32_t X86_ZERO_FLAG = 1u << 6;

// Four copies of Game_ScreenWindow kept in the game's own data (the page
// addresses that the screen library and the blitters read); rewritten at
// every window selection.
extern uint32_t screen_window_ptr[4];

// The DAC write position: entry index and component (0 red, 1 green, 2 blue).
extern uint32_t Game_PaletteWriteIndex;
extern uint32_t Game_PaletteComponent;

// Port output and input instructions (only the low 8 bits of value count).
void X86_OutPortProcedure(uint32_t port, uint32_t value);
uint32_t X86_InPortProcedure(uint32_t port);
// The game's own software interrupt number with the register frame at the
// game address frame (changed in place).
void X86_InterruptProcedure(uint32_t number, uint32_t frame);
// The run-time library's int386x: in and out are game addresses of
// _Game_REGS_ records (they may be the same); returns the output EAX.
uint32_t Game_int386x(uint32_t number, uint32_t in, uint32_t out);
// The real-mode interrupt behind DPMI function 0300h, with the structure at
// the game address dpmiregs.
void Game_intDPMI(uint32_t number, uint32_t dpmiregs);
// Port output through the run-time library: not served.
void Game_outp(uint32_t port, uint32_t value);

// The run-time library's vector calls: entry n modulo 256 of Game_InterruptTable.
uint32_t Game_dos_getvect(int n);
void Game_dos_setvect(int n, uint32_t handler);
