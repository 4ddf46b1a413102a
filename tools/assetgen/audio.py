"""Shared audio helpers: float signals as numpy arrays, WAV writing, filters, MP3 encoding."""
import os
import subprocess
import wave

import numpy as np

RATE = 22050


def write_wav(path, signal, rate=RATE):
    """Writes a mono (1-D) or stereo (N x 2) float signal in -1..1 as 16-bit PCM."""
    data = np.clip(np.asarray(signal, dtype=np.float64), -1.0, 1.0)
    channels = 1 if data.ndim == 1 else data.shape[1]
    pcm = np.round(data * 32767.0).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        frames = w.readframes(w.getnframes())
        rate, channels = w.getframerate(), w.getnchannels()
    data = np.frombuffer(frames, dtype="<i2").astype(np.float64) / 32768.0
    if channels > 1:
        data = data.reshape(-1, channels)
    return data, rate


def to_mp3(wav_path, mp3_path, kbps, mono=True):
    """Encodes with LAME at a constant bit rate; no ID3 tag, so the bytes depend on the audio only."""
    mode = ["-m", "m"] if mono else ["-m", "j"]
    subprocess.run(["lame", "--quiet", "--noreplaygain", "-b", str(kbps), *mode, wav_path, mp3_path],
                   check=True)


def sox(*args):
    # -R: repeatable random numbers, -D: no dither, so the output is the same on every run.
    subprocess.run(["sox", "-V1", "-R", "-D", *args], check=True)


def seconds(t, rate=RATE):
    return np.arange(int(round(t * rate))) / rate


def normalize(signal, peak=0.89):
    m = np.max(np.abs(signal))
    return signal if m == 0 else signal * (peak / m)


def biquad(signal, kind, freq, q, rate=RATE):
    """RBJ cookbook biquad ("lowpass", "highpass", "bandpass"), run sample by sample."""
    w0 = 2 * np.pi * freq / rate
    alpha = np.sin(w0) / (2 * q)
    cw = np.cos(w0)
    if kind == "lowpass":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
    elif kind == "highpass":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
    else:
        b = [alpha, 0.0, -alpha]
    a0, a1, a2 = 1 + alpha, -2 * cw, 1 - alpha
    b0, b1, b2 = b[0] / a0, b[1] / a0, b[2] / a0
    a1, a2 = a1 / a0, a2 / a0
    out = np.empty(len(signal))
    x1 = x2 = y1 = y2 = 0.0
    for i, x in enumerate(signal.tolist()):
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        out[i] = y
        x2, x1, y2, y1 = x1, x, y1, y
    return out


def place(dest, signal, at, rate=RATE):
    """Adds signal into dest starting at time `at` (seconds), clipped to dest's length."""
    start = int(round(at * rate))
    end = min(len(dest), start + len(signal))
    if end > start:
        dest[start:end] += signal[: end - start]


def tmpdir(base):
    path = os.path.join(base, "tmp")
    os.makedirs(path, exist_ok=True)
    return path
