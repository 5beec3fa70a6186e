// Fuzz program of what the player types into the debug tools: screenshot
// names (only plain names pass: none empty, none with a path separator, a
// drive letter or "..") and key sequences in the options window (the hidden
// word's detector against a model: a wrong key starts the word again and is
// not tried as its first letter; once the debug mode is on keys pass on).
// See tests/support/fuzz_driver.h.
#include <cstring>
#include <string>

#include "src/debug.h"
#include "src/debug_keys.h"
#include "src/options_window.h"
#include "support/fuzz_driver.h"
#include "zk/blev.h"

const char kFuzzName[] = "debug_tools";

void fuzz_setup() {}
void fuzz_teardown() {}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        const std::string name = rest.substr(0, rest.find('\0'));
        const bool plain = !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
                           name.find("..") == std::string::npos;
        fuzz::check(Screenshot_name_is_plain(name.c_str()) == (plain ? 1 : 0), "plain-name verdict");
        return;
    }
    static const char kWord[] = "quidnep";
    DebugMode = 0;
    HiddenWordPosition = 0;
    uint16_t position = 0, mode = 0;
    InputEvent e{};
    e.code = BLEV_KEY;
    uint32_t cell = Game_ToGame(&e);
    // Keys two bytes each: a code above 255 stands for the function keys.
    for (size_t i = 0; i + 1 < rest.size(); i += 2) {
        e.key = uint8_t(rest[i]) | (uint32_t(uint8_t(rest[i + 1]) & 1) << 8);
        uint32_t expected = 0;
        if (!mode) {
            expected = 1;
            if (e.key == uint8_t(kWord[position])) {
                if (++position == 7) mode = 1;
            } else {
                position = 0;
            }
        }
        const uint32_t got = Handle_options_key(0, Game_ToGame(&cell), 0);
        fuzz::check(got == expected, "key used or passed on wrongly");
        fuzz::check(DebugMode == mode, "debug mode differs from the model");
        fuzz::check(mode || HiddenWordPosition == position, "word position differs from the model");
    }
    DebugMode = 0;
    HiddenWordPosition = 0;
}

std::vector<std::string> fuzz_seeds() {
    using namespace std::string_literals;
    return {"\x01shot"s, "\x01..\\x"s, "\x01" "C:SHOT"s, "\x01sub/x"s, "\x01" "a.b.c"s,
            "\x00q\x00u\x00i\x00" "d\x00n\x00" "e\x00p\x00z\x00"s, "\x00q\x00q\x00u\x00i\x00" "d\x00n\x00" "e\x00p\x00"s,
            "\x00Q\x00U\x00I\x00" "D\x00N\x00" "E\x00P\x00"s};
}

std::vector<std::string> fuzz_dictionary() {
    using namespace std::string_literals;
    return {"..", "\\", "/", ":", ".", "q\x00"s, "u\x00"s, "i\x00"s, "d\x00"s, "n\x00"s, "e\x00"s, "p\x00"s,
            "q\x00u\x00i\x00" "d\x00"s, "n\x00" "e\x00p\x00"s, "\x01\x01"s};
}
