#!/usr/bin/env python3
"""The fuzzers are named alike in every place that lists them: the targets
(fuzz/NAME_fuzzer.cpp, which fuzz/CMakeLists.txt and fuzz/run-fuzzers both
take), their seed corpus folders (fuzz/corpus/NAME) and the table of targets
in docs/robustness.md."""

import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLE_ROW = re.compile(r"^\| `(\w+)_fuzzer` \|", re.MULTILINE)


def targets():
    return sorted(path.name.removesuffix("_fuzzer.cpp") for path in (ROOT / "fuzz").glob("*_fuzzer.cpp"))


class FuzzerList(unittest.TestCase):
    def test_every_target_has_a_seed_corpus_and_every_corpus_a_target(self):
        corpora = sorted(path.name for path in (ROOT / "fuzz" / "corpus").iterdir() if path.is_dir())
        self.assertEqual(corpora, targets())

    def test_the_documented_targets_are_the_built_ones(self):
        text = (ROOT / "docs" / "robustness.md").read_text(encoding="utf-8")
        self.assertEqual(sorted(TABLE_ROW.findall(text)), targets())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
