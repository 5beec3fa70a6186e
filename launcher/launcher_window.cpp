/*
 * Builds the launcher window and reacts to its buttons. The path field is the shared state: it
 * starts with the remembered path, the folder chooser replaces its text, and the launch handler
 * reads it back, has it checked and stored, and starts the game. The LauncherWindow object reaches
 * the button handlers as signal data and lives as long as the widget, whose destruction deletes
 * it. Failures appear in a modal dialog that holds up the handler until it is closed.
 */
#include "launcher_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include "launcher_core.h"

namespace launcher {
namespace {

GtkWindow* window_of(LauncherWindow* lw) {
    return GTK_WINDOW(lw->window);
}

std::string field_text(LauncherWindow* lw) {
    return gtk_entry_get_text(GTK_ENTRY(lw->path_field));
}

void on_select_game_path(GtkButton*, gpointer data) {
    auto* lw = static_cast<LauncherWindow*>(data);
    GtkWidget* chooser = gtk_file_chooser_dialog_new("Select game path", window_of(lw),
                                                     GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                     GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
    // Limits the choice to places with a local path, the form the field and the later checks work
    // on. Should the file name still come back null, the field keeps its text.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    std::string current = field_text(lw);
    if (!current.empty() && g_file_test(current.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), current.c_str());
    }
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            gtk_entry_set_text(GTK_ENTRY(lw->path_field), chosen);
            g_free(chosen);
        }
    }
    gtk_widget_destroy(chooser);
}

// Opens a file of the install directory with the user's default application.
void open_install_file(LauncherWindow* lw, const char* name) {
    std::string path = lw->install_dir + "/" + name;
    bool opened = false;
    // Tested first so that a missing or unreadable file goes straight to the error dialog, without
    // an application being started for it.
    if (::access(path.c_str(), R_OK) == 0 && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(lw->window));
        GError* error = nullptr;
        // A failed URI conversion skips the launch and leaves error null, so just the dialog
        // reports it.
        opened = uri && g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context), &error);
        if (error) {
            g_printerr("KX-Velmor launcher: %s: %s\n", path.c_str(), error->message);
            g_error_free(error);
        }
        g_object_unref(context);
        g_free(uri);
    }
    if (!opened) show_error(window_of(lw), (std::string("Failed to open file ") + name).c_str());
}

void on_open_readme_file(GtkButton*, gpointer data) {
    open_install_file(static_cast<LauncherWindow*>(data), README_FILE);
}

// The Velmor.cfg beside KX-Main is the one it reads: it runs in that directory.
void on_edit_configuration_file(GtkButton*, gpointer data) {
    open_install_file(static_cast<LauncherWindow*>(data), CONFIG_FILE);
}

void on_launch_game(GtkButton*, gpointer data) {
    auto* lw = static_cast<LauncherWindow*>(data);
    // KX-Main runs in the install directory: a relative path (from a hand-made
    // gamepath.cfg) would name another directory there than the one checked here.
    std::string path = field_text(lw);
    // An empty field stays empty, so the check reports it as such and it does not turn into the
    // current directory. From /srv, velmor becomes /srv/velmor, and the length limit applies to
    // that longer form.
    if (!path.empty() && !g_path_is_absolute(path.c_str())) {
        gchar* cwd = g_get_current_dir();
        gchar* absolute = g_build_filename(cwd, path.c_str(), nullptr);
        path = absolute;
        g_free(absolute);
        g_free(cwd);
    }
    PathCheck result = check_game_path(path);
    if (result != PathCheck::ok) {
        show_error(window_of(lw), check_message(result));
        return;
    }
    store_game_path(path);  // best effort: the game starts either way
    // Hidden, not destroyed, because lw and the window are needed again if the start fails;
    // gtk_window_present below brings them back.
    gtk_widget_hide(lw->window);
    int error = start_game(lw->install_dir, path);
    if (error == 0) {
        // This runs on_destroy, which deletes lw, so nothing may use lw afterwards.
        gtk_widget_destroy(lw->window);
        return;
    }
    g_printerr("KX-Velmor launcher: Failed to run the game: %s\n", g_strerror(error));
    gtk_window_present(window_of(lw));
    show_error(window_of(lw), "Failed to run the game");
}

void on_destroy(GtkWidget*, gpointer data) {
    delete static_cast<LauncherWindow*>(data);
}

// Theme paddings would otherwise make the field and buttons taller than
// their rectangles; a label ellipsizes rather than grow its control.
void fit_to_rectangle(GtkWidget* widget) {
    static GtkCssProvider* css = nullptr;
    if (!css) {
        css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
                                        "entry { min-height: 0; padding-top: 0; padding-bottom: 0; }"
                                        "button { min-height: 0; padding: 0 2px; }",
                                        -1, nullptr);
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* label = GTK_IS_BUTTON(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    if (GTK_IS_LABEL(label)) gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
}

// The size request is a minimum, so fit_to_rectangle first lowers what theme and text demand;
// otherwise the control could outgrow w by h.
void place(GtkWidget* fixed, GtkWidget* widget, int x, int y, int w, int h) {
    fit_to_rectangle(widget);
    gtk_widget_set_size_request(widget, w, h);
    gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
}

}  // namespace

void show_error(GtkWindow* parent, const char* message) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "Error");
    // The message is passed through %s so that a percent sign in it is shown as text.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message);
    gtk_window_set_title(GTK_WINDOW(dialog), "Error");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// The window owns the returned object: the pointer is valid until the widget is destroyed, and the
// caller must not delete it.
LauncherWindow* create_launcher_window(const std::string& install_dir) {
    auto* lw = new LauncherWindow;
    lw->install_dir = install_dir;
    lw->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = window_of(lw);
    gtk_window_set_title(window, "KX-Velmor launcher");
    // A window that cannot be resized takes the size its content asks for, here the 690 by 75 of
    // fixed.
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    g_signal_connect(lw->window, "destroy", G_CALLBACK(on_destroy), lw);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, 690, 75);
    gtk_container_add(GTK_CONTAINER(window), fixed);

    GtkWidget* label = gtk_label_new("Game path:");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The label's rectangle is narrow: a slightly smaller font keeps its text whole.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_scale_new(0.85));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    // The label holds its own reference to the list, and the list owns the inserted attribute, so
    // this one unref is all the cleanup needed.
    pango_attr_list_unref(attrs);
    place(fixed, label, 10, 15, 70, 20);

    lw->path_field = gtk_entry_new();
    // Read-only to the user: the text comes from the stored file or the chooser, not from typing.
    gtk_editable_set_editable(GTK_EDITABLE(lw->path_field), FALSE);
    gtk_entry_set_text(GTK_ENTRY(lw->path_field), load_game_path().c_str());
    place(fixed, lw->path_field, 80, 11, 590, 24);

    // The buttons are 150 wide and stand edge to edge, so x grows by 150 from 75 and the last one
    // ends at 525 + 150 = 675, inside the 690 of fixed.
    struct {
        const char* text;
        int x;
        GCallback handler;
    } const buttons[] = {
        {"Select game path", 75, G_CALLBACK(on_select_game_path)},
        {"Open readme file", 225, G_CALLBACK(on_open_readme_file)},
        {"Edit configuration file", 375, G_CALLBACK(on_edit_configuration_file)},
        {"Launch game", 525, G_CALLBACK(on_launch_game)},
    };
    for (const auto& b : buttons) {
        GtkWidget* button = gtk_button_new_with_label(b.text);
        g_signal_connect(button, "clicked", b.handler, lw);
        place(fixed, button, b.x, 38, 150, 32);
    }
    gtk_widget_show_all(lw->window);
    return lw;
}

}  // namespace launcher
