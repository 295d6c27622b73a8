#!/usr/bin/env bash
# Prepares the browser tests: installs Chromium and Node (scripts/deps.sh browser) and the pinned
# puppeteer-core into FOLDER/node_modules with npm ci, unless the lock file installed there last
# is the same.
#
#   tests/browser/setup.sh FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dest="${1:?usage: tests/browser/setup.sh FOLDER}"
"$here/../../scripts/deps.sh" browser
mkdir -p "$dest"
if [[ -d "$dest/node_modules/puppeteer-core" ]] && cmp -s "$here/package-lock.json" "$dest/package-lock.json"; then
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dest/"
cd "$dest"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
