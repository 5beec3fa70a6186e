// The launcher's window on an X server of its own: the test program starts
// itself again under xvfb-run -a. In-process tests drive the GTK window
// (controls, Error dialogs, folder chooser, opening files); the last ones run
// the real launcher program in a temporary install directory and click it
// with xdotool.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher_core.h"
#include "launcher_fixture.h"
#include "launcher_window.h"

// Drives the launcher's window and checks what reaches the user and the started programs. main
// runs itself again under xvfb-run, then sets up the XDG directories before GTK starts. The
// in-process tests store a path, create the window and click its buttons; since a dialog holds up
// the click that opened it, a timer inspects and answers it from inside the dialog's loop. The
// remaining tests spawn the launcher as its own process and find and click its windows with
// xdotool. In both groups, started programs report back through the record file named in
// KX_STANDIN_RECORD.
extern char** environ;

namespace {

using namespace launcher_test;

// The user's directories for the whole process (GLib reads them once): the
// configuration home, and a data home whose default text application is the
// stand-in, which records the file it was asked to open.
TempDir* g_xdg;

// Has to run before gtk_init, because GLib keeps the directories it reads first. The TempDir is on
// the heap so that main can remove it once the tests are done.
void make_xdg_homes() {
    g_xdg = new TempDir;
    ::setenv("XDG_CONFIG_HOME", (*g_xdg / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (*g_xdg / "data").c_str(), 1);
    fs::create_directories(*g_xdg / "config");
    write_file(*g_xdg / "data/applications/kx-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" STANDIN_PROGRAM
               " %f\nMimeType=text/plain;\nNoDisplay=true\n");
    // Makes the recorder the default for text/plain, so opening a text file starts it and no
    // editor installed on the machine.
    write_file(*g_xdg / "data/applications/mimeapps.list", "[Default Applications]\ntext/plain=kx-recorder.desktop\n");
}

// Handles pending events in 20 rounds with a 5 ms sleep after each, at least 100 ms in all. The
// sleeps give the X server time to answer; a single drain would miss events that its replies
// cause.
void pump() {
    for (int i = 0; i < 20; ++i) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(5000);
    }
}

// Answers the next dialog that a click opens: once it has been mapped for a
// few ticks, inspect sees it; a few ticks later it gets the response (so that
// what inspect changed has settled). The click returns once the dialog's own
// loop has ended.
struct DialogAnswer {
    // Runs inside the timer callback while the dialog is open, so it may read and change the
    // dialog's widgets.
    std::function<void(GtkWidget*)> inspect;
    int response;
    // Set once inspect has been called; it stays false when no dialog appeared.
    bool seen = false;
    int ticks = 0;
};

// Timer callback for a DialogAnswer. It keeps itself installed until it has sent the response and
// then removes itself, so its source id is no longer valid after tick 10.
gboolean answer_dialog(gpointer data) {
    auto* a = static_cast<DialogAnswer*>(data);
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    for (GList* l = tops; l; l = l->next) {
        // Hidden or not yet mapped dialogs are passed over, so ticks count from the moment a
        // dialog is on screen.
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) dialog = GTK_WIDGET(l->data);
    }
    // Frees the list alone; the windows in it still belong to GTK.
    g_list_free(tops);
    if (!dialog) return G_SOURCE_CONTINUE;
    ++a->ticks;
    // With the 20 ms timer, inspect runs about 100 ms after the dialog appears and the response
    // follows about 100 ms later.
    if (a->ticks == 5) {
        a->seen = true;
        a->inspect(dialog);
    } else if (a->ticks == 10) {
        gtk_dialog_response(GTK_DIALOG(dialog), a->response);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

struct ErrorSeen {
    bool seen = false;
    std::string title, text, message;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    bool only_ok = false;
};

class LauncherWindowTest : public ::testing::Test {
protected:
    TempDir t;
    launcher::LauncherWindow* lw = nullptr;
    std::string record;

    void SetUp() override {
        record = t / "record";
        ::setenv("KX_STANDIN_RECORD", record.c_str(), 1);
        fs::create_directories(t / "inst");
        write_file(t / "inst/KX-Main", read_file(STANDIN_PROGRAM), 0755);
        write_file(t / "inst/readme-MacOS.txt", "Read me.\n", 0644);
        write_file(t / "inst/Velmor.cfg", "Intro = yes\n", 0644);
    }
    void TearDown() override {
        // lw is null when open() was never called, or when a test cleared it because the window
        // was already gone. Destroying a window twice must be avoided.
        if (lw) gtk_widget_destroy(lw->window);
        // Lets the destruction finish while the directories in t still exist.
        pump();
        ::unsetenv("KX_STANDIN_RECORD");
    }
    void open(const std::string& remembered) {
        // The path is stored first, because the new window takes the text of its field from the
        // remembered path.
        ASSERT_TRUE(launcher::store_game_path(remembered));
        lw = launcher::create_launcher_window(t / "inst");
        pump();
    }
    GtkWidget* button(const char* text) {
        GtkWidget* b = gtk_test_find_widget(lw->window, text, GTK_TYPE_BUTTON);
        EXPECT_TRUE(b) << text;
        return b;
    }
    std::string field() { return gtk_entry_get_text(GTK_ENTRY(lw->path_field)); }

    // Clicks the button and answers the dialog it opens.
    bool click_answering(const char* text, std::function<void(GtkWidget*)> inspect, int response) {
        // Lives on the stack and is shared with the timer, so the timer must be gone before this
        // method returns.
        DialogAnswer a{std::move(inspect), response};
        guint id = g_timeout_add(20, answer_dialog, &a);
        // Doesn't return until the dialog has closed. The dialog's own loop keeps running timers,
        // and that is how answer_dialog gets its turn.
        gtk_button_clicked(GTK_BUTTON(button(text)));
        // At tick 10 the timer has removed itself, and removing it again would make GLib complain.
        // Below 10 it is still installed and would go on using a after its end.
        if (a.ticks < 10) g_source_remove(id);
        pump();
        return a.seen;
    }
    // Clicks and closes the dialog with OK, copying out what it showed, since its widgets may be
    // gone once the click returns. seen stays false for a dialog that is no message dialog.
    ErrorSeen click_expecting_error(const char* text) {
        ErrorSeen e;
        click_answering(text, [&](GtkWidget* w) {
            e.seen = GTK_IS_MESSAGE_DIALOG(w);
            if (!e.seen) return;
            gchar *primary = nullptr, *secondary = nullptr;
            // The two strings are copies that the caller has to free; the message type is written
            // straight into e. The final nullptr ends the list of properties.
            g_object_get(w, "text", &primary, "secondary-text", &secondary, "message-type", &e.type, nullptr);
            e.text = primary ? primary : "";
            e.message = secondary ? secondary : "";
            g_free(primary);
            g_free(secondary);
            e.title = gtk_window_get_title(GTK_WINDOW(w)) ? gtk_window_get_title(GTK_WINDOW(w)) : "";
            // True when the dialog has a button for OK and none for Cancel.
            e.only_ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_OK) &&
                        !gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        }, GTK_RESPONSE_OK);
        return e;
    }
};

TEST_F(LauncherWindowTest, ControlsSitAtTheirRectanglesWithTheRememberedPath) {
    open("/remembered/game");
    GtkWindow* window = GTK_WINDOW(lw->window);
    EXPECT_STREQ(gtk_window_get_title(window), "KX-Velmor launcher");
    EXPECT_FALSE(gtk_window_get_resizable(window));
    GtkAllocation content;
    // Measures the window's child, so decorations drawn by a window manager don't count.
    gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(window)), &content);
    EXPECT_EQ(content.width, 690);
    EXPECT_EQ(content.height, 75);
    EXPECT_EQ(field(), "/remembered/game");
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(lw->path_field)));

    // The buttons adjoin without a gap: 75 + 150 = 225, then 375 and 525, ending at 675. The entry
    // has no text of its own to search by and is found through the label next to it, hence the two
    // rows with the same text.
    struct {
        const char* text;
        GType type;
        int x, y, w, h;
    } const controls[] = {
        {"Game path:", GTK_TYPE_LABEL, 10, 15, 70, 20},
        {"Game path:", GTK_TYPE_ENTRY, 80, 11, 590, 24},
        {"Select game path", GTK_TYPE_BUTTON, 75, 38, 150, 32},
        {"Open readme file", GTK_TYPE_BUTTON, 225, 38, 150, 32},
        {"Edit configuration file", GTK_TYPE_BUTTON, 375, 38, 150, 32},
        {"Launch game", GTK_TYPE_BUTTON, 525, 38, 150, 32},
    };
    for (const auto& c : controls) {
        GtkWidget* w = gtk_test_find_widget(lw->window, c.text, c.type);
        ASSERT_TRUE(w) << c.text;
        if (c.type == GTK_TYPE_BUTTON) {
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w)), c.text);
        }
        if (c.type == GTK_TYPE_ENTRY) {
            EXPECT_EQ(w, lw->path_field);
        }
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{c.x, c.y, c.w, c.h})) << c.text;
        // A button's text is in its child label. The entry is no label and so skips the check for
        // cut text.
        GtkWidget* label = GTK_IS_BUTTON(w) ? gtk_bin_get_child(GTK_BIN(w)) : w;
        if (GTK_IS_LABEL(label)) {
            // An ellipsized layout means that the text didn't fit the rectangle and was shortened.
            PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
            EXPECT_FALSE(pango_layout_is_ellipsized(layout)) << c.text << " is cut";
        }
    }
}

TEST_F(LauncherWindowTest, BadPathShowsTheErrorAndStartsNothing) {
    make_game_dir(t / "bad");
    // Replaces the valid SETUP.INI. The directory ..\inst does exist, so the refusal comes from
    // the parent component.
    write_file(t / "bad/SETUP.INI", "SOURCE_PATH=..\\inst\n");
    std::string long_dir = t.path + "/";
    // Pads the path to 80 bytes, one more than is allowed. The directory is otherwise a complete
    // game, so only its length can be refused.
    long_dir += std::string(80 - long_dir.size(), 'L');
    make_game_dir(long_dir);
    const std::pair<std::string, const char*> cases[] = {
        {"", "Game path is empty"},
        {t / "missing", "Game path doesn't exist"},
        {t / "inst", "Game path doesn't contain file VELMOR.EXE and/or file SETUP.INI"},
        {t / "bad", "Source path in file SETUP.INI doesn't exist"},
        {long_dir, "Game path is longer than 79 characters"},
    };
    // A path that none of the cases uses, so that the last check can tell whether a refused one
    // was stored.
    open("/remembered");
    for (const auto& [path, message] : cases) {
        // The field is closed to typing, but the program can still set its text.
        gtk_entry_set_text(GTK_ENTRY(lw->path_field), path.c_str());
        ErrorSeen e = click_expecting_error("Launch game");
        ASSERT_TRUE(e.seen) << path;
        EXPECT_EQ(e.title, "Error");
        EXPECT_EQ(e.text, "Error");
        EXPECT_EQ(e.message, message);
        EXPECT_EQ(e.type, GTK_MESSAGE_WARNING);
        EXPECT_TRUE(e.only_ok);
        EXPECT_TRUE(gtk_widget_get_visible(lw->window));
    }
    EXPECT_FALSE(fs::exists(record)) << "KX-Main was started";
    EXPECT_EQ(launcher::load_game_path(), "/remembered") << "a refused path was stored";
}

// A relative remembered path is checked from the launcher's directory, while
// KX-Main runs in the install directory: it gets the absolute path.
TEST_F(LauncherWindowTest, RelativePathReachesKxMainAbsolute) {
    make_game_dir(t / "game");
    // Both directories would pass the check, so a wrong base directory shows up as a wrong path in
    // the record, not as an error dialog.
    make_game_dir(t / "inst/game");  // what the relative path would name for KX-Main
    std::string cwd = fs::current_path();
    // Changed before the window is created and restored after the click, so "game" means t/game
    // throughout.
    fs::current_path(t.path);
    open("game");
    // A successful launch destroys the window, and this handler then clears lw so that TearDown
    // doesn't destroy it again. The plus sign turns the lambda into the plain function pointer
    // that G_CALLBACK can cast.
    g_signal_connect(lw->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer slot) {
        *static_cast<launcher::LauncherWindow**>(slot) = nullptr;
    }), &lw);
    gtk_button_clicked(GTK_BUTTON(button("Launch game")));
    fs::current_path(cwd);
    std::vector<std::string> got = wait_for_record(record);
    ::waitpid(-1, nullptr, 0);
    // Checked with ASSERT, because an empty result after the time limit would make got[2] read out
    // of bounds.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], "--game-dir=" + t / "game");
    EXPECT_EQ(launcher::load_game_path(), t / "game");
    EXPECT_EQ(lw, nullptr) << "the window stayed after the start";
}

TEST_F(LauncherWindowTest, ChooserStartsInTheFieldsFolderAndItsAnswerFillsTheField) {
    fs::create_directories(t / "start here");
    fs::create_directories(t / "chosen dir");
    open(t / "start here");
    std::string title, folder;
    // Start with the opposite of the expected values, so the checks fail if the callback never
    // sets them.
    bool folder_mode = false, multiple = true;
    ASSERT_TRUE(click_answering("Select game path", [&](GtkWidget* w) {
        ASSERT_TRUE(GTK_IS_FILE_CHOOSER(w));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
        title = gtk_window_get_title(GTK_WINDOW(w));
        folder_mode = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        multiple = gtk_file_chooser_get_select_multiple(chooser);
        gchar* f = gtk_file_chooser_get_current_folder(chooser);
        folder = f ? f : "";
        g_free(f);
        // Stands for the user's choice. The response comes five ticks later, which gives the
        // chooser time to load the new folder.
        gtk_file_chooser_set_current_folder(chooser, (t / "chosen dir").c_str());
    }, GTK_RESPONSE_ACCEPT));
    EXPECT_EQ(title, "Select game path");
    EXPECT_TRUE(folder_mode);
    EXPECT_FALSE(multiple);
    EXPECT_EQ(folder, t / "start here");
    EXPECT_EQ(field(), t / "chosen dir");

    // Picks a folder other than the one in the field, so that an answer wrongly taken on Cancel
    // would be noticed.
    ASSERT_TRUE(click_answering("Select game path", [&](GtkWidget* w) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), (t / "start here").c_str());
    }, GTK_RESPONSE_CANCEL));
    EXPECT_EQ(field(), t / "chosen dir") << "Cancel changed the field";
}

TEST_F(LauncherWindowTest, ReadmeAndConfigurationOpenInTheDefaultTextApplication) {
    open("");
    const std::pair<const char*, std::string> cases[] = {
        {"Open readme file", t / "inst/readme-MacOS.txt"},
        {"Edit configuration file", t / "inst/Velmor.cfg"},
    };
    for (const auto& [text, file] : cases) {
        // Without this the second round would find the first one's record at once and read the
        // wrong file name.
        fs::remove(record);
        gtk_button_clicked(GTK_BUTTON(button(text)));
        std::vector<std::string> got = wait_for_record(record);
        ASSERT_EQ(got.size(), 5u) << text;
        EXPECT_EQ(got[2], file);
    }
    struct stat st;
    ASSERT_EQ(::stat((t / "inst/readme-MacOS.txt").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits; 0644 is what SetUp
    // gave the file.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the readme's mode changed";

    // With the file gone the same button must report an error, which names the file without its
    // directory.
    fs::remove(t / "inst/Velmor.cfg");
    ErrorSeen e = click_expecting_error("Edit configuration file");
    ASSERT_TRUE(e.seen);
    EXPECT_EQ(e.text, "Error");
    EXPECT_EQ(e.message, "Failed to open file Velmor.cfg");
}

// ---- The real program, clicked by xdotool ---------------------------------------------

std::string run_output(const std::string& command) {
    // Returns what the command wrote to standard output. Its exit status is not looked at, so a
    // failed search looks like one that found nothing: an empty string.
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Everything about an install directory that a write would change.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> s;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        // lstat describes a link itself, not its target. The inode gives away a file replaced by
        // an identical copy, and the time counts to the nanosecond. The access time is left out,
        // since merely reading a file may change it.
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        s[e.path()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                      std::to_string(st.st_mtim.tv_nsec);
    }
    return s;
}

// Runs a copy of the launcher as a process of its own, with its own configuration home and record.
// Tests call start(), then click by window search, then wait_exit().
class LauncherProgramTest : public ::testing::Test {
protected:
    TempDir t;
    std::string install, config, record, game;
    // Greater than zero while a launcher is running and not yet collected; TearDown stops and
    // collects it in that case.
    pid_t pid = 0;

    void SetUp() override {
        install = t / "inst";
        config = t / "xdg";
        record = t / "record";
        // Spaces, quotes and a command substitution: any shell would trip over it.
        game = t / "My game 'a' \"b\" $(touch x)";
        make_game_dir(game);
        write_file(install + "/KX-Velmor-launcher", read_file(LAUNCHER_PROGRAM), 0755);
        write_file(install + "/KX-Main", read_file(STANDIN_PROGRAM), 0755);
        write_file(install + "/readme-MacOS.txt", "Read me.\n", 0644);
        write_file(install + "/Velmor.cfg", "Intro = yes\n", 0644);
        // Written directly, in the form the launcher itself stores: the bare path with no line
        // end.
        write_file(config + "/kx-velmor/gamepath.cfg", game);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void start() {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            // strncmp is non-zero for a different name, so the three variables set below are left
            // out of the copy. The lengths include the equals sign, so longer names that begin
            // alike are kept.
            if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) && std::strncmp(*e, "LD_LIBRARY_PATH=", 16) &&
                std::strncmp(*e, "ASAN_OPTIONS=", 13)) {
                env.emplace_back(*e);
            }
        }
        env.push_back("XDG_CONFIG_HOME=" + config);
        env.push_back("KX_STANDIN_RECORD=" + record);
        // A value that must not reach KX-Main: the record has to show the install directory
        // instead.
        env.push_back("LD_LIBRARY_PATH=/old/library/path");
        // The toolkit keeps its caches until exit: that is no leak of the launcher.
        env.push_back("ASAN_OPTIONS=detect_leaks=0:handle_sigill=1");
        std::vector<char*> envp;
        // The pointers lead into the strings of env, which must therefore not change or grow from
        // here until the spawn.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = install + "/KX-Velmor-launcher";
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the launcher's standard error to a file, which the tests search for messages and
        // print on failure.
        posix_spawn_file_actions_addopen(&actions, 2, (t / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    std::string find_window(const char* title) {
        // --sync waits for the window to appear and timeout ends that wait after 20 seconds. The
        // process id keeps other programs' windows out, and the anchors demand the whole title. An
        // empty result means no such window.
        std::string id = run_output("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                                    " --name '^" + title + "$' 2>/dev/null | head -n 1");
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    void click_launch_game() {
        std::string window = find_window("KX-Velmor launcher");
        ASSERT_FALSE(window.empty()) << "no launcher window";
        g_usleep(300000);  // let the toolkit draw and take input
        // The coordinates count from the window's corner. 600, 54 is the centre of Launch game:
        // 525 + 150 / 2 and 38 + 32 / 2.
        run_output("xdotool mousemove --window " + window + " 600 54 click 1");
    }
    // The launcher's exit status, or -1 when it is still running after the limit.
    int wait_exit(double seconds) {
        // Polls every 20 ms, 50 times a second: a limit of 0.2 gives 10 polls.
        for (int i = 0; i < seconds * 50; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // The process has been collected and its id may be used again, so TearDown must
                // not signal it.
                pid = 0;
                // A death by signal becomes 128 plus its number, as in a shell, and can't be
                // mistaken for the exit status 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            g_usleep(20000);
        }
        return -1;
    }
};

TEST_F(LauncherProgramTest, LaunchGameStartsKxMainWithTheExactArgumentsAndQuits) {
    struct stat before_cfg;
    ASSERT_EQ(::stat((config + "/kx-velmor/gamepath.cfg").c_str(), &before_cfg), 0);
    auto before = snapshot(install);
    start();
    click_launch_game();
    EXPECT_EQ(wait_exit(60), 0) << read_file(t / "stderr");
    std::vector<std::string> got = wait_for_record(record);
    EXPECT_EQ(got, (std::vector<std::string>{"2", install + "/KX-Main", "--game-dir=" + game, install, install}));
    struct stat after_cfg;
    ASSERT_EQ(::stat((config + "/kx-velmor/gamepath.cfg").c_str(), &after_cfg), 0);
    // The stored path is the same as before, so the content can't show a new store. A different
    // inode can, since a store replaces the file.
    EXPECT_NE(after_cfg.st_ino, before_cfg.st_ino) << "gamepath.cfg was not written anew";
    EXPECT_EQ(read_file(config + "/kx-velmor/gamepath.cfg"), game);
    EXPECT_EQ(snapshot(install), before) << "the install directory changed";
    // "touch x" names a relative file, so a shell would create it in its working directory; the
    // game and the install directory are both searched.
    EXPECT_FALSE(fs::exists(game + "/x"));
    EXPECT_FALSE(fs::exists(install + "/x"));
}

TEST_F(LauncherProgramTest, NonExecutableGameShowsFailedToRunTheGame) {
    ::chmod((install + "/KX-Main").c_str(), 0644);
    start();
    click_launch_game();
    // find_window waits for the dialog, so no extra delay is needed before standard error is read.
    EXPECT_FALSE(find_window("Error").empty()) << "no Error dialog";
    EXPECT_NE(read_file(t / "stderr").find("Failed to run the game"), std::string::npos) << read_file(t / "stderr");
    EXPECT_FALSE(find_window("KX-Velmor launcher").empty()) << "the window did not come back";
    EXPECT_EQ(wait_exit(0.2), -1) << "the launcher quit";
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace

int main(int argc, char** argv) {
    // Marks the second run, the one inside the X server. Without it the program would start
    // xvfb-run over and over.
    if (!std::getenv("KX_LAUNCHER_UNDER_XVFB")) {
        ::setenv("KX_LAUNCHER_UNDER_XVFB", "1", 1);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1280x1024x24 -nolisten tcp")};
        // argv[0] is included, as the command that xvfb-run is to run; test filters and other
        // options follow it.
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        // Reached only if execvp failed, because on success it doesn't return.
        std::perror("xvfb-run");
        return 1;
    }
    make_xdg_homes();
    ::setenv("GSETTINGS_BACKEND", "memory", 1);  // no session bus here
    // GTK takes its own options out of argv first, then GoogleTest does the same with its own.
    gtk_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    // Removes the temporary homes after the last test has used them.
    delete g_xdg;
    return rc;
}
