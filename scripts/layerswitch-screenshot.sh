#!/usr/bin/env bash
# Takes docs/layerswitch.png: LayerSwitch of the x86_64 test build, running in a Wine
# desktop (which draws the caption and frame) on a private Xvfb, with a SCENERY folder in
# which two layers are on and one is off.
#
#   scripts/layerswitch-screenshot.sh [x86_64 build folder]     (default: build/x86_64)
#
# The test build is used because its rights check can be told the answer
# (LAYERSWITCH_TEST_RIGHTS=granted); otherwise the program could restart itself through the
# elevation prompt instead of showing its window. Wine runs in a prefix of its own, so
# ending its server at the end touches nothing of the tests' Wine.
# Settings: LAYERSWITCH_SHOT (output file), LAYERSWITCH_SHOT_PREFIX (Wine prefix).
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/x86_64}
program=$build/out/LayerSwitch.exe
shot=${LAYERSWITCH_SHOT:-$root/docs/layerswitch.png}
export WINEPREFIX=${LAYERSWITCH_SHOT_PREFIX:-$root/build/wineprefix-screenshot}
export WINEARCH=win64 WINEDEBUG=-all LAYERSWITCH_TEST_RIGHTS=granted
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
wine=/usr/lib/wine/wine64
desktop_name=LayerSwitch
desktop_size=760x560
ready_tries=100   # a tenth of a second each

[ -f "$program" ] || { echo "no $program: build the x86_64 tree first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/layerswitch-shot.XXXXXX")
xvfb_pid=
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/SCENERY"
cp "$program" "$work/LayerSwitch.exe"
for layer in FLIB.BGL VOR.BGL ZUF.off BAB.BGL; do : > "$work/SCENERY/Ramplex-QXTR-$layer"; done

. "$root/cmake/private-xvfb.sh"
start_private_xvfb "$work/xvfb.log" 1024x768x24
export DISPLAY=:$xvfb_display
mkdir -p "$(dirname "$WINEPREFIX")"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init </dev/null >/dev/null 2>&1

"$wine" explorer.exe "/desktop=$desktop_name,$desktop_size" "Z:${work//\//\\}\\LayerSwitch.exe" \
  </dev/null >/dev/null 2>&1 &

# The desktop window exists before the program's window is in it; wait for the caption.
desktop=
for _ in $(seq "$ready_tries"); do
  tree=$(xwininfo -root -tree 2>/dev/null || true)
  if grep -q 'Velmar-Osthof Configuration' <<<"$tree"; then
    desktop=$(grep "\"$desktop_name - Wine desktop\"" <<<"$tree" | awk '{print $1}')
    break
  fi
  sleep 0.1
done
[ -n "$desktop" ] || { echo "LayerSwitch did not show its window" >&2; exit 1; }
sleep 2  # lets the picture and the controls finish painting

mkdir -p "$(dirname "$shot")"
/usr/bin/import -window "$desktop" "$shot"
echo "wrote $shot"
