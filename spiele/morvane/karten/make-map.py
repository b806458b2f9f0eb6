#!/usr/bin/env python3
"""Writes the built-in two-player map morvane-96x96-2p-seed481516.map.

The map is symmetric under point reflection through its centre, so both players
find the same ground, the same crystal fields and the same paths. The script
checks what a match needs and refuses to write a map that breaks it: both starts
connected, a buildable clearing around each base, every field reachable.

Run it from anywhere; it writes beside itself. The output is the same on every run.
"""

import math
import os
import sys

W = H = 96
SEED = 481516
STARTS = [(50, 8), (45, 87)]
NAME = "morvane-96x96-2p-seed481516.map"

EARTH, SAND, RUBBLE, CLIFF, WATER, TREE, ROAD = range(7)
BLOCKING = {CLIFF, WATER, TREE}

# Crystal blossoms of player 0's half; each has its point reflection as a twin.
# (column, row, radius): the field around a blossom thins out towards its radius.
FIELDS = [
    (60, 8, 6.0),   # home field, a short haul east of the first base
    (36, 16, 4.6),  # second home field, south-west
    (20, 30, 5.2),  # western expansion
    (74, 30, 5.2),  # eastern expansion
    (56, 40, 4.2),  # forward field towards the middle
    (30, 44, 4.2),
    (40, 47, 4.8),  # contested middle
    (41, 37, 3.6),
    (86, 44, 4.2),
]


def mirror(x, y):
    return W - 1 - x, H - 1 - y


def hash2(x, y, salt):
    """A fixed 32-bit hash of a lattice point."""
    h = (x * 374761393 + y * 668265263 + salt * 2147483647 + SEED) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) & 0xFFFFFFFF


def value_noise(x, y, cell, salt):
    """Smooth noise in [0, 1): bilinear between hashed lattice values."""
    gx, gy = x / cell, y / cell
    x0, y0 = math.floor(gx), math.floor(gy)
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

    def v(ix, iy):
        return hash2(ix, iy, salt) / 2**32

    top = v(x0, y0) * (1 - fx) + v(x0 + 1, y0) * fx
    bottom = v(x0, y0 + 1) * (1 - fx) + v(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def near(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment_distance(x, y, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def base_ground(x, y):
    """Ground of a tile of player 0's half, before the roads and clearings."""
    # A lake in the north-west and a pond west of the middle.
    if near(x, y, 17, 12, 4.5) or near(x, y, 19, 16, 3.2):
        return WATER
    if near(x, y, 8, 48, 3.0):
        return WATER
    # A cliff ridge across the west with two passes, and a short one in the east.
    if segment_distance(x, y, (4, 24), (26, 38)) < 1.2 and not (10 <= x <= 12 or 19 <= x <= 21):
        return CLIFF
    if segment_distance(x, y, (66, 20), (82, 24)) < 1.0 and not 72 <= x <= 74:
        return CLIFF
    # Woods in the north-east corner and a grove in the west.
    if value_noise(x, y, 5, 3) > 0.58 and (x > 78 and y < 22):
        return TREE
    if value_noise(x, y, 4, 5) > 0.62 and 2 <= x <= 14 and 34 <= y <= 44:
        return TREE
    # Rough ground: rubble on old battle sites, sand where the soil is dry.
    if value_noise(x, y, 7, 11) > 0.74 and y > 24:
        return RUBBLE
    if value_noise(x, y, 9, 7) > 0.6:
        return SAND
    return EARTH


def on_road(x, y):
    """The road from the first base to the middle of the map."""
    path = [(50, 11), (50, 26), (48, 34), (48, 47), (47, 47)]
    return any(segment_distance(x, y, path[i], path[i + 1]) < 0.75 for i in range(len(path) - 1))


def amount_at(x, y, fields):
    best = 0.0
    for fx, fy, r in fields:
        d = math.hypot(x - fx, y - fy)
        if d < r:
            best = max(best, (r - d) / r * 13.0)
    return min(12, int(best + 0.5))


def build():
    fields = FIELDS + [(*mirror(fx, fy), r) for fx, fy, r in FIELDS]
    ground = [[EARTH] * W for _ in range(H)]
    amounts = [[0] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            # Player 0's half decides; the other half is its reflection.
            cx, cy = (x, y) if y * W + x < W * H // 2 else mirror(x, y)
            g = base_ground(cx, cy)
            if on_road(cx, cy):
                g = ROAD
            if any(near(cx, cy, sx, sy, 8.5) for sx, sy in STARTS):
                g = ROAD if on_road(cx, cy) else EARTH
            a = amount_at(cx, cy, fields)
            if a and g in BLOCKING | {ROAD}:
                g = EARTH
            ground[y][x] = g
            amounts[y][x] = a
    blossoms = sorted(y * W + x for x, y, _ in fields)
    return ground, amounts, blossoms


def flood(ground, start):
    seen = [[False] * W for _ in range(H)]
    sx, sy = start
    stack = [(sx, sy)]
    seen[sy][sx] = True
    while stack:
        x, y = stack.pop()
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < W and 0 <= ny < H and not seen[ny][nx] and ground[ny][nx] not in BLOCKING:
                seen[ny][nx] = True
                stack.append((nx, ny))
    return seen


def check(ground, amounts, blossoms):
    for y in range(H):
        for x in range(W):
            mx, my = mirror(x, y)
            assert ground[y][x] == ground[my][mx] and amounts[y][x] == amounts[my][mx], (x, y)
    reached = flood(ground, STARTS[0])
    for sx, sy in STARTS:
        assert reached[sy][sx], f"start {(sx, sy)} is cut off"
        for dy in range(-3, 4):
            for dx in range(-3, 4):
                assert ground[sy + dy][sx + dx] in (EARTH, SAND, ROAD), f"start {(sx, sy)} is not buildable"
                assert amounts[sy + dy][sx + dx] == 0
    for y in range(H):
        for x in range(W):
            if amounts[y][x]:
                assert reached[y][x], f"crystal at {(x, y)} cannot be reached"
    assert len(blossoms) == 18 and len(set(blossoms)) == 18


def to_text(ground, amounts, blossoms):
    digits = "0123456789ABC"
    lines = [
        "# operation-morvane kartenformat v1",
        f"breite {W}",
        f"hoehe {H}",
        f"spieler {len(STARTS)}",
        f"startwert {SEED}",
        "startplaetze " + ",".join(str(y * W + x) for x, y in STARTS),
        "blueten " + ",".join(str(b) for b in blossoms),
        "boden",
    ]
    lines += ["".join(str(g) for g in row) for row in ground]
    lines.append("morvane")
    lines += ["".join(digits[a] for a in row) for row in amounts]
    return "\n".join(lines) + "\n"


def main():
    ground, amounts, blossoms = build()
    check(ground, amounts, blossoms)
    text = to_text(ground, amounts, blossoms)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), NAME)
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    print(f"{NAME}: {len(text)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
