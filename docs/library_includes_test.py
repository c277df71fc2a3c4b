#!/usr/bin/env python3
"""Cases of library_includes.py over small source trees made for each: python3 -m unittest library_includes_test"""

import contextlib
import io
import pathlib
import tempfile
import unittest
import unittest.mock

import library_includes


def tree(files):
    folder = tempfile.TemporaryDirectory()
    root = pathlib.Path(folder.name)
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    return folder, root


LOW = {
    "src/low/CMakeLists.txt": "vosk_library(vosk_low)\n",
    "src/low/Low.h": "#pragma once\n",
    "src/platform/base/CMakeLists.txt": "vosk_library(vosk_base)\n",
    "src/platform/base/Base.h": "#pragma once\n",
}


class UndeclaredIncludes(unittest.TestCase):
    def found(self, files):
        folder, root = tree({**LOW, **files})
        with folder:
            return [(str(path), name, own, other) for path, name, own, other in library_includes.undeclared(root)]

    def test_cases(self):
        cases = [
            ("declared directly",
             {"src/high/CMakeLists.txt": "vosk_library(vosk_high DEPS vosk_low Qt6::Gui)\n",
              "src/high/High.cpp": '#include "low/Low.h"\n#include <QString>\n'},
             []),
            ("not declared, named with the file and include",
             {"src/high/CMakeLists.txt": "vosk_library(vosk_high)\n",
              "src/high/High.h": '#pragma once\n#include "low/Low.h"\n'},
             [("src/high/High.h", "low/Low.h", "vosk_high", "vosk_low")]),
            ("reached only through another library",
             {"src/low/CMakeLists.txt": "vosk_library(vosk_low DEPS vosk_base)\n",
              "src/high/CMakeLists.txt": "vosk_library(vosk_high DEPS vosk_low)\n",
              "src/high/High.cpp": '#include "platform/base/Base.h"\n'},
             [("src/high/High.cpp", "platform/base/Base.h", "vosk_high", "vosk_base")]),
            ("a commented-out dependency does not count",
             {"src/high/CMakeLists.txt": "vosk_library(vosk_high) # DEPS vosk_low\n",
              "src/high/High.cpp": '#include "low/Low.h"\n'},
             [("src/high/High.cpp", "low/Low.h", "vosk_high", "vosk_low")]),
            ("a folder below is a library of its own",
             {"src/high/CMakeLists.txt": "vosk_library(vosk_high)\n",
              "src/high/sub/CMakeLists.txt": "vosk_library(vosk_sub)\n",
              "src/high/sub/Sub.h": "#pragma once\n",
              "src/high/High.cpp": '#include "high/sub/Sub.h"\n'},
             [("src/high/High.cpp", "high/sub/Sub.h", "vosk_high", "vosk_sub")]),
            ("an executable's file links what the executable does",
             {"src/high/CMakeLists.txt": "add_library(vosk_high STATIC x.cpp)\n"
                                         "target_link_libraries(vosk_high PUBLIC vosk_low)\n"
                                         "add_executable(vosk main.cpp)\n"
                                         "target_link_libraries(vosk PRIVATE vosk_high)\n",
              "src/high/High.h": "#pragma once\n",
              "src/high/main.cpp": '#include "high/High.h"\n#include "low/Low.h"\n'},
             [("src/high/main.cpp", "low/Low.h", "vosk", "vosk_low")]),
            ("own headers, missing files and system headers are not checked",
             {"src/high/CMakeLists.txt": "vosk_library(vosk_high)\n",
              "src/high/High.h": "#pragma once\n",
              "src/high/High.cpp": '#include "High.h"\n#include "high/High.h"\n#include "moc_High.cpp"\n'
                                   '#include <low/Low.h>\n'},
             []),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.found(files), expected)

    def test_exit_status_and_report(self):
        folder, root = tree({**LOW, "src/high/CMakeLists.txt": "vosk_library(vosk_high)\n",
                             "src/high/High.cpp": '#include "low/Low.h"\n'})
        with folder:
            out = io.StringIO()
            with contextlib.redirect_stdout(out), unittest.mock.patch("sys.argv", ["x", str(root)]):
                self.assertEqual(library_includes.main(), 1)
            self.assertIn('src/high/High.cpp: includes "low/Low.h" of vosk_low, which vosk_high does not link',
                          out.getvalue())
            (root / "src/high/CMakeLists.txt").write_text("vosk_library(vosk_high DEPS vosk_low)\n")
            with contextlib.redirect_stdout(io.StringIO()), unittest.mock.patch("sys.argv", ["x", str(root)]):
                self.assertEqual(library_includes.main(), 0)


if __name__ == "__main__":
    unittest.main()
