#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and starts it. Without a display it starts on
# a virtual display (Xvfb) and writes a screenshot of the window once the workspace has
# loaded.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTREL_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" "$build"
program="$build/app/vantrel"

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
