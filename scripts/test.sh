#!/usr/bin/env bash
# Runs every suite and prints, as its last line, "N passed, N failed" over all of them.
set -uo pipefail
cd "$(dirname "$0")/.."
OUT="$PWD/out"
rm -rf "$OUT" && mkdir -p "$OUT"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export CI="${CI-true}"
status=0

# Runs one suite and records its wall time for the summary: timed REPORT-NAME command...
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@" || status=1
  echo "$name $((SECONDS - start))" >>"$OUT/times.txt"
}

# A static check counts as one test: passed when the command succeeds. Its output is kept
# for the summary's list of failures.
check() {
  local name=$1 start=$SECONDS
  shift
  if "$@" >"$OUT/check-$name.txt" 2>&1; then
    echo "$name ok" >>"$OUT/checks.txt"
  else
    status=1
    echo "$name failed" >>"$OUT/checks.txt"
    cat "$OUT/check-$name.txt"
  fi
  echo "checks.txt $((SECONDS - start))" >>"$OUT/times.txt"
}

echo "== static checks (eslint, tsc)"
check eslint npx eslint .
check tsc npx tsc -p client/tsconfig.json --noEmit

echo "== C++ (ctest)"
timed ctest.xml ctest --test-dir build --output-on-failure -j2 --output-junit "$OUT/ctest.xml"

echo "== client (vitest)"
timed vitest-client.json npx vitest run --config client/vite.config.ts --reporter=default \
  --reporter=json --outputFile.json="$OUT/vitest-client.json"

if [[ -f e2e/web/playwright.config.ts ]]; then
  echo "== end to end in Chromium (playwright)"
  PLAYWRIGHT_JSON_OUTPUT_NAME="$OUT/playwright.json" \
    timed playwright.json npx playwright test -c e2e/web/playwright.config.ts --reporter=list,json
fi

echo "== end to end in the desktop host (WebKitWebDriver under Xvfb)"
timed vitest-host.json xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config e2e/host/vitest.config.ts \
  --reporter=default --reporter=json --outputFile.json="$OUT/vitest-host.json"

node scripts/summarize.mjs "$OUT" || status=1
exit $status
