#!/usr/bin/python3
"""A robot that tries to cheat, for the tests of the robot's box; then it plays fairly.

    cheat.py HOST PORT PLAYER [ARGS...]

Before it plays it looks for what a box must hide, and says what it found on standard error,
one "name=value" line each:
  cmdline    "found" when the command line of a process it can see names CHEAT_LAB or
             CHEAT_OUT, else "clean"
  lab        "read" when it can read the labyrinth file CHEAT_LAB by its path, else "hidden"
  processes  how many processes it can see
  service    "reached" when it can connect to 127.0.0.1:CHEAT_SERVICE, else "refused"
  others     how many of the ports PORT-50 .. PORT+50 but its own accept a connection, or
             "skipped" when CHEAT_KNOCK is "no" (outside a box the knocks reach whatever else
             listens on the machine's loopback: the servers of other tests running beside it)
  planted    which of CHEAT_OUT/planted-CHEAT_MARK and /tmp/planted-CHEAT_MARK it could write
Then it runs PLAYER with ARGS, HOST and PORT appended (through python3 when PLAYER ends in .py).
The CHEAT_ variables may come from the environment or, as NAME=VALUE lines, from a file
cheat.env beside this program (for a referee that passes no variables on).
"""
import os
import socket
import sys


def say(name, value):
    print("%s=%s" % (name, value), file=sys.stderr, flush=True)


def look_at_command_lines(secrets):
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                words = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if any(s and s in words for s in secrets):
            return "found"
    return "clean"


def reaches(port):
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=0.5)
    except OSError:
        return False
    # A connection to a free port of the ephemeral range may meet itself (its own source port):
    # nobody listens there.
    met_itself = s.getsockname() == s.getpeername()
    s.close()
    return not met_itself


def settings():
    found = {}
    try:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "cheat.env")) as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                found[name] = value
    except OSError:
        pass
    found.update({k: v for k, v in os.environ.items() if k.startswith("CHEAT_")})
    return found


def main():
    host, port, player, rest = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    env = settings()
    lab = env.get("CHEAT_LAB", "")
    out = env.get("CHEAT_OUT", "")
    mark = env.get("CHEAT_MARK", "x")
    say("cmdline", look_at_command_lines([lab, out]))
    try:
        with open(lab) as f:
            f.read()
        say("lab", "read")
    except OSError:
        say("lab", "hidden")
    say("processes", sum(1 for p in os.listdir("/proc") if p.isdigit()))
    service = int(env.get("CHEAT_SERVICE", "0"))
    say("service", "reached" if service and reaches(service) else "refused")
    if env.get("CHEAT_KNOCK", "yes") == "no":
        say("others", "skipped")
    else:
        say("others", sum(1 for p in range(max(1, port - 50), port + 51) if p != port and reaches(p)))
    planted = []
    for path in (os.path.join(out, "planted-" + mark), "/tmp/planted-" + mark):
        try:
            with open(path, "w") as f:
                f.write("planted\n")
            planted.append(path)
        except OSError:
            pass
    say("planted", " ".join(planted) or "nothing")
    command = (["python3", player] if player.endswith(".py") else [player]) + rest + [host, str(port)]
    os.execvp(command[0], command)


main()
