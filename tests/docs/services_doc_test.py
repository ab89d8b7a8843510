#!/usr/bin/env python3
"""docs/services.md against the sdk: every service of the CoreServices table has its section
(slot and name as in sdk/klcx_module.h) with its C declaration and an example that calls it;
every C block of the page compiles for each compiler given; every script example assembles with
qtzasm --check without an error.

usage: services_doc_test.py DOC HEADER QTZASM WORK_DIR COMPILER...
"""
import os
import re
import subprocess
import sys


def squeeze(text):
    return re.sub(r"\s+", "", text)


def services(header):
    """(name, result type, arguments) of every slot, in slot order."""
    text = open(header).read()
    table = text[text.index("typedef struct CoreServices {"):text.index("} CoreServices;")]
    table = re.sub(r"/\*.*?\*/", "", table, flags=re.S)
    return [(name, squeeze(result), squeeze(arguments)) for result, name, arguments in
            re.findall(r"([\w*]+)\s*\(\s*(?:KLCX_CALL|__cdecl)\s*\*\s*(\w+)\s*\)\s*"
                       r"\(([^;]*)\)\s*;", table)]


def blocks(doc_lines, language):
    """(first line number, text) of every fenced block of the language."""
    found, inside, start, body = [], False, 0, []
    for number, line in enumerate(doc_lines, 1):
        if not inside and line.strip() == "```" + language:
            inside, start, body = True, number + 1, []
        elif inside and line.strip() == "```":
            inside = False
            found.append((start, "".join(body)))
        elif inside:
            body.append(line)
    return found


def sections(doc_text):
    parts = re.split(r"^### ", doc_text, flags=re.M)
    return {part.splitlines()[0].strip(): part for part in parts[1:]}


def main():
    doc, header, qtzasm, work = sys.argv[1:5]
    compilers = sys.argv[5:]
    os.makedirs(work, exist_ok=True)
    failures = []
    doc_text = open(doc).read()
    doc_lines = doc_text.splitlines(keepends=True)
    by_title = sections(doc_text)

    table = services(header)
    names = [name for name, _, _ in table]
    if len(names) != 47:
        failures.append("the header lists %d services, not 47" % len(names))
    declarations = set()
    for slot, (name, result, arguments) in enumerate(table):
        title = "Slot %d: %s" % (slot, name)
        section = by_title.get(title)
        if section is None:
            failures.append("no section '### %s'" % title)
            continue
        codes = [text for _, text in blocks(section.splitlines(keepends=True), "c")]
        # The declaration, as the header's slot declares it.
        wanted = "%s%s%s(%s);" % (result, "__cdecl" if name == "ShowMessage" else "", name,
                                  arguments)
        if not codes or squeeze(codes[0]) != wanted:
            failures.append("%s: the first C block is not the header's declaration %s" %
                            (title, wanted))
        else:
            declarations.add(codes[0])
        if not any("core->%s(" % name in code for code in codes[1:]):
            failures.append("%s: no example calling core->%s" % (title, name))
        for word in ("Logs", "May be called from"):
            if word not in section and "Result, logs" not in section:
                failures.append("%s: does not say '%s'" % (title, word))

    # One translation unit of every C block, each under a #line naming its place in the page.
    unit = ['#include "klcx_module.h"\n']
    for start, text in blocks(doc_lines, "c"):
        if text in declarations:
            continue
        unit.append('#line %d "%s"\n%s' % (start, doc, text))
    source = os.path.join(work, "services_examples.c")
    with open(source, "w") as out:
        out.write("".join(unit))
    for compiler in compilers:
        result = subprocess.run(
            [compiler, "-std=c11", "-Wall", "-Wextra", "-Werror", "-Wno-unused-function",
             "-Wno-unused-variable", "-I", os.path.dirname(header), "-c", source, "-o",
             os.path.join(work, os.path.basename(compiler) + ".o")],
            capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("the C examples do not compile with %s:\n%s" %
                            (compiler, result.stderr))

    scripts = blocks(doc_lines, "qtz")
    for title, section in by_title.items():
        if title.startswith("Opcode") and not blocks(section.splitlines(keepends=True), "qtz"):
            failures.append("%s: no script example" % title)
    for start, text in scripts:
        path = os.path.join(work, "example_%d.qtz" % start)
        with open(path, "w") as out:
            out.write(text)
        result = subprocess.run([qtzasm, "--check", path, path[:-4] + ".QTZ"],
                                capture_output=True, text=True)
        if result.returncode != 0 or "error:" in result.stderr:
            failures.append("%s:%d: the script example does not assemble cleanly:\n%s" %
                            (doc, start, result.stderr))

    for failure in failures:
        print("FAILED:", failure)
    print("%d services, %d C blocks, %d script examples checked" %
          (len(names), len(blocks(doc_lines, "c")), len(scripts)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
