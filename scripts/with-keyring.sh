#!/usr/bin/env bash
# Runs a command against a throwaway Secret Service: a gnome-keyring daemon that keeps its
# keyring files in a private temporary folder, its "login" keyring created and unlocked with
# a throwaway password. Use it inside a private session bus, never on a desktop session:
#
#   dbus-run-session -- scripts/with-keyring.sh ctest --test-dir build-core
#
# The command runs as a child (not exec'd) so that the daemon and its folder are removed when
# it ends; the exit status is the command's.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: dbus-run-session -- $0 <command...>" >&2
  exit 2
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "with-keyring.sh: no session bus; run it inside dbus-run-session." >&2
  exit 2
fi
if ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "with-keyring.sh: gnome-keyring-daemon is missing; run scripts/install-deps.sh." >&2
  exit 2
fi

secrets_owned() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true
}
if secrets_owned; then
  echo "with-keyring.sh: this bus already has a Secret Service; use a private bus (dbus-run-session)." >&2
  exit 2
fi

keyring_root=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-keyring.XXXXXX")
mkdir -m 700 "$keyring_root/home" "$keyring_root/data" "$keyring_root/run"
daemon_pid=""
cleanup() {
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
  fi
  rm -rf "$keyring_root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# In the foreground the daemon stays our child, so it can be stopped by its pid. --unlock reads
# the password of the login keyring from stdin and creates that keyring when it is missing.
printf '%s' "throwaway-keyring-password" |
  env HOME="$keyring_root/home" XDG_DATA_HOME="$keyring_root/data" XDG_RUNTIME_DIR="$keyring_root/run" \
    gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$keyring_root/daemon.env" 2>"$keyring_root/daemon.log" &
daemon_pid=$!

# Ready when the daemon owns the Secret Service name and has written the login keyring.
for _ in $(seq 1 100); do
  if secrets_owned && [ -e "$keyring_root/data/keyrings/login.keyring" ]; then
    break
  fi
  if ! kill -0 "$daemon_pid" 2>/dev/null; then
    echo "with-keyring.sh: gnome-keyring-daemon ended early:" >&2
    cat "$keyring_root/daemon.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! secrets_owned; then
  echo "with-keyring.sh: gnome-keyring-daemon did not take the Secret Service name in time." >&2
  cat "$keyring_root/daemon.log" >&2
  exit 1
fi

# Export what the daemon prints (NAME=value lines, e.g. GNOME_KEYRING_CONTROL).
while IFS='=' read -r name value; do
  if [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]]; then
    export "$name=$value"
  fi
done <"$keyring_root/daemon.env"

# Tests that must touch the program's own entry names look for this before they do.
export VANTREL_PRIVATE_KEYRING="$keyring_root"

set +e
"$@"
status=$?
exit "$status"
