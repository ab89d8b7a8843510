# Shared by the screenshot scripts (source it after setting root and WINEPREFIX): a private
# Xvfb, a Wine prefix of the screenshots' own, so ending its server touches nothing of the
# tests' Wine, and the one way they wait: for a condition, polled with a time limit, never a
# fixed sleep. A shot is
#   shot_launch DESKTOP SIZE PROGRAM ARGS...   the program in a Wine desktop
#   shot_wait_window DESKTOP CAPTION           its window is there (sets shot_window)
#   shot_wait_log FILE TEXT                    (optional) it has printed TEXT
#   shot_wait_untitled DESKTOP PROGRAM         (optional) a menu or a dialog without a
#                                              caption bar is up
#   shot_take FILE                             the picture, once it holds still
#   shot_stop                                  Wine ended, the desktop gone
# Settings: SHOT_TIMEOUT (seconds any one wait may take, default 60).
export WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
shot_timeout=${SHOT_TIMEOUT:-60}
shot_poll=0.2      # seconds between two looks
# The picture holds still when this many looks in a row differ from the one before by no more
# than shot_still_pixels pixels (a caret blinking in an edit box is not a change).
shot_still_looks=3
shot_still_pixels=64
xvfb_pid=
work=
shot_pid=
shot_window=

shot_cleanup() {
  "$wineserver" -k 2>/dev/null || true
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

# shot_wait WHAT COMMAND...: runs COMMAND every shot_poll seconds until it succeeds; after
# shot_timeout seconds says that WHAT did not happen and fails.
shot_wait() {
  local what=$1 deadline=$((SECONDS + shot_timeout))
  shift
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "$what: not within $shot_timeout s" >&2
      return 1
    fi
    sleep "$shot_poll"
  done
}

# shot_launch DESKTOP SIZE PROGRAM ARGS...: starts PROGRAM (a Windows path) in the Wine
# desktop DESKTOP of SIZE; its output goes to $work/program.log.
shot_launch() {
  "$wine" explorer.exe "/desktop=$1,$2" "${@:3}" </dev/null >"$work/program.log" 2>&1 &
  shot_pid=$!
}

# The X window of the Wine desktop $1 once a window whose caption holds $2 is inside it.
shot_find_window() {
  local tree
  tree=$(xwininfo -root -tree 2>/dev/null) || return 1
  grep -F -- "$2" <<<"$tree" | grep -qvF -- "- Wine desktop\"" || return 1
  shot_window=$(grep -F "\"$1 - Wine desktop\"" <<<"$tree" | awk 'NR == 1 {print $1}')
  [ -n "$shot_window" ]
}

# shot_wait_window DESKTOP CAPTION: waits for a window whose caption holds CAPTION in the Wine
# desktop DESKTOP and sets shot_window to the desktop's X window; shows the program's output if
# it never comes.
shot_wait_window() {
  shot_wait "a window \"$2\"" shot_find_window "$1" "$2" || { cat "$work/program.log" >&2; return 1; }
}

# True when the Wine desktop $1 holds a window of the program $2 (simhost.exe) that has no
# caption and is more than Wine's 1x1 helper windows: a menu dropped down, or a dialog drawn
# without a caption bar.
shot_find_untitled() {
  xwininfo -root -tree 2>/dev/null | awk -v program="(\"$2\"" '
    index($0, "(has no name): " program) && $0 !~ /\) +1x1\+/ { found = 1 }
    END { exit !found }'
}

# shot_wait_untitled DESKTOP PROGRAM: waits for such a window.
shot_wait_untitled() {
  shot_wait "a menu or an untitled dialog of $2" shot_find_untitled "$1" "$2" ||
    { cat "$work/program.log" >&2; return 1; }
}

# shot_wait_log FILE TEXT: waits until the program has written a line with TEXT to FILE.
shot_wait_log() {
  shot_wait "the line \"$2\"" grep -qF -- "$2" "$1" || { cat "$1" >&2; return 1; }
}

# True when the picture of shot_window has held still for shot_still_looks looks.
shot_still() {
  local next=$work/look-next.png differ
  import -window "$shot_window" "$next" 2>/dev/null || return 1
  if [ -f "$work/look.png" ]; then
    differ=$(compare -metric AE "$work/look.png" "$next" null: 2>&1 || true)
    if [[ $differ =~ ^[0-9]+$ ]] && ((differ <= shot_still_pixels)); then
      shot_still_count=$((shot_still_count + 1))
    else
      shot_still_count=0
    fi
  fi
  mv "$next" "$work/look.png"
  ((shot_still_count >= shot_still_looks))
}

# shot_take FILE: waits until the desktop's picture holds still (the controls painted, the
# program's scripted steps done) and writes the last look to FILE.
shot_take() {
  rm -f "$work/look.png"
  shot_still_count=0
  shot_wait "a still picture for $1" shot_still
  mkdir -p "$(dirname "$1")"
  cp "$work/look.png" "$1"
  echo "wrote $1"
}

# shot_stop: ends Wine and waits for the program's Wine process to exit, so that the next
# shot's desktop is the only one.
shot_stop() {
  "$wineserver" -k 2>/dev/null || true
  [ -n "$shot_pid" ] && { wait "$shot_pid" 2>/dev/null || true; }
  shot_pid=
}
