#!/usr/bin/env bash
# Makes a new add-on folder to start from: a module source, its .def, a script source, a
# package file, a sound, a CMakeLists.txt that uses the sdk's klcx_addon.cmake and a Makefile.
#
#   scripts/new-addon.sh NAME [DIR]      makes DIR/NAME (DIR: the current folder)
#
# NAME is a letter, then letters, digits or "_" (at most 31): it names the module NAME.dll,
# the image NAME.QTZ, the package Q_AP\NAME.q_ap and the add-on's folder in the core folder.
# Then, in DIR/NAME: `make` builds it for both architectures and lays out build/x86_64/core and
# build/i686/core; `make run` runs it in simhost; `make run32` in the real 32-bit core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
template=$root/sdk/template

usage() { echo "usage: new-addon.sh NAME [DIR]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 ]] || usage
[[ $1 == --help ]] && { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0; }
name=$1
[[ $name =~ ^[A-Za-z][A-Za-z0-9_]{0,30}$ ]] ||
  { echo "new-addon.sh: $name: a name is a letter, then letters, digits or _ (at most 31)" >&2; exit 2; }
folder=${2:-.}/$name
[[ ! -e $folder ]] || { echo "new-addon.sh: $folder is there already" >&2; exit 1; }

mkdir -p "$folder"
fill() {  # fill TEMPLATE OUTPUT
  sed -e "s/@NAME@/$name/g" -e "s|@KLCX_ROOT@|$root|g" "$template/$1" > "$folder/$2"
}
fill addon.c "$name.c"
fill addon.def "$name.def"
fill addon.qts "$name.qts"
fill addon.q_ap "$name.q_ap"
fill CMakeLists.txt CMakeLists.txt
fill Makefile Makefile
cp "$root/examples/sounds/KlcxSample.wav" "$folder/$name.wav"
echo "new-addon.sh: made $folder; there, make builds it and make run runs it in simhost"
