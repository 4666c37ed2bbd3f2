#!/usr/bin/env python3
"""Writes the song files that ship with tunedeck.

Run it from anywhere; it rewrites the .sng files beside itself. The files are
committed, so building never needs this script.

A melody is a string of notes "<name><octave><length>" separated by blanks:
name C C# D D# E F F# G G# A A# B, or R for a rest (no octave then); octave
1-6 as the song editor numbers them (octave 3 holds middle C and A = 440 Hz);
length w h q e s t x (whole to sixty-fourth), a trailing "." for dotted.
"""

from pathlib import Path

# Base frequencies of the note table, written as the song file writer writes them.
BASE = {
    "C": "32.7", "C#": "35", "D": "36.7", "D#": "38.9", "E": "41.2", "F": "43.65",
    "F#": "46.25", "G": "49", "G#": "51.925", "A": "55", "A#": "58.275", "B": "62",
}
# Lengths in clock ticks of 1/18.2 s.
LENGTH = {
    "w": "36", "h": "18", "q": "9", "e": "4.5", "s": "2.25", "t": "1.125", "x": ".5625",
    "h.": "27", "q.": "13.5", "e.": "6.75",
}


def note_line(token):
    if token.startswith("R"):
        return "0,0," + LENGTH[token[1:]]
    name = token[:2] if len(token) > 1 and token[1] == "#" else token[:1]
    octave = int(token[len(name)])
    if not 1 <= octave <= 6:
        raise ValueError(token)
    return "%s,%d,%s" % (BASE[name], 2 ** octave, LENGTH[token[len(name) + 1:]])


def song(*melodies):
    return [note_line(t) for melody in melodies for t in melody.split()]


ODE_TO_JOY = song(
    "E3q E3q F3q G3q G3q F3q E3q D3q C3q C3q D3q E3q E3q. D3e D3h",
    "E3q E3q F3q G3q G3q F3q E3q D3q C3q C3q D3q E3q D3q. C3e C3h",
    "D3q D3q E3q C3q D3q E3e F3e E3q C3q D3q E3e F3e E3q D3q C3q D3q G2h",
    "E3q E3q F3q G3q G3q F3q E3q D3q C3q C3q D3q E3q D3q. C3e C3h",
)

TWINKLE = song(
    "C3q C3q G3q G3q A3q A3q G3h F3q F3q E3q E3q D3q D3q C3h",
    "G3q G3q F3q F3q E3q E3q D3h G3q G3q F3q F3q E3q E3q D3h",
    "C3q C3q G3q G3q A3q A3q G3h F3q F3q E3q E3q D3q D3q C3h",
)

FRERE_JACQUES = song(
    "C3q D3q E3q C3q C3q D3q E3q C3q",
    "E3q F3q G3h E3q F3q G3h",
    "G3e A3e G3e F3e E3q C3q G3e A3e G3e F3e E3q C3q",
    "C3q G2q C3h C3q G2q C3h",
)

GREENSLEEVES = song(
    "A3q C4h D4q E4q. F4e E4q D4h B3q G3q. A3e B3q C4h A3q",
    "A3q. G#3e A3q B3h G#3q E3h A3q C4h D4q E4q. F4e E4q",
    "D4h B3q G3q. A3e B3q C4q. B3e A3q G#3q. F#3e G#3q A3h.",
    "G4h. G4q. F#4e E4q D4h B3q G3q. A3e B3q C4h A3q",
    "A3q. G#3e A3q B3h G#3q E3h. G4h. G4q. F#4e E4q",
    "D4h B3q G3q. A3e B3q C4q. B3e A3q G#3q. F#3e G#3q A3h.",
)

AMAZING_GRACE = song(
    "D3q G3h B3e G3e B3h A3q G3h E3q D3h D3q",
    "G3h B3e G3e B3h A3q D4h. D4h B3q",
    "D4h B3e G3e B3h A3q G3h E3q D3h D3q",
    "G3h B3e G3e B3h A3q G3h.",
)

SAINTS = song(
    "Rq C3q E3q F3q G3w Rq C3q E3q F3q G3w",
    "Rq C3q E3q F3q G3h E3h C3h E3h D3w",
    "Rq E3q E3q D3q C3h. C3q E3h G3h G3q F3h.",
    "Rq E3q F3q G3h E3h C3h D3h C3w",
)

MARY = song(
    "E3q D3q C3q D3q E3q E3q E3h D3q D3q D3h E3q G3q G3h",
    "E3q D3q C3q D3q E3q E3q E3q E3q D3q D3q E3q D3q C3w",
)

YANKEE_DOODLE = song(
    "C3q C3q D3q E3q C3q E3q D3q G2q C3q C3q D3q E3q C3h B2h",
    "C3q C3q D3q E3q F3q E3q D3q C3q B2q G2q A2q B2q C3h C3h",
    "A3q. B3e A3q G3q A3q B3q C4h G3q. A3e G3q F3q E3h G3h",
    "A3q. B3e A3q G3q A3q B3q C4q A3q G3q C4q B3q D4q C4h C4h",
)

JINGLE_BELLS = song(
    "E3q E3q E3h E3q E3q E3h E3q G3q C3q. D3e E3w",
    "F3q F3q F3q. F3e F3q E3q E3q E3e E3e E3q D3q D3q E3q D3h G3h",
    "E3q E3q E3h E3q E3q E3h E3q G3q C3q. D3e E3w",
    "F3q F3q F3q. F3e F3q E3q E3q E3e E3e G3q G3q F3q D3q C3w",
)

FUR_ELISE_PHRASE = (
    "E4s D#4s E4s D#4s E4s B3s D4s C4s A3e Rs C3s E3s A3s B3e Rs E3s G#3s B3s C4e Rs E3s "
    "E4s D#4s E4s D#4s E4s B3s D4s C4s A3e Rs C3s E3s A3s B3e Rs E3s C4s B3s"
)
FUR_ELISE = song(FUR_ELISE_PHRASE + " A3e Rs", FUR_ELISE_PHRASE + " A3q.")


def chromatic(octave, upward=True):
    names = list(BASE)
    if not upward:
        names.reverse()
    return " ".join("%s%d%s" % (n, octave, "t") for n in names)


# Sound effects: a siren, a bouncing ball, a laser, a telephone, an alarm and a fanfare.
EFFECTS = song(
    # Siren: up and down through two octaves, twice.
    " ".join([chromatic(3), chromatic(4), chromatic(4, False), chromatic(3, False)] * 2),
    "Rq",
    # Bouncing ball: each bounce lower and shorter than the one before.
    "C5q Rq. C5q Rq C5e Re. C5e Re C5s Rs C5s Rt C5t Rt C5t Rx C5x Rx C5x",
    "Rh",
    # Laser: falling thirty-seconds, three shots.
    " ".join(["B6x A#6x A6x G#6x G6x F#6x F6x E6x D#6x D6x C#6x C6x B5x A5x G5x F5x E5x D5x C5x Re"] * 3),
    "Rq",
    # Telephone: two rings of a fast trill.
    " ".join(["A4x F#4x"] * 16) + " Rq " + " ".join(["A4x F#4x"] * 16),
    "Rh",
    # Alarm: a high and a low tone in turn.
    " ".join(["C5e G4e"] * 6),
    "Rh",
    # Fanfare to finish.
    "G3e. G3s C4e. C4s E4e. E4s G4q. E4e G4h.",
)

SONGS = {
    "odejoy": ODE_TO_JOY,
    "twinkle": TWINKLE,
    "jacques": FRERE_JACQUES,
    "greenslv": GREENSLEEVES,
    "amazing": AMAZING_GRACE,
    "saints": SAINTS,
    "mary": MARY,
    "yankee": YANKEE_DOODLE,
    "jingle": JINGLE_BELLS,
    "elise": FUR_ELISE,
    "effects": EFFECTS,
}


def main():
    here = Path(__file__).resolve().parent
    for name, lines in SONGS.items():
        (here / (name + ".sng")).write_bytes("".join(line + "\r\n" for line in lines).encode("ascii"))


if __name__ == "__main__":
    main()
