# Shared by the screenshot scripts (source it after setting root and WINEPREFIX): a private
# Xvfb, a Wine prefix of the screenshots' own, so ending its server touches nothing of the
# tests' Wine, and waiting for a caption inside a Wine desktop.
export WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
wine=/usr/lib/wine/wine64
xvfb_pid=
work=

shot_cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
}

# shot_start NAME: a work folder in $work (removed at exit), the Xvfb as $DISPLAY, the prefix.
shot_start() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-shot.XXXXXX")
  trap shot_cleanup EXIT
  . "$root/cmake/private-xvfb.sh"
  start_private_xvfb "$work/xvfb.log" 1024x768x24
  export DISPLAY=:$xvfb_display
  mkdir -p "$(dirname "$WINEPREFIX")"
  [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init </dev/null >/dev/null 2>&1
  shot_fonts
}

# Wine finds no font of its own data folder here, so captions would show the caption
# buttons as the letters "0 1 r" and dialogs a font wider than Windows' own: Wine's Marlett
# and Tahoma (Debian's fonts-wine) go into the prefix's Fonts folder, where Wine looks.
shot_fonts() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts font
  mkdir -p "$fonts"
  for font in marlett.ttf tahoma.ttf tahomabd.ttf; do
    if [ -f "/usr/share/wine/fonts/$font" ]; then
      cp -n "/usr/share/wine/fonts/$font" "$fonts/"
    else
      echo "no /usr/share/wine/fonts/$font (fonts-wine): captions will lack their buttons" >&2
    fi
  done
}

# shot_desktop DESKTOP CAPTION TRIES: prints the X window of the Wine desktop DESKTOP once a
# window with CAPTION is in it (tries a tenth of a second apart); nothing if it never comes.
shot_desktop() {
  local tree
  for _ in $(seq "$3"); do
    tree=$(xwininfo -root -tree 2>/dev/null || true)
    if grep -q "$2" <<<"$tree"; then
      grep "\"$1 - Wine desktop\"" <<<"$tree" | awk '{print $1}'
      return
    fi
    sleep 0.1
  done
}
