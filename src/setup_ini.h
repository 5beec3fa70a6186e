// SETUP.INI: the game's settings file in the game directory (data directory 0).
//
// The file is text lines. As the reader sees a line: at most 198 characters
// are read at a time (a longer line comes in chunks); blanks, tabs, carriage
// returns and line feeds before the text are dropped and the line ends at the
// first of them after it, so values never hold a blank; empty lines are
// skipped. "[NAME]" is a section header; it matches the wanted section when
// NAME agrees with the section's first letters without regard to case (an
// empty "[]" matches nothing). Any other line is a key line "KEY=VALUE"; it
// matches when its text before the first "=" (the whole line when there is no
// "=", which gives the empty value) equals the wanted key without regard to
// case. Key lines match wherever they stand up to the end of the wanted
// section; the header that follows the wanted section ends the search.
//
// Sections and keys of the game: [SYSTEM] LANGUAGE, DEMO, SOURCE_PATH;
// [VELMOR] 3D_WINDOW_SIZE, COMBAT_DETAIL_LEVEL, COMBAT_MESSAGE_SPEED,
// MIDI_VOLUME, DIGI_VOLUME, SAVED_GAME_NR.
//
// Failures are reported with Push_game_error_once, code 29 ("Could not access
// SETUP.INI."), the source line of the failing step and the file "xftypes":
// a step that fails again while the error stack still holds its report adds
// none (in a game folder that cannot be written every save and each of the
// options window's five settings fail at the same step).
#pragma once

#include <cstdint>

// Reads [section] key into value (size bytes, zero-filled first; at most
// size - 1 characters of the value). 1 when the key was found, else 0.
int Read_setup_value(const char* section, const char* key, char* value, uint16_t size);

// Sets [section] key to value by copying SETUP.INI into TMP.INI with the new
// value and renaming TMP.INI over SETUP.INI once the copy is complete and
// closed. The rewritten file holds every line in its prepared form (leading
// blanks and everything after a line's first blank dropped). 1 when SETUP.INI
// now holds the value; 0 when it was left as it was.
int Write_setup_value(const char* section, const char* key, const char* value);
