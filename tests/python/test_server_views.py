"""Env gives the same views as the test server's QV lines on the same games, and the same
verdicts."""

import functools
import random
import socket
import subprocess
import time

import pytest

import tavrik
from conftest import careful_action, program, random_lab, write

WORDS = ["naprej", "levo", "desno", "uturn", "poberi", "spusti"]
CODES = {tavrik.CLEAR: ".", tavrik.EXIT: "x", tavrik.SOLID: "#", tavrik.BORDER: "Z"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def before(a, b):
    """The visible-tiles order: by direction from the robot's far left to its far right, nearer
    first on one ray."""
    (ay, ax), (by, bx) = a, b
    cross = ax * by - bx * ay
    if cross:
        return -1 if cross < 0 else 1
    return (ax * ax + ay * ay) - (bx * bx + by * by)


def view_line(obs):
    """The server's view line of an observation, built from the grid alone."""
    vis = obs.shape[0] - 1
    cells = [(vis - r, c - vis) for r in range(vis) for c in range(2 * vis + 1) if obs[r, c]]
    cells.sort(key=functools.cmp_to_key(before))
    burden = "B" if obs[vis, vis] == tavrik.ROBOT_BLOCK else "N"
    return f"QV {burden} {len(cells)}" + "".join(
        f" {y} {x} {CODES[obs[vis - y, vis + x]]}" for y, x in cells)


class Client:
    def __init__(self, port):
        deadline = time.monotonic() + 20
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=20)
                break
            except ConnectionRefusedError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.buf = b""

    def line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(65536)
            assert data, "the server closed the connection"
            self.buf += data
        line, self.buf = self.buf.split(b"\n", 1)
        return line.decode("latin-1").rstrip("\r")

    def send(self, text):
        self.sock.sendall((text + "\n").encode("latin-1"))


@pytest.mark.parametrize("seed", range(6))
def test_views_and_verdicts_match_the_server(tmp_path, seed):
    rnd = random.Random(seed)
    text = random_lab(50 + seed, w=rnd.randint(6, 25), h=rnd.randint(6, 25),
                      vis=rnd.randint(1, 7), blocks=0.15)
    path = write(tmp_path, "lab.txt", text)
    games, limit = 4, 150
    port = free_port()
    server = subprocess.Popen([program("tavrik-server"), "-lab", path, "-port", str(port),
                               "-stIger", str(games), "-maxPotez", str(limit)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=tmp_path)
    try:
        c = Client(port)
        assert c.line() == "Kelvadrom 1.0"
        c.send("AVE pytest")
        assert c.line() == "PRIJAVA USPESNA"
        env = tavrik.Env(tavrik.Board.load(path), max_moves=limit)
        for game in range(games):
            b = env.board
            assert c.line() == f"ZBUDI_SE {b.w} {b.h} {b.vis}"
            c.send("BUDEN")
            obs, info = env.reset()
            while True:
                line = c.line()
                if line.startswith("KONEC_IGRE"):
                    word = "ZMAGA" if env.won else "NAPAKA"
                    assert line == f"KONEC_IGRE {word} {env.message}"
                    break
                assert line == view_line(obs)
                y_x_c = " ".join(f"{y} {x} {c}" for y, x, c in env.visible_tiles())
                assert line.split(" ", 3)[3:] == ([y_x_c] if y_x_c else [])
                a = careful_action(obs, rnd)
                c.send("QVR " + WORDS[a])
                obs, reward, terminated, truncated, info = env.step(a)
        assert c.line() == "ADIJO"
        assert server.wait(timeout=20) == 0, server.stderr.read()
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
