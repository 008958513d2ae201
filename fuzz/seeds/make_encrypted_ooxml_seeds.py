#!/usr/bin/env python3
"""Writes the encrypted OOXML seeds: agile packages of the test fixtures' plain document whose key
derivation asks for 1,000 rounds instead of the usual 100,000 (one under the default password,
one under the password the fuzz target's handler gives), so that each run decrypts in a moment.
Standard encryption has its fixed 50,000 rounds; those seeds are copied as they are. Uses the
test fixtures' writer (tests/fixtures/ooxml/make_encrypted.py, python3-cryptography)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fixtures", "ooxml"))
import make_encrypted  # noqa: E402

plain = open(os.path.join(HERE, "..", "..", "tests", "fixtures", "ooxml", "plain.docx"), "rb").read()
for name, password in [("agile-1000-rounds.docx", make_encrypted.DEFAULT_PASSWORD),
                       ("agile-1000-rounds-secret.docx", "secret")]:
    with open(os.path.join(HERE, "ooxml", name), "wb") as f:
        f.write(make_encrypted.agile(plain, password, spin=1000))
