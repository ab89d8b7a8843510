#!/usr/bin/env bash
# Optional smoke run of the real 32-bit deliverables in dist/ under 32-bit Wine.
# Not part of `make test` or CI: run it by hand, as root, after `make build-i686`.
#
# The kernel here cannot execute 32-bit code, so the i386 Wine loader runs under qemu-user,
# registered through binfmt_misc only while this script runs. Every Wine process costs about
# a minute of emulated start-up: good for a smoke run, not for a suite.
#
# It runs dist/sim/simhost.exe twice (from a copy of dist/, since the core writes its settings
# file into its folder): a normal run, and one with a simulator build the core must refuse.
#
#   SMOKE_PREFIX   a Wine prefix of its own (default /tmp/wow64-prefix; never build/wineprefix)
#   WINEDEBUG      default -all; +actctx,+loaddll shows which SimConnect.dll the core binds
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${SMOKE_PREFIX:-/tmp/wow64-prefix} WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
binfmt=/proc/sys/fs/binfmt_misc
[[ $WINEPREFIX != "$root/build/wineprefix" ]] || { echo "use a prefix of its own" >&2; exit 2; }
[[ -f $root/dist/KLCX_AP.dll ]] || { echo "no dist/KLCX_AP.dll: run make build-i686" >&2; exit 2; }

# Packages (idempotent): the i386 loader, qemu-user and Xvfb.
if [[ ! -x /usr/lib/wine/wine || ! -x /usr/lib/wine/wine64 || ! -x /usr/bin/qemu-i386-static ||
      ! -x /usr/bin/Xvfb ]]; then
  dpkg --add-architecture i386
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    qemu-user-static wine64 wine32:i386 xvfb
fi

work=$(mktemp -d)
xvfb_pid= child=
cleanup() {
  if [[ -n $child ]]; then kill "$child" 2>/dev/null || true; fi
  if [[ -e $binfmt/qemu-i386 ]]; then echo -1 > "$binfmt/qemu-i386"; fi
  /usr/lib/wine/wineserver -k 2>/dev/null || true  # the server of this script's prefix only
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP  # so that cleanup runs on these too

. "$root/cmake/private-xvfb.sh"
start_private_xvfb "$work/xvfb.log"
export DISPLAY=:$xvfb_display

# The prefix is made by the 64-bit loader before qemu is registered (otherwise its creation
# runs 32-bit helpers under qemu for minutes). That leaves syswow64 empty, and the i386 loader
# then stops at "could not load kernel32.dll, status c0000135": link the i386 builtins in.
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  /usr/lib/wine/wine64 wineboot -i > "$work/wineboot.log" 2>&1
fi
ln -sf /usr/lib/i386-linux-gnu/wine/i386-windows/* "$WINEPREFIX/drive_c/windows/syswow64/"

mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
if [[ ! -e $binfmt/qemu-i386 ]]; then
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    > "$binfmt/register"
fi

cp -r "$root/dist" "$work/dist"
failed=0
run() {  # run NAME simhost-arguments...
  local name=$1 start=$SECONDS
  shift
  echo "== simhost.exe $*"
  # In the background, so that an interrupt reaches the traps at once.
  (cd "$work/dist/sim" && exec timeout 600 /usr/lib/wine/wine simhost.exe "$@") > "$work/$name" 2>&1 &
  child=$!
  wait "$child" || true
  child=
  cat "$work/$name"
  echo "== $((SECONDS - start)) s"
}
expect() {  # expect NAME LINE: LINE must appear in the output of run NAME
  grep -qF -- "$2" "$work/$1" || { echo "MISSING from $1: $2"; failed=1; }
}

run normal --frames 3 --frame-ms 1
expect normal "KLCX Init entered"
expect normal "simhost: Init returned 0"
expect normal "DeferredInit entered"
expect normal "KLCX Deinit entered"
expect normal "simhost: SimConnect opens 1, closes 1, still open 0"
if grep -qF "SimConnect opens 0" "$work/normal" && ! grep -q '^\[1\]' "$work/normal"; then
  echo "NOTE: no failure logged, so the core bound another SimConnect.dll than sim/SimConnect.dll"
  echo "      (the private assembly's copy): rerun with WINEDEBUG=+actctx,+loaddll to see it"
fi

run refused --frames 3 --frame-ms 1 --build F0200000
expect refused "NON-COMPATIBLE FS X VERSION"
expect refused "simhost: Init returned -1"
expect refused "still open 0"

if ((failed)); then echo "smoke-i686: FAILED"; exit 1; fi
echo "smoke-i686: OK"
