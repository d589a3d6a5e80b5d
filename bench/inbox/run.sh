#!/usr/bin/env bash
# Inbox figures with CONVERSATIONS (default 5000) conversations and a LONG_THREAD (default 5000)
# message thread on the local server: search keypress to filtered rows painted (debounce
# excluded), opening the long thread, scrolling it, and memory across conversation switches.
# In the real desktop host (WebKitGTK, under Xvfb) when it is built, then in headless Chromium.
# Usage: bench/inbox/run.sh [build-dir] (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
if [[ -z ${QUORVIA_SERVER_BIN:-} && -x $BUILD_DIR/server/quorvia-server ]]; then
  export QUORVIA_SERVER_BIN=$BUILD_DIR/server/quorvia-server
fi
if [[ -z ${QUORVIA_HOST_BIN:-} && -x $BUILD_DIR/bin/quorvia ]]; then
  export QUORVIA_HOST_BIN=$BUILD_DIR/bin/quorvia
fi
if [[ -n ${QUORVIA_HOST_BIN:-} ]]; then
  WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1920x1080x24" npx tsx bench/inbox/host.ts
else
  echo "(no desktop host build in $BUILD_DIR: host figures skipped)"
fi
npx tsx bench/inbox/bench.ts
