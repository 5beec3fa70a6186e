// Writing a tree as a directory (atomically) and reading one back.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "demo_data.h"

namespace demo_data {
namespace {

// The text before the last slash: "maps/out" gives "maps", "/out" gives "/" and a bare "out" gives
// ".", so the result can always be prefixed to a sibling's name.
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the file and writes all its bytes. It makes no folders, so the parent must exist
// already. O_EXCL makes an existing path an error instead of overwriting it.
bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each round resumes at `done`; an interrupted
        // call is simply repeated.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        done += size_t(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(fd) != 0) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Removes a directory tree that this program made (no symbolic links are
// followed: lstat, and links are unlinked like files).
void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                RemoveTree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        // rmdir takes only an empty directory, so the children have to go first.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

// Builds the whole tree in a temporary folder, then renames it to the target, so a half-written
// tree never appears under the target name. On failure `error` holds the reason.
bool Write_tree_atomic(const std::string& target, const Tree& tree, std::string* error) {
    // Trailing slashes must go: for "maps/out/" Parent would return "maps/out", the target itself,
    // instead of "maps".
    std::string t = target;
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    struct stat st;
    // lstat also finds a dangling symbolic link, which counts as existing.
    if (lstat(t.c_str(), &st) == 0) {
        *error = t + " already exists";
        return false;
    }
    // The temporary folder sits beside the target because rename can't cross file systems. mkdtemp
    // fills in the X's in place.
    std::string tmp = Parent(t) + "/.demo_gen.XXXXXX";
    if (!mkdtemp(tmp.data())) {
        *error = tmp + ": " + strerror(errno);
        return false;
    }
    // mkdtemp creates the folder with mode 0700, and the rename would carry that over to the
    // finished tree.
    chmod(tmp.c_str(), 0755);
    bool ok = true;
    for (const std::string& d : tree.dirs) {
        // Folders first, parents before children (the set is ordered).
        if (mkdir((tmp + "/" + d).c_str(), 0755) != 0) {
            *error = d + ": " + strerror(errno);
            ok = false;
            break;
        }
    }
    for (auto it = tree.files.begin(); ok && it != tree.files.end(); ++it) ok = WriteFile(tmp + "/" + it->first, it->second, error);
    if (ok) {
        if (rename(tmp.c_str(), t.c_str()) != 0) {
            *error = t + ": " + strerror(errno);
            ok = false;
        }
    }
    if (!ok) RemoveTree(tmp);
    return ok;
}

// Fills `out` with paths relative to `dir`. It is cleared first, but after a failure it may hold
// the part read so far.
bool Read_tree(const std::string& dir, Tree* out, std::string* error, size_t max_file_bytes, size_t max_entries) {
    *out = Tree{};
    // Shared by all levels of the recursion, so the limit covers the whole tree, including entries
    // that are neither file nor folder.
    size_t entries = 0;
    std::function<bool(const std::string&, const std::string&, int)> walk =
        [&](const std::string& path, const std::string& rel, int depth) -> bool {
        // `dir` itself is depth 0, so eight levels of folders below it pass and a ninth fails.
        if (depth > 8) {
            *error = path + ": folders nested too deep";
            return false;
        }
        DIR* d = opendir(path.c_str());
        if (!d) {
            *error = path + ": " + strerror(errno);
            return false;
        }
        bool ok = true;
        while (dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            if (++entries > max_entries) {
                *error = dir + ": too many entries";
                ok = false;
                break;
            }
            const std::string p = path + "/" + e->d_name, r = rel.empty() ? e->d_name : rel + "/" + e->d_name;
            struct stat st;
            if (lstat(p.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                out->dirs.insert(r);
                // The inner call has already set `error`; break rather than return, so that this
                // level's directory still gets closed.
                if (!(ok = walk(p, r, depth + 1))) break;
            } else if (S_ISREG(st.st_mode)) {
                if (size_t(st.st_size) > max_file_bytes) {
                    *error = p + ": file too large";
                    ok = false;
                    break;
                }
                FILE* f = fopen(p.c_str(), "rb");
                if (!f) continue;
                Bytes bytes(size_t(st.st_size));
                const size_t got = bytes.empty() ? 0 : fread(bytes.data(), 1, bytes.size(), f);
                fclose(f);
                // Keeps only what was read, in case the file shrank after lstat.
                bytes.resize(got);
                out->files[r] = std::move(bytes);
            }
        }
        closedir(d);
        return ok;
    };
    return walk(dir, "", 0);
}

}  // namespace demo_data
