#!/usr/bin/env bash
# Takes docs/dialog-styled.png (the sample module's dialog in the core's common frame) and
# docs/message-box.png (a message box of the core through KoltMB.dll) and
# docs/key-assignments.png (the key-assignment dialog of bindex.dll): dialog_gallery of the
# x86_64 test build in a Wine desktop on a private Xvfb, in a Wine prefix of its own.
#
#   scripts/dialog-screenshot.sh [x86_64 build folder]     (default: build/x86_64)
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/x86_64}
program=$build/out/dialog_gallery.exe
export WINEPREFIX=${DIALOG_SHOT_PREFIX:-$root/build/wineprefix-screenshot}
desktop_name=Dialogs
desktop_size=520x360
ready_tries=150   # a tenth of a second each

[ -f "$program" ] || { echo "no $program: build the x86_64 tree first" >&2; exit 1; }

. "$root/scripts/wine-shot.sh"
shot_start dialog

# shoot <gallery argument> <caption to wait for> <output file> [desktop size]
shoot() {
  "$wine" explorer.exe "/desktop=$desktop_name,${4:-$desktop_size}" \
    "Z:${program//\//\\}" "$1" </dev/null >/dev/null 2>&1 &
  local desktop
  desktop=$(shot_desktop "$desktop_name" "$2" "$ready_tries")
  [ -n "$desktop" ] || { echo "the dialog for $1 did not come up" >&2; exit 1; }
  sleep 2  # lets the header band and the controls finish painting
  /usr/bin/import -window "$desktop" "$3"
  echo "wrote $3"
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  sleep 1
}

mkdir -p "$root/docs"
shoot module 'Sample Module' "$root/docs/dialog-styled.png"
shoot message 'Tarvenn Core FS Interface - Error' "$root/docs/message-box.png"
shoot keys 'Key Assignments' "$root/docs/key-assignments.png" 560x420
