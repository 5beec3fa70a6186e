"""The demo directory's files read from outside: paths in any case,
SETUP.INI's saved game, XLD sub-files, system texts and item pictures."""
import os
import struct



def find_file(root, rel):
    """A file below root, its path's letters in any case; None when missing."""
    at = root
    for part in rel.split("/"):
        if not os.path.isdir(at):
            return None
        match = [n for n in os.listdir(at) if n.lower() == part.lower()]
        if not match:
            return None
        at = os.path.join(at, match[0])
    return at


def saved_game_nr(demo):
    path = find_file(demo, "SETUP.INI")
    if not path:
        return None
    for line in open(path, errors="replace"):
        key, _, value = line.strip().partition("=")
        if key.strip().upper() == "SAVED_GAME_NR":
            return value.strip()
    return None


def item_picture(demo, item):
    """The 16 x 16 picture (palette indices) that the game draws for item
    `item`: the first picture its 40-byte record in ITEMLIST.DAT names (the
    u16 at byte 34), read from ITEMGFX (256 bytes a picture)."""
    with open(find_file(demo, "XLDLIBS/ITEMLIST.DAT"), "rb") as f:
        items = f.read()
    with open(find_file(demo, "XLDLIBS/ITEMGFX"), "rb") as f:
        gfx = f.read()
    record = items[(item - 1) * 40:item * 40]
    first = record[34] | record[35] << 8
    return gfx[first * 256:(first + 1) * 256]


def xld_subfile(path, index):
    """Sub-file `index` (0-based) of an XLD library file: "XLD0", the count
    at byte 6, the u32 lengths, then the sub-files one after the other."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 6)[0]
    lengths = struct.unpack_from("<%dI" % count, data, 8)
    at = 8 + 4 * count + sum(lengths[:index])
    return data[at:at + lengths[index]]


def system_text(demo, n):
    """System text n of the demo's English SYSTEXTS ("[0748:...]")."""
    with open(find_file(demo, "XLDLIBS/ENGLISH/SYSTEXTS"), "rb") as f:
        data = f.read().decode("latin-1")
    at = data.index("[%04d:" % n) + 6
    return data[at:data.index("]", at)]
