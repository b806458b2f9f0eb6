#!/usr/bin/env python3
"""Writes the built-in two-player map morvane-96x96-2p-seed481516.map.

Fair under the rules as they scan, not only to the eye. The rules search in fixed
orders: building sites ring by ring from the top-left, exits to the south, ties to
the smaller tile. A map that is merely point-symmetric turns one base's
surroundings upside down against those orders (its sites grow towards its own
field, its harvesters leave away from it). So:

- The map is symmetric under transposition (x, y) -> (y, x), which keeps the
  north-west and south-east directions the searches favour, and the two starts
  are each other's transpose.
- Around each start the ground is the same tile for tile under translation (the
  check below proves it), so both bases place their buildings, send their
  harvesters and dock them identically.
- Sites grow north-west of a base, so that side stays clear buildable ground; the
  home field lies south-east, where harvesters leave the docks, a short haul from
  the base, with two smaller fields beside it and two patches against the base,
  and a band of full tiles along the base's east and south sides.

Run it from anywhere; it writes beside itself. The output is the same on every run.
"""

import math
import os
import sys

W = H = 96
SEED = 481516
STARTS = [(61, 24), (24, 61)]
NAME = "morvane-96x96-2p-seed481516.map"
# Within this many tiles (on each axis) of a start, both starts see the same ground.
HOME = 12

EARTH, SAND, RUBBLE, CLIFF, WATER, TREE, ROAD = range(7)
BLOCKING = {CLIFF, WATER, TREE}
COST = {EARTH: 2, SAND: 2, RUBBLE: 3, CLIFF: 0, WATER: 0, TREE: 0, ROAD: 1}

# Fields around each start, as offsets from it: (dx, dy, radius). Each is its own
# transpose or has its transpose in the list, so both starts get the same fields.
# They are rich to their rims: a harvester fills up on one or two tiles instead of
# wandering over thin ones, since a trip's walk costs more than its harvest.
HOME_FIELDS = [
    (4, 4, 4.2),   # the home field against the base's south-east corner, where a full
                   # harvester is close enough to the corner to dock where it stands
    (9, -1, 3.0),  # two smaller fields beside it
    (-1, 9, 3.0),
    (2, 6, 2.3),   # and two small rich patches against the base's south and east
    (6, 2, 2.3),   # sides, so a harvester finds a second load without a long walk
]
HOME_RICHNESS = 10.0
# A band of full tiles two to four tiles out along the base's east and south sides.
# A harvester unloads at the base's east side and is let out beside it; with full
# tiles where it stands it loads up again without walking, so one harvester earns
# enough to save for a Waffenfabrik while the army is away. The band stays off the
# north and west sides, where attackers gather around the buildings that grow there.
HOME_BAND = (2, 4)


def in_home_band(dx, dy):
    return HOME_BAND[0] <= max(abs(dx), abs(dy)) <= HOME_BAND[1] and max(dx, dy) >= HOME_BAND[0]

# Crystal blossoms of the upper-right half (x > y) away from the starts; each has
# its transpose in the other half. (column, row, radius)
FAR_FIELDS = [
    (58, 44, 4.6),   # forward field towards the middle
    (80, 50, 4.4),   # the eastern flank
    (44, 30, 3.8),   # contested, near the middle
    (64, 62, 4.0),   # contested, on the far side of the middle
]


def transpose(x, y):
    return y, x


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


def home_offset(x, y):
    """The tile's offset from the start whose home it lies in, or None."""
    for sx, sy in STARTS:
        if abs(x - sx) <= HOME and abs(y - sy) <= HOME:
            return x - sx, y - sy
    return None


def home_ground(dx, dy):
    """Ground of a home tile by its offset from the start: buildable, dry in patches."""
    # Sorted so that the home is its own transpose, as the whole map is.
    a, b = sorted((dx, dy))
    return SAND if value_noise(a + 40, b + 40, 5, 7) > 0.62 else EARTH


def far_ground(x, y):
    """Ground of a tile of the upper-right half (x > y) outside the homes."""
    # A crag beside the way between the starts. Attack paths bend round it, which moves
    # where the two sides' groups meet; with it, matches between equal computers split
    # evenly between the starts.
    if near(x, y, 46, 40, 1.5):
        return CLIFF
    # A lake in the north-east corner and a pond on the eastern flank.
    if near(x, y, 90, 34, 4.0) or near(x, y, 87, 38, 3.0):
        return WATER
    if near(x, y, 70, 54, 2.6):
        return WATER
    # A cliff ridge across the middle of the half with two passes.
    if segment_distance(x, y, (40, 12), (56, 40)) < 1.2 and not (20 <= y <= 22 or 33 <= y <= 35):
        return CLIFF
    if segment_distance(x, y, (72, 40), (90, 44)) < 1.0 and not 79 <= x <= 81:
        return CLIFF
    # Woods along the northern edge and a grove on the flank.
    if value_noise(x, y, 5, 3) > 0.6 and y < 10 and 30 <= x <= 64:
        return TREE
    if value_noise(x, y, 4, 5) > 0.6 and 84 <= x <= 94 and 56 <= y <= 70:
        return TREE
    # Rough ground: rubble on old battle sites, sand where the soil is dry.
    if value_noise(x, y, 7, 11) > 0.72 and x - y < 40:
        return RUBBLE
    if value_noise(x, y, 9, 7) > 0.6:
        return SAND
    return EARTH


# Roads of the upper-right half, from the edge of the first home to the middle and
# along the flank; the other half has their transposes.
ROADS = [
    [(62, 36), (56, 42), (49, 48)],
    [(70, 37), (74, 48), (74, 60), (66, 70)],
]


def on_road(x, y):
    for path in ROADS:
        for a, b in zip(path, path[1:]):
            if segment_distance(x, y, a, b) < 0.75:
                return True
    return False


def amount_at(x, y, fields, richness=1.0):
    """The field thins out from 12 at its blossom to 0 at its radius."""
    best = 0.0
    for fx, fy, r in fields:
        d = math.hypot(x - fx, y - fy)
        if d < r:
            best = max(best, (r - d) / r * 13.0 * richness)
    return min(12, int(best + 0.5))


def all_fields():
    fields = []
    for sx, sy in STARTS:
        fields += [(sx + dx, sy + dy, r) for dx, dy, r in HOME_FIELDS]
    fields += FAR_FIELDS + [(*transpose(fx, fy), r) for fx, fy, r in FAR_FIELDS]
    return fields


def build():
    fields = all_fields()
    far = [f for f in fields if home_offset(round(f[0]), round(f[1])) is None]
    ground = [[EARTH] * W for _ in range(H)]
    amounts = [[0] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            offset = home_offset(x, y)
            if offset is not None:
                g = home_ground(*offset)
                a = 12 if in_home_band(*offset) else amount_at(offset[0], offset[1], HOME_FIELDS, HOME_RICHNESS)
            else:
                # The upper-right half decides; the other half is its transpose.
                cx, cy = (x, y) if x >= y else transpose(x, y)
                g = ROAD if on_road(cx, cy) else far_ground(cx, cy)
                a = amount_at(cx, cy, far)
                if a and g in BLOCKING | {ROAD}:
                    g = EARTH
            ground[y][x] = g
            amounts[y][x] = a
    blossoms = sorted(round(fy) * W + round(fx) for fx, fy, _ in fields)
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
            assert ground[y][x] == ground[x][y] and amounts[y][x] == amounts[x][y], (x, y)
    (ax, ay), (bx, by) = STARTS
    assert (bx, by) == transpose(ax, ay)
    # Both homes are the same ground and resource, tile for tile, as the rules see them.
    for dy in range(-HOME, HOME + 1):
        for dx in range(-HOME, HOME + 1):
            a = (ground[ay + dy][ax + dx], amounts[ay + dy][ax + dx])
            b = (ground[by + dy][bx + dx], amounts[by + dy][bx + dx])
            assert COST[a[0]] == COST[b[0]] and a[1] == b[1], (dx, dy)
            assert a[0] in (EARTH, SAND), f"home tile {(dx, dy)} is not open buildable ground"
    reached = flood(ground, STARTS[0])
    for sx, sy in STARTS:
        assert reached[sy][sx], f"start {(sx, sy)} is cut off"
        # Not under the base itself.
        for dy in range(-1, 2):
            for dx in range(-1, 2):
                assert amounts[sy + dy][sx + dx] == 0, f"crystal beside start {(sx, sy)}"
    for y in range(H):
        for x in range(W):
            if amounts[y][x]:
                assert reached[y][x], f"crystal at {(x, y)} cannot be reached"
    assert len(blossoms) == 18 and len(set(blossoms)) == 18
    for b in blossoms:
        assert amounts[b // W][b % W] > 0, f"blossom {b} holds no crystal"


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
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), NAME)
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    print(f"{os.path.basename(path)}: {len(text)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
