"""The test-disc layouts that dvdauthor cannot make, written over what it made.

All numbers in the information files are big-endian; a sector pointer inside one counts 2,048-byte
sectors from the start of that file. Each change is made to the .IFO file and to its .BUP copy alike.
"""

import os
import struct

SECTOR = 2048

# VIDEO_TS.IFO
VMG_TITLE_SET_COUNT = 0x3E
VMG_TITLE_TABLE = 0xC4  # sector of the title search table (TT_SRPT)
# VTS_nn_0.IFO
VTS_CHAPTER_TABLE = 0xC8  # sector of the chapter table (VTS_PTT_SRPT)
VTS_PGC_TABLE = 0xCC  # sector of the program chain table (VTS_PGCIT)
VTS_VIDEO_ATTRIBUTES = 0x200
# A program chain
PGC_PLAYBACK_TIME = 4
PGC_CELL_COUNT = 3
PGC_CELL_TABLE = 0xE8  # offset of the cell playback table from the program chain
CELL_SIZE = 24

# A cell playback entry's first byte: block mode in bits 7-6 (1 first, 2 middle, 3 last cell of a
# block), block type in bits 5-4 (1 an angle block).
ANGLE_BLOCK_FIRST = 0x50
ANGLE_BLOCK_MIDDLE = 0x90
ANGLE_BLOCK_LAST = 0xD0


def word(data, offset):
    return struct.unpack_from(">H", data, offset)[0]


def long(data, offset):
    return struct.unpack_from(">I", data, offset)[0]


def information_files(video_ts, stem):
    return [os.path.join(video_ts, stem + suffix) for suffix in (".IFO", ".BUP")]


def patch(files, change):
    """Applies change(bytearray) to an information file and its backup, which dvdauthor makes equal."""
    for path in files:
        with open(path, "rb") as source:
            data = bytearray(source.read())
        change(data)
        with open(path, "wb") as target:
            target.write(data)


def program_chains(vtsi):
    """The offsets of the title program chains inside a VTS_nn_0.IFO, in table order."""
    table = long(vtsi, VTS_PGC_TABLE) * SECTOR
    return [table + long(vtsi, table + 8 + 8 * n + 4) for n in range(word(vtsi, table))]


def title_chains(vtsi):
    """For each title of the set, the number (from 1) of its first program chain."""
    table = long(vtsi, VTS_CHAPTER_TABLE) * SECTOR
    return [word(vtsi, table + long(vtsi, table + 8 + 4 * n)) for n in range(word(vtsi, table))]


def cells(vtsi, chain):
    first_cell = chain + word(vtsi, chain + PGC_CELL_TABLE)
    return [first_cell + CELL_SIZE * n for n in range(vtsi[chain + PGC_CELL_COUNT])]


def add_angle(destination, angles):
    """Turns title 1 of title set 1, authored as one program of `angles` cells of equal length (one
    per angle), into an angle block:

    VTS_01_0.IFO, program chain 1:
      - bits 7-4 of byte 0 of each cell playback entry: 0x5 (first cell of an angle block), 0x9 for
        the cells between, 0xD (last cell);
      - bytes 4-7 (playback time): the first cell's time, as the angles play side by side.
    VIDEO_TS.IFO, title search table entry 1:
      - byte 1 (number of angles): `angles`.
    """
    video_ts = os.path.join(destination, "VIDEO_TS")

    def angle_block(vtsi):
        chain = program_chains(vtsi)[title_chains(vtsi)[0] - 1]
        entries = cells(vtsi, chain)
        if len(entries) != angles:
            raise SystemExit("title 1 has %d cells, not one per angle" % len(entries))
        for n, entry in enumerate(entries):
            mode = ANGLE_BLOCK_FIRST if n == 0 else ANGLE_BLOCK_LAST if n == angles - 1 else ANGLE_BLOCK_MIDDLE
            vtsi[entry] = (vtsi[entry] & 0x0F) | mode
        vtsi[chain + PGC_PLAYBACK_TIME:chain + PGC_PLAYBACK_TIME + 4] = vtsi[entries[0] + 4:entries[0] + 8]

    def angle_count(vmgi):
        vmgi[long(vmgi, VMG_TITLE_TABLE) * SECTOR + 8 + 1] = angles

    patch(information_files(video_ts, "VTS_01_0"), angle_block)
    patch(information_files(video_ts, "VIDEO_TS"), angle_count)


# VIDEO_RM.IFO, the DVD+VR recording manager: general information, then chapter information, then one
# 512-byte record per recording.
RM_IDENTIFIER = b"DVD+VR-VRMI\0"  # nothing reads it back; it marks the file for a person
RM_RECORDING_COUNT = 1024
RM_CHAPTERS = 2048
RM_RECORDS = 6144
RM_RECORD_SIZE = 512
RM_RECORD_COUNT = 49
RECORD_TYPE = 0  # 0 empty, 1 a recording
RECORD_PLAY_TIME = 16  # hours, minutes, seconds and frames in BCD, as in a program chain
RECORD_LAST_SECTOR = 28  # counted from the start of the recording area, which is VTS_01_1.VOB
RECORD_NAME = 64


def recording_manager(vtsi):
    """The bytes of a VIDEO_RM.IFO that lists each title of the set as one recording."""
    chains = program_chains(vtsi)
    recordings = title_chains(vtsi)
    if len(recordings) > RM_RECORD_COUNT:
        raise SystemExit("a recording manager lists at most %d recordings" % RM_RECORD_COUNT)
    size = RM_RECORDS + RM_RECORD_COUNT * RM_RECORD_SIZE
    data = bytearray(-(-size // SECTOR) * SECTOR)
    data[0:len(RM_IDENTIFIER)] = RM_IDENTIFIER
    data[RM_RECORDING_COUNT] = len(recordings)
    next_sector = 0
    for n, number in enumerate(recordings):
        chain = chains[number - 1]
        entries = cells(vtsi, chain)
        first = min(long(vtsi, entry + 8) for entry in entries)
        last = max(long(vtsi, entry + 20) for entry in entries)
        if first != next_sector:
            # The manager gives each recording only its last sector; the next one starts after it.
            raise SystemExit("title %d does not follow the one before it in VTS_01_1.VOB" % (n + 1))
        record = RM_RECORDS + n * RM_RECORD_SIZE
        data[record + RECORD_TYPE] = 1
        data[record + RECORD_PLAY_TIME:record + RECORD_PLAY_TIME + 4] = vtsi[chain + PGC_PLAYBACK_TIME:chain + 8]
        struct.pack_into(">I", data, record + RECORD_LAST_SECTOR, last)
        name = ("Recording %d" % (n + 1)).encode()
        data[record + RECORD_NAME:record + RECORD_NAME + len(name)] = name
        next_sector = last + 1
    return bytes(data)


def add_recording_manager(destination):
    """Writes VIDEO_RM/VIDEO_RM.IFO beside VIDEO_TS for a disc of one title set."""
    video_ts = os.path.join(destination, "VIDEO_TS")
    if os.path.exists(os.path.join(video_ts, "VTS_02_0.IFO")):
        raise SystemExit("a DVD+VR disc has one title set")
    with open(os.path.join(video_ts, "VTS_01_0.IFO"), "rb") as source:
        vtsi = source.read()
    folder = os.path.join(destination, "VIDEO_RM")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "VIDEO_RM.IFO"), "wb") as target:
        target.write(recording_manager(vtsi))


def drop_last_title(destination):
    """Leaves the last title set unused: VIDEO_TS.IFO's title search table stops listing its title.

    VIDEO_TS.IFO, title search table:
      - bytes 0-1 (number of titles): one fewer;
      - bytes 4-7 (last byte of the table): 12 bytes, one entry, earlier.
    The title set's own files stay as dvdauthor made them.
    """
    video_ts = os.path.join(destination, "VIDEO_TS")

    def drop(vmgi):
        table = long(vmgi, VMG_TITLE_TABLE) * SECTOR
        titles = word(vmgi, table)
        last = vmgi[table + 8 + 12 * (titles - 1) + 6]
        if last != word(vmgi, VMG_TITLE_SET_COUNT):
            raise SystemExit("the last title is not the last title set's")
        struct.pack_into(">H", vmgi, table, titles - 1)
        struct.pack_into(">I", vmgi, table + 4, long(vmgi, table + 4) - 12)
        vmgi[table + 8 + 12 * (titles - 1):table + 8 + 12 * titles] = bytes(12)

    patch(information_files(video_ts, "VIDEO_TS"), drop)


def zero_cell_time(destination, cell):
    """Gives cell `cell` (from 1) of title 1 of title set 1 a playback time of zero, frame-rate bits
    kept: bytes 4-7 of its cell playback entry. The program chain's own time stays."""
    video_ts = os.path.join(destination, "VIDEO_TS")

    def zero(vtsi):
        chain = program_chains(vtsi)[title_chains(vtsi)[0] - 1]
        entry = cells(vtsi, chain)[cell - 1]
        vtsi[entry + 4:entry + 7] = bytes(3)
        vtsi[entry + 7] &= 0xC0

    patch(information_files(video_ts, "VTS_01_0"), zero)


PGC_NEXT = 0x9C  # numbers of the next and previous program chains
PGC_PREVIOUS = 0x9E


def join_chains(destination):
    """Makes titles 1 and 2 of title set 1 (one program chain each) one title that plays both chains:

    VIDEO_TS.IFO, title search table: entry 1's chapter count (bytes 2-3) becomes both titles' count;
      entry 2 goes, the entries after it move up and the number of titles and the last byte shrink.
    VTS_01_0.IFO, chapter table: one title, whose chapters are the first title's followed by the
      second's (which name program chain 2); the offset table loses its second entry.
    VTS_01_0.IFO, program chains: chain 2 is no title's entry but a chain of title 1; chain 1 links
      to it as its next chain, and it back to chain 1.
    """
    video_ts = os.path.join(destination, "VIDEO_TS")

    def join_titles(vmgi):
        table = long(vmgi, VMG_TITLE_TABLE) * SECTOR
        titles = word(vmgi, table)
        first, second = table + 8, table + 20
        if titles < 2 or vmgi[first + 6] != 1 or vmgi[second + 6] != 1 or vmgi[second + 7] != 2:
            raise SystemExit("titles 1 and 2 are not the first two titles of title set 1")
        if any(vmgi[table + 8 + 12 * n + 6] == 1 for n in range(2, titles)):
            raise SystemExit("title set 1 has more than two titles")
        struct.pack_into(">H", vmgi, first + 2, word(vmgi, first + 2) + word(vmgi, second + 2))
        end = table + 8 + 12 * titles
        vmgi[second:end - 12] = vmgi[second + 12:end]
        vmgi[end - 12:end] = bytes(12)
        struct.pack_into(">H", vmgi, table, titles - 1)
        struct.pack_into(">I", vmgi, table + 4, long(vmgi, table + 4) - 12)

    def join_chapters(vtsi):
        table = long(vtsi, VTS_CHAPTER_TABLE) * SECTOR
        if word(vtsi, table) != 2 or long(vtsi, table + 8) != 16 or len(program_chains(vtsi)) != 2:
            raise SystemExit("title set 1 does not have two titles of one chain each")
        last = table + long(vtsi, table + 4)
        entries = vtsi[table + 16:last + 1]
        struct.pack_into(">H", vtsi, table, 1)
        struct.pack_into(">I", vtsi, table + 4, long(vtsi, table + 4) - 4)
        struct.pack_into(">I", vtsi, table + 8, 12)
        vtsi[table + 12:last + 1] = entries + bytes(4)
        pointers = long(vtsi, VTS_PGC_TABLE) * SECTOR + 8
        # The second chain's search pointer: title 1 (bits 6-0), without the entry flag (bit 7).
        vtsi[pointers + 8] = 1
        first, second = program_chains(vtsi)
        struct.pack_into(">H", vtsi, first + PGC_NEXT, 2)
        struct.pack_into(">H", vtsi, second + PGC_PREVIOUS, 1)

    patch(information_files(video_ts, "VIDEO_TS"), join_titles)
    patch(information_files(video_ts, "VTS_01_0"), join_chapters)
