#!/usr/bin/env bash
# scripts/deps.sh against a fake package database: what it installs as root, the one command it
# prints otherwise, and what it refuses.
#
#   deps_test.sh SOURCE_DIR
set -uo pipefail
deps="$1/scripts/deps.sh"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# The fake system: $MISSING lists the packages that are not installed, $FAKE_UID is the user id,
# and apt-get writes its arguments to $fake/apt.log.
cat >"$fake/dpkg-query" <<'X'
#!/bin/sh
for p; do :; done
case " $MISSING " in *" $p "*) exit 1 ;; esac
printf 'install ok installed'
X
cat >"$fake/id" <<'X'
#!/bin/sh
echo "$FAKE_UID"
X
cat >"$fake/apt-get" <<'X'
#!/bin/sh
echo "$*" >>"$FAKE_LOG"
X
chmod +x "$fake/dpkg-query" "$fake/id" "$fake/apt-get"

failures=0
# check NAME UID MISSING "GROUPS" RC EXPECTED_STDERR EXPECTED_APT_LOG
check() {
  local name=$1 uid=$2 missing=$3 groups=$4 rc=$5 err=$6 apt=$7
  rm -f "$fake/apt.log" "$fake/err"
  # shellcheck disable=SC2086
  PATH="$fake:$PATH" MISSING="$missing" FAKE_UID="$uid" FAKE_LOG="$fake/apt.log" \
    bash "$deps" $groups >/dev/null 2>"$fake/err"
  local got=$?
  local gotErr gotApt=""
  gotErr=$(cat "$fake/err")
  [[ -f "$fake/apt.log" ]] && gotApt=$(cat "$fake/apt.log")
  if [[ $got != "$rc" || "$gotErr" != "$err" || "$gotApt" != "$apt" ]]; then
    echo "FAIL $name: status $got (want $rc)"
    echo "  stderr: $gotErr"
    echo "  want:   $err"
    echo "  apt-get: $gotApt"
    echo "  want:    $apt"
    failures=$((failures + 1))
  fi
}

check "nothing missing" 1000 "" "build test" 0 "" ""
check "the build tools do not need the test libraries" 1000 "libgtest-dev" "build" 0 "" ""
check "a user is told the one command" 1000 "libgtest-dev cmake" "build test" 1 \
  "Missing Debian packages for 'build test'.  Install them with:
    sudo apt-get install -y cmake libgtest-dev" ""
check "root installs each missing package once" 0 "libgtest-dev cmake" "build test bench" 0 \
  "== installing cmake libgtest-dev" "update -qq
install -y -qq cmake libgtest-dev"
check "an unknown group" 0 "cmake" "build nonsense" 2 \
  "scripts/deps.sh: unknown group 'nonsense' (build, test, bench, fuzz, browser, slurm, python)" ""
check "no group" 0 "" "" 2 \
  "usage: scripts/deps.sh GROUP...   (build, test, bench, fuzz, browser, slurm, python)" ""

((failures == 0)) && echo "deps.sh: all cases pass"
exit $((failures > 0))
