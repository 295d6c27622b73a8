"""Shared helpers of the Python package's tests: the programs built beside the package and small
seeded labyrinths."""

import os
import random
import subprocess

import pytest

BIN = os.environ.get("TAVRIK_BIN", "")
ENGINE_TRACE = os.environ.get("TAVRIK_ENGINE_TRACE", "")
TEST_DATA = os.environ.get("TAVRIK_TEST_DATA", "")


def program(name):
    path = os.path.join(BIN, name)
    if not os.path.exists(path):
        pytest.skip(f"{path} is not built")
    return path


def random_lab(seed, w=12, h=9, vis=4, walls=0.15, blocks=0.08, exits=2, start=True):
    """The text of a seeded labyrinth: border walls with exits away from the corners, scattered
    inner walls and blocks, and (with start) a start marker on a clear tile."""
    rnd = random.Random(seed)
    rows = [["Z"] * w for _ in range(h)]
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            r = rnd.random()
            rows[y][x] = "#" if r < walls else "B" if r < walls + blocks else "."
    sides = [(x, 0) for x in range(1, w - 1)] + [(x, h - 1) for x in range(1, w - 1)] + \
            [(0, y) for y in range(1, h - 1)] + [(w - 1, y) for y in range(1, h - 1)]
    for x, y in rnd.sample(sides, exits):
        rows[y][x] = "x"
    if start:
        clear = [(x, y) for y in range(h) for x in range(w) if rows[y][x] == "."]
        x, y = rnd.choice(clear)
        rows[y][x] = rnd.choice(">^<v")
    return f"{w} {h} {vis}\n" + "".join("".join(r) + "\n" for r in rows)


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_bytes(text.encode("latin-1"))
    return str(path)


def run(args, cwd=None, timeout=120):
    return subprocess.run(args, cwd=cwd, capture_output=True, timeout=timeout)


def careful_action(obs, rnd, slip=0.02):
    """A random action that the view says is legal, and now and then (slip) any action at all, so
    that games last but every ending comes up."""
    import tavrik

    if rnd.random() < slip:
        return rnd.randrange(6)
    vis = obs.shape[0] - 1
    front = obs[vis - 1, vis]
    carrying = obs[vis, vis] == tavrik.ROBOT_BLOCK
    free = front in (tavrik.CLEAR, tavrik.EXIT)
    choices = [tavrik.TURN_LEFT, tavrik.TURN_RIGHT, tavrik.U_TURN]
    if free:
        choices += [tavrik.FORWARD] * 4
        if carrying:
            choices.append(tavrik.DROP)
    elif front == tavrik.SOLID and not carrying:
        choices += [tavrik.PICK_UP] * 2
    return rnd.choice(choices)
