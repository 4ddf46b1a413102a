"""Our own music: synthesized instruments and generated arrangements, written as MOD and XM modules,
plus one track rendered through libopenmpt's player and encoded as MP3."""
import os
import subprocess
import sys

import numpy as np

import audio
from tracker import NOTE_OFF, Cell, Instrument, Song, empty_pattern, write_mod, write_s3m, write_xm

# ---------------------------------------------------------------- instruments


def tone(harmonics, loop_cycles, attack_cycles=0, decay=0.0, detune=False):
    """A pitched sample: an optional decaying attack part, then a loop of whole cycles."""
    def make(rate, cycle):
        total = attack_cycles + loop_cycles
        n = np.arange(total * cycle)
        phase = 2 * np.pi * n / cycle
        wave = sum(a * np.sin(h * phase) for h, a in harmonics)
        if detune:
            # A second voice with one extra cycle per loop: a slow chorus that still loops seamlessly.
            loop_phase = 2 * np.pi * n * (loop_cycles + 1) / (loop_cycles * cycle)
            wave = wave + 0.7 * sum(a * np.sin(h * loop_phase) for h, a in harmonics)
        level = np.ones(len(n))
        if attack_cycles:
            k = attack_cycles * cycle
            level[:k] = 1.0 - (1.0 - decay) * (np.arange(k) / k)
            level[k:] = decay
        wave = wave * level
        wave /= max(1e-9, np.max(np.abs(wave)))
        return wave * 0.95, attack_cycles * cycle, loop_cycles * cycle
    return make


def octave_down(make):
    return lambda rate, cycle: make(rate, cycle * 2)


def pluck(seed, seconds=0.7):
    def make(rate, cycle):
        rng = np.random.default_rng(seed)
        n = int(seconds * rate)
        buf = list(rng.uniform(-1, 1, cycle))
        out = np.empty(n)
        for i in range(n):
            j = i % cycle
            nxt = buf[(j + 1) % cycle]
            out[i] = buf[j]
            buf[j] = 0.996 * 0.5 * (buf[j] + nxt)
        out *= np.minimum(1.0, np.arange(n)[::-1] / (0.05 * rate))
        return out / np.max(np.abs(out)) * 0.9, 0, 0
    return make


def kick(rate, cycle):
    t = np.arange(int(0.35 * rate)) / rate
    freq = 45 + 110 * np.exp(-t * 28)
    phase = 2 * np.pi * np.cumsum(freq) / rate
    return np.sin(phase) * np.exp(-t * 9) * 0.98, 0, 0


def snare(rate, cycle):
    rng = np.random.default_rng(7)
    t = np.arange(int(0.25 * rate)) / rate
    noise = rng.uniform(-1, 1, len(t))
    noise = noise - 0.6 * np.concatenate(([0.0], noise[:-1]))   # tilt towards the highs
    body = np.sin(2 * np.pi * 185 * t) * np.exp(-t * 30)
    out = 0.6 * noise * np.exp(-t * 16) + 0.5 * body
    return out / np.max(np.abs(out)) * 0.9, 0, 0


def hat(rate, cycle):
    rng = np.random.default_rng(11)
    t = np.arange(int(0.08 * rate)) / rate
    noise = rng.uniform(-1, 1, len(t))
    noise = np.diff(noise, prepend=0.0)
    return noise * np.exp(-t * 60) / 2.0, 0, 0


SOFT = [(1, 1.0), (2, 0.35), (3, 0.18), (4, 0.08), (5, 0.05)]
ORGAN = [(1, 1.0), (2, 0.5), (3, 0.3), (4, 0.15), (6, 0.1), (8, 0.05)]
REED = [(1, 1.0), (3, 0.45), (5, 0.22), (7, 0.1), (2, 0.15)]
ROUND = [(1, 1.0), (2, 0.25), (3, 0.1)]

# ---------------------------------------------------------------- harmony and melody

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
DORIAN = [0, 2, 3, 5, 7, 9, 10]
RHYTHMS = [
    [(0, 4), (4, 2), (6, 2), (8, 4), (12, 4)],
    [(0, 2), (2, 2), (4, 4), (8, 2), (10, 2), (12, 4)],
    [(0, 6), (6, 2), (8, 6), (14, 2)],
    [(0, 3), (3, 3), (6, 2), (8, 8)],
    [(0, 2), (2, 2), (4, 2), (6, 2), (8, 4), (12, 2), (14, 2)],
]
CADENCE = [(0, 12), (12, 4)]


class Key:
    def __init__(self, tonic, scale):
        self.tonic, self.scale = tonic, scale
        self.notes = sorted(tonic + 12 * o + s for o in range(-3, 4) for s in scale)

    def chord(self, degree):
        """Root, third, fifth of the triad on a scale degree (1-based), root in octave 4."""
        idx = self.notes.index(self.tonic) + degree - 1
        return [self.notes[idx], self.notes[idx + 2], self.notes[idx + 4]]

    def step(self, note, steps):
        i = min(range(len(self.notes)), key=lambda k: abs(self.notes[k] - note))
        return self.notes[max(0, min(len(self.notes) - 1, i + steps))]


def nearest(candidates, target):
    return min(candidates, key=lambda n: (abs(n - target), n))


def melody_bar(rng, key, chord, prev, rhythm, low, high):
    """Notes of one bar: chord tones on the strong beats, scale steps between them."""
    tones = [c + 12 * o for c in chord for o in (-1, 0, 1, 2) if low <= c + 12 * o <= high]
    notes = []
    for start, length in rhythm:
        if start % 8 == 0:
            note = nearest(tones, prev + int(rng.choice([-2, 0, 2, 3])))
        else:
            note = key.step(prev, int(rng.choice([-2, -1, -1, 1, 1, 2])))
            note = max(low, min(high, note))
        notes.append((start, length, note))
        prev = note
    return notes, prev


def phrase(rng, key, chords, low, high, start_note):
    """Four bars: a motif, an answer, the motif again on the new chord, a long closing note."""
    first = RHYTHMS[int(rng.integers(len(RHYTHMS)))]
    second = RHYTHMS[int(rng.integers(len(RHYTHMS)))]
    bars, prev = [], start_note
    for i, chord in enumerate(chords):
        rhythm = [first, second, first, CADENCE][i % 4]
        if i % 4 == 3:
            notes = [(0, 12, nearest([c + 12 * o for c in chord[:2] for o in (0, 1)], prev)),
                     (12, 4, None)]
            prev = notes[0][2]
        else:
            notes, prev = melody_bar(rng, key, chord, prev, rhythm, low, high)
        bars.append(notes)
    return bars

# ---------------------------------------------------------------- arrangement


def put(pattern, row, channel, **fields):
    pattern[row][channel] = Cell(**fields)


class Arranger:
    """Turns sections (chord degrees + which parts play) into patterns for a channel layout."""

    def __init__(self, key, layout, inst, seed, melody_range):
        self.key, self.layout, self.inst = key, layout, inst
        self.rng = np.random.default_rng(seed)
        self.low, self.high = melody_range
        self.melodies = {}

    def pattern(self, degrees, parts, melody=None):
        lay = self.layout
        pat = empty_pattern(lay["channels"])
        chords = [self.key.chord(d) for d in degrees]
        if melody is not None and melody not in self.melodies:
            self.melodies[melody] = phrase(self.rng, self.key, chords, self.low, self.high,
                                           (self.low + self.high) // 2)
        for bar, chord in enumerate(chords):
            base = bar * 16
            if "bass" in parts:
                self.bass(pat, base, chord, parts["bass"])
            if "chords" in parts:
                self.chords(pat, base, chord, parts["chords"])
            if "drums" in parts:
                self.drums(pat, base, parts["drums"], bar)
            if "arp" in parts and "arp" in lay:
                self.arp(pat, base, chord)
            if melody is not None:
                for start, length, note in self.melodies[melody][bar]:
                    ch = lay["lead"]
                    if note is None:
                        put(pat, base + start, ch, note=NOTE_OFF)
                    else:
                        put(pat, base + start, ch, note=note, inst=self.inst["lead"],
                            vol=parts.get("lead_vol", 44))
        return pat

    def bass(self, pat, base, chord, style):
        root = chord[0] - 24 if chord[0] - 24 >= 36 else chord[0] - 12
        fifth = root + 7
        hits = {"hold": [(0, root)], "pulse": [(0, root), (6, root), (8, root + 12), (12, fifth),
                                               (14, root)],
                "walk": [(0, root), (4, fifth), (8, root + 12), (12, fifth)]}[style]
        for row, note in hits:
            put(pat, base + row, self.layout["bass"], note=note + self.layout["bass_shift"],
                inst=self.inst["bass"], vol=52)

    def chords(self, pat, base, chord, vol):
        chans = self.layout["chords"]
        if len(chans) == 1:
            # One channel: the chord as an arpeggio effect, repeated on every row it sounds.
            ch = chans[0]
            arp = ((chord[1] - chord[0]) << 4) | (chord[2] - chord[0])
            for row in range(16):
                cell = Cell(fx=0x0, param=arp)
                if row == 0:
                    cell.note, cell.inst = chord[0], self.inst["pad"]
                pat[base + row][ch] = cell
            pat[base][ch].vol = vol   # MOD drops it (its effect slot carries the arpeggio)
        else:
            for ch, note in zip(chans, chord):
                put(pat, base, ch, note=note, inst=self.inst["pad"], vol=vol)

    def drums(self, pat, base, style, bar):
        lay = self.layout
        kick = [0, 8] + ([10] if style == "busy" and bar % 2 else [])
        snare = [4, 12] if style != "light" else [12]
        for row in range(16):
            if row in kick:
                put(pat, base + row, lay["drums"], note=60, inst=self.inst["kick"], vol=60)
            elif row in snare:
                put(pat, base + row, lay["drums"], note=60, inst=self.inst["snare"], vol=44)
            elif row % 2 == 0:
                ch = lay.get("hats", lay["drums"])
                put(pat, base + row, ch, note=72, inst=self.inst["hat"], vol=26 if row % 4 else 34)

    def arp(self, pat, base, chord):
        up = chord + [chord[0] + 12]
        for i, row in enumerate(range(0, 16, 2)):
            put(pat, base + row, self.layout["arp"], note=up[[0, 1, 2, 3, 2, 1, 2, 3][i]] + 12,
                inst=self.inst["pluck"], vol=22)


def build(title, channels, speed, bpm, instruments, arranger, sections, order):
    patterns, index = [], {}
    for name in order:
        if name not in index:
            degrees, parts, melody = sections[name]
            index[name] = len(patterns)
            patterns.append(arranger.pattern(degrees, parts, melody))
    return Song(title, channels, speed, bpm, instruments, patterns, [index[n] for n in order])


def sunny_lobby():
    """A bright C major tune for four channels (MOD)."""
    instruments = [
        Instrument("bass", octave_down(tone(ROUND, 16, 4, 0.7)), volume=64),
        Instrument("chord organ", tone(ORGAN, 128, detune=True), volume=40),
        Instrument("lead reed", tone(REED, 32, 8, 0.75), volume=56),
        Instrument("kick", kick), Instrument("snare", snare, volume=48), Instrument("hat", hat, volume=40),
    ]
    inst = {"bass": 1, "pad": 2, "lead": 3, "kick": 4, "snare": 5, "hat": 6}
    layout = {"channels": 4, "bass": 0, "bass_shift": 12, "chords": [1], "lead": 2, "drums": 3}
    arr = Arranger(Key(60, MAJOR), layout, inst, seed=2024, melody_range=(64, 81))
    sections = {
        "intro": ([1, 6, 4, 5], {"bass": "hold", "chords": 30}, None),
        "A": ([1, 5, 6, 4], {"bass": "pulse", "chords": 26, "drums": "plain"}, "a"),
        "A2": ([1, 5, 6, 4], {"bass": "pulse", "chords": 26, "drums": "busy"}, "a2"),
        "B": ([4, 5, 3, 6], {"bass": "walk", "chords": 28, "drums": "plain"}, "b"),
        "B2": ([4, 5, 1, 1], {"bass": "walk", "chords": 28, "drums": "busy"}, "b2"),
        "break": ([6, 4, 1, 5], {"bass": "hold", "chords": 30, "drums": "light"}, None),
    }
    order = ["intro", "A", "A2", "B", "B2", "A", "A2", "break", "B", "B2", "A2", "break"]
    return build("Sunny Lobby", 4, 6, 125, instruments, arr, sections, order)


def xm_instruments():
    return [
        Instrument("bass", octave_down(tone(ROUND, 16, 4, 0.7)), volume=64,
                   envelope=[(0, 64), (20, 48)], sustain=1, release=1500),
        Instrument("warm pad", tone(SOFT, 128, detune=True), volume=44,
                   envelope=[(0, 0), (12, 64), (40, 50)], sustain=2, release=300, pan=128),
        Instrument("lead", tone(REED, 32, 8, 0.7), volume=52,
                   envelope=[(0, 64), (12, 44)], sustain=1, release=900, pan=150),
        Instrument("kick", kick), Instrument("snare", snare, volume=48),
        Instrument("hat", hat, volume=36, pan=170),
        Instrument("pluck", pluck(5), volume=48, pan=90),
    ]


XM_INST = {"bass": 1, "pad": 2, "lead": 3, "kick": 4, "snare": 5, "hat": 6, "pluck": 7}
XM_LAYOUT = {"channels": 8, "bass": 0, "bass_shift": 12, "chords": [1, 2, 3], "lead": 4,
             "drums": 5, "hats": 6, "arp": 7}


def evening_breeze():
    """A calm A minor tune for eight channels (XM)."""
    arr = Arranger(Key(57, MINOR), XM_LAYOUT, XM_INST, seed=77, melody_range=(62, 81))
    sections = {
        "intro": ([1, 6, 3, 7], {"bass": "hold", "chords": 34, "arp": True}, None),
        "A": ([1, 6, 3, 7], {"bass": "walk", "chords": 30, "arp": True, "drums": "light"}, "a"),
        "A2": ([1, 6, 3, 7], {"bass": "walk", "chords": 30, "arp": True, "drums": "plain"}, "a2"),
        "B": ([4, 1, 6, 5], {"bass": "pulse", "chords": 32, "drums": "plain", "arp": True}, "b"),
        "B2": ([4, 7, 3, 3], {"bass": "pulse", "chords": 32, "drums": "busy", "arp": True}, "b2"),
    }
    order = ["intro", "A", "A2", "B", "B2", "A", "A2", "B", "B2", "intro"]
    return build("Evening Breeze", 8, 6, 100, xm_instruments(), arr, sections, order)


def caption_groove():
    """An upbeat D dorian groove, shipped as an MP3 rendering."""
    arr = Arranger(Key(62, DORIAN), XM_LAYOUT, XM_INST, seed=4242, melody_range=(62, 81))
    sections = {
        "intro": ([1, 4, 1, 4], {"bass": "pulse", "chords": 30, "drums": "light"}, None),
        "A": ([1, 4, 1, 4], {"bass": "pulse", "chords": 28, "drums": "busy", "arp": True}, "a"),
        "B": ([7, 4, 5, 1], {"bass": "walk", "chords": 30, "drums": "plain", "arp": True}, "b"),
        "B2": ([3, 4, 5, 5], {"bass": "walk", "chords": 30, "drums": "busy", "arp": True}, "b2"),
    }
    order = ["intro", "A", "B", "A", "B2", "A", "intro"]
    return build("Caption Groove", 8, 6, 116, xm_instruments(), arr, sections, order)


def night_owl():
    """A slow G major tune for eight channels without envelopes (S3M)."""
    arr = Arranger(Key(55, MAJOR), XM_LAYOUT, XM_INST, seed=909, melody_range=(62, 79))
    sections = {
        "intro": ([1, 4, 1, 5], {"bass": "hold", "chords": 36, "arp": True}, None),
        "A": ([1, 4, 6, 5], {"bass": "walk", "chords": 32, "arp": True, "drums": "light"}, "a"),
        "B": ([4, 5, 3, 6], {"bass": "walk", "chords": 32, "arp": True, "drums": "plain"}, "b"),
        "B2": ([2, 5, 1, 1], {"bass": "hold", "chords": 34, "arp": True, "drums": "light"}, "b2"),
    }
    order = ["intro", "A", "B", "A", "B2", "B", "A", "B2"]
    return build("Night Owl", 8, 6, 90, xm_instruments(), arr, sections, order)


def main(out_dir):
    music = os.path.join(out_dir, "music")
    os.makedirs(music, exist_ok=True)
    work = audio.tmpdir(os.path.join(out_dir, ".work", "music"))
    write_mod(sunny_lobby(), os.path.join(music, "sunny_lobby.mod"))
    write_xm(evening_breeze(), os.path.join(music, "evening_breeze.xm"))
    write_s3m(night_owl(), os.path.join(music, "night_owl.s3m"))
    groove = os.path.join(work, "caption_groove.xm")
    write_xm(caption_groove(), groove)
    rendered = groove + ".wav"
    subprocess.run(["openmpt123", "--quiet", "--render", "--force", "--samplerate", "44100",
                    "--no-float", "--dither", "0", groove], check=True, stdout=subprocess.DEVNULL)
    audio.to_mp3(rendered, os.path.join(music, "caption_groove.mp3"), 96, mono=False)


if __name__ == "__main__":
    main(sys.argv[1])
