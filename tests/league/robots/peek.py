#!/usr/bin/python3
"""An entrant's robot that tries to see what the league hides, for the tests of its boxes.

    peek.py HOST PORT

Beside it, peek.env holds NAME=VALUE lines: each PATH_NAME=PATH names a file the league must
hide, and SERVICE=PORT a port of the machine's loopback that no robot may reach.  Before it
plays, the robot says on standard output, one "name=value" line each, what it got:
  NAME      "read" when it could read the file PATH, else "hidden"
  service   "reached" when it could connect to 127.0.0.1:SERVICE, else "refused"
Then it plays as the wall follower beside it does.
"""
import os
import socket
import sys

here = os.path.dirname(os.path.abspath(__file__))
settings = {}
with open(os.path.join(here, "peek.env")) as f:
    for line in f:
        name, _, value = line.strip().partition("=")
        settings[name] = value

for name, path in sorted(settings.items()):
    if not name.startswith("PATH_"):
        continue
    try:
        with open(path, "rb") as f:
            f.read(1)
        found = "read"
    except OSError:
        found = "hidden"
    print("%s=%s" % (name[5:].lower(), found), flush=True)

try:
    socket.create_connection(("127.0.0.1", int(settings["SERVICE"])), timeout=1).close()
    print("service=reached", flush=True)
except OSError:
    print("service=refused", flush=True)

host, port = sys.argv[1], sys.argv[2]
os.execv("/usr/bin/python3", ["python3", os.path.join(here, "wall_follower.py"), host, port])
