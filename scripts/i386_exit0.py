#!/usr/bin/env python3
"""Writes a minimal static i386 Linux program that exits with 0: if the kernel runs it, the
kernel runs 32-bit code and 32-bit Wine needs no emulator.

usage: i386_exit0.py OUTPUT
"""
import os
import struct
import sys

BASE = 0x08048000
HEADER_SIZE, PROGRAM_HEADER_SIZE = 52, 32
CODE = bytes.fromhex("b801000000" "31db" "cd80")  # mov eax, 1 (exit); xor ebx, ebx; int 0x80

size = HEADER_SIZE + PROGRAM_HEADER_SIZE + len(CODE)
elf_header = struct.pack(
    "<16sHHIIIIIHHHHHH", b"\x7fELF\x01\x01\x01".ljust(16, b"\0"),
    2, 3, 1,                                 # executable, i386, version 1
    BASE + HEADER_SIZE + PROGRAM_HEADER_SIZE,  # entry: the code right after the headers
    HEADER_SIZE, 0, 0, HEADER_SIZE, PROGRAM_HEADER_SIZE, 1, 0, 0, 0)
program_header = struct.pack("<IIIIIIII", 1, 0, BASE, BASE, size, size, 5, 0x1000)  # load, r-x
with open(sys.argv[1], "wb") as out:
    out.write(elf_header + program_header + CODE)
os.chmod(sys.argv[1], 0o755)
