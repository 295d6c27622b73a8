#!/bin/bash
# The Slurm way of running tavrik-arena, end to end on a one-node cluster of this machine:
# installs Slurm and munge when missing, starts munged, slurmctld and slurmd on 127.0.0.1 with
# a configuration of its own, submits examples/slurm/submit.sh (a job array of shards and a
# dependent merge job), and checks that the merged results equal a single-process run of the
# same games and that the shards partition them.  Stops the daemons by their pids, however it
# ends.
#
#   tests/arena/slurm_test.sh PATH/TO/tavrik-arena
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
arena=$(realpath "${1:?usage: slurm_test.sh PATH/TO/tavrik-arena}")
shards=4

"$root/scripts/deps.sh" slurm
work=$(mktemp -d /tmp/tavrik-slurm-test.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

pid_of() {  # waits for a daemon's pid file and prints the pid
  for _ in $(seq 100); do
    [[ -s $1 ]] && { cat "$1"; return 0; }
    sleep 0.1
  done
  echo "slurm_test: no pid file $1" >&2
  return 1
}

# Step 1. munge, with a socket, key and files of its own, run as the munge user.
mkdir -p "$work/munge"
cp /etc/munge/munge.key "$work/munge/key" 2>/dev/null ||
  dd if=/dev/urandom of="$work/munge/key" bs=128 count=1 status=none
chown -R munge:munge "$work/munge"
chmod 700 "$work/munge"
chmod 400 "$work/munge/key"
runuser -u munge -- /usr/sbin/munged --socket="$work/munge/sock" --key-file="$work/munge/key" \
  --pid-file="$work/munge/pid" --log-file="$work/munge/log" --seed-file="$work/munge/seed" \
  --force
pids+=("$(pid_of "$work/munge/pid")")

# Step 2. The controller and the node daemon on 127.0.0.1.
host=$(hostname -s)
cpus=$(nproc)
mem=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2))
mkdir -p "$work/state" "$work/spool"
export SLURM_CONF="$work/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=tavriktest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/sock
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SchedulerParameters=sched_min_interval=0,batch_sched_delay=0,default_queue_depth=1000,bf_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
/usr/sbin/slurmctld -c
pids+=("$(pid_of "$work/slurmctld.pid")")
/usr/sbin/slurmd -c
pids+=("$(pid_of "$work/slurmd.pid")")
for _ in $(seq 150); do
  state=$(sinfo -h -o %t 2>/dev/null || true)
  [[ $state == idle* || $state == mix* ]] && break
  sleep 0.2
done
[[ $state == idle* || $state == mix* ]] || { echo "slurm_test: the node is '$state'" >&2; exit 1; }

# Step 3. Labyrinths, and the same games in one process.
mkdir -p "$work/labs"
for i in 0 1 2 3 4 5; do
  w=$((9 + i)) h=$((7 + i % 3))
  {
    echo "$w $h $((2 + i % 3))"
    for ((y = 0; y < h; y++)); do
      row=""
      for ((x = 0; x < w; x++)); do
        if ((y == 0 || y == h - 1 || x == 0)); then c=Z
        elif ((x == w - 1)); then ((y == h / 2)) && c=x || c=Z
        elif ((x == 1 && y == 1)); then c='>'
        elif (((x * 7 + y * 5 + i) % 9 == 0 && x > 2)); then c='#'
        else c=.
        fi
        row+=$c
      done
      echo "$row"
    done
  } > "$work/labs/lab$i.lab"
done
robots=2
args=(--builtin --robot "client=$(dirname "$arena")/tavrik-client {host} {port}" labs
      --starts 5 --seed 3)
(cd "$work" && "$arena" run "${args[@]}" --out single > /dev/null 2>&1)

# Step 4. The array and the merge through sbatch; wait for both to leave the queue.
cd "$work"
read -r array merge < <(TAVRIK_ARENA="$arena" "$root/examples/slurm/submit.sh" "$work/run" \
  "$shards" "${args[@]}")
for _ in $(seq 600); do
  [[ -z $(squeue -h -j "$array,$merge" 2>/dev/null) ]] && break
  sleep 0.2
done
[[ -z $(squeue -h -j "$array,$merge" 2>/dev/null) ]] || { echo "slurm_test: jobs still queued" >&2; exit 1; }

# Step 5. The checks.
/usr/bin/python3 - "$work" "$shards" "$((6 * 6 * robots))" <<'PY'
import json, sys
work, shards, expected = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
timing = {"cpu_s", "wall_s", "move_ms_mean", "move_ms_median", "move_ms_p95", "move_ms_max"}
def games(path):
    out = {}
    for line in open(path):
        r = json.loads(line)
        key = (r["robot"], r["labyrinth"], r["digest"], r["start"])
        assert key not in out, f"{path}: {key} twice"
        out[key] = {k: v for k, v in r.items() if k not in timing and k != "log"}
    return out
single = games(f"{work}/single/results.jsonl")
merged = games(f"{work}/run/merged/results.jsonl")
parts = [games(f"{work}/run/shard-{i}/results.jsonl") for i in range(shards)]
passed = failed = 0
def check(ok, what):
    global passed, failed
    print(("ok     " if ok else "FAILED ") + what)
    if ok: passed += 1
    else: failed += 1
check(len(single) == expected, f"the single run played {len(single)} of {expected} games")
check(merged == single, "the merged results equal the single-process run")
check(sum(len(p) for p in parts) == len(single), "the shards together hold every game once")
check(all(p for p in parts), "every shard played games")
won = sum(1 for r in merged.values() if r["won"])
check(won > 0, f"{won} games won")
print(f"slurm: {passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
PY

# Step 6. tavrik-league with --slurm: a version's season goes out as a job array of arena shards
# and comes back into the league's database; the same league played by local workers gives the
# same games and the same score.
league="$(dirname "$arena")/tavrik-league"
if [[ -x $league ]]; then
  for name in cluster local; do
    "$league" init "$work/lg-$name" --labyrinths labs --starts 5 --seed 3 --practice-seed 4 \
      --max-moves 2000 > /dev/null 2>&1
    "$league" entrant add "$work/lg-$name" client > /dev/null
    "$league" submit "$work/lg-$name" client "$(dirname "$arena")/tavrik-client" > /dev/null
  done
  # Serves until the version is ranked; at most a minute.  The robots play in their boxes (on
  # the node too: the arena is told --box on), or unboxed where this machine makes none.
  serve_until_ranked() {
    local dir=$1
    shift
    "$league" serve "$dir" --listen 127.0.0.1:0 "$@" > "$dir/serve.out" 2>&1 &
    local pid=$! status=0
    # Its first line says that it serves; a service that cannot box ends at once with status 5.
    for _ in $(seq 100); do
      grep -q serving "$dir/serve.out" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      touch "$dir/boxed"
    else
      wait "$pid" || status=$?
      if ((status == 5)); then
        echo "slurm_test: no robot's box here; the league plays unboxed" >&2
        "$league" serve "$dir" --listen 127.0.0.1:0 --unboxed "$@" > "$dir/serve.out" 2>&1 &
        pid=$!
      fi
    fi
    for _ in $(seq 600); do
      "$league" standings "$dir" | grep -q ' ranked$' && break
      sleep 0.1
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  }
  serve_until_ranked "$work/lg-cluster" --slurm --slurm-shards "$shards" --workers 1
  serve_until_ranked "$work/lg-local" --workers 4
  for name in cluster local; do
    "$league" export "$work/lg-$name" > /dev/null
    "$league" standings "$work/lg-$name" --json > "$work/lg-$name/standings.json"
  done
  /usr/bin/python3 - "$work" "$((6 * 6))" <<'PY'
import glob, json, os, shlex, sys
work, expected = sys.argv[1], int(sys.argv[2])
def games(name):
    out = {}
    for line in open(f"{work}/lg-{name}/export/games.jsonl"):
        g = json.loads(line)
        out[(g["labyrinth"], g["start"])] = (g["cause"], g["moves"], g["cost"], g["ratio"])
    return out
cluster, local = games("cluster"), games("local")
standing = {n: json.load(open(f"{work}/lg-{n}/standings.json")) for n in ("cluster", "local")}
passed = failed = 0
def check(ok, what):
    global passed, failed
    print(("ok     " if ok else "FAILED ") + what)
    if ok: passed += 1
    else: failed += 1
check(len(cluster) == expected, f"the league's cluster run recorded {len(cluster)} of {expected} games")
# The nodes box the robot as the service does: its own program's copy, --box on (off only where
# this machine makes no box, and the service said so).
boxed = os.path.exists(f"{work}/lg-cluster/boxed")
for script in glob.glob(f"{work}/lg-cluster/slurm/v*/job.sh"):
    words = shlex.split(open(script).read().splitlines()[-1])
    at = words.index("--box")
    check(words[at + 1] == ("on" if boxed else "off"), f"{os.path.relpath(script, work)} plays with --box {words[at + 1]}")
check(cluster == local, "its games equal those of the league's own workers")
won = sum(1 for g in cluster.values() if g[0] == "won")
check(won > 0, f"{won} of its games won")
c, l = standing["cluster"], standing["local"]
check(len(c) == 1 and c[0]["state"] == "ranked", "the version is ranked")
check(len(c) == len(l) and all(a["score"] == b["score"] and a["ci_low"] == b["ci_low"] for a, b in zip(c, l)),
      "its score equals the local one")
print(f"slurm league: {passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
PY
fi
