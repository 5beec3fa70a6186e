// Scripts: small programs of keyword commands in the sub-files of SCRIPT0.XLD
// (file type 46) that stage scenes on the map. Run_script loads one, splits
// it into lines and runs them one after the other inside the Init hook of
// the modal Script_module; it returns when the last line ran or a command
// stopped the script. Only one script runs at a time.
//
// Script text (8-bit characters, no header): lines end with CR or CR LF (a
// lone LF is an ordinary character); blanks (space, tab) at a line's start
// are skipped; a line of nothing is empty, a line starting with ";" a
// comment, every other line a command line: a keyword (any case, ending at a
// space, ";" or the line end, not at a tab) and numeric arguments. Lines are
// counted from 1, empty and comment lines included; at most 1999.
//
// The loaded text carries one NUL behind its last byte (Run_script adds it;
// the splitter takes the block's last byte for it), so that the last line,
// which may lack its CR, ends inside the block like all others.
//
// ScriptLine (5 bytes, packed): u8 kind (SCRIPT_LINE_*), u32 offset of the
// line's first character after the blanks.
//
// ScriptStateRecord (19 bytes, packed):
//   OFFSET SIZE MEANING
//   0      2    script_running: 1 from the start of Init_script to its end
//   2      4    script_text: handle of the loaded text
//   6      4    script_lines: handle of the line table
//   10     2    script_number
//   12     2    script_line_count
//   14     2    script_line: 1-based line being run, 0 before the first
//   16     2    script_result: result of the last command
//   18     1    script_map_display: SCRIPT_DISPLAY_*
//
// "Script" errors (data {u16 code, u16 line, u16 script number}):
//   1 a command line's keyword is unknown (the line is skipped)
//   2 Run_script while a script runs (the new one does not run)
//   3 the text has 2000 lines or more (no line runs)
// Game error 4 "File access error." of src\script: the script (line 1091,
// then the game exits), a picture (line 2183), an NPC's character data
// (line 2231) or portrait (line 2239) cannot be loaded; the command returns 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

constexpr uint16_t SCRIPT_MAX_LINES = 2000;  // the 2000th line is an error
constexpr uint16_t SCRIPT_COMMAND_COUNT = 45;
constexpr uint16_t SCRIPT_NUMBER_DIGITS = 20;
constexpr uint16_t SCRIPT_POINTER = 19;

constexpr uint8_t SCRIPT_LINE_EMPTY = 0;
constexpr uint8_t SCRIPT_LINE_COMMAND = 1;
constexpr uint8_t SCRIPT_LINE_COMMENT = 2;
constexpr uint8_t SCRIPT_LINE_UNKNOWN = 3;

// ScriptMapDisplay: what the map area shows under the script.
constexpr uint8_t SCRIPT_DISPLAY_NONE = 0;
constexpr uint8_t SCRIPT_DISPLAY_MAP = 1;
constexpr uint8_t SCRIPT_DISPLAY_PICTURE = 2;
constexpr uint8_t SCRIPT_DISPLAY_ANIMATION = 3;

constexpr uint16_t SCRIPT_ERR_ILLEGAL = 0;
constexpr uint16_t SCRIPT_ERR_PARSE = 1;
constexpr uint16_t SCRIPT_ERR_NESTED = 2;
constexpr uint16_t SCRIPT_ERR_TOO_MANY_LINES = 3;

#pragma pack(push, 1)
struct ScriptLine {
    uint8_t kind;
    uint32_t offset;
};
struct ScriptStateRecord {
    uint16_t script_running;
    uint32_t script_text;
    uint32_t script_lines;
    uint16_t script_number;
    uint16_t script_line_count;
    uint16_t script_line;
    uint16_t script_result;
    uint8_t script_map_display;
};
struct ScriptErrorData {
    uint16_t code;
    uint16_t line;
    uint16_t number;
};
#pragma pack(pop)
static_assert(sizeof(ScriptLine) == 5);
static_assert(offsetof(ScriptLine, offset) == 1);
static_assert(sizeof(ScriptStateRecord) == 19);
static_assert(offsetof(ScriptStateRecord, script_text) == 2);
static_assert(offsetof(ScriptStateRecord, script_number) == 10);
static_assert(offsetof(ScriptStateRecord, script_map_display) == 18);
static_assert(sizeof(ScriptErrorData) == 6);

extern ScriptStateRecord ScriptState;
extern ModuleRecord Script_module;

// A command handler: the position just behind the keyword; 0 goes on with
// the next line, anything else stops the script.
using ScriptCommandHandler = uint16_t(const char* position);
struct ScriptCommand {
    const char* keyword;
    ScriptCommandHandler* handler;
};
// The 45 commands in the order the keywords are matched.
extern const ScriptCommand Script_commands[SCRIPT_COMMAND_COUNT];
// Their keywords in the same order, as Find_keyword_by_prefix takes them.
extern const std::array<const char*, SCRIPT_COMMAND_COUNT> Script_keywords;

// Runs script n to its end (from the Do script event).
void Run_script(uint16_t script);
void Init_script(uint32_t module);
void Script_step(uint32_t module);
void Script_frame(uint32_t module);
// Takes down the script's screen (its layer with the object and the status
// area's pixel map, the 2D map's view pixel maps shown under it, its
// pointer), once: at the script's end, or earlier as the module's
// remove-screen hook when a Map exit inside a command removes the script's
// module from above, so that the new map builds its screen on the layer
// below instead of on the script's, which the end would then take away.
void Remove_script_screen(uint32_t module);
// The UI class of the script's screen object: the status area's screen class
// (Status_area_screen_class), so the status area stays current.
uint32_t Script_screen_class();

// Splits the text (a block that ends in the text's terminating NUL) into the
// table; the number of lines, 0 after error 3.
uint16_t Split_script_lines(uint32_t text_handle, uint32_t table_handle);
// Reads one argument at `position`: spaces, an optional "-", up to 20
// digits (wrapping in 32 bits); 0 without digits. Returns the position
// behind what was read.
const char* Read_script_number(const char* position, int32_t* value);
void Set_script_map_display(uint8_t mode);
void Script_error(uint16_t code);
void Print_script_error(uint32_t out, uint32_t data, uint32_t space);

// What the commands share with the interpreter: the map-area height's
// strip below it copied back from the background pixel map.
void Restore_script_status_strip();
// The text block of the chain that runs the script (0 without one).
uint32_t Script_text_block();

// The game errors' source name and lines.
extern const char Script_source_name[];
constexpr uint16_t SCRIPT_LINE_LOAD_SCRIPT = 1091;
constexpr uint16_t SCRIPT_LINE_LOAD_PICTURE = 2183;
constexpr uint16_t SCRIPT_LINE_LOAD_NPC = 2231;
constexpr uint16_t SCRIPT_LINE_LOAD_PORTRAIT = 2239;
