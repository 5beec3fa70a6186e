// SETUP.INI reading and writing. See setup_ini.h.
#include "setup_ini.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "src/game_errors.h"
#include "xftypes.h"

namespace {

const char kSourceFile[] = "xftypes";
const char kSetupName[] = "SETUP.INI";
const char kTempBaseName[] = "TMP";
const char kModeRead[] = "rt";
const char kModeWrite[] = "wt";
const char kNewLine[] = "\n";

constexpr int kLineRead = 199;     // fgets size: at most 198 characters
constexpr size_t kLineSize = 200;  // formatting buffer of a written line

// Source lines of the reports (they appear in ERROR.LOG).
constexpr uint16_t kLineReadOpen = 2056;
constexpr uint16_t kLineWriteOpenSetup = 2244;
constexpr uint16_t kLineWriteOpenTemp = 2262;
constexpr uint16_t kLineWriteReadLine = 2290;
constexpr uint16_t kLineWriteEmpty = 2313;
constexpr uint16_t kLineWriteBeforeHeader = 2353;
constexpr uint16_t kLineWriteLine = 2413;
constexpr uint16_t kLineWriteLineEnd = 2428;
constexpr uint16_t kLineWriteNewHeader = 2456;
constexpr uint16_t kLineWriteAfterNewHeader = 2481;
constexpr uint16_t kLineWriteEndOfSection = 2516;
constexpr uint16_t kLineCloseTemp = 2530;
constexpr uint16_t kLineReplace = 2540;

// Game-memory buffers for the file services.
char line_buffer[kLineSize];
char out_buffer[kLineSize];
char temp_name[160];
char path_drive[4];
char path_dir[132];
char path_name[12];
char path_ext[8];

uint32_t G(const char* text) {
    return Game_ToGame(text);
}

bool is_space(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// Drops the blanks before the text and ends it at the first blank after it.
// Returns the prepared text (inside line) and its length in *len.
char* prepare_line(char* line, size_t* len) {
    while (*line && is_space(*line)) ++line;
    char* end = line;
    while (*end && !is_space(*end)) ++end;
    *end = '\0';
    *len = static_cast<size_t>(end - line);
    return line;
}

bool is_header(const char* line, size_t len) {
    return len >= 2 && line[0] == '[' && line[len - 1] == ']';
}

// The header's name agrees with the section's first letters. An empty name
// would agree with every section and so matches none.
bool header_matches(const char* line, size_t len, const char* section) {
    size_t name_len = len - 2;
    if (name_len == 0) return false;
    return strncasecmp(line + 1, section, name_len) == 0;
}

// The key line's key (its text before the first "=") is the wanted key. A
// mere prefix in either direction ("MIDI" for MIDI_VOLUME, SOURCE_PATHS for
// SOURCE_PATH) is a different key.
bool key_matches(const char* line, const char* key) {
    const char* eq = std::strchr(line, '=');
    size_t key_len = eq ? static_cast<size_t>(eq - line) : std::strlen(line);
    return key_len == std::strlen(key) && strncasecmp(line, key, key_len) == 0;
}

const char* value_of(const char* line) {
    const char* eq = std::strchr(line, '=');
    return eq ? eq + 1 : "";
}

bool put(uint32_t file, const char* text, uint16_t line) {
    if (Game_fputs(G(text), file) >= 0) return true;
    Push_game_error_once(GAME_ERR_SETUP_INI, line, kSourceFile);
    return false;
}

// "key=value" with the given ending into out_buffer.
void format_value(const char* key, const char* value, const char* ending) {
    std::snprintf(out_buffer, sizeof out_buffer, "%s=%s%s", key, value, ending);
}

// TMP with SETUP.INI's drive, directory and extension.
void make_temp_name() {
    Game_splitpath(G(kSetupName), G(path_drive), G(path_dir), G(path_name), G(path_ext));
    std::snprintf(temp_name, sizeof temp_name, "%s%s%s%s", path_drive, path_dir, kTempBaseName,
                  path_ext);
}

}  // namespace

int Read_setup_value(const char* section, const char* key, char* value, uint16_t size) {
    if (value && size > 0) std::memset(value, 0, size);
    Change_data_directory(0);
    uint32_t file = Game_fopen(G(kSetupName), G(kModeRead));
    if (file == 0) {
        Push_game_error_once(GAME_ERR_SETUP_INI, kLineReadOpen, kSourceFile);
        return 0;
    }
    int found = 0;
    bool inside = false;
    for (;;) {
        if (Game_fgets(G(line_buffer), kLineRead, file) == 0) {
            // An unreadable file is reported like one that cannot be opened.
            if (errno_val != 0) Push_game_error_once(GAME_ERR_SETUP_INI, kLineReadOpen, kSourceFile);
            break;
        }
        size_t len = 0;
        char* line = prepare_line(line_buffer, &len);
        if (len == 0) continue;
        if (is_header(line, len)) {
            if (inside) break;
            if (header_matches(line, len, section)) inside = true;
            continue;
        }
        if (key_matches(line, key)) {
            if (value && size > 0) {
                std::strncpy(value, value_of(line), size - 1u);
                value[size - 1u] = '\0';
            }
            found = 1;
            break;
        }
    }
    Game_fclose(file);
    return found;
}

int Write_setup_value(const char* section, const char* key, const char* value) {
    // The value line must fit the line buffer whole: a cut value would be
    // written as if it were the one asked for.
    if (std::strlen(key) + 1 + std::strlen(value) + 1 >= kLineSize ||
        std::strlen(section) + 3 >= kLineSize) {
        Push_game_error_once(GAME_ERR_SETUP_INI, kLineWriteLine, kSourceFile);
        return 0;
    }
    Change_data_directory(0);
    make_temp_name();

    uint32_t in = Game_fopen(G(kSetupName), G(kModeRead));
    if (in == 0) {
        Push_game_error_once(GAME_ERR_SETUP_INI, kLineWriteOpenSetup, kSourceFile);
        return 0;
    }
    uint32_t out = Game_fopen(G(temp_name), G(kModeWrite));
    if (out == 0) {
        Game_fclose(in);
        Push_game_error_once(GAME_ERR_SETUP_INI, kLineWriteOpenTemp, kSourceFile);
        return 0;
    }

    bool written = false;
    bool inside = false;
    bool ok = true;
    while (ok) {
        if (Game_fgets(G(line_buffer), kLineRead, in) == 0) {
            // A read error is not the end of the file: the copy would lack
            // the lines after it.
            if (errno_val != 0) {
                Push_game_error_once(GAME_ERR_SETUP_INI, kLineWriteReadLine, kSourceFile);
                ok = false;
            }
            break;
        }
        size_t len = 0;
        char* line = prepare_line(line_buffer, &len);
        if (len == 0) {
            ok = put(out, kNewLine, kLineWriteEmpty);
            continue;
        }
        const char* text = line;
        if (!written) {
            if (is_header(line, len)) {
                if (inside) {
                    format_value(key, value, kNewLine);
                    ok = put(out, out_buffer, kLineWriteBeforeHeader);
                    written = ok;
                } else if (header_matches(line, len, section)) {
                    inside = true;
                }
            } else if (key_matches(line, key)) {
                format_value(key, value, "");
                text = out_buffer;
                written = true;
            }
        }
        if (ok) ok = put(out, text, kLineWriteLine);
        if (ok) ok = put(out, kNewLine, kLineWriteLineEnd);
    }

    if (ok && !written) {
        if (inside) {
            format_value(key, value, kNewLine);
            ok = put(out, out_buffer, kLineWriteEndOfSection);
        } else {
            std::snprintf(out_buffer, sizeof out_buffer, "[%s]\n", section);
            ok = put(out, out_buffer, kLineWriteNewHeader);
            if (ok) {
                format_value(key, value, kNewLine);
                ok = put(out, out_buffer, kLineWriteAfterNewHeader);
            }
        }
        written = ok;
    }

    Game_fclose(in);
    // Closing flushes the copy; a failure there means it is incomplete.
    if (Game_fclose(out) != 0 && ok) {
        Push_game_error_once(GAME_ERR_SETUP_INI, kLineCloseTemp, kSourceFile);
        ok = false;
    }
    // SETUP.INI is replaced only by a complete copy, in one rename.
    if (ok && written) {
        if (Game_rename(G(temp_name), G(kSetupName)) == 0) return 1;
        Push_game_error_once(GAME_ERR_SETUP_INI, kLineReplace, kSourceFile);
    }
    Game_unlink(G(temp_name));
    return 0;
}
