#!/bin/bash
# One task of a job array: plays one shard of a tavrik-arena run into RUN_DIR/shard-I.
#
#   sbatch --array=0-(N-1) shard.sbatch RUN_DIR ARENA_RUN_ARGUMENTS...
#
# Every task computes the same list of games and plays the share with its own index, so the N
# tasks of the array play every game exactly once.  A task that is run again (a requeue, a
# failed node) plays only the games that its directory still lacks.  RUN_DIR must be a directory
# that every node sees (a shared file system).
#SBATCH --job-name=tavrik-arena
#SBATCH --cpus-per-task=1
#SBATCH --output=tavrik-arena-%A_%a.out
set -euo pipefail
run_dir=$1
shift
: "${SLURM_ARRAY_TASK_ID:?run this script as a job array: sbatch --array=0-N ...}"
: "${SLURM_ARRAY_TASK_COUNT:?run this script as a job array: sbatch --array=0-N ...}"
exec "${TAVRIK_ARENA:-tavrik-arena}" run "$@" \
  -j "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  --out "$run_dir/shard-$SLURM_ARRAY_TASK_ID"
