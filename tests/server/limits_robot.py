#!/usr/bin/env python3
"""A robot for the tests of the server's limits and sandbox: it plays simply and misbehaves on
purpose when asked.

    limits_robot.py --port P [--name NAME] [--moves w1,w2,...] [--pids FILE] [--mark FILE]
                    [--wait-for FILE] [--transcript FILE]
                    [--sleep G:M:SECONDS]... [--silent-at G:M] [--spin-at G:M]
                    [--allocate-at G:M] [--fork-sleeper] [--ignore-term] [--say-at-end TEXT]

G is a game (0 for the first), M a move of it (1 for the first).  --moves is replayed from its
start in every game; when it runs out the robot walks forward when the tile ahead is clear or an
exit, and turns right otherwise.  --sleep waits before that move is answered; --silent-at never
answers it (nor anything after); --spin-at computes without end instead; --allocate-at takes
memory in 16 MiB pieces, at most 2 GiB, writing "MemoryError" (exit 3) or "no limit" (exit 4) to
the --mark file.  --fork-sleeper leaves a child that sleeps for ever; --ignore-term ignores
SIGTERM and stays after the farewell.  --pids gets this program's pid and its child's, one a
line.  --wait-for waits (at most 20 s) until that file exists before connecting.  --say-at-end
prints TEXT on standard output once the server has closed the connection after its farewell.
"""

import os
import signal
import socket
import sys
import time


def game_move(text):
    g, m = text.split(":")[:2]
    return int(g), int(m)


def parse(argv):
    o = {"port": 1176, "name": "LimitsRobot", "moves": [], "sleeps": {}, "silent": None,
         "spin": None, "allocate": None, "fork": False, "ignore_term": False, "pids": None,
         "mark": None, "wait_for": None, "transcript": None, "say": None}
    i = 1
    while i < len(argv):
        a = argv[i]
        if a in ("--fork-sleeper", "--ignore-term"):
            o["fork" if a == "--fork-sleeper" else "ignore_term"] = True
            i += 1
            continue
        v = argv[i + 1]
        i += 2
        if a == "--port":
            o["port"] = int(v)
        elif a == "--name":
            o["name"] = v
        elif a == "--moves":
            o["moves"] = [w for w in v.split(",") if w]
        elif a == "--sleep":
            o["sleeps"][game_move(v)] = float(v.split(":")[2])
        elif a == "--silent-at":
            o["silent"] = game_move(v)
        elif a == "--spin-at":
            o["spin"] = game_move(v)
        elif a == "--allocate-at":
            o["allocate"] = game_move(v)
        elif a in ("--pids", "--mark", "--transcript"):
            o[a[2:]] = v
        elif a == "--wait-for":
            o["wait_for"] = v
        elif a == "--say-at-end":
            o["say"] = v
        else:
            raise SystemExit("limits_robot.py: unknown option " + a)
    return o


def append(path, text):
    if path:
        with open(path, "a") as f:
            f.write(text)


def connect(port):
    deadline = time.monotonic() + 20
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port))
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def allocate(mark):
    pieces = []
    try:
        for _ in range(128):
            pieces.append(bytearray(16 << 20))
    except MemoryError:
        pieces = None
        append(mark, "MemoryError\n")
        os._exit(3)
    append(mark, "no limit\n")
    os._exit(4)


def choose(o, game, move, fields):
    key = (game, move)
    if key in o["sleeps"]:
        time.sleep(o["sleeps"][key])
    if key == o["silent"]:
        while True:
            time.sleep(60)
    if key == o["spin"]:
        while True:
            pass
    if key == o["allocate"]:
        allocate(o["mark"])
    if move <= len(o["moves"]):
        return o["moves"][move - 1]
    n = int(fields[2])
    for k in range(n):
        y, x, c = fields[3 + 3 * k: 6 + 3 * k]
        if y == "1" and x == "0":
            return "naprej" if c in (".", "x") else "desno"
    return "desno"


def play(o, sock):
    reader = sock.makefile("rb")
    game, move = -1, 0
    while True:
        raw = reader.readline()
        if not raw.endswith(b"\n"):
            return 2
        append(o["transcript"], raw.decode("ascii", "replace"))
        line = raw.decode("ascii", "replace").rstrip("\r\n")
        fields = line.split(" ")
        if line.startswith("Kelvadrom"):
            sock.sendall(("AVE " + o["name"] + "\n").encode())
        elif line.startswith("ZBUDI_SE"):
            game, move = game + 1, 0
            sock.sendall(b"BUDEN\n")
        elif fields[0] == "QV":
            move += 1
            sock.sendall(("QVR " + choose(o, game, move, fields) + "\n").encode())
        elif line == "ADIJO":
            return 0


def main():
    o = parse(sys.argv)
    if o["ignore_term"]:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    append(o["pids"], "%d\n" % os.getpid())
    if o["fork"]:
        child = os.fork()
        if child == 0:
            while True:
                time.sleep(60)
        append(o["pids"], "%d\n" % child)
    if o["wait_for"]:
        deadline = time.monotonic() + 20
        while not os.path.exists(o["wait_for"]) and time.monotonic() < deadline:
            time.sleep(0.02)
    with connect(o["port"]) as sock:
        r = play(o, sock)
        if r == 0 and o["say"] is not None:
            while sock.recv(4096):
                pass
            sys.stdout.write(o["say"] + "\n")
            sys.stdout.flush()
    while o["ignore_term"]:
        time.sleep(60)
    return r


if __name__ == "__main__":
    sys.exit(main())
