#!/usr/bin/env bash
# Prints the project's benchmark figures. Not part of `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
export WEBKIT_DISABLE_COMPOSITING_MODE=1
echo "== desktop host"
xvfb-run -a -s "-screen 0 1920x1080x24" npx tsx bench/host/bench.ts
echo "== desktop host against Chromium --app: start to drawn, memory"
# Its own display, and its own loopback where it can (the bundle's API port is fixed).
if unshare -n true 2>/dev/null; then
  unshare -n sh -c 'ip link set lo up && exec npx tsx bench/host/draw.ts'
else
  npx tsx bench/host/draw.ts
fi
for script in bench/*/run.sh; do
  echo "== $(basename "$(dirname "$script")")"
  bash "$script"
done
