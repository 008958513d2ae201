#!/usr/bin/python3
"""Checks the project's digests and ciphers against independent implementations.

msoffcrypto-tool (Debian's python3-msoffcrypto-tool) derives the key of standard-encrypted
Office packages and decrypts standard and agile package data; python3-cryptography supplies
AES-CBC with PKCS#7 padding and RC4. This script writes random cases with their expected
results to a file and runs the test binary's CryptoCrossCheck test over it.

Usage: crypto_crosscheck.py <docconv unit test binary>. Exits 77 (skipped) when the Python
modules are missing.
"""
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
from hashlib import sha512

try:
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    from msoffcrypto.method.ecma376_agile import ECMA376Agile
    from msoffcrypto.method.ecma376_standard import ECMA376Standard
except ImportError as error:
    print("skipped:", error)
    sys.exit(77)

rng = random.Random(20261213)


def rbytes(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def rpassword():
    alphabet = "abcXYZ019 _-\u00e9\u00df\u0416\u3042\u20ac"
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 20)))


def encrypt(cipher, data):
    encryptor = cipher.encryptor()
    return encryptor.update(data) + encryptor.finalize()


def lines():
    # Standard encryption: msoffcrypto's key from the password, data encrypted with AES-ECB
    # under it, and msoffcrypto's own decryption as the expected plaintext.
    for _ in range(4):
        password, salt = rpassword(), rbytes(16)
        key = ECMA376Standard.makekey_from_password(password, 0x660E, 0x8004, 0x18, 128, 16, salt)
        plain = rbytes(16 * rng.randint(1, 300))
        cipher = encrypt(Cipher(algorithms.AES(key), modes.ECB()), plain)
        stream = io.BytesIO(struct.pack("<Q", len(plain)) + cipher)
        assert ECMA376Standard.decrypt(key, stream) == plain
        yield ["standard", password.encode("utf-16-le").hex(), salt.hex(), key.hex(), cipher.hex(),
               plain.hex()]
    # Agile segments: AES-CBC per 4,096-byte segment, the vector from SHA-512 of salt and index.
    for _ in range(3):
        key, salt = rbytes(32), rbytes(16)
        plain = rbytes(16 * rng.randint(1, 700))
        cipher = b""
        for index in range(0, len(plain), 4096):
            iv = sha512(salt + struct.pack("<I", index // 4096)).digest()[:16]
            cipher += encrypt(Cipher(algorithms.AES(key), modes.CBC(iv)), plain[index:index + 4096])
        stream = io.BytesIO(struct.pack("<Q", len(plain)) + cipher)
        assert ECMA376Agile.decrypt(key, salt, "SHA512", stream) == plain
        yield ["agile", key.hex(), salt.hex(), cipher.hex(), plain.hex()]
    # PDF strings and streams: IV in front, PKCS#7 padding, every key size.
    for key_size in (16, 24, 32, 16, 32):
        key, iv = rbytes(key_size), rbytes(16)
        plain = rbytes(rng.randint(0, 100))
        padder = padding.PKCS7(128).padder()
        padded = padder.update(plain) + padder.finalize()
        cipher = encrypt(Cipher(algorithms.AES(key), modes.CBC(iv)), padded)
        yield ["pkcs7", key.hex(), (iv + cipher).hex(), plain.hex()]
    for _ in range(4):
        key, plain = rbytes(rng.choice((5, 7, 8, 10, 16, 20, 24, 32))), rbytes(rng.randint(1, 3000))
        yield ["rc4", key.hex(), plain.hex(), encrypt(Cipher(algorithms.ARC4(key), None), plain).hex()]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "vectors.txt")
        with open(path, "w") as f:
            for fields in lines():
                f.write(" ".join(fields) + "\n")
        env = dict(os.environ, QUORLIN_CRYPTO_VECTORS=path)
        result = subprocess.run([sys.argv[1], "--gtest_filter=CryptoCrossCheck.*"], env=env)
        return result.returncode


if __name__ == "__main__":
    sys.exit(main())
