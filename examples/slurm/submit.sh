#!/bin/bash
# Submits a tavrik-arena run to Slurm as a job array of SHARDS tasks and a merge job that waits
# for all of them.  Prints the two job ids.
#
#   examples/slurm/submit.sh RUN_DIR SHARDS ARENA_RUN_ARGUMENTS...
#
# For example, 8 shards of 1000 generated mazes for the built-in robot and a Python robot:
#   examples/slurm/submit.sh /shared/run1 8 --builtin \
#       --robot 'wall=python3 examples/wall_follower.py {host} {port}' \
#       --gen maze:size=50x50,vis=5,seeds=1-1000
# Set TAVRIK_ARENA to the program's path when it is not on the nodes' PATH, and SBATCH_*
# variables or sbatch options in the scripts for the partition, the time limit and the cores
# per task (each task runs -j with its cores).
set -euo pipefail
if (($# < 3)); then
  echo "usage: $0 RUN_DIR SHARDS ARENA_RUN_ARGUMENTS..." >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
run_dir=$1
shards=$2
shift 2
mkdir -p "$run_dir"
array=$(sbatch --parsable --array="0-$((shards - 1))" "$here/shard.sbatch" "$run_dir" "$@")
array=${array%%;*}
merge=$(sbatch --parsable --dependency="afterok:$array" "$here/merge.sbatch" "$run_dir")
merge=${merge%%;*}
echo "$array $merge"
