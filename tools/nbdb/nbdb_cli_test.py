#!/usr/bin/env python3
"""Runs the nbdb tool end to end: pack, unpack, info, merge and its errors."""
import os
import subprocess
import sys
import tempfile
import unittest

NBDB = sys.argv.pop(1) if len(sys.argv) > 1 else "nbdb"


def run(*args, cwd=None):
    return subprocess.run([NBDB, *args], capture_output=True, cwd=cwd)


class Nbdb(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        os.environ["TMPDIR"] = self.dir

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def pack(self, name, text, version="39600.25"):
        self.write(name + ".txt", text)
        r = run("pack", "--version", version, self.path(name + ".txt"), self.path(name))
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_pack_unpack_round_trip_with_crlf(self):
        self.pack("a.nb1", b"Run\tX\ta.exe\tone\n\nRun2\tL\tb.exe\ttwo")
        r = run("unpack", self.path("a.nb1"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"Run\tX\ta.exe\tone\r\n\r\nRun2\tL\tb.exe\ttwo\r\n")
        self.assertEqual(r.stderr, b"version: 39600.25\n")

    def test_info_by_extension_with_messages(self):
        self.pack("s.nb4", b"Svc\tX\ts.exe\td\r\nshort\tX\r\n")
        r = run("info", self.path("s.nb4"))
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, b"v.39600 (2008-06-01) 1 records.\n")
        self.assertIn(b"message: 1", r.stderr)
        # The same bytes read as a helper-object database: one record per line.
        os.rename(self.path("s.nb4"), self.path("s.db2"))
        self.assertEqual(run("info", self.path("s.db2")).stdout, b"v.39600 (2008-06-01) 2 records.\n")

    def test_merge_reports_whether_the_file_was_rewritten(self):
        self.pack("dbase.nb3", b"a\tX\t1\r\n")
        os.mkdir(self.path("updates"))
        r = run("merge", self.path("dbase.nb3"), self.path("updates"), "*.db3", cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"not rewritten", r.stdout)
        self.pack("updates/u.db3", b"b\tL\t2\r\nc\tL\t3\r\n", version="39700")
        r = run("merge", self.path("dbase.nb3"), self.path("updates"), "*.db3", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"rewritten: v.39700 (2008-09-09) 3 records.", r.stdout)
        self.assertFalse(os.path.exists(self.path("updates/u.db3")))

    def test_errors_exit_non_zero(self):
        self.write("text.nb1", b"not a database")
        cases = [
            ([], 2),
            (["frobnicate"], 2),
            (["pack", "--version", "abc", "x", "y"], 2),
            (["pack", "x", "y"], 2),
            (["pack", "--version", "1", self.path("missing.txt"), self.path("o")], 1),
            (["unpack"], 2),
            (["unpack", self.path("missing.nb1")], 1),
            (["unpack", self.path("text.nb1")], 1),
            (["info", self.path("file.txt")], 2),
            (["info", self.path("missing.nb1")], 1),
            (["info", self.path("text.nb1")], 1),
            (["merge", self.path("a.nb1"), self.dir], 2),
        ]
        for args, status in cases:
            r = run(*args)
            self.assertEqual(r.returncode, status, (args, r.stderr))
            self.assertTrue(r.stderr.startswith(b"nbdb: "), (args, r.stderr))


if __name__ == "__main__":
    unittest.main()
