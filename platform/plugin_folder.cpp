/*
 * Derives a folder prefix from the override or, through Linux's /proc, the executable's path.
 */
#include "platform/plugin_folder.h"

#include <unistd.h>

#include <climits>
#include <cstring>

std::string Platform_PluginFolder(const char* override_dir) {
    if (override_dir) return std::string(override_dir) + "/";
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    // readlink writes no terminator; the byte held back above leaves room.
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return "./";
    slash[1] = 0;
    return path;
}
