// The folder that plug-ins are loaded from: the running program's own folder,
// never the current (game) directory, since a plug-in is code.
#pragma once

#include <string>

// `override_dir` with a slash when given (tests), else the folder of the
// running program with a trailing slash ("./" when it cannot be found).
std::string Platform_PluginFolder(const char* override_dir);
