// Files of a game directory by their names in any case (files other
// programs wrote may lie in any case).
#pragma once

#include <dirent.h>
#include <strings.h>

#include <string>

namespace case_path {

// base + "/" + the path whose components match name's ('/'-separated) in
// any case; empty when some component is missing.
inline std::string find(const std::string& base, const std::string& name) {
    std::string path = base;
    size_t at = 0;
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(at, slash - at);
        at = slash + 1;
        if (part.empty()) continue;
        DIR* d = opendir(path.c_str());
        if (!d) return "";
        std::string found;
        while (dirent* e = readdir(d))
            if (strcasecmp(e->d_name, part.c_str()) == 0) found = e->d_name;
        closedir(d);
        if (found.empty()) return "";
        path += "/" + found;
    }
    return path;
}

}  // namespace case_path
