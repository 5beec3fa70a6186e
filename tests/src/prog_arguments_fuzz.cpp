// Fuzz program of the main program's option parser: argument lists cut from
// the input (blank or NUL between arguments) go through Parse_arguments,
// whose words must stay in range (language 0-2, area 1's maximum 7,000,000
// or a whole number of kilobytes up to 65,535, the minimum not above it),
// and every argument through Find_keyword_by_prefix, whose answer must agree
// with a case-blind prefix test of the four keywords. The argument after the
// last one is never there to be read (the list ends with 0 and the parser
// must not take it). See tests/support/fuzz_driver.h.
#include <cctype>
#include <cstring>

#include "platform/gamemem.h"
#include "src/main_program.h"
#include "src/xftypes.h"
#include "support/fuzz_driver.h"

const char kFuzzName[] = "arguments";

namespace {

constexpr int kMaxArgs = 12;
char g_text[kMaxArgs][40];
uint32_t g_argv[kMaxArgs + 1];
const char* const kKeywords[4] = {"nosound", "novideo", "maxmem", "language"};

bool prefix_blind(const char* text, const char* key) {
    for (; *key; key++, text++)
        if (std::tolower(static_cast<unsigned char>(*text)) != *key) return false;
    return true;
}

}  // namespace

void fuzz_setup() {}
void fuzz_teardown() {}

void fuzz_one(const uint8_t* data, size_t size) {
    int argc = 1;
    std::strcpy(g_text[0], "MAIN.EXE");
    size_t len = 0;
    for (size_t i = 0; i <= size && argc < kMaxArgs; i++) {
        const bool end = i == size || data[i] == ' ' || data[i] == 0;
        if (!end && len + 1 < sizeof g_text[0]) g_text[argc][len++] = static_cast<char>(data[i]);
        if (end && len) {
            g_text[argc++][len] = 0;
            len = 0;
        }
    }
    for (int i = 0; i < argc; i++) g_argv[i] = Game_ToGame(g_text[i]);
    g_argv[argc] = 0;

    Current_language = 1;
    Nosound_flag = Novideo_flag = 0;
    Memory_area_requests[0].maximum = 7000000;
    Memory_area_requests[0].minimum = 0;
    Parse_arguments(static_cast<uint16_t>(argc), Game_ToGame(g_argv));

    fuzz::check(Current_language <= 2, "language out of range");
    const uint32_t max = Memory_area_requests[0].maximum, min = Memory_area_requests[0].minimum;
    fuzz::check(max == 7000000 || (max % 1024 == 0 && max <= 65535u * 1024), "maximum not in kilobytes");
    fuzz::check(min <= max, "minimum above the maximum");
    bool any_nosound = false;
    for (int i = 1; i < argc; i++) {
        const uint16_t k = Find_keyword_by_prefix(g_text[i], 4, kKeywords);
        int first = 0xFFFF;
        for (int j = 3; j >= 0; j--)
            if (prefix_blind(g_text[i], kKeywords[j])) first = j;
        fuzz::check(k == first, "keyword lookup disagrees with a prefix test");
        any_nosound |= k == 0;
    }
    fuzz::check(Nosound_flag == (any_nosound ? 1 : 0), "nosound flag");
}

std::vector<std::string> fuzz_seeds() {
    return {"nosound", "NoSoundPlease novideo", "maxmem 4000", "language 2", "maxmem", "language", "nosou",
            "LANGUAGE 3 maxmem 65535 maxmem 1"};
}

std::vector<std::string> fuzz_dictionary() {
    return {"nosound", "novideo", "maxmem", "language", " ", "0", "1", "3", "4", "65536", "-1", "99999999"};
}
