#!/usr/bin/env python3
"""Writes the sample sound that `make demo` plays: a short two-tone chime.

    python3 tools/make_sample_sound.py [output file]   (default: examples/sounds/KlcxSample.wav)

Plain PCM in RIFF chunks ("fmt " of 16 bytes, then "data", nothing else), 16-bit mono at
22050 samples per second, 0.6 seconds. Only the standard library is used; the output is the
same on every run.
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
SECONDS = 0.6
TONES = ((660.0, 0.0), (880.0, 0.15))  # frequency in Hz, start in seconds
DECAY = 6.0  # per second
PEAK = 0.45  # of full scale, for both tones together


def sample(t):
    value = 0.0
    for frequency, start in TONES:
        if t >= start:
            age = t - start
            value += math.sin(2 * math.pi * frequency * age) * math.exp(-DECAY * age)
    # A short fade-in and fade-out keep the ends free of clicks.
    edge = min(1.0, t / 0.005, (SECONDS - t) / 0.02)
    return value * edge * PEAK


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else
               Path(__file__).resolve().parent.parent / "examples/sounds/KlcxSample.wav")
    frames = bytearray()
    for i in range(int(RATE * SECONDS)):
        frames += struct.pack("<h", round(sample(i / RATE) * 32767))
    with wave.open(str(out), "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(bytes(frames))
    print(f"wrote {out} ({len(frames)} bytes of samples)")


if __name__ == "__main__":
    main()
