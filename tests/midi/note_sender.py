#!/usr/bin/python3
"""A MIDI keyboard for the tests: a JACK client with one MIDI output port.

Reads commands from standard input, one a line:
  connect PORT   connects its output to PORT and answers "connected" once
                 the connection is in force (see await), else "not connected"
  await PORT     answers "connected" once its output is connected to PORT
                 (by anyone) and the server has run two cycles since, so a
                 note sent next goes through; "not connected" after 5 s
  NOTE           plays a note-on of NOTE (velocity 100) and, a cycle later,
                 its note-off; answers "sent NOTE NANOS", NANOS being the
                 steady clock (CLOCK_MONOTONIC) when the note-on was written
  flood NOTE N   from the next cycle on, N note-ons of NOTE (each with its
                 note-off) in every cycle; answers "flooding"
  stop           ends the flood; answers "stopped COUNT", the note-ons it wrote
Answers "ready" once its port is up.
"""
import sys
import threading
import time

import jack

client = jack.Client(sys.argv[1], no_start_server=True)
port = client.midi_outports.register("out")
lock = threading.Lock()
pending = []   # events for the next cycles, one a cycle
written = []   # (note, nanos) of the note-ons written
written_event = threading.Condition(lock)
flooding = [None, 0, 0]   # note, note-ons per cycle, note-ons written
cycles = 0     # process cycles run, for waits on the server's graph
cycle_event = threading.Condition(lock)
# A bound on a wait for the server, far beyond a cycle of the dummy driver.
AWAIT_SECONDS = 5.0


@client.set_process_callback
def process(frames):
    global cycles
    port.clear_buffer()
    with lock:
        cycles += 1
        cycle_event.notify_all()
        if flooding[0] is not None:
            for i in range(flooding[1]):
                port.write_midi_event(2 * i, bytes([0x90, flooding[0], 100]))
                port.write_midi_event(2 * i + 1, bytes([0x80, flooding[0], 64]))
            flooding[2] += flooding[1]
            return
        if pending:
            event = pending.pop(0)
            port.write_midi_event(0, event)
            if event[0] & 0xF0 == 0x90:
                written.append((event[1], time.monotonic_ns()))
                written_event.notify_all()


def connected_to(name):
    return any(other.name == name for other in port.connections)


def await_connection(name):
    """A connection is made on the server at once but carried into the
    running graph at a cycle's start: it is in force once the port lists it
    and two cycles have begun since."""
    deadline = time.monotonic() + AWAIT_SECONDS
    with lock:
        while not connected_to(name):
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            cycle_event.wait(left)
        seen = cycles
        while cycles < seen + 2:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            cycle_event.wait(left)
    return True


client.activate()
print("ready", flush=True)
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "connect":
        client.connect(port, words[1])
    if words[0] in ("connect", "await"):
        print("connected" if await_connection(words[1]) else "not connected", flush=True)
        continue
    if words[0] == "flood":
        with lock:
            flooding[:] = [int(words[1]), int(words[2]), 0]
        print("flooding", flush=True)
        continue
    if words[0] == "stop":
        with lock:
            count = flooding[2]
            flooding[:] = [None, 0, 0]
        print("stopped %d" % count, flush=True)
        continue
    note = int(words[0])
    with lock:
        pending.append(bytes([0x90, note, 100]))
        pending.append(bytes([0x80, note, 64]))
        while not written or written[-1][0] != note:
            written_event.wait()
        sent = written.pop()
    print("sent %d %d" % sent, flush=True)
