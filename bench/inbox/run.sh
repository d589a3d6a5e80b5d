#!/usr/bin/env bash
# Inbox figures in headless Chromium with CONVERSATIONS (default 5000) conversations and a
# LONG_THREAD (default 5000) message thread on the local server: search keypress to filtered rows
# painted (debounce excluded), opening the long thread, scrolling it, and memory across
# conversation switches. Usage: bench/inbox/run.sh [build-dir] (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
if [[ -z ${QUORVIA_SERVER_BIN:-} && -x $BUILD_DIR/server/quorvia-server ]]; then
  export QUORVIA_SERVER_BIN=$BUILD_DIR/server/quorvia-server
fi
exec npx tsx bench/inbox/bench.ts
