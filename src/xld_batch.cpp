// XLD batch loading: a list of sub-files of one file type in one call. See
// xld.h. Entries still in memory are taken from the memory manager first; the
// rest are read in ascending order, one library open per run of entries of
// the same library file, so each file is read forward.
#include <cstring>

#include "gfx_put.h"
#include "platform/gamemem.h"
#include "src/ui/ui_services.h"
#include "xld.h"
#include "zk/mem.h"

uint16_t XLD_BatchStrict = 0;
uint16_t XLD_BatchPass = 0;
XldBatchEntry XLD_BatchTable[XLD_MAX_BATCH];

namespace {

void fail(uint16_t code, uint32_t file_type, uint16_t n, uint8_t kind) {
    XLD_Error(code, file_type, n);
    XLD_FailureKind = kind;
}

int16_t compare_entries(int32_t i, int32_t j, uint32_t table) {
    const XldBatchEntry* t = Game_ToHostAs<const XldBatchEntry>(table);
    return t[i].entry > t[j].entry ? 1 : 0;
}

void swap_entries(int32_t i, int32_t j, uint32_t table) {
    XldBatchEntry* t = Game_ToHostAs<XldBatchEntry>(table);
    XldBatchEntry e = t[i];
    t[i] = t[j];
    t[j] = e;
}

uint16_t number_of(const XldBatchEntry& e) {
    return static_cast<uint16_t>(e.entry & ~XLD_PRIVATE_COPY);
}

bool is_done(const XldBatchEntry& e) {
    return e.position == XLD_BATCH_DONE;
}

// Gives entry e the handle h and marks it done.
void finish(XldBatchEntry& e, uint32_t* handles, uint32_t h, int16_t* remaining) {
    handles[e.position] = h;
    e.position = XLD_BATCH_DONE;
    --*remaining;
}

int one_entry(uint32_t file_type, uint16_t entry, uint32_t* handles) {
    if (entry == 0) {
        handles[0] = 0;
        return 1;
    }
    uint32_t h = (entry & XLD_PRIVATE_COPY)
                     ? XLD_LoadSubfileCopy(file_type, static_cast<uint16_t>(entry & ~XLD_PRIVATE_COPY))
                     : XLD_LoadSubfile(file_type, entry);
    handles[0] = h;
    if (h) return 1;
    // Lenient mode forgives a failed load, but not a missing library: that
    // must stay a failure so the search goes on in the next data directory,
    // as it does for a list of several entries.
    if (XLD_BatchStrict || XLD_FailureKind == XLD_FAIL_MISSING) return 0;
    return 1;
}

// Takes what is still in memory. 0 when a strict batch fails here.
int memory_pass(uint32_t file_type, uint16_t count, uint32_t* handles, int16_t* remaining) {
    for (uint16_t i = 0; i < count; ++i) {
        XldBatchEntry& e = XLD_BatchTable[i];
        const uint16_t n = number_of(e);
        if (e.entry == 0) {
            if (XLD_BatchStrict) {
                fail(XLD_ERR_SUBFILE_ZERO, file_type, 0, XLD_FAIL_UNUSABLE);
                return 0;
            }
            finish(e, handles, 0, remaining);
            continue;
        }
        if (n == 0) {  // a private copy of sub-file 0
            finish(e, handles, 0, remaining);
            continue;
        }
        // Library numbers above 9 have no digit of their own: such numbers are
        // beyond every library's count rather than an alias of another one.
        if (n > XLD_MAX_SUBFILE_NUMBER) {
            if (XLD_BatchStrict) {
                fail(XLD_ERR_SUBFILE_TOO_HIGH, file_type, n, XLD_FAIL_INVALID);
                return 0;
            }
            finish(e, handles, 0, remaining);
            continue;
        }
        uint32_t h = (e.entry & XLD_PRIVATE_COPY) ? MEM_CopyLoadedHandle(n, file_type)
                                                  : MEM_FindLoadedHandle(n, file_type);
        if (h) finish(e, handles, h, remaining);
    }
    return 1;
}

// Reads the entries not yet done, library file by library file. 0 on failure.
int file_passes(uint32_t file_type, uint16_t count, uint32_t* handles, int16_t* remaining) {
    uint16_t restart = 0;
    while (restart < count && is_done(XLD_BatchTable[restart])) ++restart;
    uint16_t library = static_cast<uint16_t>(number_of(XLD_BatchTable[restart]) / 100);

    while (*remaining > 0) {
        if (!XLD_Open(file_type, static_cast<uint16_t>(library * 100), 0)) {
            XLD_Error(XLD_ERR_LIBRARY_OPEN, file_type, 0);
            return 0;
        }
        XLD_Library.last_batch_offset = 0;
        XLD_Library.current_length = 0;
        uint16_t last_number = 0;
        const uint16_t library_count = Game_ReadU16(XLD_Library.header + 6);
        bool next_library = false;

        for (uint16_t i = restart; i < count; ++i) {
            XldBatchEntry& e = XLD_BatchTable[i];
            if (is_done(e)) continue;
            const uint16_t n = number_of(e);
            // A repeated number (adjacent after sorting) shares the block just read.
            if (!(e.entry & XLD_PRIVATE_COPY) && n == last_number) {
                if (uint32_t h = MEM_FindLoadedHandle(n, file_type)) {
                    finish(e, handles, h, remaining);
                    continue;
                }
            }
            if (n / 100 != library) {
                library = static_cast<uint16_t>(n / 100);
                restart = i;
                next_library = true;
                break;
            }
            const int index = n < 100 ? n - 1 : n % 100;
            if (index >= library_count) {
                if (XLD_BatchStrict) {
                    fail(XLD_ERR_SUBFILE_TOO_HIGH, file_type, n, XLD_FAIL_INVALID);
                    XLD_Close();
                    return 0;
                }
                finish(e, handles, 0, remaining);
                continue;
            }
            last_number = n;
            XLD_LocateSubfile(file_type, n, 0);
            XLD_Library.last_batch_offset = XLD_Library.seek_distance;
            const uint32_t h = XLD_ReadLocatedSubfile(file_type, n);
            if (!h) {
                XLD_Close();
                return 0;
            }
            finish(e, handles, h, remaining);
        }
        XLD_Close();
        if (!next_library) break;
    }
    return 1;
}

int load_batch(uint32_t file_type, uint16_t count, const uint16_t* list, uint32_t* handles) {
    XLD_FailureKind = XLD_FAIL_NONE;
    if (count == 0) return 1;
    if (!list || !handles) {
        XLD_FailureKind = XLD_FAIL_INVALID;
        return 0;
    }
    if (count == 1) return one_entry(file_type, list[0], handles);
    if (count > XLD_MAX_BATCH) {
        fail(XLD_ERR_BATCH_TOO_BIG, file_type, 0, XLD_FAIL_INVALID);
        return 0;
    }

    XLD_BatchPass = 1;
    for (uint16_t i = 0; i < count; ++i) {
        handles[i] = 0;
        XLD_BatchTable[i] = XldBatchEntry{list[i], i};
    }
    GFX_ShellSort(&swap_entries, &compare_entries, count, Game_ToGame(XLD_BatchTable));

    int16_t remaining = static_cast<int16_t>(count);
    int result = memory_pass(file_type, count, handles, &remaining);
    if (result && remaining > 0) {
        Push_mouse_pointer(Game_ToGame(&Busy_mouse_pointer));
        result = file_passes(file_type, count, handles, &remaining);
        Pop_mouse_pointer();
    }
    XLD_BatchPass = 0;
    if (!result) {
        for (uint16_t i = 0; i < count; ++i)
            if (handles[i]) MEM_FreeMemory(handles[i]);
    }
    return result;
}

}  // namespace

int XLD_LoadSubfiles(uint32_t file_type, uint16_t count, const uint16_t* list, uint32_t* handles) {
    XLD_BatchStrict = 1;
    return load_batch(file_type, count, list, handles);
}

int XLD_LoadSubfilesSkipping(uint32_t file_type, uint16_t count, const uint16_t* list,
                             uint32_t* handles) {
    XLD_BatchStrict = 0;
    return load_batch(file_type, count, list, handles);
}
