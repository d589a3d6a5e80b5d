#!/usr/bin/env bash
# Starts an unlocked gnome-keyring in the current D-Bus session, then runs "$@".
set -euo pipefail
export HOME="$(mktemp -d)"
export XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
trap 'kill "${KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$HOME"' EXIT
eval "$(printf 'test-keyring' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
KEYRING_PID="${GNOME_KEYRING_PID:-$(pgrep -n gnome-keyring-d || true)}"
"$@"
