"""The X server, the game's process and the player's input: Xvfb on a free
display, Xlib's pictures of the root window, KX-Main started in the demo
directory and ended by its PID, xdotool's pointer, buttons and keys, and the
waits for a settled picture."""
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import time

from .layout import GAME_W, HANG_SECONDS, INSPECTOR
from .pictures import differing


class Failed(Exception):
    pass


class XImage(ctypes.Structure):
    """The head of Xlib's XImage, as far as the pixels are read."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class Screen:
    """The X server's root window read through Xlib in this process. A
    check takes thousands of pictures while it waits; a program started for
    each (ImageMagick's import) cost about a tenth of a second of processor
    each, a fifth of a core over the whole check, taken from the passes beside it."""
    Z_PIXMAP = 2
    ALL_PLANES = 0xFFFFFFFF

    def __init__(self, display):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        try:
            x11 = ctypes.CDLL(name)
        except OSError as e:
            raise Failed("Xlib (%s) could not be loaded: %s" % (name, e))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.connection = x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise Failed("the X display %s could not be opened to read the screen" % display)
        self.root = x11.XDefaultRootWindow(self.connection)

    def close(self):
        if self.connection:
            self.x11.XCloseDisplay(self.connection)
            self.connection = None

    CLIENT_MESSAGE = 33

    def close_window(self, window):
        """What a window manager sends when the player closes the window
        (its close button): WM_PROTOCOLS with WM_DELETE_WINDOW."""
        e = XEvent()
        e.xclient.type = self.CLIENT_MESSAGE
        e.xclient.window = window
        e.xclient.message_type = self.x11.XInternAtom(self.connection, b"WM_PROTOCOLS", 0)
        e.xclient.format = 32
        e.xclient.data[0] = self.x11.XInternAtom(self.connection, b"WM_DELETE_WINDOW", 0)
        if not self.x11.XSendEvent(self.connection, window, 0, 0, ctypes.byref(e)):
            raise Failed("the close request could not be sent to window %d" % window)
        self.x11.XFlush(self.connection)

    def read(self, x, y, w, h):
        """The rectangle's pixels as RGB bytes, row by row."""
        image = self.x11.XGetImage(self.connection, self.root, x, y, w, h, self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            raise Failed("the X server gave no picture of %dx%d+%d+%d" % (w, h, x, y))
        try:
            i = image.contents
            # Xvfb's 24-bit screen: 32 bits a pixel, blue in the lowest byte.
            if (i.bits_per_pixel != 32 or i.byte_order != 0 or i.red_mask != 0xFF0000 or
                    i.green_mask != 0xFF00 or i.blue_mask != 0xFF):
                raise Failed("the X server's pictures are not 32-bit BGRX (%d bits, order %d, masks %x %x %x)" %
                             (i.bits_per_pixel, i.byte_order, i.red_mask, i.green_mask, i.blue_mask))
            rows = [ctypes.string_at(i.data + r * i.bytes_per_line, 4 * w) for r in range(h)]
        finally:
            self.x11.XDestroyImage(image)
        raw = b"".join(rows)
        rgb = bytearray(3 * w * h)
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        return bytes(rgb)


class Keys:
    """Key presses and releases sent through the XTest extension from this
    process, on an X connection of its own (the screen's may be read by a
    thread meanwhile). A release that must follow what a picture showed
    comes at once: an xdotool process started for it came up to 0.74 s late
    on a loaded machine, long enough for the game to take another square."""
    def __init__(self, display):
        try:
            x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        except OSError as e:
            raise Failed("Xlib or its XTest extension could not be loaded: %s" % e)
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.connection = x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise Failed("the X display %s could not be opened to send keys" % display)

    def close(self):
        if self.connection:
            self.x11.XCloseDisplay(self.connection)
            self.connection = None

    def send(self, names, down):
        """Each key of `names` (X key names, as xdotool takes them) pressed
        or released, in order; returns once the X server has them."""
        for name in names:
            code = self.x11.XKeysymToKeycode(self.connection, self.x11.XStringToKeysym(name.encode()))
            if not code:
                raise Failed("no key of the X server's keyboard map is %r" % name)
            self.xtst.XTestFakeKeyEvent(self.connection, code, 1 if down else 0, 0)
        self.x11.XSync(self.connection, 0)


class Check:
    def __init__(self, build_dir, work):
        self.build_dir = build_dir
        self.work = work
        self.procs = []
        self.display = None
        self.game = None
        self.window = None
        self.geometry = None
        self.screen = None
        self.keys = None

    # ---- processes ----

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, **kw)
        self.procs.append(p)
        return p

    def end(self, p, wait=5.0):
        if p.poll() is None:
            os.kill(p.pid, signal.SIGTERM)
            try:
                p.wait(wait)
            except subprocess.TimeoutExpired:
                os.kill(p.pid, signal.SIGKILL)
                try:
                    p.wait(30)
                except subprocess.TimeoutExpired:
                    # Still there: the other processes are ended all the same.
                    print("process %d (%s) not ended 30 s after SIGKILL: %s" % (p.pid, p.args[0], threads_of(p.pid)))

    def end_all(self):
        if self.screen:
            self.screen.close()
        if self.keys:
            self.keys.close()
        for p in reversed(self.procs):
            self.end(p)

    def start_xvfb(self):
        r, w = os.pipe()
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            return False
        # -noreset: without it the server resets whenever its last client
        # leaves, and a game started between two others may find no display.
        p = self.spawn([xvfb, "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"],
                       pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
        os.close(w)
        number = b""
        # A loaded machine has taken 12 s to bring Xvfb up (its keyboard
        # map compiled by a child process).
        deadline = time.monotonic() + 60
        os.set_blocking(r, False)
        while time.monotonic() < deadline and not number.endswith(b"\n") and p.poll() is None:
            try:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                time.sleep(0.05)
        os.close(r)
        if not number.strip().isdigit():
            self.end(p)
            return False
        self.display = ":" + number.strip().decode()
        self.screen = Screen(self.display)
        self.keys = Keys(self.display)
        return True

    def env(self):
        e = dict(os.environ)
        e.update(DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        # As for the other child processes of the suite: a sanitizer build's
        # leak report at exit would change the game's exit code.
        e["ASAN_OPTIONS"] = "detect_stack_use_after_return=0:detect_leaks=0"
        e.pop("XAUTHORITY", None)
        return e

    # An X client's call, bounded: 30 s covers an X server starved by a loaded
    # machine (10 s did not).
    def x(self, *args, timeout=30):
        r = subprocess.run(list(args), env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout)
        if r.returncode != 0:
            raise Failed("%s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
        return r.stdout

    # ---- the game ----

    def start_game(self, demo, label, cwd=None, game_dir=None):
        """KX-Main on the demo directory, started in it unless cwd names
        another folder (whose Velmor.cfg it then reads), and given it as
        --game-dir= (or game_dir, another path to it)."""
        log = open(os.path.join(self.work, label + ".log"), "w")
        self.game = self.spawn([os.path.join(self.build_dir, "KX-Main"), "--game-dir=" + (game_dir or demo)],
                               cwd=cwd or demo, env=self.env(), stdout=log, stderr=subprocess.STDOUT)
        # The renderer's set-up can take long on a loaded machine: Mesa's
        # software GL moves its thread onto every processor in turn to learn
        # the caches, and waits for each (seen past 30 s beside busy loops).
        deadline = time.monotonic() + WINDOW_SECONDS
        while time.monotonic() < deadline:
            if self.game.poll() is not None:
                raise Failed("KX-Main ended at its start with code %d" % self.game.returncode)
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.game.pid)], env=self.env(),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
            ids = r.stdout.split()
            if ids:
                self.window = ids[-1].decode()
                out = self.x("xdotool", "getwindowgeometry", "--shell", self.window).decode()
                g = dict(line.split("=", 1) for line in out.split() if "=" in line)
                self.geometry = tuple(int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
                return
            time.sleep(0.2)
        raise Failed("no window of KX-Main within %d s: %s" % (WINDOW_SECONDS, threads_of(self.game.pid)))

    def wait_game_end(self, timeout=HANG_SECONDS, after="Quit"):
        try:
            return self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed("KX-Main did not end within %d s after %s" % (timeout, after))

    # ---- the picture ----

    def shot(self):
        """The window's pixels (RGB bytes), read from the X server's root window."""
        return self.screen.read(*self.geometry)

    def settle(self, what, differs_from=(), timeout=None, noise=0, change=1, steady=0.6, unless=None):
        """Polls until the shots stay the same for `steady` seconds (each
        differing from the one before in at most `noise` pixels: the map's
        animated tiles; the menus stand still) and the last one differs from
        every picture in differs_from in at least `change` pixels; returns it,
        or at once the first shot for which unless(shot) holds.
        The timeout (HANG_SECONDS unless given) bounds a hang."""
        deadline = time.monotonic() + (HANG_SECONDS if timeout is None else timeout)
        last, previous, since = None, None, None
        while time.monotonic() < deadline:
            if self.game.poll() is not None:
                raise Failed("KX-Main ended (code %d) waiting for %s" % (self.game.returncode, what))
            taken = time.monotonic()
            now = self.shot()
            if unless is not None and unless(now):
                return now
            if (last is None or differing(now, last) > noise or not any(b != 0 for b in now[::97]) or
                    not all(differing(now, d) >= change for d in differs_from)):
                since = taken
            elif taken - since >= steady:
                return now
            previous, last = last, now
            time.sleep(0.1)
        why = ""
        if last is not None:
            shots = {"timeout_last": last}
            shots.update(("timeout_reference_%d" % i, d) for i, d in enumerate(differs_from))
            if previous is not None:
                shots["timeout_previous"] = previous
                why = " (the last two shots differ in %d pixels, noise %d allowed" % (differing(last, previous), noise)
                why += "".join("; %d from reference %d, %d needed" % (differing(last, d), i, change)
                               for i, d in enumerate(differs_from)) + ")"
            dump(self, shots)
        raise Failed("timeout waiting for %s%s" % (what, why))

    def samples(self, n):
        return [self.shot() for _ in range(n)]

    # ---- input ----

    def point(self, at):
        scale = self.geometry[2] / GAME_W
        self.x("xdotool", "mousemove", "--window", self.window, str(int(at[0] * scale + scale / 2)),
               str(int(at[1] * scale + scale / 2)))

    def click(self, at, before, what, **after):
        """Pointer onto `at`; waits until the pointer shows there (the picture
        changes), then a left click; returns the settled picture after it
        (`after`: settle's arguments for it; its noise holds for both waits)."""
        self.point(at)
        pointed = self.settle("the pointer at " + what, [before], noise=after.get("noise", 0))
        self.left_click()
        return self.settle(what, [pointed], **after)

    def right_click(self):
        """The right button pressed and released a moment later, as
        left_click does."""
        self.x("xdotool", "mousedown", "3", "sleep", "0.3", "mouseup", "3")

    def right_click_at(self, at):
        """Pointer onto `at`, a moment to show there, then right_click."""
        self.point(at)
        time.sleep(0.3)
        self.right_click()

    def left_click(self):
        """The left button pressed and released a moment later: the game
        tracks a click over frames, and on a loaded machine one frame can
        take longer than xdotool's own click. One xdotool does both: a
        release from a process of its own came up to 0.74 s after the press
        on a loaded machine (xdotool's start), and a button held that long
        is a hold (the number requester's arrow steps again after 21 calls
        of two frames each)."""
        self.x("xdotool", "mousedown", "1", "sleep", "0.15", "mouseup", "1")

    def key(self, *names):
        self.x("xdotool", "key", "--delay", "120", *names)

    def key_down(self, *names):
        """The keys pressed (and left down) at once, without a process of xdotool."""
        self.keys.send(names, True)

    def key_up(self, *names):
        """The keys released at once, without a process of xdotool."""
        self.keys.send(reversed(names), False)

    def hold(self, name, seconds):
        self.x("xdotool", "keydown", name)
        time.sleep(seconds)
        self.x("xdotool", "keyup", name)

    def alt_key(self, name):
        """name with Alt held: the game reads the modifier when it takes the key."""
        self.x("xdotool", "keydown", "Alt_L")
        time.sleep(0.1)
        self.key(name)
        time.sleep(0.2)
        self.x("xdotool", "keyup", "Alt_L")

    def corner(self, shot):
        """The inspector's corner of a shot: one game pixel (3 bytes) each."""
        scale = self.geometry[2] // GAME_W
        x0, y0, x1, y1 = (v * scale for v in INSPECTOR)
        row = 3 * self.geometry[2]
        return [shot[y * row + i:y * row + i + 3] for y in range(y0, y1, scale) for i in range(3 * x0, 3 * x1, 3 * scale)]

    def inspector_shown(self, shot):
        """The event inspector's corner: one colour (its paper) on most pixels."""
        counts = {}
        for px in self.corner(shot):
            counts[px] = counts.get(px, 0) + 1
        return max(counts.values()) >= 0.8 * sum(counts.values())

    def wait_inspector(self, what, shown, timeout=HANG_SECONDS):
        """Polls until the inspector is shown (or gone); returns that shot."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = self.shot()
            if self.inspector_shown(now) == shown:
                return now
            time.sleep(0.05)
        dump(self, {"inspector_wait": now})
        raise Failed("timeout waiting for %s" % what)


# The longest a start of KX-Main may take to show its window.
WINDOW_SECONDS = 120


def threads_of(pid):
    """A process's state and where in the kernel each of its threads waits
    (from /proc), for a process that does not answer."""
    try:
        states = []
        for t in sorted(os.listdir("/proc/%d/task" % pid), key=int):
            stat = open("/proc/%d/task/%s/stat" % (pid, t)).read()
            name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:]
            wchan = open("/proc/%d/task/%s/wchan" % (pid, t)).read().strip() or "-"
            states.append("%s %s %s" % (name, rest.split()[0], wchan))
        return "threads " + "; ".join(states)
    except OSError as e:
        return "no state (%s)" % e


def dump(c, pictures):
    """Writes the pictures as PPM files into $KX_PLAY_DUMP, when set, for looking at a failure."""
    where = os.environ.get("KX_PLAY_DUMP")
    if not where:
        return
    os.makedirs(where, exist_ok=True)
    for name, rgb in pictures.items():
        with open(os.path.join(where, name + ".ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (c.geometry[2], c.geometry[3]) + rgb)
