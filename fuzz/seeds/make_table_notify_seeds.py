#!/usr/bin/env python3
"""Writes the seeds of fuzz_table_notify: records of (id, length, body) as a
table in play would receive them; and of fuzz_table_replies: the same records
with the replies to the table's own requests and the player's moves among
them. Run from the repository's top."""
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

# The replies target's own records: 1 queues a reply (code, body), 2 is a
# player's move (its pick, a hand place), 3 lets time pass.
MJ_RESULT_OK, MJ_RESULT_WAIT, GAME_ENTER_OK = 10, 210050, 200500
RESULT_GAME_NOT_OVER, MJ_RESULT_DISCARD_REFUSED = 210030, 229450
START, PENG, KONG, CHI, HU, PASS, TRUSTEE = 0, 1, 2, 3, 4, 5, 6
CLICK, VERSION, ENTER, RECOVER, LEAVE = 9, 10, 11, 12, 14


def reply(code, body=b''):
    return record(1, struct.pack('<i', code) + body)


def move(kind, place=0):
    return record(2, bytes([kind, place]))


def wait(ms, times=1):
    return record(3, struct.pack('<H', ms)) * times


def own_start(banker, hand):
    counts = [13, 13, 13, 13]
    counts[banker] = 14
    return record(GAME_STARTED, ints(233, i11=banker, i13=banker, i18=15, i39=8, i49=counts,
                                     i53=hand + [-1] * (32 - len(hand))))


HAND = [0, 0, 1, 2, 3, 4, 5, 42, 51, 80, 89, 76, 77]
REPLIES = {
    # The local player (chair 0) is banker: his discard is refused, then accepted (the
    # replies wait in the queue for the requests the clock and the clicks make).
    'discard': own_start(0, HAND + [36]) + reply(MJ_RESULT_DISCARD_REFUSED) + reply(MJ_RESULT_OK) + wait(4000, 2)
    + move(CLICK, 1) + move(CLICK, 2) + wait(4000, 3),
    # The seat before the local one discards; the table draws when its turn comes.
    'draw': own_start(3, HAND) + reply(MJ_RESULT_OK, ints(8, i1=60, i2=40)) + reply(MJ_RESULT_OK) + wait(4000, 3)
    + record(MJ_TILE_DISCARDED, ints(22, i1=3, i21=9)) + wait(3000, 4) + move(CLICK, 0) + wait(3000, 4),
    # A discard the local hand can claim: wait, then the claim, then the kong.
    'claims': own_start(3, HAND) + wait(4000, 3) + record(MJ_TILE_DISCARDED, ints(22, i1=3, i21=0))
    + reply(MJ_RESULT_WAIT) + move(PENG) + reply(MJ_RESULT_OK, ints(16, i4=3, i5=0, i6=0, i7=0)) + move(PENG)
    + reply(MJ_RESULT_OK, ints(12)) + move(KONG) + reply(MJ_RESULT_OK) + move(HU) + move(PASS) + move(CHI),
    # Trustee play answers its own turns.
    'trustee': own_start(0, HAND + [36]) + reply(MJ_RESULT_OK) * 4 + move(TRUSTEE) + wait(3000, 6),
    # Start-up's requests: the version (same, newer, older, short) and the enter.
    'start_up': reply(0, ints(2, i0=1, i1=2)) + move(VERSION) + reply(0, ints(2, i0=2, i1=0)) + move(VERSION)
    + reply(0, ints(2, i0=1, i1=9)) + move(VERSION) + reply(0, b'\x01') + move(VERSION)
    + reply(GAME_ENTER_OK, ints(49, i14=1, i13=0)) + move(ENTER) + reply(RESULT_GAME_NOT_OVER) + move(LEAVE),
    # A lost request's recovery: refused twice, then a table image.
    'recovery': own_start(0, HAND + [36]) + reply(1010) + reply(1010) + reply(MJ_RESULT_OK, ints(1253, i14=1))
    + move(RECOVER) + wait(500) + move(RECOVER),
}

for folder, seeds in (('fuzz/seeds/table_notify', SEEDS), ('fuzz/seeds/table_replies', REPLIES)):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
