"""Writers for ProTracker MOD (4 channels, "M.K.") and FastTracker 2 XM modules.

A song is format-neutral: instruments carry a sample generator, patterns are 64-row grids of Cell.
Notes are MIDI numbers (60 = middle C); NOTE_OFF releases a note (XM key-off, MOD volume 0).
"""
import struct
from dataclasses import dataclass, field

import numpy as np

NOTE_OFF = -1
MOD_RATE = 8363          # a MOD sample played at C-2 (MIDI 60 here) runs at about this rate
XM_RATE = 8363 * 4       # XM samples are made at four times that rate and shifted up two octaves
CYCLE = 32               # samples per cycle of a pitched MOD sample at MIDI 60 (x4 for XM)


@dataclass
class Cell:
    note: int | None = None    # MIDI note, NOTE_OFF or None
    inst: int = 0              # 1-based instrument, 0 = none
    vol: int | None = None     # 0..64
    fx: int = 0
    param: int = 0


@dataclass
class Instrument:
    name: str
    make: object               # make(rate, cycle) -> (float samples, loop_start, loop_len)
    volume: int = 64
    pan: int = 128             # XM only
    release: int = 0           # XM volume fade-out after key-off (0 = none)
    envelope: list = field(default_factory=list)  # XM volume envelope points (tick, 0..64)
    sustain: int = -1          # XM envelope sustain point


@dataclass
class Song:
    title: str
    channels: int
    speed: int
    bpm: int
    instruments: list
    patterns: list             # list of lists of rows; each row a list of Cell per channel
    order: list
    restart: int = 0


def empty_pattern(channels, rows=64):
    return [[Cell() for _ in range(channels)] for _ in range(rows)]


def _pcm8(data):
    return np.clip(np.round(np.asarray(data) * 127), -128, 127).astype(np.int8).tobytes()


def _pcm16_delta(data):
    pcm = np.clip(np.round(np.asarray(data) * 32767), -32768, 32767).astype(np.int64)
    delta = np.diff(pcm, prepend=0) & 0xFFFF
    return delta.astype("<u2").tobytes()


def _name(text, size):
    return text.encode("ascii")[:size].ljust(size, b"\0")


MOD_PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
               428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
               214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]


def write_mod(song, path):
    assert song.channels == 4 and len(song.instruments) <= 31
    samples = []
    header = bytearray(_name(song.title, 20))
    for i in range(31):
        if i < len(song.instruments):
            inst = song.instruments[i]
            data, loop_start, loop_len = inst.make(MOD_RATE, CYCLE)
            raw = _pcm8(data)
            if len(raw) % 2:
                raw += b"\0"
            if loop_len == 0:
                loop_start, loop_len = 0, 2
            samples.append(raw)
            header += _name(inst.name, 22)
            header += struct.pack(">HBBHH", len(raw) // 2, 0, inst.volume, loop_start // 2,
                                  loop_len // 2)
        else:
            header += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    header += bytes([len(song.order), 127])
    header += bytes(song.order).ljust(128, b"\0")
    header += b"M.K."
    body = bytearray()
    for pattern in song.patterns:
        assert len(pattern) == 64
        for row in pattern:
            for cell in row:
                body += _mod_cell(cell)
    with open(path, "wb") as f:
        f.write(header + body + b"".join(samples))


def _mod_cell(cell):
    period = 0
    fx, param = cell.fx, cell.param
    if cell.note == NOTE_OFF:
        fx, param = 0xC, 0
    elif cell.note is not None:
        period = MOD_PERIODS[cell.note - 48]
    if cell.vol is not None and fx == 0 and param == 0:
        fx, param = 0xC, cell.vol
    inst = cell.inst
    return bytes([(inst & 0xF0) | (period >> 8), period & 0xFF, ((inst & 0x0F) << 4) | fx, param])


def write_xm(song, path):
    out = bytearray(b"Extended Module: " + _name(song.title, 20) + b"\x1a" + _name("wimblo-assetgen", 20))
    out += struct.pack("<HI", 0x0104, 276)
    out += struct.pack("<HHHHHHHH", len(song.order), song.restart, song.channels, len(song.patterns),
                       len(song.instruments), 1, song.speed, song.bpm)
    out += bytes(song.order).ljust(256, b"\0")
    for pattern in song.patterns:
        data = bytearray()
        for row in pattern:
            for cell in row:
                data += _xm_cell(cell)
        out += struct.pack("<IBHH", 9, 0, len(pattern), len(data)) + data
    for inst in song.instruments:
        out += _xm_instrument(inst)
    with open(path, "wb") as f:
        f.write(out)


def _xm_cell(cell):
    note = 0
    if cell.note == NOTE_OFF:
        note = 97
    elif cell.note is not None:
        note = cell.note - 11        # XM C-4 (49) is MIDI 60
        assert 1 <= note <= 96
    vol = 0 if cell.vol is None else 0x10 + cell.vol
    # Packed form: a flag byte says which of the five fields follow.
    fields = [note, cell.inst, vol, cell.fx, cell.param]
    flags = 0x80
    packed = bytearray()
    for bit, value in enumerate(fields):
        if value:
            flags |= 1 << bit
            packed.append(value)
    return bytes([flags]) + packed


def _xm_instrument(inst):
    data, loop_start, loop_len = inst.make(XM_RATE, CYCLE * 4)
    raw = _pcm16_delta(data)
    head = bytearray(struct.pack("<I", 263) + _name(inst.name, 22) + struct.pack("<BH", 0, 1))
    head += struct.pack("<I", 40) + bytes(96)
    env = inst.envelope or [(0, 64)]
    points = b"".join(struct.pack("<HH", t, v) for t, v in env).ljust(48, b"\0")
    head += points + bytes(48)
    env_type = 1 if inst.envelope else 0
    if inst.envelope and inst.sustain >= 0:
        env_type |= 2
    head += bytes([len(env), 0, max(inst.sustain, 0), 0, 0, 0, 0, 0, env_type, 0])
    head += bytes(4) + struct.pack("<H", inst.release) + bytes(22)
    assert len(head) == 263
    loop_type = 1 if loop_len else 0
    sample = struct.pack("<III", len(raw), loop_start * 2, loop_len * 2)
    sample += struct.pack("<BbBBbB", inst.volume, 0, loop_type | 0x10, inst.pan, 24, 0)
    sample += _name(inst.name, 22)
    return bytes(head) + sample + raw


def _para(out, align=16):
    """Pads `out` to a 16-byte boundary and returns the paragraph number there."""
    out += bytes(-len(out) % align)
    return len(out) // align


def write_s3m(song, path):
    """ScreamTracker 3: 8-bit unsigned samples at XM_RATE (C-4 = MIDI 60), no envelopes."""
    assert song.channels <= 16
    order = list(song.order) + [255] * (1 + len(song.order) % 2)   # an even count, ended by 255
    n_inst, n_pat = len(song.instruments), len(song.patterns)
    out = bytearray(_name(song.title, 28) + bytes([0x1A, 16, 0, 0]))
    out += struct.pack("<HHHHHH", len(order), n_inst, n_pat, 0, 0x1320, 2)
    out += b"SCRM" + bytes([64, song.speed, song.bpm, 0x80 | 48, 16, 252]) + bytes(8) + bytes(2)
    sides = [0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15]
    out += bytes(sides[:song.channels] + [255] * (32 - song.channels))
    out += bytes(order)
    pointers_at = len(out)
    out += bytes(2 * (n_inst + n_pat))
    pans = [3, 12, 5, 10, 7, 8, 4, 11, 6, 9, 2, 13, 1, 14, 0, 15]
    out += bytes([0x20 | pans[i] if i < song.channels else 0 for i in range(32)])
    pointers = []
    headers = []
    for inst in song.instruments:
        pointers.append(_para(out))
        headers.append(len(out))
        out += bytes(80)
    for pattern in song.patterns:
        pointers.append(_para(out))
        data = bytearray()
        for row in pattern:
            for ch, cell in enumerate(row):
                data += _s3m_cell(ch, cell)
            data.append(0)
        out += struct.pack("<H", len(data) + 2) + data
    for inst, at in zip(song.instruments, headers):
        samples, loop_start, loop_len = inst.make(XM_RATE, CYCLE * 4)
        raw = (np.clip(np.round(np.asarray(samples) * 127), -128, 127).astype(np.int16) + 128).astype(np.uint8)
        para = _para(out)
        out += raw.tobytes()
        head = struct.pack("<B12sBHIII", 1, _name(inst.name.replace(" ", "")[:8] + ".smp", 12), para >> 16,
                           para & 0xFFFF, len(raw), loop_start, loop_start + loop_len)
        head += struct.pack("<BBBBI", inst.volume, 0, 0, 1 if loop_len else 0, XM_RATE) + bytes(12)
        head += _name(inst.name, 28) + b"SCRS"
        assert len(head) == 80
        out[at:at + 80] = head
    struct.pack_into(f"<{len(pointers)}H", out, pointers_at, *pointers)
    with open(path, "wb") as f:
        f.write(out)


S3M_EFFECTS = {0x0: 10}   # our arpeggio (MOD effect 0) is S3M's J


def _s3m_cell(channel, cell):
    what, body = channel, bytearray()
    if cell.note is not None or cell.inst:
        what |= 32
        if cell.note == NOTE_OFF:
            note = 254
        elif cell.note is None:
            note = 255
        else:
            note = ((cell.note // 12 - 1) << 4) | (cell.note % 12)
        body += bytes([note, cell.inst])
    if cell.vol is not None:
        what |= 64
        body.append(cell.vol)
    if cell.fx or cell.param:
        what |= 128
        body += bytes([S3M_EFFECTS[cell.fx], cell.param])
    return bytes([what]) + body if what != channel else b""
