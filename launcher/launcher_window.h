// The launcher's window: the game path field and four buttons.
//
// Rectangles (GTK's top-left origin, in a fixed 690 x 75 content area):
//   label "Game path:"         10, 15,  70 x 20
//   game path field            80, 11, 590 x 24 (read-only)
//   "Select game path"         75, 38, 150 x 32
//   "Open readme file"        225, 38, 150 x 32
//   "Edit configuration file" 375, 38, 150 x 32
//   "Launch game"             525, 38, 150 x 32
#pragma once

#include <gtk/gtk.h>
#include <string>

namespace launcher {

struct LauncherWindow {
    GtkWidget* window = nullptr;
    GtkWidget* path_field = nullptr;
    std::string install_dir;  // where KX-Main, Velmor.cfg and the readme lie
};

// Builds the window, with the remembered game path in the field. It is
// destroyed when closed or once KX-Main has started; the caller connects
// "destroy" to end its main loop. The record lives until the window's destroy.
LauncherWindow* create_launcher_window(const std::string& install_dir);

// Modal warning dialog: primary text "Error", message as secondary text, one "OK".
void show_error(GtkWindow* parent, const char* message);

}  // namespace launcher
