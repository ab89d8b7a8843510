#!/usr/bin/env python3
"""Checks that stand in for running the 32-bit deliverables: export table, imports,
stdcall argument sizes, static runtime and the SimConnect manifest of KLCX_AP.dll, and the
entry of the key-assignment component bin/bindex.dll.

usage: check_i686.py DIST_DIR I686_BUILD_DIR
"""
import glob
import re
import subprocess
import sys

OBJDUMP = "i686-w64-mingw32-objdump"
NM = "i686-w64-mingw32-nm"

EXPECTED_EXPORTS = {1: "Deinit", 2: "Init"}
# The simulator's DLLs: imported by ordinal only.
ORDINAL_ONLY = {"api.dll", "util.dll", "g3d.dll", "sim1.dll", "simscheduler.dll", "window.dll"}
SIMCONNECT_NAMES = {"SimConnect_Open", "SimConnect_CallDispatch", "SimConnect_Close",
                    "SimConnect_SetSystemState"}
# Anything else must be a system DLL: the runtime is linked statically.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "comctl32.dll",
               "advapi32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "dsound.dll",
               "comdlg32.dll", "winmm.dll", "shlwapi.dll", "gdiplus.dll", "ws2_32.dll"}
# The core services table, slot by slot: (service, argument bytes). Slot 11 takes a variable
# number of arguments that the caller removes (None); every other slot removes its own.
CORE_SERVICES = [
    ("GetCoreVersion", 0), ("GetSimVersion", 4), ("LoadModule", 12), ("UnloadModule", 4),
    ("CallModule", 16), ("MenuAdd", 16), ("MenuUpdate", 16), ("ShellRequest", 16),
    ("RunModalDialog", 12), ("StyleDialogHeader", 12), ("GetDialogColors", 12),
    ("ShowMessage", None), ("SoundLoad", 16), ("SoundLoadAt", 28), ("SoundUnload", 4),
    ("SoundPlay", 8), ("SoundStop", 4), ("SoundPlaceAtAnchor", 4), ("SoundSetDistance", 16),
    ("CreateInterfaceWindow", 28), ("DestroyInterfaceWindow", 4),
    ("ReleaseInterfaceWindow", 4), ("SetInterfaceWindowText", 16), ("ShowInterfaceWindow", 8),
    ("ClearInterfaceWindow", 16), ("SetInterfaceWindowPart", 16),
    ("IsInterfaceWindowVisible", 4), ("GetNetworkModule", 4), ("AddKeyListeners", 8),
    ("RemoveKeyListeners", 8), ("ReadSettingsRecord", 12), ("WriteSettingsRecord", 16),
    ("OffsetPosition", 24), ("OffsetFromAircraft", 20), ("ScriptRunNow", 4),
    ("ScriptStart", 4), ("ScriptStop", 4), ("ObjectRegister", 8), ("ObjectRemove", 4),
    ("AircraftWatchAdd", 8), ("AircraftWatchRemove", 8), ("AircraftOverrideAdd", 4),
    ("AircraftOverrideRemove", 4), ("AircraftOverrideCallNext", 12), ("ObjectShow", 8),
    ("SetInterfaceWindowTextEx", 20), ("SetInterfaceWindowPartEx", 20),
]
assert len(CORE_SERVICES) == 47
# Argument bytes of every stdcall function that crosses a boundary.
STDCALL_BYTES = {
    "Init": 4, "Deinit": 0, "ExpandPath": 12,
    **{name: size for name, size in CORE_SERVICES if size is not None},
}
CDECL_SERVICES = [name for name, size in CORE_SERVICES if size is None]
# The key-assignment component: one export, ordinal 1, that the core looks up by ordinal and
# calls with (services table, main window, configuration path), removing 12 bytes.
KEY_COMPONENT = ("bin/bindex.dll", "addons/key_assignments", "KeyAssignmentsEntry", 12)
MANIFEST_MARKS = [b"Microsoft.FlightSimulator.SimConnect", b'version="10.0.61259.0"',
                  b'processorArchitecture="x86"']

failures = []


def fail(message):
    failures.append(message)


def objdump(path, *flags):
    return subprocess.run([OBJDUMP, *flags, path], check=True, capture_output=True,
                          text=True).stdout


def imports(dump):
    """{dll name: [(ordinal or None, name or None)]} from objdump -p."""
    result, current = {}, None
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = m.group(1)
            result[current] = []
            continue
        if current is None:
            continue
        m = re.match(r"\s*([0-9a-f]+)\s+(\d+)\s+(\S+)", line)
        if m:
            by_ordinal = m.group(1).startswith("8000") and m.group(3) == "<none>"
            result[current].append((int(m.group(2)), None if by_ordinal else m.group(3)))
        elif line.strip() == "":
            if result[current]:
                current = None
    return result


def check_core(dist, build):
    dll = f"{dist}/KLCX_AP.dll"
    if "file format pei-i386" not in objdump(dll, "-f"):
        fail(f"{dll} is not a PE32 i386 file")
    dump = objdump(dll, "-p")

    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    exports = {}
    for index, name in re.findall(r"\[\s*(\d+)\]\s+(\S+)", table.split("\n\n", 1)[0]):
        exports[int(index) + base] = name
    if exports != EXPECTED_EXPORTS:
        fail(f"exports {exports}, expected {EXPECTED_EXPORTS}")

    for dll_name, entries in imports(dump).items():
        lower = dll_name.lower()
        if lower in ORDINAL_ONLY:
            named = [name for _, name in entries if name]
            if named:
                fail(f"{dll_name} imported by name: {named}")
        elif lower == "simconnect.dll":
            unknown = {name for _, name in entries} - SIMCONNECT_NAMES
            if unknown:
                fail(f"unexpected SimConnect imports {unknown}")
        elif lower not in SYSTEM_DLLS:
            fail(f"{dll_name} is not a system DLL: the runtime must be linked statically")

    content = open(dll, "rb").read()
    for mark in MANIFEST_MARKS:
        if mark not in content:
            fail(f"SimConnect manifest dependency lacks {mark.decode()}")

    objects = glob.glob(f"{build}/src/**/*.obj", recursive=True)
    symbols = subprocess.run([NM, "-g", "--defined-only", *objects], check=True,
                             capture_output=True, text=True).stdout
    found = dict(re.findall(r" T _([A-Za-z]\w*)@(\d+)$", symbols, re.M))
    for name, size in STDCALL_BYTES.items():
        if name not in found:
            fail(f"stdcall function {name} not found in the objects")
        elif int(found[name]) != size:
            fail(f"{name} takes {found[name]} argument bytes, expected {size}")
    plain = set(re.findall(r" T _([A-Za-z]\w*)$", symbols, re.M))
    for name in CDECL_SERVICES:
        if name in found or name not in plain:
            fail(f"{name} must be a cdecl function (caller removes the arguments)")


def check_key_component(dist, build):
    dll, objects_folder, entry, size = KEY_COMPONENT
    dump = objdump(f"{dist}/{dll}", "-p")
    ordinals = [int(o) for o in re.findall(r"\[\s*\d+\]\s+\+base\[\s*(\d+)\]", dump)]
    if ordinals != [1]:
        fail(f"{dll} exports ordinals {ordinals}, expected [1]")
    objects = glob.glob(f"{build}/{objects_folder}/**/*.obj", recursive=True)
    symbols = subprocess.run([NM, "-g", "--defined-only", *objects], check=True,
                             capture_output=True, text=True).stdout
    found = dict(re.findall(r" T _([A-Za-z]\w*)@(\d+)$", symbols, re.M))
    if found.get(entry) != str(size):
        fail(f"{dll}: {entry} takes {found.get(entry)} argument bytes, expected {size}")


def check_static_runtime(path):
    for dll_name in imports(objdump(path, "-p")):
        lower = dll_name.lower()
        if lower not in SYSTEM_DLLS and lower not in ORDINAL_ONLY and lower != "simconnect.dll":
            fail(f"{path} needs {dll_name}: the runtime must be linked statically")


def main():
    dist, build = sys.argv[1], sys.argv[2]
    check_core(dist, build)
    check_key_component(dist, build)
    programs = glob.glob(f"{dist}/**/*.exe", recursive=True)
    for path in programs + glob.glob(f"{dist}/**/*.dll", recursive=True):
        check_static_runtime(path)
    if failures:
        print("32-bit build checks FAILED:")
        for message in failures:
            print("  " + message)
        return 1
    print(f"32-bit build checks passed: exports, imports, {len(STDCALL_BYTES)} stdcall sizes "
          f"({len(CORE_SERVICES)} core services), static runtime, SimConnect manifest, "
          f"key-assignment entry")
    return 0


if __name__ == "__main__":
    sys.exit(main())
