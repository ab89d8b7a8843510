#!/usr/bin/env python3
"""scripts/include_graph.py on small trees: it finds a cycle among src/ folders and an add-on
or example that includes past its own component and sdk/, and passes a layered tree."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "include_graph.py")

# Files of a small layered tree: ui over core, an add-on and an example on the sdk alone.
LAYERED = {
    "sdk/api.h": "",
    "src/core/values.h": "",
    "src/core/values.cpp": '#include "values.h"\n',
    "src/ui/menu.h": '#include "api.h"\n',
    "src/ui/menu.cpp": '#include "menu.h"\n#include "values.h"\n#include <windows.h>\n',
    "addons/net/net.h": "",
    "addons/net/net.c": '#include "net.h"\n#include "api.h"\n',
    "examples/one/one.c": '#include "api.h"\n',
}


def run(files, *flags):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root, *flags],
                              capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


class IncludeGraph(unittest.TestCase):
    def test_layered_tree_passes_and_prints_its_edges(self):
        code, out, err = run(LAYERED, "--check", "--addons-sdk-only")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("src/ui -> src/core (1)", out)
        self.assertIn("src/ui -> sdk (1)", out)
        self.assertNotIn("src/core -> src/ui", out)

    def test_findings(self):
        cases = [
            # (name, extra files, flags, what stderr names)
            ("a cycle through a third folder",
             {"src/core/values.cpp": '#include "values.h"\n#include "link.h"\n',
              "src/net/link.h": "", "src/net/link.cpp": '#include "menu.h"\n'},
             ["--check"], "cycle among: src/core, src/net, src/ui"),
            ("an add-on including the core",
             {"addons/net/net.c": '#include "values.h"\n'},
             ["--addons-sdk-only"], "outside sdk/: addons/net/net.c includes src/core/values.h"),
            ("an example including another example",
             {"examples/two/two.c": '#include "one.h"\n', "examples/one/one.h": ""},
             ["--addons-sdk-only"],
             "outside sdk/: examples/two/two.c includes examples/one/one.h"),
            ("files of one add-on including each other",
             {"addons/net/peers.h": "", "addons/net/peers.c": '#include "net.h"\n',
              "addons/net/net.c": '#include "net.h"\n#include "peers.h"\n'},
             ["--check"], "cycle among: addons/net/net, addons/net/peers"),
            ("an add-on including a header the tree does not hold (tests/, bench/)",
             {"addons/net/net.c": '#include "allocation_counter.h"\n'},
             ["--addons-sdk-only"], "outside sdk/: addons/net/net.c includes allocation_counter.h"),
        ]
        for name, extra, flags, finding in cases:
            with self.subTest(name):
                code, _, err = run({**LAYERED, **extra}, *flags)
                self.assertEqual(code, 1)
                self.assertIn(finding, err)
                # Without the flag that looks for it, the finding does not fail the run.
                self.assertEqual(run({**LAYERED, **extra})[0], 0)


if __name__ == "__main__":
    unittest.main()
