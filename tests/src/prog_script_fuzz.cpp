// Fuzz program of the script reader: random script texts are loaded as
// Run_script loads them (with their terminating NUL) into a block of exactly
// that size, split into lines, and every command line goes through the
// keyword lookup, the keyword skip and the reading of up to six arguments,
// as the interpreter does; the commands that only change words of the
// world (NPC slots, the camera, the party-off flag, quest bits) run too.
// Checks: the count stays below 2000 and matches a model of the line rules,
// every line and every read stays inside the text, the readers stop at the
// line's NUL, kinds are 0-2 and the table is shrunk to the count. See
// tests/support/fuzz_driver.h.
#include <cstring>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/game_state.h"
#include "src/main_program.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/npc_slots.h"
#include "src/script.h"
#include "support/fuzz_driver.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

const char kFuzzName[] = "script";

namespace {

// Commands that touch only words of the world, safe without a map or screen.
bool harmless(uint16_t k) {
    static const char* const kRun[] = {"npc_jump",    "npc_move",      "npc_turn",    "npc_lock",
                                       "npc_unlock",  "camera_lock",   "camera_unlock", "camera_jump",
                                       "camera_move", "party_on",      "party_off",   "set_quest_bit",
                                       "clear_quest_bit"};
    for (const char* r : kRun)
        if (std::strcmp(Script_keywords[k], r) == 0) return true;
    return false;
}

// The line rules: how many lines the text has (before the 2000 limit).
uint32_t model_count(const uint8_t* t, size_t n) {
    uint32_t count = 0;
    size_t p = 0;
    while (p < n) {
        bool other = false, ended = false;
        while (p < n && !ended) {
            const uint8_t c = t[p++];
            if (!other && (c == ' ' || c == '\t')) continue;
            if (c == '\r') {
                if (p < n && t[p] == '\n') p++;
                ended = true;
            } else {
                other = true;
            }
        }
        if (ended || other) count++;
        if (count == SCRIPT_MAX_LINES) return count;
    }
    return count;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4 * 1024 * 1024, 0};
    fuzz::check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
}

void fuzz_teardown() {
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    MEM_Exit();
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size > 1u << 16) return;
    ERROR_ClearStack();
    std::memset(&GameState, 0, sizeof GameState);
    GameState.map = 1;
    const uint32_t text = MEM_AllocDefault(uint32_t(size + 1));
    const uint32_t table = MEM_AllocDefault(uint32_t(SCRIPT_MAX_LINES) * sizeof(ScriptLine));
    fuzz::check(text && table, "allocation");
    MEM_ClearMemory(table);
    char* t = static_cast<char*>(Game_ToHost(MEM_ClaimPointer(text)));
    if (size) std::memcpy(t, data, size);
    t[size] = 0;
    MEM_ReleasePointer(text);

    const uint32_t model = model_count(data, size);
    const uint16_t count = Split_script_lines(text, table);
    fuzz::check(count < SCRIPT_MAX_LINES, "2000 lines or more");
    fuzz::check(model == SCRIPT_MAX_LINES ? count == 0 : count == model, "line count differs from the rules");
    fuzz::check(ERROR_IsStackEmpty() == (model == SCRIPT_MAX_LINES ? 0 : 1), "error 3 alone at 2000 lines");
    if (count) fuzz::check(MEM_GetBlockSize(table) == count * sizeof(ScriptLine), "table not shrunk");

    const char* base = static_cast<const char*>(Game_ToHost(MEM_ClaimPointer(text)));
    const auto* lines = static_cast<const ScriptLine*>(Game_ToHost(MEM_ClaimPointer(table)));
    const char* end = base + size;  // the terminator
    uint32_t previous = 0;
    for (uint16_t i = 0; i < count; i++) {
        const ScriptLine& l = lines[i];
        fuzz::check(l.kind <= SCRIPT_LINE_COMMENT, "kind");
        fuzz::check(l.offset <= size && (i == 0 || l.offset > previous), "offset");
        previous = l.offset;
        const char* p = base + l.offset;
        const char* line_end = static_cast<const char*>(std::memchr(p, 0, size_t(end - p) + 1));
        fuzz::check(line_end != nullptr, "line without its NUL inside the block");
        if (l.kind != SCRIPT_LINE_COMMAND) continue;
        fuzz::check(p < end && *p != ' ' && *p != '\t' && *p != '\r', "command line starts with a blank");
        const uint16_t k = Find_keyword_by_prefix(p, SCRIPT_COMMAND_COUNT, Script_keywords.data());
        if (k >= SCRIPT_COMMAND_COUNT) continue;
        while (*p && *p != ' ' && *p != ';') p++;
        fuzz::check(p <= line_end, "keyword skip past the line");
        const char* q = p;
        for (int a = 0; a < 6; a++) {
            int32_t v = 0;
            q = Read_script_number(q, &v);
            fuzz::check(q <= line_end, "argument read past the line");
        }
        if (harmless(k)) fuzz::check(Script_commands[k].handler(p) == 0, "a command of the world stopped");
    }
    MEM_ReleasePointer(table);
    MEM_ReleasePointer(text);
    MEM_FreeMemory(table);
    MEM_FreeMemory(text);
    ERROR_ClearStack();
}

std::vector<std::string> fuzz_seeds() {
    std::string many;
    for (int i = 0; i < 1999; i++) many += "npc_move 3 1 -1\r";
    return {"party_on\r\nnpc_move 3 1 -1\r; comment\r\r  \tcamera_move -5 12345678901234567890123\rnpc_lock 4",
            "CAMERA_JUMP\t5 6\rset_quest_bit 5 ;x\rnpc_turn 96 2\n\nnpc_jump 1 2 3",
            "song 5\rtext 3\rupdate 10\rshow_pic 1 0 0",
            many,
            many + "x",
            std::string("\0npc\r\0", 6)};
}

std::vector<std::string> fuzz_dictionary() {
    std::vector<std::string> d;
    for (const char* k : Script_keywords) d.push_back(k);
    for (const char* s : {"\r", "\r\n", "\n", " ", "\t", ";", "-", "0", "-1", "65535", "99999999999999999999999"})
        d.push_back(s);
    return d;
}
