// The game's data loaders: a module names a file type (and, for XLD
// libraries, a sub-file number); the loader finds the file in the data
// directories (xftypes.h) and hands the work to the XLD module (xld.h).
//
// Every loader except Close_subfile runs the same search: the type's record
// and path are built once, then each data directory from 0 upward is made
// current and the XLD operation runs there. Success returns at once and
// leaves that directory current. Only a missing file (XLD_FailureKind 2)
// passes the search on to the next directory, with the error stack emptied
// first; any other failure, and a failure in the last directory, returns at
// once with the errors of that attempt left on the stack. So the stack only
// ever shows the attempt that decided. The loaders add no entries of their
// own and keep no state.
//
// A file type outside 0 to 48, or a call before any data directory was
// entered, fails without an entry and with XLD_FailureKind 4.
#pragma once

#include <cstdint>

// The whole file of the type in a new handle (user value 0), or 0.
uint32_t Load_file(uint16_t file_type);
// Length of sub-file n (0 for an empty one), or -1.
int32_t Get_subfile_length(uint16_t file_type, uint16_t n);
// Opens the library of sub-file n for streaming: its DOS file handle and the
// absolute offset of the sub-file's first byte go to the caller, who reads it
// and closes it with Close_subfile. 1, or 0.
int Open_subfile(uint16_t file_type, uint16_t n, uint16_t* dos_handle, uint32_t* offset);
// Closes a file that Open_subfile handed out (no directory search).
void Close_subfile(int16_t dos_handle);
// A handle holding sub-file n (shared when it is already in memory; data
// directory 0 is then made current), or 0. Each handle stands for one load,
// given back with MEM_FreeMemory.
uint32_t Load_subfile(uint16_t file_type, uint16_t n);
// Writes the handle's block over sub-file n in place, in the first data
// directory whose library exists. 1, or 0.
int Save_subfile(uint32_t handle, uint16_t file_type, uint16_t n);
// Loads count sub-files of the type into handles[0..count-1] in list order
// (entries: sub-file numbers, with XLD_PRIVATE_COPY for a block of the
// caller's own); strict: an entry 0 or a number beyond its library's count
// fails the batch. 1, or 0 with every handle it obtained given back.
int Load_subfiles(uint16_t file_type, uint16_t count, const uint16_t* list, uint32_t* handles);
// The same, lenient: such entries get handle 0 and are skipped.
int Load_subfiles_skipping_zero(uint16_t file_type, uint16_t count, const uint16_t* list,
                                uint32_t* handles);
