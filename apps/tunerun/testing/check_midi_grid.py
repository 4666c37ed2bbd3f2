#!/usr/bin/python3
"""Reads tunerun's MIDI exports with mido and checks them against their songs.

Usage: check_midi_grid.py SONG_FOLDER MIDI_FOLDER NAME...

For each NAME, SONG_FOLDER/NAME.sng is the song and MIDI_FOLDER/NAME.mid its
export. Every sounding record's note must start where the steps of the
records before it end (a step is the length and a quarter of it, or one tick
for a one-tick record, at 480 ticks to a beat of 11.25 clock ticks), and end
at 4/5 of its own step; the file must say 4/4, 618132 us a beat, and carry
the song's name. Prints one line per fault and exits 1 if there was one.
"""
import sys

import mido

TICKS_PER_BEAT = 480
CLOCK_TICKS_PER_BEAT = 11.25


def steps_of(song_path):
    """(start, step, sounds) of each record, in MIDI ticks."""
    records = []
    place = 0.0
    with open(song_path, "rb") as song:
        for line in song.read().decode("ascii").split("\r\n"):
            if not line:
                continue
            base, octave, length = (float(field) for field in line.split(","))
            step = length if length == 1 else length * 1.25
            records.append((place, step, round(base * octave) != 0 and length > 0))
            place += step
    scale = TICKS_PER_BEAT / CLOCK_TICKS_PER_BEAT
    return [(start * scale, step * scale, sounds) for start, step, sounds in records], place * scale


def check(name, song_folder, midi_folder):
    faults = []
    records, end = steps_of(f"{song_folder}/{name}.sng")
    midi = mido.MidiFile(f"{midi_folder}/{name}.mid")
    if midi.ticks_per_beat != TICKS_PER_BEAT:
        faults.append(f"division {midi.ticks_per_beat}")
    now = 0
    ons, offs, metas = [], [], {}
    for message in midi.tracks[0]:
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            ons.append(now)
        elif message.type == "note_off" or message.type == "note_on":
            offs.append(now)
        elif message.is_meta:
            metas.setdefault(message.type, message)
        if message.type == "end_of_track" and now != round(end):
            faults.append(f"the track ends at {now}, the song at {end}")
    sounding = [(start, step) for start, step, sounds in records if sounds]
    if len(ons) != len(sounding):
        faults.append(f"{len(ons)} notes for {len(sounding)} sounding records")
    for on, off, (start, step) in zip(ons, offs, sounding):
        if on != start or start != int(start):
            faults.append(f"a note at {on}, its record at {start}")
        if off - on != round(step * 0.8):
            faults.append(f"the note at {on} ends at {off}, not at 4/5 of its step {step}")
    signature = metas.get("time_signature")
    if signature is None or (signature.numerator, signature.denominator) != (4, 4):
        faults.append(f"time signature {signature}")
    if metas.get("set_tempo") is None or metas["set_tempo"].tempo != 618132:
        faults.append(f"tempo {metas.get('set_tempo')}")
    if metas.get("track_name") is None or metas["track_name"].name != name:
        faults.append(f"track name {metas.get('track_name')}")
    return [f"{name}: {fault}" for fault in faults], ons


def main():
    song_folder, midi_folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    faults = []
    for name in names:
        found, ons = check(name, song_folder, midi_folder)
        faults += found
        if name == "twinkle":
            faults += [f"twinkle: a note at {on}, off the beat" for on in ons if on % TICKS_PER_BEAT != 0]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
