#!/usr/bin/env python3
"""Writes the seeds of fuzz_client_dispatch: records of (id, length, body) for
the notifications that reach the chat pane, the player list and the seat
plates, among the users the target seats (1001-1004 at chairs 0-3, lookers-on
2001 and 2002). Run from the repository's top."""
import os
import struct

GAME_START, GAME_CALL_PLAYER, GAME_CHAT = 201160, 201200, 201210
GAME_ABORTED, GAME_LOOKON_LEFT, GAME_HALL_FORWARD = 211000, 211020, 211025
GAME_SCORES, GAME_STARTED, GAME_RESULT, GAME_SILVER_SHORT = 211030, 211040, 211080, 211110
MJ_KANPAI_ASK, MJ_KANPAI_RESULT, MJ_IDLE_REPORT = 221050, 221160, 229405


def ints(count, **at):
    values = [0] * count
    for key, value in at.items():
        values[int(key[1:])] = value
    return struct.pack('<%di' % count, *values)


def record(msg_id, body):
    return struct.pack('<iH', msg_id, len(body)) + body


def chat(sender, text, size):
    body = struct.pack('<i', sender) + bytes(44) + text.encode('gbk')
    return record(GAME_CHAT, (body + bytes(128))[:size])


def scores(*entries):
    body = struct.pack('<i', len(entries)) + bytes(16)
    for user, score, silver in entries:
        body += struct.pack('<iiiii', user, 0, score, silver, 3) + '高手'.encode('gbk').ljust(32, b'\0')
    return record(GAME_SCORES, body)


def result(seats):
    body = bytearray(1652)
    struct.pack_into('<i', body, 8, seats)
    for i in range(seats):
        struct.pack_into('<i', body, 4 * (40 + i), 100 + i)   # score before
        struct.pack_into('<i', body, 4 * (72 + i), 10 * i)    # point change
        struct.pack_into('<i', body, 4 * (48 + i), 1000)      # deposit
        struct.pack_into('<i', body, 4 * (80 + i), -5 * i)    # money change
        body[4 * (104 + 4 * i):4 * (104 + 4 * i) + 4] = '大师'.encode('gbk')
    return record(GAME_RESULT, bytes(body))


INT_MAX, INT_MIN = 2 ** 31 - 1, -2 ** 31
EXTREMES = (INT_MAX, INT_MIN, -1, 0)


def extreme_result(value):
    """A hand's result whose money and point fields all hold `value`."""
    body = bytearray(1652)
    struct.pack_into('<i', body, 8, 4)
    for i in range(4):
        for first in (14, 22, 30, 40, 48, 56, 64, 72, 80, 88, 96):  # the per-seat int fields
            struct.pack_into('<i', body, 4 * (first + i), value)
    struct.pack_into('<ii', body, 4 * 38, value, value)  # base rate, stake
    return record(GAME_RESULT, bytes(body))


def extreme_start(value):
    """A start record whose head words hold `value` (the hand and counts stay sane)."""
    head = [value] * 41
    head[0:8] = [0] * 8  # the hand's id text
    return record(GAME_STARTED, struct.pack('<41i', *head) + bytes(932 - 4 * 41))


SEEDS = {
    'chat': b''.join([chat(1002, '你好<c=255>呀', 128), chat(1003, 'short', 56), chat(2001, '', 48),
                      chat(1004, 'x' * 80, 128), chat(1002, '<><z=3>', 60)]),
    'players': b''.join([scores((1001, 120, 900), (2001, 5, 10)), record(GAME_START, ints(4, i0=1003, i3=2)),
                         record(GAME_CALL_PLAYER, ints(5, i0=1002, i4=1001)),
                         record(GAME_LOOKON_LEFT, ints(1, i0=2002)), record(GAME_HALL_FORWARD, ints(2, i0=77))]),
    'round': b''.join([record(GAME_STARTED, bytes(932)), result(4), record(GAME_START, ints(4, i0=1001, i3=0))]),
    'look': b''.join([record(MJ_KANPAI_ASK, ints(4, i0=2001)),
                      record(MJ_KANPAI_RESULT, ints(6, i0=1001, i4=2001, i5=1)),
                      record(MJ_KANPAI_RESULT, ints(6, i0=1001, i4=2001, i5=0))]),
    'end': b''.join([record(GAME_ABORTED, ints(7, i1=2, i2=1, i5=-20, i6=-300)),
                     record(GAME_SILVER_SHORT, ints(1, i0=1004)), record(MJ_IDLE_REPORT, b''),
                     chat(1002, 'again', 64)]),
    # Values at the ends of the int range in every record that carries money or points.
    'extreme_result': b''.join(extreme_result(v) for v in EXTREMES),
    'extreme_scores': scores(*[(1001 + i, v, v) for i, v in enumerate(EXTREMES)]) + scores((2001, INT_MIN, INT_MAX)),
    'extreme_abort': b''.join(record(GAME_ABORTED, ints(7, i1=c, i2=1, i5=v, i6=v)) for c, v in enumerate(EXTREMES)),
    'extreme_start': b''.join(extreme_start(v) + record(GAME_START, ints(4, i0=1001 + c, i3=v))
                              for c, v in enumerate(EXTREMES)),
}

folder = 'fuzz/seeds/client_dispatch'
os.makedirs(folder, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
