/*
 * Hands out paths fixed by macros when this source is compiled, as is the answer of sanitized().
 */
#include "support/build_paths.h"

namespace kx_build {
const char* dir() { return KX_PATH_BUILD; }
// The macro must be a string literal for the suffix to join it.
const char* test_bin_dir() { return KX_PATH_BUILD "/testbin"; }
const char* test_plugin_dir() { return KX_PATH_BUILD "/testplugins"; }
const char* demo_gen() { return KX_PATH_DEMO_GEN; }
const char* text_render() { return KX_PATH_TEXT_RENDER; }
const char* adlmidi_plugin() { return KX_PATH_ADLMIDI_PLUGIN; }
std::string path(const char* rel) { return std::string(dir()) + rel; }
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}
}  // namespace kx_build
