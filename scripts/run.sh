#!/usr/bin/env bash
# Installs what is missing, builds Vantrel (the program only, not its tests) and starts it.
# Without a display it starts on a virtual display (Xvfb) and writes a screenshot of the
# window once the workspace has loaded.
#
#   scripts/run.sh [--profile DIR]
#
# --profile DIR (or VANTREL_PROFILE=DIR) keeps every file of this run in DIR instead of your
# home folder: the workspace's pages and settings, the quarantine, the activity log, the
# shield's host list and the web engine's caches. A new, empty DIR is a clean start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTREL_BUILD_DIR:-$root/build}
profile=${VANTREL_PROFILE:-}
while [ $# -gt 0 ]; do
  case "$1" in
    --profile) [ $# -ge 2 ] || { echo "--profile needs a folder" >&2; exit 2; }; profile=$2; shift 2 ;;
    --profile=*) profile=${1#--profile=}; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "Unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

VANTREL_BUILD_TARGET=vantrel "$root/scripts/build.sh" "$build"
program="$build/app/vantrel"

if [ -n "$profile" ]; then
  mkdir -p "$profile"
  profile=$(cd "$profile" && pwd)
  # The program keeps its files under HOME and the XDG folders: all of them point into DIR.
  export HOME="$profile" XDG_DATA_HOME="$profile/data" XDG_CONFIG_HOME="$profile/config" XDG_CACHE_HOME="$profile/cache"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  echo "Profile: $profile"
fi

if [ "$(id -u)" -eq 0 ]; then
  # Chromium's sandbox refuses to run as root.
  echo "Running as root: the web engine's sandbox is switched off for this run."
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

# Headless: a virtual display, and DevTools on loopback to know when the workspace is up.
display_number=99
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
  display_number=$((display_number + 1))
done
export DISPLAY=":$display_number"
Xvfb "$DISPLAY" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
devtools_port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
export QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$devtools_port"
mark="vantrel-run-$$"
export VANTREL_RUN_MARK="$mark"

ours() {  # pids of the program started by this script (it may relaunch itself once)
  for p in $(pgrep -x vantrel 2>/dev/null); do
    tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "VANTREL_RUN_MARK=$mark" && echo "$p"
  done
  return 0
}
cleanup() {
  for p in $(ours); do kill "$p" 2>/dev/null || true; done
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

sleep 0.5
"$program" &

shot_dir="$root/out"
mkdir -p "$shot_dir"
shot="$shot_dir/vantrel-window.png"
for _ in $(seq 1 120); do
  if curl -s "http://127.0.0.1:$devtools_port/json/list" 2>/dev/null | grep -q '"url": "vantrel://app/app.html'; then
    sleep 2  # let the first frame paint
    # The window by its title; the whole screen if that fails.
    { import -display "$DISPLAY" -window Vantrel "$shot" 2>/dev/null ||
      import -display "$DISPLAY" -window root "$shot" 2>/dev/null; } && break
  fi
  sleep 0.5
done

echo
echo "Vantrel is running headless on the virtual display $DISPLAY."
if [ -f "$shot" ]; then
  echo "Screenshot of the window once the workspace loaded: $shot"
else
  echo "The workspace did not load within a minute; no screenshot was taken."
fi
echo "DevTools of its pages: http://127.0.0.1:$devtools_port (from this machine only)."
echo "Press Ctrl+C to stop it."
while [ -n "$(ours)" ]; do sleep 1; done
