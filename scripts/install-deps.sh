#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does no apt work when all are there.
#   scripts/install-deps.sh [--demo]   (--demo: what make demo needs, without the test tools)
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
  chromium                        # the pilot panel's browser test (and its step in make demo)
  curl                            # one of the network module's real clients in its tests
  lua5.4                          # make bench: luac5.4 beside qtzc on a source of the same shape
)
# Only the tests use these; `install-deps.sh --demo` (make demo) leaves them out.
if [ "${1:-}" != --demo ]; then
  packages+=(
    clang libclang-rt-dev         # the fuzzing harnesses and their fixture replay
    clang-format                  # scripts/check-format.sh (make test, make format)
  )
fi
root=$(cd "$(dirname "$0")/.." && pwd)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node and npm drive the browser test; any install of them will do (Debian's: nodejs, npm).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

# The browser test's driver, puppeteer-core, from npm at the locked version (no browser: the
# test uses Debian's chromium).
install_browser_driver() {
  local folder=$root/tests/browser
  [ -d "$folder/node_modules/puppeteer-core" ] && return 0
  echo "installing the browser test's npm packages in $folder"
  (cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}
if [ ${#missing[@]} -eq 0 ]; then
  install_browser_driver
  exit 0
fi

echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_browser_driver
