// The project's own XLD library writer and checker, for tools, test fixtures
// and demo data. Host-side code: it uses host files and host memory only and
// needs neither the game memory nor any game service, so tools can build it
// on its own.
//
// XLD library file (all numbers little-endian):
//   OFFSET      SIZE        MEANING
//   0           4           magic "XLD0"
//   4           1           reserved, written as 0
//   5           1           library type 0 to 3 (0: plain sub-files)
//   6           2           number of sub-files n (the game reads at most 100)
//   8           4n          sub-file lengths in index order
//   8+4n        sum         the sub-files' bytes in index order, back to back
//
// Sub-file numbers as the game addresses them: N from 1 to 99 is index N-1 of
// library file 0; N from 100 to 999 is index N mod 100 of library file N/100.
// The library file number is the digit before the four-character extension
// of the type's file name ("MAPDATA0.XLD", "MAPDATA3.XLD").
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xld_writer {

constexpr size_t kMaxSubfiles = 100;        // entries the game's length table holds
constexpr uint16_t kMaxSubfileNumber = 999; // library files 0 to 9

using Bytes = std::vector<uint8_t>;

struct Library {
    uint8_t type = 0;
    uint8_t reserved = 0;
    std::vector<Bytes> subfiles;
};

// The bytes of a library holding the sub-files in index order. More than
// kMaxSubfiles sub-files, or a total beyond 2 GB, cannot be built: the result
// is then empty and *error says why.
Bytes Build(const std::vector<Bytes>& subfiles, uint8_t type = 0, std::string* error = nullptr);

// Reads a whole library image: magic, a count of at most kMaxSubfiles, a
// length table and data that fit the image (stricter than the game, which
// still loads the whole sub-files of a cut library). Bytes after the last
// sub-file are allowed. False (and *error) when the image is refused.
bool Parse(const uint8_t* data, size_t size, Library* out, std::string* error = nullptr);

// Writes bytes as the file path: into a temporary file beside it, flushed to
// disk, then renamed over path, so an old file survives a failed write.
bool WriteFileAtomic(const std::string& path, const Bytes& bytes, std::string* error = nullptr);
bool ReadFile(const std::string& path, Bytes* out, std::string* error = nullptr);

// Build + WriteFileAtomic.
bool WriteLibrary(const std::string& path, const std::vector<Bytes>& subfiles, uint8_t type = 0,
                  std::string* error = nullptr);
// ReadFile + Parse.
bool ReadLibrary(const std::string& path, Library* out, std::string* error = nullptr);

// Library file number and index of sub-file number n (1 to 999); -1 for 0 or
// numbers above 999.
int SubfileLibrary(uint16_t n);
int SubfileIndex(uint16_t n);

// path with the library digit (the character before the four-character
// extension) replaced by library; empty when path has no such digit.
std::string LibraryPath(const std::string& library0_path, int library);

// Writes the library files that hold the numbered sub-files: library0_path
// names file 0 (for example ".../XLDLIBS/MAPDATA0.XLD"); each file that holds
// at least one of the numbers is written with all indices up to its highest
// one, gaps as empty sub-files. Numbers 0 and above 999 are refused.
bool WriteNumbered(const std::string& library0_path, const std::map<uint16_t, Bytes>& subfiles,
                   uint8_t type = 0, std::string* error = nullptr);

}  // namespace xld_writer
