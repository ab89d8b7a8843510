#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does no apt work when all are there.
set -eu
# Beyond these, the scripts call only tools of Debian's essential set (coreutils, util-linux's
# flock/setsid/mountpoint, diffutils' cmp, grep, sed) and awk, which every Debian system has.
# The 32-bit run installs its own (wine32:i386, qemu-user-static) when it runs.
packages=(
  cmake make python3 gcc g++ libc6-dev   # g++: the native qtzasm/qtzdump the build runs
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth googletest
  fonts-wine                      # Tahoma for dialogs, Marlett for the caption buttons
  x11-utils imagemagick           # xwininfo and import for the screenshots
  clang libclang-rt-dev          # the fuzzing harnesses and their fixture replay
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
