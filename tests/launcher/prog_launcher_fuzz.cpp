// Seeded mutation fuzzer of the launcher's game directory check: SETUP.INI
// texts built from SOURCE_PATH lines, path tokens, line ends and random
// bytes, checked against a fixed game directory tree.
//
//   prog_launcher_fuzz [SECONDS [SEED]]   (defaults: 10 seconds, seed from the clock)
//
// Each round writes a mutated SETUP.INI (at most 4 KB) into a temporary game
// directory and runs the check. The result must agree with a model: the check
// passes exactly when the text is UTF-8, has a SOURCE_PATH= line, the value has
// no "." or ".." component and names a directory below the game directory
// (as written, or component by component without regard to ASCII case); a
// passing value never leads outside the game directory. A violation prints
// the seed and round, keeps the input as /tmp/launcher_fuzz_failure.ini and
// exits with 1.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <strings.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "launcher_core.h"
#include "support/fuzz_crash_report.h"

namespace {

namespace fs = std::filesystem;

std::mt19937_64 g_rng;
std::string g_root, g_game;
uint64_t g_seed = 0, g_round = 0;
uint64_t g_passed = 0, g_refused = 0;

uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

// Views, so that the NUL token keeps its length (one byte).
constexpr std::string_view kTokens[] = {"SOURCE_PATH=", "source_path=", "\\", "/", "..", ".", "CD", "cd", "Cd",
                                        "DATA", "data", "sub", "SUB", "C:", "outside", "file", "\r", "\n", "\r\n",
                                        " ", "=", "[SYSTEM]", "LANGUAGE=ENGLISH", "\xc3\xa4", "\xff",
                                        std::string_view("\0", 1)};

std::string mutate() {
    static const char* const kSeeds[] = {"SOURCE_PATH=CD\\DATA\\\r\n", "[SYSTEM]\nSOURCE_PATH=cd\\data\n",
                                         "SOURCE_PATH=\n", "SOURCE_PATH=..\\outside\n", "LANGUAGE=X\rSOURCE_PATH=C:\\CD\r"};
    std::string s = kSeeds[rnd(sizeof kSeeds / sizeof *kSeeds)];
    for (uint32_t n = 1 + rnd(8); n > 0; --n) {
        size_t at = rnd(static_cast<uint32_t>(s.size() + 1));
        switch (rnd(4)) {
        case 0: s.insert(at, kTokens[rnd(sizeof kTokens / sizeof *kTokens)]); break;
        case 1: s.erase(at, rnd(6)); break;
        case 2:
            if (!s.empty()) s[rnd(static_cast<uint32_t>(s.size()))] = static_cast<char>(rnd(256));
            break;
        default: s.insert(at, 1, static_cast<char>(" ./\\ACDacd"[rnd(10)])); break;
        }
    }
    if (s.size() > 4096) s.resize(4096);
    return s;
}

bool is_dir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every directory below dir reachable by the components, matched without
// regard to ASCII case (all of them, not only the first).
bool model_walk(const std::string& dir, const std::vector<std::string>& comps, size_t i) {
    if (i == comps.size()) return true;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename();
        if (strcasecmp(name.c_str(), comps[i].c_str()) == 0 && is_dir(e.path()) &&
            model_walk(e.path(), comps, i + 1)) {
            return true;
        }
    }
    return false;
}

bool model(const std::string& text, std::string* value) {
    if (text.find('\0') != std::string::npos) return false;
    for (size_t i = 0; i < text.size();) {  // UTF-8 well-formedness, coarse but strict enough for the tokens
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        if (len == 2 && c < 0xC2) return false;
        i += len;
    }
    size_t pos = 0;
    for (;;) {
        // Not text.compare(pos, 12, "SOURCE_PATH="): under AddressSanitizer
        // GCC 12 at -O1 reports a stack use after scope of that call's
        // inlined local (the length of the literal) on every round, a false
        // report its loop header copying and jump threading make (either
        // one turned off, it goes; clean at -O0, -O2 and with clang).
        if (std::string_view(text).substr(pos).starts_with("SOURCE_PATH=")) break;
        size_t nl = text.find_first_of("\r\n", pos);
        if (nl == std::string::npos) return false;
        pos = nl + 1;
    }
    size_t end = text.find_first_of("\r\n", pos);
    std::string v = text.substr(pos + 12, end == std::string::npos ? std::string::npos : end - pos - 12);
    for (char& c : v) c = c == '\\' ? '/' : c;
    while (!v.empty() && v.back() == '/') v.pop_back();
    *value = v;
    std::vector<std::string> comps;
    for (size_t s = 0;;) {
        size_t e = v.find('/', s);
        comps.push_back(v.substr(s, e == std::string::npos ? std::string::npos : e - s));
        if (comps.back() == "." || comps.back() == "..") return false;
        if (e == std::string::npos) break;
        s = e + 1;
    }
    return is_dir(g_game + "/" + v) || model_walk(g_game, comps, 0);
}

[[noreturn]] void violation(const char* what, const std::string& text) {
    std::fprintf(stderr, "launcher fuzz: %s (seed %llu, round %llu); input kept as /tmp/launcher_fuzz_failure.ini\n",
                 what, static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(g_round));
    if (FILE* f = std::fopen("/tmp/launcher_fuzz_failure.ini", "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::exit(1);
}

void one_round() {
    std::string text = mutate();
    if (FILE* f = std::fopen((g_game + "/SETUP.INI").c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    launcher::PathCheck result = launcher::check_game_path(g_game);
    std::string value;
    bool expected = model(text, &value);
    if (result != launcher::PathCheck::ok && result != launcher::PathCheck::no_source_path) {
        violation("unexpected check result", text);
    }
    bool passed = result == launcher::PathCheck::ok;
    if (passed != expected) violation(passed ? "passed against the model" : "refused against the model", text);
    if (passed) {
        std::error_code ec;
        std::string real = fs::weakly_canonical(g_game + "/" + value, ec).string();
        std::string game = fs::canonical(g_game).string();
        if (real.compare(0, game.size(), game) != 0) violation("source path leaves the game directory", text);
        ++g_passed;
    } else {
        ++g_refused;
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("launcher", &g_seed, &g_round);
    g_rng.seed(g_seed);
    char tmpl[] = "/tmp/kxl_fuzz_XXXXXX";
    if (!::mkdtemp(tmpl)) return 2;
    g_root = tmpl;
    g_game = g_root + "/game";
    // Directory names are unique without regard to case, so the first match
    // of the walk is the only one. "cd" files beside "CD" directories must be skipped.
    for (const char* d : {"game/CD/DATA/sub", "game/Cd2", "game/C:/CD", "game/data", "outside"}) {
        fs::create_directories(g_root + "/" + d);
    }
    for (const char* f : {"game/VELMOR.EXE", "game/CD/file", "game/cd2x", "game/CD/DATA/Sub.txt"}) {
        std::fclose(std::fopen((g_root + "/" + f).c_str(), "wb"));
    }
    auto start = std::chrono::steady_clock::now();
    auto limit = std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() - start < limit) {
        for (int i = 0; i < 100; ++i, ++g_round) one_round();
    }
    std::error_code ec;
    fs::remove_all(g_root, ec);
    std::printf("launcher fuzz: seed %llu, %llu rounds in %.1f s: %llu passed, %llu refused, no findings\n",
                static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(g_round), seconds,
                static_cast<unsigned long long>(g_passed), static_cast<unsigned long long>(g_refused));
    return 0;
}
