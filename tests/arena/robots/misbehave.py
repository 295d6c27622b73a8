#!/usr/bin/python3
"""A robot program that breaks the rules on purpose, for the arena's tests.

    misbehave.py HOW HOST PORT [MARKER]

HOW is one of:
  hang     plays left turns, and on its tenth move stops answering (sleeps for ever)
  exit     says so on standard error and exits at once with status 1, before it connects
  garbage  connects, reads the greeting and answers with lines that are no protocol
  fork     logs in, starts a child that sleeps for ever, and ends while the child lives on
  spin     plays left turns, and on its third move spins without answering
  play     plays left turns until the game ends (a well-behaved loser)
  page     prints a web page with a script on standard output and error, then plays as play
  bomb     starts a fork bomb beside itself, then plays as play
  daemon   leaves a double-forked daemon in a session of its own that ignores SIGTERM, then
           plays as play
  mover    leaves a process that keeps moving (each generation forks, ends and starts a new
           session), then plays as play
  flood    writes 200 MB to standard output, then plays as play
HOST and PORT "env" take them from TAVRIK_HOST and TAVRIK_PORT.
MARKER is ignored: it lets a test find every process of this robot by its command line.
"""
import os
import signal
import socket
import sys
import time


def fork_bomb():
    while True:
        try:
            os.fork()
        except OSError:
            time.sleep(0.01)


def daemon():
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            while True:
                time.sleep(60)
        os._exit(0)
    os.wait()


def mover():
    while True:
        try:
            if os.fork() != 0:
                os._exit(0)
        except OSError:
            time.sleep(0.01)
            continue
        os.setsid()
        time.sleep(0.002)


def leave_behind(how):
    if how == "bomb" and os.fork() == 0:
        fork_bomb()
    if how == "daemon":
        daemon()
    if how == "mover" and os.fork() == 0:
        mover()
    if how == "flood":
        block = b"x" * (1 << 20)
        for _ in range(200):
            sys.stdout.buffer.write(block)
        sys.stdout.flush()


def main():
    how, host, port = sys.argv[1], sys.argv[2], sys.argv[3]
    if host == "env":
        host = os.environ["TAVRIK_HOST"]
    port = int(os.environ["TAVRIK_PORT"] if port == "env" else port)
    leave_behind(how)
    if how == "exit":
        print("misbehave: giving up", file=sys.stderr)
        sys.exit(1)
    if how == "page":
        page = ('<html><head><script>document.title = "ran"; window.ran = 1;</script></head>'
                '<body><img src="x" onerror="window.ran = 2"><p id="planted">planted</p></body></html>')
        print(page, flush=True)
        print(page, file=sys.stderr, flush=True)
    conn = socket.create_connection((host, port))
    stream = conn.makefile("rwb", buffering=0)

    def send(line):
        stream.write(line.encode() + b"\n")

    def receive():
        return stream.readline().decode(errors="replace").strip()

    receive()  # the greeting
    if how == "garbage":
        # The server may close the connection after the first line; what it does with the rest
        # is not this robot's business, and a failed send must not make it print anything.
        try:
            for _ in range(3):
                send("hello, is this the game?")
        except OSError:
            pass
        time.sleep(60)
        return
    send("AVE " + how)
    receive()  # login accepted
    if how == "fork":
        if os.fork() == 0:
            while True:
                time.sleep(60)
        os._exit(0)
    moves = 0
    while True:
        line = receive()
        if line.startswith("ZBUDI_SE"):
            send("BUDEN")
        elif line.startswith("QV "):
            moves += 1
            if how == "hang" and moves == 10:
                time.sleep(3600)
            if how == "spin" and moves == 3:
                while True:
                    pass
            send("QVR levo")
        elif line.startswith("KONEC_IGRE"):
            continue
        else:  # the farewell, or the connection closed
            return


if __name__ == "__main__":
    main()
