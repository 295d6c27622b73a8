#!/usr/bin/env bash
# Records what every program prints, sends and writes on a fixed set of cases, with the figures
# that differ from run to run (times, ports, process ids, paths) masked, so that two builds can be
# compared byte for byte:
#
#   scripts/snapshot.sh BUILD_DIR OUT_DIR        # e.g. build snap-new
#   diff -r snap-old snap-new                    # what a change altered
#
# A restructuring must leave the snapshot unchanged; a change that means to alter an output shows
# exactly where.  It needs the programs of BUILD_DIR/bin and Python 3 for the example robot.
set -uo pipefail

if (($# != 2)); then
  echo "usage: scripts/snapshot.sh BUILD_DIR OUT_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1/bin" && pwd) || exit 2
mkdir -p "$2" || exit 2
out=$(cd "$2" && pwd)
rm -rf "${out:?}"/*
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
py=/usr/bin/python3
[[ -x $py ]] || py=python3

# Masks what changes from run to run: the temporary folder, ports, pids, times.
mask() {
  sed -E \
    -e "s#$work#WORK#g" -e "s#$root#ROOT#g" -e "s#$bin#BIN#g" \
    -e 's/(portu |port |:)[0-9]{4,5}\b/\1PORT/g' \
    -e 's/(pid |pid=|process )[0-9]+/\1PID/g' \
    -e 's/(CPU time = )[0-9.]+/\1T/g' \
    -e 's/(CPU cas: )[0-9.]+/\1T/g' \
    -e 's/(povprecje|mediana|percentil|najvec) [0-9.]+/\1 T/g' \
    -e 's/^(Stats (CpuTimeSec|MoveMs[A-Za-z0-9]+)) [0-9.]+$/\1 T/' \
    -e 's/"(cpu_s|cpu|move_ms_[a-z0-9]+|seconds|wall_s|[a-z_]*_ms|[a-z_]*_s)": ?[0-9.e+-]+/"\1":T/g' \
    -e 's/"(MoveMs[A-Za-z0-9]+|CpuTimeSec)":[0-9.]+/"\1":T/g' \
    -e 's/[0-9]+(\.[0-9]+)? games\/s/R games\/s/g' \
    -e 's/in [0-9.]+ ?(s|ms)\b/in T \1/g'
}

# Runs a command with a bound on its time; records its standard output, error and exit status
# under the case's name.
record() {
  local name=$1
  shift
  timeout 120 "$@" >"$work/.o" 2>"$work/.e" </dev/null
  echo "exit $?" >"$out/$name.status"
  mask_of "$name" <"$work/.o" >"$out/$name.stdout"
  mask_of "$name" <"$work/.e" >"$out/$name.stderr"
}

# The arena's summaries hold two processor times: the 14th and 15th fields of a summary.csv row,
# the end of a row of the terminal table.
mask_of() {
  if [[ $1 == arena-* ]]; then
    mask | sed -E -e 's/^(([^,]*,){13})[0-9.]+,[0-9.]+(,|$)/\1T,T\3/' -e 's/ +[0-9.]+ +[0-9.]+$/ T T/'
  else
    mask
  fi
}

# Copies the files a case wrote, masked, under the case's name.
keep() {
  local name=$1
  shift
  local f
  for f in "$@"; do
    [[ -f $f ]] && mask_of "$name" <"$f" >"$out/$name.$(basename "$f")"
  done
}

free_port() {
  $py -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Step 1. The labyrinths: the test fixtures and one of each generator kind.
mkdir labs
cp "$root/tests/data/scripted.lab" labs/scripted.lab
record gen-maze "$bin/tavrik-gen" maze --size 25x9 --seed 2 -o labs/maze.lab
record gen-braid "$bin/tavrik-gen" braid --size 30x20 --blocks 0.1 --seed 3 -o labs/braid.lab
record gen-rooms "$bin/tavrik-gen" rooms --size 40x30 --vis 5 --seed 4 -o labs/rooms.lab
record gen-field "$bin/tavrik-gen" field --size 20x20 --hidden-walls 0.5 --blocks 0.1 --seed 5 -o labs/field.lab
record gen-caves "$bin/tavrik-gen" caves --size 50x40 --vis 10 --seed 6 -o labs/caves.lab
record gen-big "$bin/tavrik-gen" maze --size 100x100 --vis 10 --seed 7 -o labs/big.lab
record gen-sealed "$bin/tavrik-gen" maze --size 9x9 --sealed --seed 8 -o labs/sealed.lab
record gen-stdout "$bin/tavrik-gen" caves --size 30x12 --seed 9
record gen-batch "$bin/tavrik-gen" field --size 15x15 --count 5 --seed 10 --out batch
keep gen-batch batch/index.tsv
record gen-cost "$bin/tavrik-gen" --cost labs/maze.lab
record gen-cost-rooms "$bin/tavrik-gen" --cost labs/rooms.lab
record gen-help "$bin/tavrik-gen" --help
record gen-bad-kind "$bin/tavrik-gen" nosuch
record gen-bad-size "$bin/tavrik-gen" maze --size 0x5
for f in labs/*.lab; do keep "lab" "$f"; done

# Step 2. The local game on each labyrinth, and on the built-in one.
for f in labs/*.lab; do
  n=$(basename "$f" .lab)
  rm -f gameLog.txt
  record "local-$n" "$bin/tavrik" "$f"
  keep "local-$n" gameLog.txt
done
rm -f gameLog.txt
record local-builtin "$bin/tavrik"
keep local-builtin gameLog.txt
record local-missing "$bin/tavrik" labs/none.lab
printf '3 3 1\nZZZ\nZ.Z\nZZZ\n' >noexit.lab
record local-noexit "$bin/tavrik" noexit.lab
printf '5 3 1\nZZZZZ\nZ.q.x\nZZZZZ\n' >badchar.lab
record local-badchar "$bin/tavrik" badchar.lab
record local-help "$bin/tavrik" --help
record local-bogus "$bin/tavrik" --bogus

# Step 3. The server with the built-in client and with the Python example, with its options.
# The server's output is line-buffered here (stdbuf), so that every line it prints before its
# farewell is in the file before a client that shares the file prints its own last line;
# otherwise that line lands wherever the server's buffer stood, which differs from run to run.
server_case() {
  local name=$1 lab=$2
  shift 2
  local port
  port=$(free_port)
  rm -f g*.txt
  record "server-$name" stdbuf -oL "$bin/tavrik-server" -lab "$lab" -port "$port" "$@" \
    -log "g%d.txt" -client "${client[@]/PORT/$port}"
  local f
  for f in g*.txt; do keep "server-$name" "$f"; done
}
client=("$bin/tavrik-client" 127.0.0.1 PORT)
server_case client-scripted labs/scripted.lab -stIger 2
server_case client-maze labs/maze.lab -stIger 1 -echo
server_case client-braid labs/braid.lab -stIger 1 -slike
server_case client-caves labs/caves.lab -stIger 1 -timing
server_case client-big labs/big.lab -stIger 1
server_case client-limit labs/rooms.lab -stIger 2 -maxPotez 30
server_case client-sealed labs/sealed.lab -stIger 1 -maxPotez 200
server_case client-zero labs/scripted.lab -stIger 0
# The example prints what it does; that goes to a file of its own, not between the server's lines.
client=(/bin/sh -c "exec $py $root/examples/wall_follower.py 127.0.0.1 PORT >robot.out 2>&1")
server_case python-scripted labs/scripted.lab -stIger 2 -echo
keep server-python-scripted robot.out
server_case python-field labs/field.lab -stIger 1 -maxPotez 500
keep server-python-field robot.out
# Robots that break the rules: a move word that is none, a move too late, the processor time.
client=("$py" "$root/tests/server/limits_robot.py" --port PORT --moves naprej,skok)
server_case limits-badword labs/scripted.lab -stIger 2 -echo
client=("$py" "$root/tests/server/limits_robot.py" --port PORT --silent-at 0:3)
server_case limits-late labs/scripted.lab -stIger 2 -maxMs 300 -firstMs 5000
client=("$py" "$root/tests/server/limits_robot.py" --port PORT --spin-at 0:2)
server_case limits-cpu labs/scripted.lab -stIger 1 -maxCpu 1
# The robot's notes: the example writes them with --notes, the server keeps them by move.
client=(/bin/sh -c "exec $py $root/examples/wall_follower.py --notes 127.0.0.1 PORT >robot.out")
rm -f notes*.txt
server_case notes labs/field.lab -stIger 2 -maxPotez 300 -notes "notes%d.txt"
for f in notes*.txt; do keep server-notes "$f"; done
cp g0.txt notes-game.log
# The same robots in their boxes (-box, where the machine allows a box): the same bytes.
client=("$py" "$root/tests/server/limits_robot.py" --port PORT --moves naprej,skok)
server_case box-limits-badword labs/scripted.lab -stIger 2 -echo -box
client=("$py" "$root/tests/server/limits_robot.py" --port PORT --silent-at 0:3)
server_case box-limits-late labs/scripted.lab -stIger 2 -maxMs 300 -firstMs 5000 -box
# A box that would show the labyrinth: the robot's folder holds it.
cp "$root/tests/server/limits_robot.py" labs/robot.py
record server-box-refused "$bin/tavrik-server" -box -lab labs/scripted.lab -client "$py" labs/robot.py
rm -f labs/robot.py
record server-help "$bin/tavrik-server" --help
record server-nolab "$bin/tavrik-server"
record server-badlab "$bin/tavrik-server" -lab badchar.lab
record server-noexit "$bin/tavrik-server" -lab noexit.lab

# Step 4. The arena: the built-in robot, the client and the Python example on a small set.
record arena-run "$bin/tavrik-arena" run --builtin --robot "client=$bin/tavrik-client {host} {port}" \
  --robot "py=$py $root/examples/wall_follower.py {host} {port}" labs/scripted.lab labs/maze.lab \
  labs/field.lab --gen maze:size=15x15,count=3 --starts 1 -j 4 --max-moves 3000 --out arena
if [[ -f arena/results.jsonl ]]; then
  sort arena/results.jsonl >arena/results.sorted
  keep arena-run arena/results.sorted arena/summary.csv
  for f in arena/logs/*; do keep arena-log "$f"; done
fi
# The same run without the robots' boxes.
record arena-run-unboxed "$bin/tavrik-arena" run --box off --builtin \
  --robot "client=$bin/tavrik-client {host} {port}" \
  --robot "py=$py $root/examples/wall_follower.py {host} {port}" labs/scripted.lab labs/maze.lab \
  labs/field.lab --gen maze:size=15x15,count=3 --starts 1 -j 4 --max-moves 3000 --out arena-unboxed
if [[ -f arena-unboxed/results.jsonl ]]; then
  sort arena-unboxed/results.jsonl >arena-unboxed/results.sorted
  keep arena-run-unboxed arena-unboxed/results.sorted arena-unboxed/summary.csv
  for f in arena-unboxed/logs/*; do keep arena-unboxed-log "$f"; done
fi
# Robots that hang, crash, talk nonsense or end during their game.
bad() { echo "$1=$py $root/tests/arena/robots/misbehave.py $1 {host} {port}"; }
record arena-bad-robots "$bin/tavrik-arena" run --robot "$(bad hang)" --robot "$(bad exit)" \
  --robot "$(bad garbage)" --robot "$(bad fork)" --robot "$(bad play)" labs/scripted.lab \
  labs/maze.lab -j 5 --max-moves 400 --move-ms 300 --first-move-ms 5000 --out arena-bad
if [[ -f arena-bad/results.jsonl ]]; then
  sort arena-bad/results.jsonl >arena-bad/results.sorted
  keep arena-bad-robots arena-bad/results.sorted arena-bad/summary.csv
  for f in arena-bad/logs/*; do keep arena-bad-log "$f"; done
fi
record arena-spin "$bin/tavrik-arena" run --robot "$(bad spin)" labs/scripted.lab --max-cpu 0.3 \
  --move-ms 0 --out arena-spin
if [[ -f arena-spin/results.jsonl ]]; then
  keep arena-spin arena-spin/results.jsonl
  for f in arena-spin/logs/*; do keep arena-spin-log "$f"; done
fi
record arena-report "$bin/tavrik-arena" report arena
record arena-help "$bin/tavrik-arena" --help
record arena-bad "$bin/tavrik-arena" run --nosuch

# Step 5. The replay of a local and a server log.
cp "$root/tests/data/scripted_win.log" win.log
"$bin/tavrik" labs/braid.lab >/dev/null && cp gameLog.txt braid.log
for f in win.log braid.log; do
  n=$(basename "$f" .log)
  record "replay-json-$n" "$bin/tavrik-replay" --json "$f"
  record "replay-svg-$n" "$bin/tavrik-replay" --svg "$f"
  record "replay-frame-$n" "$bin/tavrik-replay" --frame 5 "$f"
  record "replay-page-$n" "$bin/tavrik-replay" "$f" -o "$n.html"
  keep "replay-page-$n" "$n.html"
done
record replay-notlog "$bin/tavrik-replay" badchar.lab
# An endless input stops at its first line, and an output that is the log itself is refused.
record replay-endless "$bin/tavrik-replay" --json /dev/zero
cp win.log same.log
record replay-onto-log "$bin/tavrik-replay" same.log -o same.log
keep replay-onto-log same.log
record replay-help "$bin/tavrik-replay" --help
# Two games of one labyrinth side by side, and two of different ones refused; a page with notes.
record replay-compare "$bin/tavrik-replay" --compare win.log same.log -o compare.html
keep replay-compare compare.html
record replay-compare-other "$bin/tavrik-replay" --compare win.log braid.log -o other.html
record replay-notes "$bin/tavrik-replay" notes-game.log --notes notes0.txt -o notes.html
keep replay-notes notes.html

# Step 6. The Python package, where it is built: observations, rewards and messages of seeded
# random episodes, and a replay record.
if [[ -d $bin/../python/tavrik ]]; then
  cat >episodes.py <<'PY'
import sys, random
import tavrik
board = tavrik.Board.load(sys.argv[1])
env = tavrik.Env(board, max_moves=300)
rng = random.Random(5)
for episode in range(3):
    obs, info = env.reset(seed=episode)
    print("reset", obs.tobytes().hex(), sorted(info.items()))
    while True:
        obs, reward, terminated, truncated, info = env.step(rng.randrange(6))
        print(obs.tobytes().hex(), reward, terminated, truncated, sorted(info.items()))
        if terminated or truncated:
            break
record = tavrik.replay(sys.argv[2])
print(record.verdict if hasattr(record, "verdict") else record)
PY
  for n in field braid; do
    record "python-$n" env PYTHONPATH="$bin/../python" "$py" episodes.py "labs/$n.lab" braid.log
  done
fi

# Step 7. The league's command line: its help, a bad command line, a season made from fixed
# seeds, its empty standings, and a --box-ro folder that would show the league (refused before
# anything is served; where no box can be made here, the refusal for that instead).
if [[ -x $bin/tavrik-league ]]; then
  record league-help "$bin/tavrik-league" --help
  record league-bad "$bin/tavrik-league" serve
  record league-init "$bin/tavrik-league" init lg --gen maze:size=11x11,vis=3 --count 2 --seed 5 \
    --practice-seed 6
  record league-standings "$bin/tavrik-league" standings lg --json
  chmod 755 "$work"
  record league-box-ro "$bin/tavrik-league" serve lg --listen 127.0.0.1:0 --box-ro lg
fi
exit 0
