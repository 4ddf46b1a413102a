"""Sound effects and announcer lines of sfx.dat, written as MP3 files into OUT/sfx/."""
import os
import subprocess
import sys

import numpy as np

import audio
from audio import RATE, biquad, normalize, place, seconds

KBPS = 48

# Announcer lines: file stem, text, espeak-ng voice, words per minute, pitch.
VOICE_LINES = [
    ("intro_voice", "Welcome to Wimblo! Get your captions ready.", "en-us+m3", 150, 42),
    ("final_round", "Final round!", "en-us+m3", 135, 38),
    ("LookWhoMovesUpTheRanks", "Look who moves up the ranks!", "en-us+m3", 150, 45),
    ("WeHaveATokenWinner", "We have a token winner!", "en-us+m3", 145, 45),
]


def speak(text, voice, wpm, pitch, tmp, name):
    path = os.path.join(tmp, name + ".raw.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(wpm), "-p", str(pitch), "-w", path, text],
                   check=True)
    signal, rate = audio.read_wav(path)
    assert rate == RATE, rate
    return signal


def announcer(text, voice, wpm, pitch, tmp, name):
    dry = os.path.join(tmp, name + ".dry.wav")
    wet = os.path.join(tmp, name + ".wav")
    audio.write_wav(dry, normalize(speak(text, voice, wpm, pitch, tmp, name)))
    # A small hall and a touch of bass make the synthetic voice sound like a game-show host.
    audio.sox(dry, wet, "bass", "+4", "reverb", "35", "50", "60", "pad", "0.05", "0.4",
              "gain", "-n", "-1")
    return wet


def bell(freq, length, rng_phase=0.0):
    t = seconds(length)
    partials = [(1.0, 1.0, 2.2), (2.76, 0.45, 4.0), (5.4, 0.25, 7.0), (8.93, 0.1, 10.0)]
    out = np.zeros(len(t))
    for ratio, amp, decay in partials:
        out += amp * np.sin(2 * np.pi * freq * ratio * t + rng_phase) * np.exp(-decay * t)
    attack = np.minimum(1.0, t / 0.003)
    return out * attack


def bling1(rng):
    out = np.zeros(int(1.6 * RATE))
    place(out, bell(1318.5, 1.4), 0.0)
    place(out, 0.8 * bell(1975.5, 1.3, 0.5), 0.09)
    return normalize(out, 0.8)


def click(freq, decay, rng, length=0.06):
    t = seconds(length)
    noise = rng.uniform(-1, 1, len(t)) * np.exp(-t * 900)
    tone = np.sin(2 * np.pi * freq * t) * np.exp(-t * decay)
    return biquad(noise, "bandpass", freq, 4.0) * 2.0 + 0.6 * tone


def clock3(rng):
    # Tick at 0, tock at half a second, over before the next one-second tick of the game clock
    # (with the encoder's padding too), so every tick of the countdown restarts it on the beat.
    out = np.zeros(int(0.85 * RATE))
    place(out, click(3200, 160, rng), 0.0)
    place(out, 0.85 * click(2300, 140, rng), 0.5)
    return normalize(out, 0.7)


def chfx1(rng):
    # A rising, shimmering swish for a picture fading in.
    length = 0.9
    t = seconds(length)
    noise = rng.uniform(-1, 1, len(t))
    env = np.sin(np.pi * np.minimum(1.0, t / length)) ** 2
    swish = np.zeros(len(t))
    block = 512
    for start in range(0, len(t), block):
        centre = 600 + 5000 * (start / len(t)) ** 1.5
        seg = noise[max(0, start - 64): start + block]
        filtered = biquad(seg, "bandpass", centre, 2.5)
        swish[start: start + block] = filtered[-len(noise[start: start + block]):]
    out = swish * env * 1.5
    for i, f in enumerate([1760, 2217, 2637, 3520]):
        place(out, 0.18 * bell(f, 0.5), 0.25 + 0.12 * i)
    return normalize(out, 0.75)


def crowd(words, tmp, name, rng, people, spread, pitch_range, wpm_range):
    voices = ["en-us+m1", "en-us+m2", "en-us+m4", "en-us+m5", "en-us+f1", "en-us+f2", "en-us+f3",
              "en-us+f4", "en-gb+m3", "en-gb+f2", "en-us+m6", "en-gb+m7"]
    lines = []
    for i in range(people):
        voice = voices[i % len(voices)]
        pitch = int(rng.integers(*pitch_range))
        wpm = int(rng.integers(*wpm_range))
        word = words[i % len(words)]
        lines.append((float(rng.uniform(0, spread)), float(rng.uniform(0.5, 1.0)),
                      speak(word, voice, wpm, pitch, tmp, f"{name}{i}")))
    length = max(at + len(sig) / RATE for at, _, sig in lines) + 0.1
    out = np.zeros(int(length * RATE))
    for at, gain, sig in lines:
        place(out, gain * sig, at)
    return out


def breath(rng, length, centre):
    t = seconds(length)
    noise = rng.uniform(-1, 1, len(t))
    env = np.minimum(1.0, t / 0.04) * np.exp(-t * 5)
    return biquad(noise, "bandpass", centre, 1.2) * env


def gasp(tmp, rng):
    out = crowd(["oh!", "ooh!", "oh!", "whoa!"], tmp, "gasp", rng, 10, 0.15, (55, 90), (170, 230))
    for _ in range(8):
        place(out, 0.15 * breath(rng, 0.5, float(rng.uniform(900, 2200))), float(rng.uniform(0, 0.1)))
    fade = np.linspace(1.0, 0.0, len(out)) ** 0.5
    return normalize(out * fade, 0.8)


def boo2(tmp, rng):
    out = crowd(["booo", "boooo", "buuu"], tmp, "boo", rng, 12, 0.3, (10, 40), (60, 90))
    # Drawn out and a little lower: a grumbling crowd, not a row of single words.
    short, long = os.path.join(tmp, "boo_short.wav"), os.path.join(tmp, "boo_long.wav")
    audio.write_wav(short, normalize(out))
    audio.sox(short, long, "tempo", "-s", "0.55", "pitch", "-200")
    out, _ = audio.read_wav(long)
    t = np.arange(len(out)) / RATE
    env = np.minimum(1.0, t / 0.1) * np.minimum(1.0, (t[-1] - t) / 0.4)
    return normalize(biquad(out, "lowpass", 2500, 0.7) * env, 0.8)


def clap3(rng):
    length = 2.6
    out = np.zeros(int(length * RATE))
    for _ in range(14):
        rate = float(rng.uniform(3.5, 5.5))
        at = float(rng.uniform(0, 0.25))
        loud = float(rng.uniform(0.4, 1.0))
        centre = float(rng.uniform(900, 2600))
        while at < length - 0.1:
            n = int(0.03 * RATE)
            tt = np.arange(n) / RATE
            burst = rng.uniform(-1, 1, n) * np.exp(-tt * float(rng.uniform(120, 220)))
            place(out, loud * biquad(burst, "bandpass", centre, 1.5), at)
            at += 1.0 / rate + float(rng.normal(0, 0.012))
    t = np.arange(len(out)) / RATE
    env = np.minimum(1.0, t / 0.15) * np.clip((length - t) / 0.9, 0, 1)
    return normalize(out * env, 0.8)


def mention(rng):
    # Two soft, quick notes rising a fifth: someone said your name. Short and quieter than the game's
    # cues, so that it never covers the announcer.
    out = np.zeros(int(0.55 * RATE))
    place(out, 0.7 * bell(987.8, 0.35), 0.0)
    place(out, bell(1480.0, 0.45), 0.11)
    t = np.arange(len(out)) / RATE
    fade = np.clip((0.55 - t) / 0.15, 0, 1)
    return normalize(biquad(out * fade, "lowpass", 6000, 0.7), 0.6)


def main(out_dir):
    sfx = os.path.join(out_dir, "sfx")
    os.makedirs(sfx, exist_ok=True)
    tmp = audio.tmpdir(os.path.join(out_dir, ".work", "sfx"))
    wavs = {}
    for stem, text, voice, wpm, pitch in VOICE_LINES:
        wavs[stem] = announcer(text, voice, wpm, pitch, tmp, stem)
    effects = {
        "bling1": lambda rng: bling1(rng),
        "clock3": lambda rng: clock3(rng),
        "chfx1": lambda rng: chfx1(rng),
        "gasp": lambda rng: gasp(tmp, rng),
        "clap3": lambda rng: clap3(rng),
        "boo2": lambda rng: boo2(tmp, rng),
        # New cues go last: each effect's seed is its place in this list.
        "mention": lambda rng: mention(rng),
    }
    for seed, (stem, make) in enumerate(effects.items()):
        path = os.path.join(tmp, stem + ".wav")
        audio.write_wav(path, make(np.random.default_rng(1000 + seed)))
        wavs[stem] = path
    for stem, path in wavs.items():
        audio.to_mp3(path, os.path.join(sfx, stem + ".mp3"), KBPS)


if __name__ == "__main__":
    main(sys.argv[1])
