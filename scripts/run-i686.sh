#!/usr/bin/env bash
# The 32-bit runs of `make test`: the very files of dist/ under 32-bit Wine, in two processes.
#
#   1. dist/ with the ABI probe as bin\KoltPrxX_AP.dll and the real built-in scenery module
#      next to it as bin\abi_probe_target.dll: the core starts, loads the probe at the first
#      frame, the probe calls all 47 services (checking the stack pointer around each) and
#      loads the scenery module through LoadModule; 300 frames; shut-down.
#   2. dist/ as it is, with a simulator build the core must refuse.
#   3. dist/ with the sample add-on copied in and the network module listening from start-up:
#      the demo's flight with menu choices and key presses (the sample window, an option, the
#      scheduled ticker, the scenery module's options, the cycle key). With I686_SOUND=1 also
#      the sound scene, its sounds on Wine's DirectSound into ALSA's null device: loaded,
#      played, moved with the aircraft and unloaded.
#   4. dist/ with the crash module's package (tests/crash_module): its menu item writes through
#      a null pointer, which ends the run and leaves KoltCore.fault naming the module, the
#      offset and what ran.
#
# A kernel that runs i386 code runs 32-bit Wine directly. Otherwise (as on our machines) the
# i386 Wine loader runs under qemu-user, registered through binfmt_misc only while runs need
# it. The registration is shared: every run holds a machine-wide lock, shared, from its start
# to its end; the first registers qemu (if no registration is there), and the last to leave
# takes the lock exclusively, which no other run then holds, and removes the registration if
# one of these runs made it (a marker file beside the lock says so). A registration of anyone
# else's is used and left as it is. Each Wine process then spends one to three minutes (by the load of
# the machine) starting the emulated i386 loader; its own work takes a few seconds.
# Missing packages (wine32:i386, qemu-user-static) are installed, only if apt's plan leaves the
# amd64 Wine packages as they are and wine32 matches their version.
#
# Where 32-bit code cannot run (no root for the set-up, no binfmt_misc), one line says why and
# the script exits 0. SKIP_I686_RUN=1 skips it on purpose.
#
# usage: run-i686.sh [DIST_DIR [I686_BUILD_DIR]]
#        run-i686.sh --setup-only      (the packages and the prefix only: `make setup-i686`)
#        run-i686.sh --run CORE_DIR [SIMHOST_OPTION...]
#                                      one run of CORE_DIR\sim\simhost.exe with the 32-bit core
#                                      of CORE_DIR (a copy of dist/ with an author's add-on in
#                                      it: `make run32` of a new add-on); its output as it comes
#   I686_WINEPREFIX  the WoW64 prefix of these runs (default build/wow64-prefix; never the
#                    64-bit test prefix build/wineprefix)
#   WINEDEBUG        default -all; +loaddll shows which DLLs the processes bind
#   I686_SOUND       1: the 32-bit core gets DirectSound (off by default: under qemu-user the
#                    simulator then stops at shut-down, see scripts/qemu_i386/wine_under_qemu.c)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
setup_only=
run_dir=
if [[ ${1:-} == --setup-only ]]; then
  setup_only=1
elif [[ ${1:-} == --run ]]; then
  [[ -f ${2:-}/KLCX_AP.dll && -f ${2:-}/sim/simhost.exe ]] ||
    { echo "usage: run-i686.sh --run CORE_DIR [SIMHOST_OPTION...]: no KLCX_AP.dll and sim/simhost.exe in ${2:-}" >&2; exit 2; }
  run_dir=$(cd "$2" && pwd)
  shift 2
  run_args=("$@")
else
  dist=$(cd "${1:-$root/dist}" && pwd)
  build=$(cd "${2:-$root/build/i686}" && pwd)
fi
export WINEPREFIX=${I686_WINEPREFIX:-$root/build/wow64-prefix} WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml=" DISPLAY=
# DirectSound plays into ALSA's null device, as in the 64-bit runs.
export ALSA_CONFIG_PATH=${ALSA_CONFIG_PATH:-$root/cmake/alsa-null.conf}
binfmt=/proc/sys/fs/binfmt_misc
lock=/tmp/klcx-i686-binfmt.lock
ours=$lock.ours
wine32=/usr/lib/wine/wine
started=$SECONDS
# A hang guard for each emulated process. Three of them share a machine that may be busy with
# other work: measured here, ten minutes were not always enough.
run_limit=${I686_RUN_LIMIT:-1500}

skip() { echo "i686 run skipped: $*"; exit 0; }
[[ ${SKIP_I686_RUN:-0} == 1 ]] && skip "SKIP_I686_RUN=1"
[[ $WINEPREFIX != "$root/build/wineprefix" ]] || { echo "use a prefix of its own" >&2; exit 2; }
[[ -n $setup_only || -n $run_dir || (-f $dist/KLCX_AP.dll && -f $build/out/abi_probe.dll &&
  -f $build/out/crash_module.dll) ]] ||
  { echo "no dist/KLCX_AP.dll, abi_probe.dll or crash_module.dll: run make build-i686" >&2; exit 2; }

work=$(mktemp -d)
use_qemu=
holding=
children=()
run_names=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  release_registration || true
  if [[ -x /usr/lib/wine/wineserver ]]; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP  # so that cleanup runs on these too

if [[ $(id -u) -eq 0 ]]; then as_root=(); else as_root=(sudo -n); fi
can_be_root() { [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; }
unregister() { echo -1 | "${as_root[@]}" tee "$binfmt/qemu-i386" > /dev/null; }
# Removes the registration if these runs made it; only while holding the lock exclusively.
unregister_ours() {
  if [[ -e $ours ]]; then
    if [[ -e $binfmt/qemu-i386 ]]; then unregister; fi
    rm -f "$ours"
  fi
}
# The end of this run's hold: the last run to leave removes the registration.
release_registration() {
  [[ -n $holding ]] || return 0
  holding=
  # Upgrading drops the shared hold first: a run that takes it in between keeps the
  # registration, and this upgrade then fails.
  if [[ -n $use_qemu ]] && flock -x -n 8; then unregister_ours; fi
  flock -u 8
}

# ---- How 32-bit code runs here ------------------------------------------------------------
# The hold starts before looking: a registration of these runs found now stays until this run
# releases it.
exec 8>"$lock"
flock -s -w 1200 8 || { echo "i686 run: $lock was held exclusively for 20 minutes"; exit 1; }
holding=1
python3 "$root/scripts/i386_exit0.py" "$work/i386-exit0"
if "$work/i386-exit0" 2>/dev/null && [[ ! -e $ours ]]; then
  use_qemu=  # the kernel runs it, or an emulator registered by someone else does
else
  use_qemu=1
  [[ -d $binfmt ]] || skip "the kernel runs no i386 code and has no binfmt_misc for qemu-user"
  can_be_root || skip "the kernel runs no i386 code, and registering qemu-user needs root"
fi

# ---- Packages -----------------------------------------------------------------------------
packages=(wine32:i386)
[[ -n $use_qemu ]] && packages+=(qemu-user-static)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  can_be_root || skip "${missing[*]} not installed, and installing needs root"
  install_start=$SECONDS
  dpkg --print-foreign-architectures | grep -qx i386 || "${as_root[@]}" dpkg --add-architecture i386
  "${as_root[@]}" apt-get update -qq
  # The 64-bit tests of everyone on this machine use the amd64 Wine packages: they must stay
  # as they are, and wine32 must be the same version (its libwine:i386 requires that anyway).
  plan=$(apt-get install -s --no-install-recommends "${missing[@]}")
  wine_version=$(dpkg-query -W -f='${Version}' libwine:amd64 2>/dev/null || true)
  if grep -qE '^(Inst|Remv) (wine|wine64|libwine|wine64-preloader|fonts-wine) ' <<<"$plan" ||
     ! grep -qF "Inst wine32:i386 ($wine_version " <<<"$plan"; then
    skip "installing ${missing[*]} would change the amd64 Wine packages ($wine_version)"
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; echo "i686 run: installing ${missing[*]} failed"; exit 1; }
  echo "i686 run: installed ${missing[*]} in $((SECONDS - install_start)) s"
fi

# ---- The WoW64 prefix ---------------------------------------------------------------------
# Made by the 64-bit loader while no emulator is registered (otherwise prefix creation runs
# 32-bit helpers under qemu for minutes). That leaves syswow64 empty, and the i386 loader then
# stops at "could not load kernel32.dll, status c0000135": the i386 builtins are linked in.
# Wine's null display driver: the windows exist without an X server, and the emulated process
# loads no X libraries.
if [[ ! -f $WINEPREFIX/.klcx-i686-ready ]]; then
  if [[ -n $use_qemu ]]; then  # alone, with no registration of these runs
    flock -x -w 1200 8 || { echo "i686 run: other 32-bit runs held $lock for 20 minutes"; exit 1; }
    unregister_ours
  fi
  mkdir -p "$WINEPREFIX"
  { /usr/lib/wine/wine64 wineboot -i &&
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f; } \
    </dev/null > "$work/wineboot.log" 2>&1 ||
    { cat "$work/wineboot.log"; echo "i686 run: creating the prefix failed"; exit 1; }
  ln -sf /usr/lib/i386-linux-gnu/wine/i386-windows/* "$WINEPREFIX/drive_c/windows/syswow64/"
  touch "$WINEPREFIX/.klcx-i686-ready"
  if [[ -n $use_qemu ]]; then flock -s 8; fi
fi
# The 32-bit class registrations are missing for the same reason. DirectSound makes the audio
# device enumerator through COM: without its 32-bit entry, DirectSoundCreate8 fails (80070057;
# Wine's log says "class {bcde0395-...} not registered") and the 32-bit core has no sound.
# I686_SOUND=1 registers it; without, a registration made earlier is removed.
sound=${I686_SOUND:-0}
enumerator='HKLM\Software\Classes\Wow6432Node\CLSID\{BCDE0395-E52F-467C-8E3D-C4579291692E}'
if [[ $sound != 1 && -f $WINEPREFIX/.klcx-i686-audio ]]; then
  /usr/lib/wine/wine64 reg delete "$enumerator" /f </dev/null > "$work/audio.log" 2>&1 ||
    { cat "$work/audio.log"; echo "i686 run: removing the audio device enumerator failed"; exit 1; }
  rm -f "$WINEPREFIX/.klcx-i686-audio"
fi
if [[ $sound == 1 && ! -f $WINEPREFIX/.klcx-i686-audio ]]; then
  { /usr/lib/wine/wine64 reg add "$enumerator" /ve /d "MMDeviceEnumerator class" /f &&
    /usr/lib/wine/wine64 reg add "$enumerator\\InprocServer32" /ve \
      /d 'C:\windows\system32\mmdevapi.dll' /f &&
    /usr/lib/wine/wine64 reg add "$enumerator\\InprocServer32" /v ThreadingModel /d Both /f; } \
    </dev/null > "$work/audio.log" 2>&1 ||
    { cat "$work/audio.log"; echo "i686 run: registering the audio device enumerator failed"; exit 1; }
  touch "$WINEPREFIX/.klcx-i686-audio"
fi
if [[ -n $setup_only ]]; then
  echo "i686 set-up ready (${use_qemu:+qemu-user, }prefix $WINEPREFIX)"
  exit 0
fi

# ---- One run of an author's core folder ------------------------------------------------------
register_qemu() {
  mountpoint -q "$binfmt" || "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt" ||
    skip "binfmt_misc cannot be mounted"
  # Runs that hold the lock together register one after another: the first one registers.
  (
    flock -x 7
    [[ ! -e $binfmt/qemu-i386 ]] || exit 0
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
      "${as_root[@]}" tee "$binfmt/register" > /dev/null 2>&1 || exit 1
    touch "$ours"
  ) 7>"$lock.register" ||
    skip "qemu-user cannot be registered with binfmt_misc (read-only or not permitted here)"
}
# Under qemu-user 7.2, i386 Wine with a second thread (sound is the first to start one) runs
# threads on each other's TEB and cannot handle page faults: scripts/qemu_i386/ has the
# evidence and the library that mends both for Wine, preloaded into the emulated processes only.
mend_wine_under_qemu() {
  local library=$work/wine_under_qemu.so
  # Linked high: where ld.so put it otherwise, Wine could not map its shared user data
  # ("failed to map the shared user data: c0000018").
  gcc -m32 -O1 -fPIC -shared -nostdlib -fno-stack-protector -Wl,-Ttext-segment=0xb0000000 \
    -o "$library" \
    "$root/scripts/qemu_i386/wine_under_qemu.c" ||
    { echo "i686 run: building scripts/qemu_i386/wine_under_qemu.c failed"; exit 1; }
  export QEMU_SET_ENV=LD_PRELOAD=$library
}
if [[ -n $run_dir ]]; then
  if [[ -n $use_qemu ]]; then
    register_qemu
    mend_wine_under_qemu
  fi
  echo "i686 run: $run_dir/sim/simhost.exe ${run_args[*]} (the emulated start takes minutes)"
  status=0
  (cd "$run_dir/sim" && exec timeout "$run_limit" "$wine32" simhost.exe "${run_args[@]}") ||
    status=$?
  exit "$status"
fi

# ---- The core folders ---------------------------------------------------------------------
mkdir -p "$work/probe" "$work/refused" "$work/flight" "$work/fault"
cp -r "$dist/." "$work/probe/"
cp -r "$dist/." "$work/refused/"
cp -r "$dist/." "$work/flight/"
cp -r "$dist/." "$work/fault/"
mkdir -p "$work/fault/Crash" "$work/fault/Q_AP"
cp "$build/out/crash_module.dll" "$build/out/crash_helper.dll" "$build/out/crash/crash.QTZ" \
  "$work/fault/Crash/"
printf 'Crash\\crash.QTZ\r\n' > "$work/fault/Q_AP/crash.q_ap"
cp -r "$dist/examples/sample_addon/." "$work/flight/"
if [[ $sound == 1 ]]; then cp -r "$dist/examples/sound_scene/." "$work/flight/"; fi
# A port of this run's own: other runs may listen on the default one.
printf '[Net]\r\nStartTCP=1\r\nPort=%d\r\n' $((20000 + $$ % 10000)) > "$work/flight/KoltCore.CFG"
mv "$work/probe/bin/KoltPrxX_AP.dll" "$work/probe/bin/abi_probe_target.dll"
cp "$build/out/abi_probe.dll" "$work/probe/bin/KoltPrxX_AP.dll"

# ---- The runs, inside the registration window ---------------------------------------------
if [[ -n $use_qemu ]]; then
  register_qemu
  mend_wine_under_qemu
fi
runs_start=$SECONDS

# All at once: the emulated start-up is most of the time, and several processes get a larger
# share of a busy machine than one.
start_run() {  # start_run NAME simhost-arguments...: NAME is also the core folder
  local name=$1
  shift
  (cd "$work/$name/sim" && exec timeout "$run_limit" "$wine32" simhost.exe "$@") \
    > "$work/$name.log" 2>&1 &
  children+=($!)
  run_names+=("$name")
}
failed=0
expect() {  # expect NAME LINE: LINE must appear in the output of run NAME
  grep -qF -- "$2" "$work/$1.log" || { echo "MISSING from the $1 run: $2"; failed=1; }
}

start_run probe --frames 300 --frame-ms 1
start_run refused --frames 3 --frame-ms 1 --build F0200000
start_run flight --frames 300 --frame-ms 5 --fly --choose "Open the sample window@30" \
  --press F1@40 --choose "Option: off@50" --choose "Start the ticker@60" --press F2@100 \
  --press Shift+Ctrl+W@105 --press F2@110 --press F1@125
start_run fault --frames 60 --frame-ms 5 --choose "Crash: command@10"
for i in "${!children[@]}"; do
  status=0
  wait "${children[$i]}" || status=$?
  # A process stopped by the limit loses its buffered output: say so rather than only
  # listing every line as missing.
  ((status != 124)) || echo "i686 run: the ${run_names[$i]} run was stopped after $run_limit s"
done
children=()

release_registration
runs_time=$((SECONDS - runs_start))

# ---- Checks -------------------------------------------------------------------------------
expect probe "KLCX Init entered"
expect probe "simhost: Init returned 0"
expect probe "DeferredInit entered"
expect probe "bin\\KoltPrxX_AP.dll"  # the probe, loaded as the built-in module
expect probe "Tarvenn Scenaris: started with core 10.14"
expect probe "bin\\abi_probe_target.dll"
expect probe "simhost: 300 frames"
expect probe "Tarvenn Scenaris: stopped"
expect probe "KLCX Deinit entered"
expect probe "simhost: SimConnect opens 1, closes 1, still open 0"
expect refused "NON-COMPATIBLE FS X VERSION"
expect refused "simhost: Init returned -1"
expect refused "still open 0"
expect flight "simhost: Init returned 0"
expect flight "KoltNET: listening"
expect flight "Sample\\sample_module.dll"  # loaded by the script's menu program
expect flight 'simhost: frame 30: choosing "Open the sample window"'
expect flight "simhost: frame 40: pressing F1"
expect flight 'simhost: frame 60: choosing "Start the ticker"'
if [[ $sound == 1 ]]; then
  expect flight "Sound: completed loading"
  expect flight "Sound scene: a looping chime with the aircraft"
  expect flight "unloaded because out of scope"  # the chime the aircraft flew away from
  expect flight "unloaded on request"            # the loop, by the core at shut-down
else
  expect flight "Sound: off for this flight, DirectSound could not be opened (80070057)"
fi
expect flight "simhost: 300 frames"
expect flight "KLCX Deinit entered"
expect flight "simhost: SimConnect opens 1, closes 1, still open 0"
expect fault 'simhost: frame 10: choosing "Crash: command"'
# The code is not checked: under qemu-user without scripts/qemu_i386/wine_under_qemu.c (a
# kernel that runs i386 code needs none), the write through a null pointer reaches Wine as an
# illegal instruction (C000001D) rather than an access violation.
expect fault "The simulator stopped on a fault: "
expect fault " at crash_module.dll+0x"
fault_expect() {  # fault_expect LINE: a line of the fault run's record
  tr -d '\r' < "$work/fault/KoltCore.fault" 2>/dev/null | grep -qxF -- "$1" ||
    { echo "MISSING from the fault run's KoltCore.fault: $1"; failed=1; }
}
fault_expect "Place=module"
fault_expect "Name=Crash Module"
fault_expect "While=running command 0 of crash_module.dll, from a script's MOD_CALL, from menu item 3 \"Crash: command\""
grep -q '^At=crash_module.dll+0x' "$work/fault/KoltCore.fault" 2>/dev/null ||
  { echo "MISSING from the fault run's KoltCore.fault: the offset in crash_module.dll"; failed=1; }
grep -q '^Ticks=' "$work/flight/Sample/ticker.CFG" 2>/dev/null ||
  { echo "MISSING from the flight run: the ticker's Sample\\ticker.CFG"; failed=1; }

results=$work/probe/bin/abi_probe.txt
if [[ -f $results ]]; then
  balanced=$(grep -c '^slot .*: balanced ' "$results" || true)
  echo "i686 run: $balanced/47 slots balanced"
  if ((balanced != 47)) || grep -qE 'WRONG|NOT CALLED' "$results" ||
     (($(grep -c '^layout .*: ok$' "$results") != 3)); then
    grep -vE ': balanced [^;]*; (result [0-9A-F]{8}( ok)?|no result)$|^layout .*: ok$' "$results" || true
    failed=1
  fi
else
  echo "MISSING: the probe wrote no bin\\abi_probe.txt"
  failed=1
fi

if ((failed)); then
  for name in probe refused flight fault; do echo "---- $name run:"; cat "$work/$name.log"; done
  echo "i686 run: FAILED"
  exit 1
fi
echo "i686 run: OK (Wine processes $runs_time s, all $((SECONDS - started)) s)"
