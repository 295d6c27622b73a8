#!/usr/bin/env python3
"""A minimal robot for the tavrik test server: it follows the wall on its right.

Usage:
    python3 wall_follower.py [--notes] [HOST [PORT]]        (defaults: 127.0.0.1 1176)

Start the server first and then this program, or let the server start it:
    tavrik-server -lab lab.txt -stIger 3
    python3 examples/wall_follower.py
or
    tavrik-server -lab lab.txt -client python3 examples/wall_follower.py

The server may start the robot before it listens, so the connection is retried for up to ten
seconds.  The program plays every game the server offers, prints each verdict, and exits with 0
after the farewell; anything unexpected from the server ends it with a message on standard error
and exit status 1.  Standard library only; the protocol is described in docs/protocol.md.

The rule.  Exits lie in the border, so the robot looks for the border first: it walks straight
and turns left at every inner wall or block ("#") until a border wall ("Z") stands in front, then
turns left, which puts the border on its right.  From then on it follows the wall on its right.
It sees only a cone in front of it and cannot look at that wall directly, so after every step
forward it turns right to look where the wall was: when that way is free it steps there,
otherwise it turns left until the way ahead is free.  Walking along the border it turns into the
first exit it passes.  An exit straight ahead in clear view is walked to at once.  The robot can
be fooled (a ring of inner walls may keep it seeking, so it gives up seeking after a few turns);
it is an example of the protocol, not a good robot.

Notes.  With --notes the robot also writes notes to its standard error while it plays: a line
when it changes its mind ("following the wall on my right"), and before each step the tile it
steps onto as a mark, "@X,Y next".  The server keeps them by move with -notes FILE (the arena
always), and the replay page shows each move's notes beside the board and marks the tile.  X and
Y count from the robot's start: X steps to the right and Y steps ahead, as it faced at its start;
the robot knows them by counting its own moves (docs/protocol.md, "The robot's notes").
"""

import socket
import sys
import time

DEFAULT_HOST = "127.0.0.1"
DEFAULT_PORT = 1176
CONNECT_TIMEOUT = 10.0  # seconds of retrying a refused connection
FREE = (".", "x")  # codes of tiles the robot can walk onto
MAX_SEEK_TURNS = 8  # inner walls met before the robot follows whatever wall it faces


class ProtocolError(Exception):
    """The server sent something this robot does not understand, or closed the connection."""


class WallFollower:
    """The strategy: a little state machine over the robot's last action."""

    def __init__(self, notes=False):
        self.notes = False
        self.new_game(0, 0, 0)
        self.notes = notes

    def new_game(self, w, h, vis):
        # Every game starts afresh: nothing is known about where the walls are.
        self.state = "seek"
        self.seek_turns = 0
        # Where the robot stands and faces, counted from its start: x to the right, y ahead.
        self.x, self.y, self.hx, self.hy = 0, 0, 0, 1
        self.note("seeking the border")

    def note(self, text):
        """A note to the replay, on standard error, when notes are asked for."""
        if self.notes:
            print(text, file=sys.stderr, flush=True)

    def move(self, word, tiles):
        """Counts the move "word" into the robot's place, and notes the tile of a step."""
        if word == "naprej" and tiles.get((1, 0)) in FREE:
            self.note("@%d,%d next" % (self.x + self.hx, self.y + self.hy))
            self.x, self.y = self.x + self.hx, self.y + self.hy
        elif word == "levo":
            self.hx, self.hy = -self.hy, self.hx
        elif word == "desno":
            self.hx, self.hy = self.hy, -self.hx
        return word

    def choose(self, burden, tiles):
        state = self.state
        word = self.move(self.decide(burden, tiles), tiles)
        if self.state == "follow" and state == "seek":
            self.note("following the wall on my right")
        return word

    def decide(self, burden, tiles):
        """The move word for one view; tiles maps (forward y, lateral x) to the code."""
        ahead_free = tiles.get((1, 0)) in FREE
        if exit_straight_ahead(tiles):
            if self.state != "seek":
                self.state = "arrived"
            return "naprej"
        if self.state == "seek":
            if ahead_free:
                return "naprej"
            self.seek_turns += 1
            if tiles.get((1, 0)) == "Z" or self.seek_turns > MAX_SEEK_TURNS:
                self.state = "follow"  # after this turn the wall ahead is on the right
            return "levo"
        if self.state == "arrived":
            self.state = "follow"  # look where the wall on the right was
            return "desno"
        if ahead_free:
            self.state = "arrived"
            return "naprej"
        return "levo"


def exit_straight_ahead(tiles):
    """True when an exit lies straight ahead with only clear floor before it."""
    y = 1
    while tiles.get((y, 0)) == ".":
        y += 1
    return tiles.get((y, 0)) == "x"


def parse_view(fields):
    """Parses the words after "QV": the burden flag, the count and the triples."""
    if len(fields) < 2 or fields[0] not in ("B", "N"):
        raise ProtocolError("malformed view")
    n = int(fields[1])
    if n < 0 or len(fields) != 2 + 3 * n:
        raise ProtocolError("malformed view")
    tiles = {}
    for i in range(n):
        y, x, c = fields[2 + 3 * i: 5 + 3 * i]
        tiles[(int(y), int(x))] = c
    return fields[0] == "B", tiles


def connect(host, port):
    """Connects to the server, retrying while it is not listening yet."""
    deadline = time.monotonic() + CONNECT_TIMEOUT
    while True:
        try:
            sock = socket.create_connection((host, port), timeout=CONNECT_TIMEOUT)
            sock.settimeout(None)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return sock
        except (ConnectionRefusedError, ConnectionResetError):
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.1)


class Connection:
    """Line transport: server lines end with CR LF, ours with LF."""

    def __init__(self, sock):
        self.sock = sock
        self.reader = sock.makefile("rb")

    def read_line(self):
        raw = self.reader.readline()
        if not raw.endswith(b"\n"):
            raise ProtocolError("the server closed the connection")
        return raw.decode("ascii", "replace").rstrip("\r\n")

    def send_line(self, text):
        self.sock.sendall(text.encode("ascii") + b"\n")


def play(conn, robot):
    """Plays every game the server offers; returns after the farewell."""
    greeting = conn.read_line()
    if not greeting.startswith("Kelvadrom"):
        raise ProtocolError("unexpected greeting: %r" % greeting)
    conn.send_line("AVE WallFollower")
    reply = conn.read_line()
    if reply != "PRIJAVA USPESNA":
        raise ProtocolError("login refused: %r" % reply)
    while True:
        line = conn.read_line()
        fields = line.split()
        word = fields[0] if fields else ""
        if word == "ZBUDI_SE" and len(fields) == 4:
            w, h, vis = (int(f) for f in fields[1:])
            robot.new_game(w, h, vis)
            conn.send_line("BUDEN")
        elif word == "QV":
            burden, tiles = parse_view(fields[1:])
            conn.send_line("QVR " + robot.choose(burden, tiles))
        elif word == "KONEC_IGRE":
            print(line[len("KONEC_IGRE "):], flush=True)
        elif word == "ADIJO":
            return
        else:
            raise ProtocolError("unexpected line: %r" % line)


def main(argv):
    notes = "--notes" in argv[1:]
    argv = [a for a in argv if a != "--notes"]
    if len(argv) > 3:
        print("usage: wall_follower.py [--notes] [HOST [PORT]]", file=sys.stderr)
        return 2
    host = argv[1] if len(argv) > 1 else DEFAULT_HOST
    try:
        port = int(argv[2]) if len(argv) > 2 else DEFAULT_PORT
    except ValueError:
        print("wall_follower.py: bad port %r" % argv[2], file=sys.stderr)
        return 2
    try:
        with connect(host, port) as sock:
            play(Connection(sock), WallFollower(notes))
    except (OSError, ValueError, ProtocolError) as e:
        print("wall_follower.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
