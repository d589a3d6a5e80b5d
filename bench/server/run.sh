#!/usr/bin/env bash
# Load figures for the local workspace server: requests/s, p50 and p99 of
#   GET /api/v1/auth/me
#   GET /api/v1/customers?page=2&page_size=20   (page-numbered list)
#   GET /api/v1/customers?page=1&page_size=8    (the customer list's page), plain and searched
#   GET /api/v1/audit
# The server runs on a throwaway database seeded with the demo data and SEED_CUSTOMERS
# (default 10000) generated customers; wrk drives it from a second process on loopback.
# The one-connection rows are the server time of a single request (no queueing); the others
# are under CONNECTIONS concurrent connections.
# Usage: bench/server/run.sh [build-dir] (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
SERVER="$BUILD_DIR/server/quorvia-server"
DURATION=${DURATION:-10s}
THREADS=${THREADS:-2}
CONNECTIONS=${CONNECTIONS:-16}
SEED_CUSTOMERS=${SEED_CUSTOMERS:-10000}
[[ -x $SERVER ]] || { echo "build the server first ($SERVER missing)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

started=$(date +%s%N)
"$SERVER" --port 0 --db "$work/bench.db" --demo-data server/demo/data \
  --seed-customers "$SEED_CUSTOMERS" >"$work/out" 2>"$work/log" &
server_pid=$!
for _ in $(seq 600); do grep -q '^listening on' "$work/out" && break; sleep 0.05; done
ready_ms=$((($(date +%s%N) - started) / 1000000))
url=$(sed -n 's/^listening on //p' "$work/out")
[[ -n $url ]] || { echo "server did not start" >&2; cat "$work/log" >&2; exit 1; }

# Credentials come from the demo file, never from this script.
login_body=$(node -e '
  const d = require("./server/demo/data/workspaces.json");
  const w = d.workspaces[0]; const m = w.members.find(x => x.role === "owner");
  process.stdout.write(JSON.stringify({email: m.email, password: m.password,
    organization_slug: w.slug, remember_me: false}));')
token=$(curl -sf -H 'Content-Type: application/json' -d "$login_body" "$url/api/v1/auth/login" |
  node -e 'let s="";process.stdin.on("data",c=>s+=c).on("end",()=>process.stdout.write(JSON.parse(s).access_token))')

cat >"$work/auth.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["Accept"] = "application/json"
LUA

run() {
  local name=$1 path=$2 connections=${3:-$CONNECTIONS} threads=${THREADS}
  ((connections < threads)) && threads=$connections
  local out
  out=$(wrk -t"$threads" -c"$connections" -d"$DURATION" --latency -s "$work/auth.lua" "$url$path")
  local rps p50 p99 non2xx
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $5}' <<<"$out")
  printf '%-56s %10s req/s   p50 %8s   p99 %8s   non-2xx %s\n' "$name ($connections conn)" "$rps" "$p50" "$p99" "${non2xx:-0}"
}

total=$(curl -sf -H "Authorization: Bearer $token" "$url/api/v1/customers?page_size=1&include_archived=true" |
  node -e 'let s="";process.stdin.on("data",c=>s+=c).on("end",()=>process.stdout.write(String(JSON.parse(s).total)))')
echo "quorvia-server at $url — $total customers in the demo workspace, first start with seeding ${ready_ms} ms"
echo "wrk ${THREADS} threads, ${DURATION} each"
run "GET /api/v1/auth/me" "/api/v1/auth/me"
run "GET /api/v1/customers (page 2, 20 per page)" "/api/v1/customers?page=2&page_size=20"
for c in 1 "$CONNECTIONS"; do
  run "GET /api/v1/customers?page=1&page_size=8" "/api/v1/customers?page=1&page_size=8" "$c"
  run "  … &search=otieno" "/api/v1/customers?page=1&page_size=8&search=otieno" "$c"
  run "  … &search=712%20345 (phone digits)" "/api/v1/customers?page=1&page_size=8&search=712%20345" "$c"
  run "  … &lifecycle_status=vip" "/api/v1/customers?page=1&page_size=8&lifecycle_status=vip" "$c"
done
run "GET /api/v1/audit" "/api/v1/audit"
