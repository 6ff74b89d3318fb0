#!/usr/bin/env python3
"""Lays out the whole world and writes a plain room source for every room that has none yet.

The sources are what we keep: rooms designed by hand are never overwritten. Run it again after
changing the layout below to add the rooms it is missing; it is deterministic.

    tools/campaign_compiler/make_skeleton.py resources/campaign
"""
import os
import sys

# Steps on the map grid of the door directions (left is +x, away is +y).
STEP = {"left": (1, 0, 0), "right": (-1, 0, 0), "away": (0, 1, 0), "towards": (0, -1, 0)}
OPPOSITE = {"left": "right", "right": "left", "away": "towards", "towards": "away"}

# The colours of the world, spread evenly over the rooms that are not designed by hand.
COLOURS = [("white", "basic", 49), ("yellow", "basic", 47), ("yellow", "dimmed", 36),
           ("cyan", "basic", 33), ("green", "basic", 32), ("white", "dimmed", 32),
           ("cyan", "dimmed", 24), ("magenta", "basic", 23)]


class World:
    def __init__(self):
        self.rooms = {}  # id -> dict(planet, cells: [cell of each part], parts, links)
        self.cells = {}

    def room(self, rid, planet, cell, parts=1):
        assert rid not in self.rooms, rid
        x, y, z = cell
        cells = [(x + i, y, z) for i in range(parts)]
        for c in cells:
            key = (planet_map(planet), c)
            assert key not in self.cells, (rid, c, self.cells.get(key))
            self.cells[key] = rid
        self.rooms[rid] = dict(planet=planet, cells=cells, doors=[], up=[], down=[],
                               teleporters=[], extra=[])

    def part_of(self, rid, cell):
        names = part_names(len(self.rooms[rid]["cells"]))
        return names[self.rooms[rid]["cells"].index(cell)]

    def door(self, a, side, b):
        """A door in `a` on `side` and its partner in `b`; the rooms must lie side by side."""
        ra, rb = self.rooms[a], self.rooms[b]
        dx, dy, dz = STEP[side]
        for ca in ra["cells"]:
            cb = (ca[0] + dx, ca[1] + dy, ca[2] + dz)
            if cb in rb["cells"]:
                ra["doors"].append((side, self.part_of(a, ca), b, self.part_of(b, cb)))
                rb["doors"].append((OPPOSITE[side], self.part_of(b, cb), a, self.part_of(a, ca)))
                return
        raise AssertionError(f"{a} {side} {b}: not side by side")

    def vertical(self, lower, upper):
        """`upper` lies right above `lower`: a lift up, a hole down."""
        rl, ru = self.rooms[lower], self.rooms[upper]
        for cl in rl["cells"]:
            cu = (cl[0], cl[1], cl[2] + 1)
            if cu in ru["cells"]:
                rl["up"].append((self.part_of(lower, cl), upper, self.part_of(upper, cu)))
                ru["down"].append((self.part_of(upper, cu), lower, self.part_of(lower, cl)))
                return
        raise AssertionError(f"{upper} is not above {lower}")


def planet_map(planet):
    # Planets other than the home world are separate maps.
    return planet if planet in ("viduradez", "zazudev", "penitentiary", "safari") else "home"


def part_names(n):
    return {1: ["*"], 2: ["right", "left"], 3: ["right", "middle", "left"]}[n]


def home(w):
    jail = [("roduvidodi1quib", (0, 0, 0)), ("roduvidodi3", (-1, 0, 0)),
            ("roduvidodi22", (-2, 0, 0)), ("roduvidodi11", (-1, -1, 0)),
            ("roduvidodi0switches", (0, -1, 0)), ("roduvidodi26", (-2, -1, 0)),
            ("roduvidodi23dorl", (-3, -1, 0)), ("roduvidodi30", (-1, -2, 0)),
            ("roduvidodi34", (-2, -2, 0)), ("roduvidodi38", (1, -1, 0)),
            ("roduvidodi43", (1, 0, 0))]
    for rid, c in jail:
        w.room(rid, "jail", c)
    for a, side, b in [("roduvidodi1quib", "right", "roduvidodi3"),
                       ("roduvidodi3", "right", "roduvidodi22"),
                       ("roduvidodi3", "towards", "roduvidodi11"),
                       ("roduvidodi22", "towards", "roduvidodi26"),
                       ("roduvidodi11", "right", "roduvidodi26"),
                       ("roduvidodi11", "left", "roduvidodi0switches"),
                       ("roduvidodi11", "towards", "roduvidodi30"),
                       ("roduvidodi26", "right", "roduvidodi23dorl"),
                       ("roduvidodi30", "right", "roduvidodi34"),
                       ("roduvidodi0switches", "left", "roduvidodi38"),
                       ("roduvidodi38", "away", "roduvidodi43")]:
        w.door(a, side, b)

    escape = [("roduvidodi24", (1, 1, 0)), ("roduvidodi2", (1, 2, 0)),
              ("roduvidodi4", (2, 1, 0)), ("roduvidodi5", (1, 3, 0)),
              ("roduvidodi6", (3, 1, 0)), ("roduvidodi7", (2, 3, 0)),
              ("roduvidodi8fish", (3, 2, 0)), ("roduvidodi9", (3, 3, 0)),
              ("roduvidodi10", (2, 4, 0)), ("roduvidodi12", (4, 3, 0)),
              ("roduvidodi13", (2, 5, 0)), ("roduvidodi14", (5, 3, 0)),
              ("roduvidodi15", (3, 5, 0)), ("roduvidodi16", (5, 4, 0)),
              ("roduvidodi18", (7, 5, 0))]
    for rid, c in escape:
        w.room(rid, "roduvidodi", c)
    w.room("roduvidodi17triple", "roduvidodi", (4, 5, 0), parts=3)
    for a, side, b in [("roduvidodi43", "away", "roduvidodi24"),
                       ("roduvidodi24", "away", "roduvidodi2"),
                       ("roduvidodi24", "left", "roduvidodi4"),
                       ("roduvidodi2", "away", "roduvidodi5"),
                       ("roduvidodi4", "left", "roduvidodi6"),
                       ("roduvidodi5", "left", "roduvidodi7"),
                       ("roduvidodi6", "away", "roduvidodi8fish"),
                       ("roduvidodi7", "left", "roduvidodi9"),
                       ("roduvidodi7", "away", "roduvidodi10"),
                       ("roduvidodi8fish", "away", "roduvidodi9"),
                       ("roduvidodi9", "left", "roduvidodi12"),
                       ("roduvidodi10", "away", "roduvidodi13"),
                       ("roduvidodi12", "left", "roduvidodi14"),
                       ("roduvidodi13", "left", "roduvidodi15"),
                       ("roduvidodi14", "away", "roduvidodi16"),
                       ("roduvidodi15", "left", "roduvidodi17triple"),
                       ("roduvidodi16", "away", "roduvidodi17triple"),
                       ("roduvidodi17triple", "left", "roduvidodi18")]:
        w.door(a, side, b)

    # A side wing of the escape, east of the first rooms.
    wing = ["roduvidodi19", "roduvidodi20", "roduvidodi21fish", "roduvidodi25",
            "roduvidodi27fish", "roduvidodi28", "roduvidodi29", "roduvidodi31", "roduvidodi32",
            "roduvidodi33", "roduvidodi35", "roduvidodi36", "roduvidodi37", "roduvidodi39",
            "roduvidodi40fish", "roduvidodi41", "roduvidodi42", "roduvidodi57", "roduvidodi60"]
    wing_cells = ([(x, 3, 0) for x in range(6, 13)] + [(x, 2, 0) for x in range(12, 5, -1)] +
                  [(x, 1, 0) for x in range(6, 11)])
    for rid, c in zip(wing, wing_cells):
        w.room(rid, "roduvidodi", c)
    w.door("roduvidodi14", "left", wing[0])
    chain(w, wing, wing_cells)

    market = [("roduvidodi44market", (6, 6, 0)), ("roduvidodi46market", (7, 6, 0)),
              ("roduvidodi45market", (8, 6, 0)), ("roduvidodi47market", (6, 7, 0)),
              ("roduvidodi49market", (7, 7, 0)), ("roduvidodi50market", (8, 7, 0)),
              ("roduvidodi52market", (6, 8, 0)), ("roduvidodi53market", (7, 8, 0)),
              ("roduvidodi48market", (8, 8, 0))]
    for rid, c in market:
        w.room(rid, "market", c)
    for a, side, b in [("roduvidodi17triple", "away", "roduvidodi44market"),
                       ("roduvidodi18", "away", "roduvidodi46market"),
                       ("roduvidodi44market", "left", "roduvidodi46market"),
                       ("roduvidodi46market", "left", "roduvidodi45market"),
                       ("roduvidodi44market", "away", "roduvidodi47market"),
                       ("roduvidodi47market", "away", "roduvidodi52market"),
                       ("roduvidodi47market", "left", "roduvidodi49market"),
                       ("roduvidodi49market", "left", "roduvidodi50market"),
                       ("roduvidodi49market", "away", "roduvidodi53market"),
                       ("roduvidodi52market", "left", "roduvidodi53market"),
                       ("roduvidodi53market", "left", "roduvidodi48market"),
                       ("roduvidodi50market", "towards", "roduvidodi45market")]:
        w.door(a, side, b)

    upper = [("roduvidodi51", (9, 8, 0)), ("roduvidodi54", (9, 9, 0)),
             ("roduvidodi55", (9, 10, 0)), ("roduvidodi56", (10, 9, 0)),
             ("roduvidodi59", (11, 9, 0)), ("roduvidodi61", (11, 10, 0)),
             ("roduvidodi63", (12, 12, 0))]
    for rid, c in upper:
        w.room(rid, "jail", c)
    w.room("roduvidodi58triple", "jail", (9, 11, 0), parts=3)
    w.room("roduvidodi62fish", "jail", (10, 12, 0), parts=2)
    for a, side, b in [("roduvidodi48market", "left", "roduvidodi51"),
                       ("roduvidodi51", "away", "roduvidodi54"),
                       ("roduvidodi54", "away", "roduvidodi55"),
                       ("roduvidodi54", "left", "roduvidodi56"),
                       ("roduvidodi56", "left", "roduvidodi59"),
                       ("roduvidodi59", "away", "roduvidodi61"),
                       ("roduvidodi55", "away", "roduvidodi58triple"),
                       ("roduvidodi61", "away", "roduvidodi58triple"),
                       ("roduvidodi58triple", "away", "roduvidodi62fish"),
                       ("roduvidodi62fish", "left", "roduvidodi63")]:
        w.door(a, side, b)

    # The moonbase floats above the upper jail; a lift in the fish room rises into it.
    moon = [f"moonbase{i}" for i in [4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                      18, 19, 20]]
    moon += ["moonbase21tosafari", "moonbase22topenitentiary", "moonbase23",
             "moonbase24tozazudev", "moonbase25toviduradez", "moonbase26", "moonbase27",
             "moonbase28", "moonbase29", "moonbase30", "moonbase31", "moonbase32",
             "moonbase33triple", "moonbase34", "moonbase35", "moonbase36"]
    serpentine(w, moon, "moonbase", origin=(10, 12, 1), width=6, start_dir=-1)
    w.vertical("roduvidodi62fish", "moonbase4")

    castle = [f"roduvidodi{i}" for i in range(64, 83)] + ["roduvidodi84", "roduvidodi85",
                                                           "roduvidodi86"]
    x35 = w.rooms["moonbase35"]["cells"][0][0]
    serpentine(w, castle, "roduvidodi", origin=(x35, 19, 1), width=6, start_dir=1)
    w.door("moonbase35", "away", castle[0])
    last = w.rooms[castle[-1]]["cells"][0]
    w.room("roduvidodi83tofreedom", "roduvidodi", (last[0], last[1] + 1, 1))
    w.door(castle[-1], "away", "roduvidodi83tofreedom")
    w.room("finalroom", "jail", (last[0], last[1] + 2, 1))
    w.door("roduvidodi83tofreedom", "away", "finalroom")
    # The castle's crown waits in a dead end off its first floor.
    first = w.rooms[castle[0]]["cells"][0]
    w.room("roduvidodi87crown", "roduvidodi", (first[0] - 1, first[1], 1))
    w.door(castle[0], "right", "roduvidodi87crown")


def chain(w, ids, cells):
    for (a, ca), (b, cb) in zip(zip(ids, cells), zip(ids[1:], cells[1:])):
        d = (cb[0] - ca[0], cb[1] - ca[1], cb[2] - ca[2])
        if d[2] == 1:
            w.vertical(a, b)
        else:
            side = [s for s, v in STEP.items() if v == d][0]
            w.door(a, side, b)


def serpentine(w, ids, planet, origin, width, start_dir, climb_every=0):
    """Rows of `width` cells, back and forth; a room named …triple takes three cells. Every
    `climb_every`-th turn goes up a floor instead of away."""
    cursor, y, z = origin
    direction, col, turns, previous, last_end = start_dir, 0, 0, None, None
    for rid in ids:
        parts = 3 if rid.endswith("triple") else 1
        if col + parts > width:
            turns += 1
            direction, col = -direction, 0
            if climb_every and turns % climb_every == 0:
                z += 1
            else:
                y += 1
            cursor = last_end
        lowest = cursor if direction > 0 else cursor - parts + 1
        w.room(rid, planet, (lowest, y, z), parts)
        if previous is not None:
            pc, nc = w.rooms[previous]["cells"], w.rooms[rid]["cells"]
            if pc[0][2] != nc[0][2]:
                w.vertical(previous, rid)
            elif pc[0][1] != nc[0][1]:
                w.door(previous, "away", rid)
            else:
                w.door(previous, "left" if direction > 0 else "right", rid)
        last_end = cursor + (parts - 1) * direction
        cursor = last_end + direction
        col += parts
        previous = rid


def planets(w):
    def ids(prefix, n, special):
        return [prefix + str(i) + special.get(i, "") for i in range(1, n + 1)]

    worlds = {
        "viduradez": (ids("viduradez", 41, {12: "fish", 41: "crown"}), "moonbase25toviduradez"),
        "zazudev": (ids("zazudev", 39, {9: "fish", 34: "fish", 39: "crown"}),
                    "moonbase24tozazudev"),
        "penitentiary": (ids("penitentiary", 34, {18: "fish", 34: "crown"}),
                         "moonbase22topenitentiary"),
        "safari": (ids("safari", 37, {6: "triple", 17: "fish", 19: "triple", 37: "crown"}),
                   "moonbase21tosafari"),
    }
    for planet, (rooms, moonbase) in worlds.items():
        serpentine(w, rooms, planet, origin=(0, 0, 0), width=6, start_dir=1, climb_every=2)
        w.rooms[moonbase]["teleporters"].append((rooms[0], None))
        w.rooms[rooms[0]]["teleporters"].append((moonbase, None))
        w.rooms[rooms[-1]]["teleporters"].append((moonbase, f"planetsLiberated.{planet}"))
        w.rooms[rooms[-1]]["extra"].append(f"item pickup 1 1 0 gives=crown planet={planet}")
    w.rooms["roduvidodi87crown"]["extra"].append(
        "item pickup 1 1 0 gives=crown planet=roduvidodi")


# ---- writing sources ----

def size_for(room):
    parts = len(room["cells"])
    if parts == 3:
        return 16, 6
    if parts == 2:
        return 16, 8
    sides = {d[0] for d in room["doors"]}
    key = sum(ord(c) for c in room["id"])
    if not room["up"] and not room["down"] and not room["teleporters"] and not room["extra"]:
        if sides <= {"left", "right"} and key % 3 == 0:
            return 8, 2
        if sides <= {"away", "towards"} and key % 3 == 0:
            return 2, 8
    return [(8, 8), (8, 8), (6, 6), (8, 6), (8, 8), (6, 8)][key % 6]


def part_ranges(width, parts):
    if parts == 1:
        return {"*": (0, width)}
    if parts == 2:
        return {"right": (0, width // 2), "left": (width // 2, width)}
    return {"right": (0, 5), "middle": (5, 11), "left": (11, width)}


def render(room, colour):
    w, d = size_for(room)
    parts = len(room["cells"])
    ranges = part_ranges(w, parts)
    ring = [["-"] * (w + 2) for _ in range(d + 2)]
    for r in range(d + 2):
        ring[r][0] = ring[r][w + 1] = "|"
    for c in (0, w + 1):
        ring[0][c] = ring[d + 1][c] = "+"
    inside = [["."] * w for _ in range(d)]

    def put(x, y, ch):  # block (x, y) into the plan
        inside[d - 1 - y][w - 1 - x] = ch

    lines = []
    letters = iter("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    for side, part, to, to_part in room["doors"]:
        letter = next(letters)
        lo, hi = ranges[part]
        if side in ("away", "towards"):
            x0 = (lo + hi) // 2 - 1
            row = 0 if side == "away" else d + 1
            for x in (x0, x0 + 1):
                ring[row][w - x] = letter
        else:
            y0 = d // 2 - 1
            col = 0 if side == "left" else w + 1
            for y in (y0, y0 + 1):
                ring[d - y][col] = letter
        target = to if to_part == "*" else f"{to}/{to_part}"
        lines.append(f"door {letter} -> {target}")
    keys = []
    subs = {}
    for part, upper, upper_part in room["up"]:
        lo, hi = ranges[part]
        put((lo + hi) // 2, d // 2, "L")
        keys.append("key L lift bottom=0 top=9")
        subs.setdefault(part, []).append("above " + (upper if upper_part == "*" else
                                                      f"{upper}/{upper_part}"))
    for part, lower, lower_part in room["down"]:
        lo, hi = ranges[part]
        put((lo + hi) // 2 - 1, d // 2 - 1, "M")
        keys.append("key M lift bottom=0 top=1 floor=none")
        subs.setdefault(part, []).append("below " + (lower if lower_part == "*" else
                                                      f"{lower}/{lower_part}"))
    items = list(room["extra"])
    for i, (to, store) in enumerate(room["teleporters"]):
        x, y = 1 + 2 * i, d - 2
        item = f"item teleporter {x} {y} 0 toRoom={to}"
        if store:
            item += f" activatedOnStoreValue={store}"
        items.append(item)
    if room["id"].endswith("fish"):
        items.append(f"item pickup {w - 2} 1 0 gives=reincarnation")

    out = [f"# Laid out by make_skeleton.py; not designed yet.",
           f"room {room['id']}", f"planet {room['planet']}", f"color {colour[0]} {colour[1]}",
           "asks nothing yet: a plain room between its doors."]
    for part in part_names(parts):
        words = []
        if parts > 1:
            lo, hi = ranges[part]
            grid = room["cells"][part_names(parts).index(part)]
            base = room["cells"][0]
            words += [f"grid {grid[0] - base[0]} 0", f"from {lo} 0 to {hi} {d}"]
        words += subs.get(part, [])
        if words:
            out.append(f"sub {part} " + " ".join(words))
    out += sorted(set(keys))
    out += lines
    out += items
    out.append("plan")
    for r in range(d + 2):
        if r == 0 or r == d + 1:
            out.append("".join(ring[r]))
        else:
            out.append(ring[r][0] + "".join(inside[r - 1]) + ring[r][w + 1])
    return "\n".join(out) + "\n"


def colour_cycle(n):
    total = sum(c[2] for c in COLOURS)
    out, acc = [], [0.0] * len(COLOURS)
    for _ in range(n):
        for i, c in enumerate(COLOURS):
            acc[i] += c[2] / total
        best = max(range(len(COLOURS)), key=lambda i: acc[i])
        acc[best] -= 1
        out.append(COLOURS[best][:2])
    return out


def main():
    target = sys.argv[1]
    w = World()
    home(w)
    planets(w)
    for rid, room in w.rooms.items():
        room["id"] = rid
    assert len(w.rooms) == 276, len(w.rooms)
    colours = colour_cycle(len(w.rooms))
    written = 0
    for (rid, room), colour in zip(sorted(w.rooms.items()), colours):
        folder = os.path.join(target, room["planet"])
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, rid + ".room")
        if os.path.exists(path):
            continue
        with open(path, "w") as f:
            f.write(render(room, colour))
        written += 1
    print(f"{written} room sources written")


if __name__ == "__main__":
    main()
