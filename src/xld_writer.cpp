// XLD library writer and checker (host side). See xld_writer.h.
#include "xld_writer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace xld_writer {
namespace {

// Build holds header, length table and data together to this limit, and ReadFile applies it to the
// raw file size.
constexpr uint64_t kMaxImage = 0x7FFFFFFFull;  // the game's file positions are 31-bit

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

void put_u16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would not fit the sign bit. The bytes 2C 01 00 00 give 300.
uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One write call may take only part of the data, so the loop advances by what was accepted until
// nothing is left. On a failed write errno is left for the caller to report.
bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // Interrupted before any byte was taken: data and size are unchanged, so the same
            // range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Bytes Build(const std::vector<Bytes>& subfiles, uint8_t type, std::string* error) {
    if (subfiles.size() > kMaxSubfiles) {
        set_error(error, "more than 100 sub-files");
        return {};
    }
    // Summed in 64 bits before anything is allocated. Sub-files of 10, 0 and 5 bytes give 8 + 12 +
    // 15 = 35.
    uint64_t total = 8 + 4 * subfiles.size();
    for (const Bytes& s : subfiles) total += s.size();
    if (total > kMaxImage) {
        set_error(error, "library larger than 2 GB");
        return {};
    }
    Bytes out;
    out.reserve(static_cast<size_t>(total));
    out.insert(out.end(), {'X', 'L', 'D', '0'});
    out.push_back(0);
    out.push_back(type);
    put_u16(out, static_cast<uint16_t>(subfiles.size()));
    // The narrowing loses nothing: the total passed the limit above, so each single length fits 32
    // bits.
    for (const Bytes& s : subfiles) put_u32(out, static_cast<uint32_t>(s.size()));
    for (const Bytes& s : subfiles) out.insert(out.end(), s.begin(), s.end());
    return out;
}

bool Parse(const uint8_t* data, size_t size, Library* out, std::string* error) {
    if (size < 8) {
        set_error(error, "shorter than the 8-byte header");
        return false;
    }
    if (std::memcmp(data, "XLD0", 4) != 0) {
        set_error(error, "magic is not XLD0");
        return false;
    }
    size_t count = static_cast<size_t>(data[6]) | static_cast<size_t>(data[7]) << 8;
    if (count > kMaxSubfiles) {
        set_error(error, "more than 100 sub-files");
        return false;
    }
    // Must come before the lengths are read, since the loop below reads up to byte 8 + 4 * count.
    if (size < 8 + 4 * count) {
        set_error(error, "length table runs past the end");
        return false;
    }
    // With 64 bits, a hundred lengths near 4 GB cannot wrap to a small sum. Once the total fits
    // the image, the copy loop below needs no bounds check of its own.
    uint64_t total = 8 + 4 * count;
    for (size_t i = 0; i < count; ++i) total += get_u32(data + 8 + 4 * i);
    if (total > size) {
        set_error(error, "sub-files run past the end");
        return false;
    }
    Library lib;
    lib.reserved = data[4];
    lib.type = data[5];
    size_t pos = 8 + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        size_t len = get_u32(data + 8 + 4 * i);
        lib.subfiles.emplace_back(data + pos, data + pos + len);
        pos += len;
    }
    // The result is built in a local, so a refused image leaves *out as it was; a null out makes
    // this a pure check.
    if (out) *out = std::move(lib);
    return true;
}

bool WriteFileAtomic(const std::string& path, const Bytes& bytes, std::string* error) {
    std::string temp = path + ".tmp~";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        set_error(error, "cannot create " + temp + ": " + std::strerror(errno));
        return false;
    }
    bool ok = write_all(fd, bytes.data(), bytes.size());
    // Kept at once, because the close and unlink calls below may overwrite errno before the
    // message is made.
    int saved = errno;
    // The flush has to precede the rename, or a crash could leave the final name on incomplete
    // contents.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        saved = errno;
    }
    // close stands first in the condition so that the descriptor is released after a failed write
    // too; its own error counts only when nothing failed earlier.
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        set_error(error, "cannot write " + temp + ": " + std::strerror(saved));
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        saved = errno;
        ::unlink(temp.c_str());
        set_error(error, "cannot rename onto " + path + ": " + std::strerror(saved));
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, Bytes* out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    Bytes data;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            set_error(error, "cannot read " + path + ": " + std::strerror(saved));
            return false;
        }
        if (n == 0) break;
        // Tested before the chunk is appended, so data stays within the limit.
        if (data.size() + static_cast<size_t>(n) > kMaxImage) {
            ::close(fd);
            set_error(error, path + " is larger than 2 GB");
            return false;
        }
        data.insert(data.end(), buf, buf + n);
    }
    ::close(fd);
    if (out) *out = std::move(data);
    return true;
}

bool WriteLibrary(const std::string& path, const std::vector<Bytes>& subfiles, uint8_t type,
                  std::string* error) {
    // Failure is recognised by this local text, as the caller's error may be null or still hold an
    // older message.
    std::string why;
    Bytes image = Build(subfiles, type, &why);
    if (!why.empty()) {
        set_error(error, why);
        return false;
    }
    return WriteFileAtomic(path, image, error);
}

bool ReadLibrary(const std::string& path, Library* out, std::string* error) {
    Bytes data;
    if (!ReadFile(path, &data, error)) return false;
    return Parse(data.data(), data.size(), out, error);
}

int SubfileLibrary(uint16_t n) {
    if (n == 0 || n > kMaxSubfileNumber) return -1;
    return n / 100;
}

int SubfileIndex(uint16_t n) {
    if (n == 0 || n > kMaxSubfileNumber) return -1;
    // Number 1 gives index 0 and 99 gives 98, while 100 gives index 0 of file 1 and 250 index 50
    // of file 2.
    return n < 100 ? n - 1 : n % 100;
}

std::string LibraryPath(const std::string& library0_path, int library) {
    size_t len = library0_path.size();
    // The length test comes first, since len - 4 and len - 5 would wrap on a shorter path. The
    // shortest form accepted is like "0.XLD", with the digit at position 0.
    if (len < 5 || library < 0 || library > 9 || library0_path[len - 4] != '.') return {};
    char digit = library0_path[len - 5];
    if (digit < '0' || digit > '9') return {};
    std::string out = library0_path;
    out[len - 5] = static_cast<char>('0' + library);
    return out;
}

// Every number is sorted into its library before the first file is written, so a refused number
// leaves the disk untouched. If a later write fails, the libraries already written stay.
bool WriteNumbered(const std::string& library0_path, const std::map<uint16_t, Bytes>& subfiles,
                   uint8_t type, std::string* error) {
    std::vector<Bytes> files[10];
    bool used[10] = {};
    for (const auto& [n, bytes] : subfiles) {
        int lib = SubfileLibrary(n);
        if (lib < 0) {
            set_error(error, "sub-file number " + std::to_string(n) + " cannot be addressed");
            return false;
        }
        size_t index = static_cast<size_t>(SubfileIndex(n));
        // Numbers 102 and 105 grow files[1] to 3 and then 6 entries, with 0, 1, 3 and 4 left
        // empty. An index is at most 99, so no library exceeds kMaxSubfiles.
        if (files[lib].size() <= index) files[lib].resize(index + 1);
        files[lib][index] = bytes;
        used[lib] = true;
    }
    for (int lib = 0; lib < 10; ++lib) {
        if (!used[lib]) continue;
        std::string path = LibraryPath(library0_path, lib);
        if (path.empty()) {
            set_error(error, library0_path + " has no library digit before its extension");
            return false;
        }
        if (!WriteLibrary(path, files[lib], type, error)) return false;
    }
    return true;
}

}  // namespace xld_writer
