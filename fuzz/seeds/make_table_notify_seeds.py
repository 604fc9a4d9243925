#!/usr/bin/env python3
"""Writes the seeds of fuzz_table_notify: records of (id, length, body) as a
table in play would receive them. Run from the repository's top."""
import os
import struct

GAME_STARTED, GAME_RESULT = 211040, 211080
MJ_TILE_DISCARDED, MJ_OWN_HAND = 221170, 221200
MJ_TILE_DRAWN, MJ_TURN_TIMEOUT, MJ_PENG_MADE = 229160, 229165, 229185
MJ_FLOWER_REPLACED = 229210


def ints(count, **at):
    values = [0] * count
    for key, value in at.items():
        index = int(key[1:])
        if isinstance(value, (list, tuple)):
            values[index:index + len(value)] = value
        else:
            values[index] = value
    return struct.pack('<%di' % count, *values)


def record(msg_id, body):
    return struct.pack('<iH', msg_id, len(body)) + body


def start():
    hand = [0, 1, 2, 3, 4, 5, 42, 51, 80, 89, 76, 77, 36] + [-1] * 19
    return record(GAME_STARTED, ints(233, i11=0, i13=0, i49=[13, 13, 13, 13], i53=hand))


PLAY = [
    record(MJ_TILE_DRAWN, ints(3, i0=2, i1=55, i2=30)),
    record(MJ_TILE_DISCARDED, ints(22, i1=2, i21=55)),
    record(MJ_TILE_DRAWN, ints(3, i0=1, i1=60, i2=31)),
    record(MJ_FLOWER_REPLACED, ints(7, i3=1, i4=137, i5=-1, i6=0)),
    record(MJ_TILE_DRAWN, ints(3, i0=0, i1=10, i2=32)),
    record(MJ_FLOWER_REPLACED, ints(7, i3=0, i4=140, i5=12, i6=33)),
    record(MJ_TURN_TIMEOUT, b''),
]

HOSTILE = [
    record(MJ_TILE_DRAWN, ints(2, i0=1, i1=5)),
    record(MJ_TILE_DRAWN, ints(3, i0=-1, i1=500, i2=300)),
    record(MJ_TILE_DISCARDED, ints(22, i1=9, i21=-7)),
    record(MJ_FLOWER_REPLACED, ints(7, i3=9, i4=500, i5=-7, i6=300)),
    record(MJ_PENG_MADE, ints(8, i3=-1, i4=500, i5=500, i6=500, i7=9)),
    record(MJ_OWN_HAND, ints(35, i1=0, i2=1000)),
]

SEEDS = {
    'start': start(),
    'play': start() + b''.join(PLAY),
    'hostile': start() + b''.join(HOSTILE),
    'result': start() + b''.join(PLAY[:2]) + record(GAME_RESULT, ints(413, i4=0, i171=55)),
    'before_start': b''.join(PLAY),
}

folder = 'fuzz/seeds/table_notify'
os.makedirs(folder, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
