#!/bin/bash
# The job that runs after every task of the array: joins RUN_DIR/shard-* into RUN_DIR/merged
# and writes its summary (summary.csv, report.html).
#
#   sbatch --dependency=afterok:ARRAY_JOB_ID merge.sbatch RUN_DIR
#SBATCH --job-name=tavrik-arena-merge
#SBATCH --cpus-per-task=1
#SBATCH --output=tavrik-arena-merge-%j.out
set -euo pipefail
run_dir=$1
exec "${TAVRIK_ARENA:-tavrik-arena}" merge "$run_dir"/shard-* --out "$run_dir/merged"
