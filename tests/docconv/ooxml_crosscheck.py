#!/usr/bin/python3
"""Decrypts packages written at test time, each first checked with msoffcrypto-tool.

Writes agile packages under every SHA hash the format names (one of them over 1 MB, whose
segments end in what looks like padding) and standard-encrypted
packages under AES-128, -192 and -256, with their plaintext and password, into a temporary folder, and runs the test binary's
OOEncryptionCrossCheck test over it.

Usage: ooxml_crosscheck.py <docconv unit test binary>. Exits 77 (skipped) when the Python modules
are missing.
"""
import io
import os
import random
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "ooxml"))
try:
    import make_encrypted
    import msoffcrypto  # noqa: F401
except ImportError as error:
    print("skipped:", error)
    sys.exit(77)


def package(size, seed):
    rng = random.Random(seed)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("word/document.xml", "<w:document><w:body/></w:document>", zipfile.ZIP_DEFLATED)
        # Stored bytes 0x10: every segment inside them ends in a block that is valid PKCS#7
        # padding, which a decryption that strips padding would lose.
        noise = bytes(rng.getrandbits(8) for _ in range(1000)) + b"\x10" * size
        z.writestr("word/media/noise.bin", noise)
    return out.getvalue()


CASES = [
    ("agile_large_sha512", lambda p, pw: make_encrypted.agile(p, pw), 1200000, "VelvetSweatshop"),
    ("agile_sha1_aes128", lambda p, pw: make_encrypted.agile(p, pw, "SHA1", 128, 1000), 9000,
     "p\u00e4ssw\u00f6rd \u0416"),
    ("agile_sha256_aes256", lambda p, pw: make_encrypted.agile(p, pw, "SHA256", 256, 1000), 5000, "x"),
    ("agile_sha384_aes256", lambda p, pw: make_encrypted.agile(p, pw, "SHA384", 256, 1000), 4096, "y"),
    ("standard_large", lambda p, pw: make_encrypted.standard(p, pw), 1100000, "VelvetSweatshop"),
    ("standard_aes192", lambda p, pw: make_encrypted.standard(p, pw, key_bits=192), 6000, "z"),
    ("standard_aes256", lambda p, pw: make_encrypted.standard(p, pw, key_bits=256), 7000,
     "VelvetSweatshop"),
]


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        for name, method, size, password in CASES:
            plain = package(size, name)
            encrypted = method(plain, password)
            make_encrypted.check_with_msoffcrypto(encrypted, password, plain)
            base = os.path.join(folder, name)
            open(base + ".encrypted", "wb").write(encrypted)
            open(base + ".plain", "wb").write(plain)
            open(base + ".password", "wb").write(password.encode("utf-8"))
        env = dict(os.environ, QUORLIN_OOXML_CASES=folder)
        return subprocess.call([binary, "--gtest_filter=OOEncryptionCrossCheck.*"], env=env)


if __name__ == "__main__":
    sys.exit(main())
