#!/usr/bin/env bash
# Takes docs/dialog-styled.png (the sample module's dialog in the core's common frame) and
# docs/message-box.png (a message box of the core through KoltMB.dll): dialog_gallery of the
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

[ -f "$program" ] || { echo "no $program: build the x86_64 tree first" >&2; exit 1; }

. "$root/scripts/wine-shot.sh"
shot_start dialog

# shoot <gallery argument> <caption to wait for> <output file>
shoot() {
  shot_launch "$desktop_name" "$desktop_size" "Z:${program//\//\\}" "$1"
  shot_wait_window "$desktop_name" "$2"
  shot_take "$3"
  shot_stop
}

mkdir -p "$root/docs"
shoot module 'Sample Module' "$root/docs/dialog-styled.png"
shoot message 'Tarvenn Core FS Interface - Error' "$root/docs/message-box.png"
