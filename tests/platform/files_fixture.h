// Helpers of the file-service tests: a temporary mixed-case game directory
// that becomes the process's current directory, and game-memory texts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"

namespace files_test {

// A text in game memory (x86_malloc), freed with the object.
class GStr {
public:
    explicit GStr(const std::string& s) {
        p_ = static_cast<char*>(x86_malloc(s.size() + 1));
        std::memcpy(p_, s.c_str(), s.size() + 1);
    }
    ~GStr() { x86_free(p_); }
    GStr(const GStr&) = delete;
    GStr& operator=(const GStr&) = delete;
    operator uint32_t() const { return Game_ToGame(p_); }
    const char* c_str() const { return p_; }

private:
    char* p_;
};

// A game-memory buffer of n bytes, zeroed.
class GBuf {
public:
    explicit GBuf(size_t n) : n_(n) {
        p_ = static_cast<char*>(x86_calloc(1, n));
    }
    ~GBuf() { x86_free(p_); }
    GBuf(const GBuf&) = delete;
    GBuf& operator=(const GBuf&) = delete;
    operator uint32_t() const { return Game_ToGame(p_); }
    char* get() const { return p_; }
    size_t size() const { return n_; }

private:
    char* p_;
    size_t n_;
};

namespace fs = std::filesystem;

// Makes a temporary directory below /tmp, changes into it and removes it
// afterwards. Subclasses build their tree in it before vfs_init.
class GameDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kxfiles.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        outer_ = tmpl;
        root_ = outer_ / "game";
        fs::create_directory(root_);
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
        Game_InitErrnoTable();
    }
    void TearDown() override {
        Game_fcloseall();
        vfs_set_current_dir("C:\\");
        fs::current_path(old_cwd_);
        fs::remove_all(outer_);
    }
    void file(const std::string& rel, const std::string& content = "x") {
        fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    void dir(const std::string& rel) { fs::create_directories(root_ / rel); }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path outer_, root_, old_cwd_;
};

}  // namespace files_test
