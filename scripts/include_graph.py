#!/usr/bin/env python3
"""The include graph between the project's folders.

Nodes are the folders below src/ (one per subsystem, plus the composition root src/app and
the layer switcher), and sim, sdk, addons, tools and examples. An edge A -> B counts the
`#include "..."` lines of files in A that name a header of B. Quoted includes resolve the way
the build finds them: the including file's folder first, then the one header of that name.

Prints the edges. With --check, fails (exit 1) when the src/ folders include each other in a
cycle, or when the files of one add-on's folder do (a file and the header named after it are
one unit there). With --addons-sdk-only, fails when a file of an add-on or example includes a header
that is neither its own component's nor the sdk's: an author must be able to copy any
add-on or example and build it against sdk/ alone.
"""
import argparse
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOP_NODES = ("sim", "sdk", "addons", "tools", "examples")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".rc", ".S")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def node_of(path):
    """The graph node of a path relative to ROOT, or None outside the graph."""
    parts = path.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return "src/" + parts[1]
    if parts[0] in TOP_NODES:
        return parts[0]
    return None


def component_of(path):
    """addons/<name> or examples/<name>: the unit an author copies as a whole."""
    parts = path.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def source_files():
    for top in ("src",) + TOP_NODES:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if d != "node_modules" and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), ROOT).replace(os.sep, "/")


def resolve(including, name, headers_by_base):
    """The header an include names, relative to ROOT; None when it is not the project's."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(ROOT, beside)):
        return beside
    found = headers_by_base.get(os.path.basename(name), [])
    candidates = [h for h in found if h.endswith("/" + name)] or found
    if len(candidates) == 1:
        return candidates[0]
    # Two headers of one name: the one in the including file's own node is the one it means.
    own = [h for h in candidates if node_of(h) == node_of(including)]
    return own[0] if len(own) == 1 else None


def scan():
    files = list(source_files())
    headers_by_base = collections.defaultdict(list)
    for path in files:
        if not path.endswith((".c", ".cc", ".cpp", ".rc", ".S")):
            headers_by_base[os.path.basename(path)].append(path)
    includes = []  # (including file, included header; None when not found in the graph)
    for path in files:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for name in INCLUDE.findall(text):
            target = resolve(path, name, headers_by_base)
            # An add-on's header that resolves to nothing here may come from tests/ or bench/,
            # which an author does not have: it is kept, and the sdk check reports it.
            if target or node_of(path) in ("addons", "examples"):
                includes.append((path, target or name))
    return includes


def edges_of(includes):
    edges = collections.Counter()
    for source, target in includes:
        a, b = node_of(source), node_of(target)
        if a and b and a != b:
            edges[(a, b)] += 1
    return edges


def src_cycles(edges):
    """The groups of src/ folders that include each other in a cycle (strongly connected
    components of more than one folder), each sorted."""
    return cycles([(a, b) for a, b in edges if a.startswith("src/") and b.startswith("src/")])


def unit_of(path):
    """A file of an add-on without its extension: x.c and x.h are one unit."""
    return os.path.splitext(path)[0]


def addon_cycles(includes):
    """The groups of files within one add-on's folder that include each other in a cycle."""
    pairs = set()
    for source, target in includes:
        if node_of(source) != "addons" or component_of(target) != component_of(source):
            continue
        a, b = unit_of(source), unit_of(target)
        if a != b:
            pairs.add((a, b))
    return cycles(pairs)


def cycles(pairs):
    """Strongly connected components of more than one node of the graph of pairs, sorted."""
    graph = collections.defaultdict(set)
    for a, b in pairs:
        graph[a].add(b)
        graph[b]
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(groups)


def outside_sdk(includes):
    """Includes of add-ons and examples that reach past their own component and sdk/."""
    found = []
    for source, target in includes:
        if node_of(source) not in ("addons", "examples"):
            continue
        if node_of(target) == "sdk" or component_of(target) == component_of(source):
            continue
        found.append((source, target))
    return found


def main():
    global ROOT
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="fail on a cycle among the src/ folders or an add-on's files")
    parser.add_argument("--addons-sdk-only", action="store_true",
                        help="fail when an add-on or example includes a header outside sdk/")
    parser.add_argument("--quiet", action="store_true", help="print findings only")
    parser.add_argument("--root", default=ROOT, help="the source tree (default: this one)")
    args = parser.parse_args()
    ROOT = args.root

    includes = scan()
    edges = edges_of(includes)
    if not args.quiet:
        for (a, b), count in sorted(edges.items()):
            print(f"{a} -> {b} ({count})")

    failed = False
    if args.check:
        for group in src_cycles(edges):
            failed = True
            print("cycle among: " + ", ".join(group), file=sys.stderr)
            for source, target in includes:
                if node_of(source) in group and node_of(target) in group and \
                        node_of(source) != node_of(target):
                    print(f"  {source} includes {target}", file=sys.stderr)
        for group in addon_cycles(includes):
            failed = True
            print("cycle among: " + ", ".join(group), file=sys.stderr)
            for source, target in includes:
                if unit_of(source) in group and unit_of(target) in group and \
                        unit_of(source) != unit_of(target):
                    print(f"  {source} includes {target}", file=sys.stderr)
    if args.addons_sdk_only:
        for source, target in outside_sdk(includes):
            failed = True
            print(f"outside sdk/: {source} includes {target}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
