"""What every real-window check shares: the arguments, Xvfb, one temporary
folder, a fresh demo directory per routine and the clean-up."""
import os
import shutil
import subprocess
import sys
import tempfile

from .layout import SKIP
from .words import Texts
from .xserver import Check, Failed


def run_check(name, prefix, logs, steps):
    """What every real-window check shares: the arguments, the tools, Xvfb,
    one temporary folder, the game's last log lines on a failure and the
    clean-up. Each step (a label and a routine of the check and a demo
    directory) gets a fresh demo directory and the demo's text reader."""
    if len(sys.argv) != 2:
        print("usage: %s BUILD_DIR" % name, file=sys.stderr)
        return 2
    build_dir = os.path.abspath(sys.argv[1])
    if not shutil.which("xdotool"):
        print("FAILED: xdotool is missing (tools/deps.sh installs it)")
        return 1
    work = tempfile.mkdtemp(prefix=prefix)
    c = Check(build_dir, work)
    try:
        if not c.start_xvfb():
            print("SKIPPED: Xvfb could not start, so there is no X display to play in")
            return SKIP
        for label, step in steps:
            demo = os.path.join(work, label)
            subprocess.run([os.path.join(build_dir, "tools", "demo_gen", "demo_gen"), demo], check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
            c.texts = Texts(build_dir, demo, work)
            step(c, demo)
        print("%s passed on display %s" % (name, c.display))
        return 0
    except (Failed, subprocess.SubprocessError) as e:
        print("FAILED: %s" % e)
        for log in logs:
            path = os.path.join(work, log)
            if os.path.exists(path):
                print("---- " + log)
                print(open(path, errors="replace").read()[-2000:])
        return 1
    finally:
        c.end_all()
        shutil.rmtree(work, ignore_errors=True)
