// Where the build put the programs and plug-ins the tests start or load.
// Answered by the test program's own build tree (build_paths.cpp, the
// library kx_build_paths), not written into the tests' objects: the sanitizer build of
// the test command links the normal build's test objects against its own
// sanitized game, and those objects must start that build's programs.
#pragma once

#include <string>

namespace kx_build {
const char* dir();              // KX-Main, its plug-ins
const char* test_bin_dir();     // the tests' plain programs (prog_*)
const char* test_plugin_dir();  // the stand-in MIDI plug-ins
const char* demo_gen();
const char* text_render();
const char* adlmidi_plugin();   // the built synth-adlmidi.so
// A file of the build tree: dir() followed by rel ("/upscale-hq.so").
std::string path(const char* rel);
// True in a program built under AddressSanitizer (the game it runs is).
bool sanitized();
}  // namespace kx_build
