"""The real-window check's helpers and the parts of its tour: the X server,
the game's process and xdotool input (xserver), reading pictures and the
words drawn in them (pictures, words), what several parts share, and one
module per part of the tour. tests/play/x11_play_check.py runs the tour and
names which module holds which part; tests/play/x11_walk3d_check.py uses
the same helpers."""
