// KX-Velmor launcher: choose and check the game directory, open the readme and
// the configuration file, start KX-Main. It finds KX-Main and its files in its
// own executable's directory.
#include <cstdio>
#include <gtk/gtk.h>

#include "launcher_core.h"
#include "launcher_window.h"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    std::string install_dir = launcher::executable_directory();
    if (install_dir.empty()) {
        std::fprintf(stderr, "KX-Velmor launcher: cannot find its own directory\n");
        return 1;
    }
    launcher::LauncherWindow* lw = launcher::create_launcher_window(install_dir);
    g_signal_connect(lw->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
    return 0;
}
