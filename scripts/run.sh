#!/usr/bin/env bash
# Starts the local workspace server with its demo data and opens the desktop window against it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "quorvia: no display found (DISPLAY is not set); to run without one: xvfb-run -a make run" >&2
  exit 1
fi
DATA="${QUORVIA_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/quorvia-server}"
mkdir -p "$DATA"
SERVER=build/server/quorvia-server
# The window talks to the origin the interface was built with (make passes it); the local
# server listens there when that origin is on this machine.
origin=${QUORVIA_API_ORIGIN:-$(sed -n 's/^ *"apiOrigin": *"\([^"]*\)".*/\1/p' package.json)}
listen=()
if [[ $origin =~ ^http://(127\.0\.0\.1|localhost):([0-9]+)/?$ ]]; then
  listen=(--host "${BASH_REMATCH[1]}" --port "${BASH_REMATCH[2]}")
fi
server_pid=""
if [[ -x $SERVER ]]; then
  log="$DATA/server.log"
  "$SERVER" --config server/demo/settings.json --db "$DATA/workspace.db" \
    --demo-data server/demo/data "${listen[@]}" >"$log" 2>&1 &
  server_pid=$!
  trap '[[ -n $server_pid ]] && kill $server_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q "listening on" "$log" 2>/dev/null && break
    kill -0 $server_pid 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  echo "workspace server: $(grep -m1 'listening on' "$log") (demo accounts: see README.md)"
fi
build/bin/quorvia
