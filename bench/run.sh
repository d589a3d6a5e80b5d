#!/usr/bin/env bash
# Prints the project's benchmark figures. Not part of `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
export WEBKIT_DISABLE_COMPOSITING_MODE=1
echo "== desktop host"
xvfb-run -a -s "-screen 0 1920x1080x24" npx tsx bench/host/bench.ts
for script in bench/*/run.sh; do
  echo "== $(basename "$(dirname "$script")")"
  bash "$script"
done
