#!/usr/bin/env bash
# Installs the Debian packages that a part of the work needs, and nothing when all are there.
#
#   scripts/deps.sh GROUP...
#
# Groups: build (make run), test (make test, which also builds the benchmarks), bench (what only
# make bench needs: libtcod for the view comparison, bubblewrap for the box's comparison), fuzz
# (make fuzz), browser (the tests and measurements in a real browser: Chromium, driven from
# Node), slurm (make slurm-test: a one-node Slurm cluster), python (the Python package and its
# tests, which make test builds and runs).  The robot's box needs no package: it is made of the
# kernel's namespaces directly.  As root the missing packages are installed with apt-get; as any other user the script prints the one
# command that installs them and fails, so that nothing is built half-prepared.
set -euo pipefail

packages_of() {
  case "$1" in
    # Every JSON is written and read through nlohmann-json (header-only); the league keeps its
    # state in SQLite, serves its page with cpp-httplib and hashes tokens and reads archives with
    # OpenSSL and zlib, which cpp-httplib needs anyway.
    build) echo cmake g++ make nlohmann-json3-dev libsqlite3-dev libcpp-httplib-dev libssl-dev zlib1g-dev pkg-config ;;
    test)  echo cmake g++ make nlohmann-json3-dev libsqlite3-dev libcpp-httplib-dev libssl-dev zlib1g-dev pkg-config libgtest-dev libbenchmark-dev python3 ;;
    bench) echo cmake g++ make nlohmann-json3-dev libsqlite3-dev libcpp-httplib-dev libssl-dev zlib1g-dev pkg-config libbenchmark-dev libtcod-dev bubblewrap ;;
    fuzz)  echo cmake make clang libclang-rt-14-dev nlohmann-json3-dev libsqlite3-dev libcpp-httplib-dev libssl-dev zlib1g-dev pkg-config ;;
    # Node's own distribution ships npm inside its nodejs package; Debian's comes apart.
    browser) echo chromium nodejs; command -v npm >/dev/null || echo npm ;;
    slurm) echo slurm-wlm munge python3 ;;
    python) echo python3 python3-dev pybind11-dev python3-numpy python3-pytest ;;
    *) echo "scripts/deps.sh: unknown group '$1' (build, test, bench, fuzz, browser, slurm, python)" >&2
       return 2 ;;
  esac
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

if (($# == 0)); then
  echo "usage: scripts/deps.sh GROUP...   (build, test, bench, fuzz, browser, slurm, python)" >&2
  exit 2
fi

missing=()
for group in "$@"; do
  list=$(packages_of "$group")
  for p in $list; do
    installed "$p" || [[ " ${missing[*]-} " == *" $p "* ]] || missing+=("$p")
  done
done
((${#missing[@]} == 0)) && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing Debian packages for '$*'.  Install them with:" >&2
  echo "    sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "== installing ${missing[*]}" >&2
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
