// Memory reports of workspace 0.
#include "src/memory_report.h"

#include "platform/clib_file.h"
#include "src/debug_window.h"
#include "zk/mem.h"
#include "zk/text.h"

// Reports how workspace 0's memory is used, either in the debug text window or on a game stream.
// Both outputs take their totals from figures(), and the detailed ones also walk each area's block
// chain through for_each_block, which turns raw blocks into BlockView records. Screen text depends
// on shared state: the window's print position, which moves on with each piece, and the debug ink,
// which is recoloured to mark the sort of block.
char Debug_print_buffer[201];

void Set_debug_ink(uint8_t colour) {
    // All seven shades of the ink get the same colour; for an ink number of 2 these would be
    // entries 15 to 21.
    for (int shade = 1; shade <= 7; shade++) InkTable[7 * DEBUG_INK + shade] = colour;
}

void Debug_print_text(uint32_t text) {
    if (!Debug_text_window_open()) return;
    DebugTextWindowState& w = DebugTextWindow;
    TEXT_Print(Game_ToGame(&w.map), int16_t(w.print_x), int16_t(w.print_y), text);
    w.print_x = uint16_t(w.print_x + TEXT_GetTextWidth(text) + 1);
    // The line breaks after the piece that crosses the right edge, not before it: with x = 10 and
    // width = 200, a new line begins once print_x exceeds 210.
    if (int(w.print_x) > int(w.x) + int(w.width)) Debug_text_new_line();
}

namespace {

struct AreaFigures {
    uint32_t size, in_use, free, potential, largest;
};

int area_count() {
    const MemoryWorkspace& ws = MEM_Workspaces[0];
    // The count is capped so that loops over it stay inside the areas array.
    return ws.area_count < MEM_MAX_AREAS ? ws.area_count : MEM_MAX_AREAS;
}

AreaFigures figures(int i) {
    const MemoryArea& a = MEM_Workspaces[0].areas[i];
    const uint32_t area = Game_ToGame(&a);
    AreaFigures f{};
    f.size = a.size;
    f.free = MEM_GetFreeBytes(area);
    // Potential includes the bytes already free, and in_use is what remains beyond it. With size
    // 4000, 1000 free and 500 more that could be freed, potential is 1500 and in_use 2500.
    f.potential = f.free + MEM_GetPotentialFreeBytes(area, 255);
    f.in_use = a.size - f.potential;
    const uint32_t lfb = MEM_GetLargestFreeBlock(area);
    // An area without a free block yields address 0, which is reported as size 0 and not followed.
    f.largest = lfb ? Game_ToHostAs<MemoryBlock>(lfb)->size : 0;
    return f;
}

// One block of an area's chain as the reports show it.
struct BlockView {
    uint32_t size;
    const MemoryHandle* handle;  // null: a free block
    uint32_t number;             // handles count from 1 in table order
    const char* type_name;       // null: no name
};

// Walks the chain of area i, at most as many blocks as the manager has.
template <class F>
void for_each_block(int i, F visit) {
    uint32_t b = MEM_Workspaces[0].areas[i].first_block;
    // The chain ends at address 0. The guard also ends the walk if a damaged chain loops back on
    // itself, and a block address that cannot be converted ends it early without a message.
    for (int guard = 0; b && guard <= MEM_MAX_BLOCKS; guard++) {
        const auto* block = static_cast<const MemoryBlock*>(Game_ToHostChecked(b, sizeof(MemoryBlock)));
        if (!block) return;
        BlockView v{block->size, block->handle ? MEM_HandleRecord(block->handle) : nullptr, 0, nullptr};
        if (v.handle) {
            // The number comes from the record's place in MEM_Handles, so the first record is
            // handle 1.
            v.number = uint32_t(v.handle - MEM_Handles) + 1;
            const auto* t = static_cast<const FileType*>(Game_ToHostChecked(v.handle->file_type, sizeof(FileType)));
            // The name stays null unless both the file type and its name address convert, and the
            // reports then leave the name out.
            if (t && t->name) v.type_name = static_cast<const char*>(Game_ToHostChecked(t->name, 1));
        }
        visit(v);
        b = block->next;
    }
}

bool allocated(const MemoryHandle& h) { return (h.flags & MEM_HANDLE_ALLOCATED) != 0; }

// Heading and area figures, shared by the two screen reports.
void print_heading() {
    Set_debug_ink(REPORT_NORMAL_COLOUR);
    const unsigned n = unsigned(area_count());
    Debug_print("*** WORKSPACE 0 (%u area", n);
    if (n >= 2) Debug_print("s");
    Debug_print(") ***");
    Debug_text_new_line();
}

void print_area_figures(int i) {
    const AreaFigures f = figures(i);
    Debug_print("--- AREA %u (%lu bytes) ---", unsigned(i), f.size);
    Debug_text_new_line();
    Debug_print("In use : %lu, free : %lu, potential : %lu, LFB : %lu.", f.in_use, f.free, f.potential, f.largest);
    Debug_text_new_line();
    Debug_print("------------------------");
    Debug_text_new_line();
}

// The order of the tests decides the colour: a handle that is not allocated is persistent whatever
// its counts, and one with 2 loads and 1 claim shows as multiple, not claimed.
uint8_t block_colour(const MemoryHandle& h) {
    if (!allocated(h)) return REPORT_PERSISTENT_COLOUR;
    if (h.loads >= 2) return REPORT_MULTIPLE_COLOUR;
    if (h.claims > 0) return REPORT_CLAIMED_COLOUR;
    return REPORT_NORMAL_COLOUR;
}

}  // namespace

void Show_memory_report() {
    print_heading();
    for (int i = 0; i < area_count(); i++) {
        print_area_figures(i);
        for_each_block(i, [](const BlockView& v) {
            if (!v.handle) {
                Set_debug_ink(REPORT_FREE_COLOUR);
                Debug_print("Free : %lu bytes.", v.size);
                Debug_text_new_line();
                return;
            }
            const MemoryHandle& h = *v.handle;
            Set_debug_ink(block_colour(h));
            Debug_print(allocated(h) ? "Allocated : %lu bytes. Handle %lu,  C:%u,  L:%u"
                                     : "Persistent : %lu bytes. Handle %lu,  C:%u,  L:%u",
                        v.size, v.number, unsigned(h.claims), unsigned(h.loads));
            // The invalid mark is printed for allocated handles only; a persistent handle with
            // that flag set is listed without it.
            if (allocated(h) && (h.flags & MEM_HANDLE_INVALID)) Debug_print(" (invalid)");
            Debug_print(".");
            Debug_text_new_line();
            if (v.type_name) {
                Debug_print("  %s (%lu)", v.type_name, h.user_value);
                Debug_text_new_line();
            }
            Set_debug_ink(REPORT_NORMAL_COLOUR);
        });
    }
    Debug_text_new_line();
    // The last block listed may have been a free one, which leaves its own colour set, so the ink
    // is put back for whatever prints next.
    Set_debug_ink(REPORT_NORMAL_COLOUR);
}

// Gives the same heading and totals as the full report but walks no block chains, so its length
// depends only on the number of areas.
void Show_memory_summary() {
    print_heading();
    for (int i = 0; i < area_count(); i++) print_area_figures(i);
    Debug_text_new_line();
}

void Write_memory_report(uint32_t stream) {
    // Stream 0 selects the game's standard output. This report uses neither the debug window nor
    // its ink, so it also works while the window is closed.
    const uint32_t file = stream ? stream : Game_stdout;
    Game_fprintf(file, "%s", "\nMemory manager report\n");
    for (int i = 0; i < area_count(); i++) {
        const AreaFigures f = figures(i);
        Game_fprintf(file, "\n--- AREA %u (%lu bytes) ---\n", unsigned(i), f.size);
        Game_fprintf(file, "In use : %lu, free : %lu, potential : %lu, LFB : %lu.\n", f.in_use, f.free, f.potential,
                     f.largest);
        for_each_block(i, [file](const BlockView& v) {
            if (!v.handle) {
                Game_fprintf(file, "Free : %lu bytes.\n", v.size);
                return;
            }
            const MemoryHandle& h = *v.handle;
            Game_fprintf(file,
                         allocated(h) ? "Allocated : %lu bytes. Handle %lu, C:%u, L:%u"
                                      : "Persistent : %lu bytes. Handle %lu, C:%u, L:%u",
                         v.size, v.number, unsigned(h.claims), unsigned(h.loads));
            if (allocated(h) && (h.flags & MEM_HANDLE_INVALID)) Game_fprintf(file, "%s", " (invalid)");
            if (v.type_name) Game_fprintf(file, " %s %lu", v.type_name, h.user_value);
            Game_fprintf(file, "%s", "\n");
        });
    }
    Game_fprintf(file, "%s", "\n");
}
