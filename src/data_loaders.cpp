// The game's data loaders. See data_loaders.h.
#include "data_loaders.h"

#include "xftypes.h"
#include "xld.h"
#include "zk/error.h"

namespace {

enum LoaderOperation {
    LOAD_FILE,
    GET_SUBFILE_LENGTH,
    OPEN_SUBFILE,
    LOAD_SUBFILE,
    SAVE_SUBFILE,
    LOAD_SUBFILES,
    LOAD_SUBFILES_SKIPPING,
};

// One call's request; the result of the attempt that decided is left in result.
struct LoaderRequest {
    LoaderOperation operation;
    uint16_t subfile;
    uint32_t handle;         // SAVE_SUBFILE: the block to write
    uint16_t* dos_handle;    // OPEN_SUBFILE: out
    uint32_t* offset;        // OPEN_SUBFILE: out
    uint16_t count;          // batches: number of entries
    const uint16_t* list;    // batches: the sub-file numbers
    uint32_t* handles;       // batches: out, one handle per entry
    int64_t result;
};

// Runs the operation in the current directory; true when it succeeded.
bool attempt(LoaderRequest* r, uint32_t record) {
    switch (r->operation) {
    case LOAD_FILE:
        r->result = XLD_LoadFile(record);
        return r->result != 0;
    case GET_SUBFILE_LENGTH:
        r->result = XLD_GetSubfileLength(record, r->subfile);
        return r->result != -1;
    case OPEN_SUBFILE:
        r->result = XLD_OpenSubfile(record, r->subfile, r->dos_handle, r->offset);
        return r->result != 0;
    case LOAD_SUBFILE:
        r->result = XLD_LoadSubfile(record, r->subfile);
        return r->result != 0;
    case SAVE_SUBFILE:
        r->result = XLD_SaveSubfile(r->handle, record, r->subfile);
        return r->result != 0;
    case LOAD_SUBFILES:
        r->result = XLD_LoadSubfiles(record, r->count, r->list, r->handles);
        return r->result != 0;
    case LOAD_SUBFILES_SKIPPING:
        r->result = XLD_LoadSubfilesSkipping(record, r->count, r->list, r->handles);
        return r->result != 0;
    }
    return false;
}

// Tries the data directories in order until the operation succeeds or fails
// for another reason than a missing file. r->result must hold the failure
// value on entry; it is the result when there is nothing to try.
void search_directories(LoaderRequest* r, uint16_t file_type) {
    const uint32_t record = Get_file_type_record(file_type);
    if (record == 0 || Data_directory_count == 0) {
        XLD_FailureKind = XLD_FAIL_INVALID;
        return;
    }
    for (uint16_t d = 0; d < Data_directory_count; ++d) {
        Change_data_directory(d);
        if (attempt(r, record)) return;
        const bool last = d + 1 >= Data_directory_count;
        if (XLD_FailureKind != XLD_FAIL_MISSING || last) return;
        ERROR_ClearStack();
    }
}

}  // namespace

uint32_t Load_file(uint16_t file_type) {
    LoaderRequest r{LOAD_FILE, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0};
    search_directories(&r, file_type);
    return static_cast<uint32_t>(r.result);
}

int32_t Get_subfile_length(uint16_t file_type, uint16_t n) {
    LoaderRequest r{GET_SUBFILE_LENGTH, n, 0, nullptr, nullptr, 0, nullptr, nullptr, -1};
    search_directories(&r, file_type);
    return static_cast<int32_t>(r.result);
}

int Open_subfile(uint16_t file_type, uint16_t n, uint16_t* dos_handle, uint32_t* offset) {
    LoaderRequest r{OPEN_SUBFILE, n, 0, dos_handle, offset, 0, nullptr, nullptr, 0};
    search_directories(&r, file_type);
    return static_cast<int>(r.result);
}

void Close_subfile(int16_t dos_handle) {
    XLD_CloseFile(dos_handle);
}

uint32_t Load_subfile(uint16_t file_type, uint16_t n) {
    LoaderRequest r{LOAD_SUBFILE, n, 0, nullptr, nullptr, 0, nullptr, nullptr, 0};
    search_directories(&r, file_type);
    return static_cast<uint32_t>(r.result);
}

int Save_subfile(uint32_t handle, uint16_t file_type, uint16_t n) {
    LoaderRequest r{SAVE_SUBFILE, n, handle, nullptr, nullptr, 0, nullptr, nullptr, 0};
    search_directories(&r, file_type);
    return static_cast<int>(r.result);
}

int Load_subfiles(uint16_t file_type, uint16_t count, const uint16_t* list, uint32_t* handles) {
    LoaderRequest r{LOAD_SUBFILES, 0, 0, nullptr, nullptr, count, list, handles, 0};
    search_directories(&r, file_type);
    return static_cast<int>(r.result);
}

int Load_subfiles_skipping_zero(uint16_t file_type, uint16_t count, const uint16_t* list,
                                uint32_t* handles) {
    LoaderRequest r{LOAD_SUBFILES_SKIPPING, 0, 0, nullptr, nullptr, count, list, handles, 0};
    search_directories(&r, file_type);
    return static_cast<int>(r.result);
}
