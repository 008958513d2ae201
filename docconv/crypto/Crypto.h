// Digests and ciphers behind the decryption of protected documents: encrypted OOXML packages and
// the PDF standard security handler. MD5 and RC4 are implemented here, incrementally, on
// caller-owned state; AES and the SHA family come from OpenSSL's libcrypto. HashKeyDecrypt
// reproduces the Windows provider's key derivation (CryptDeriveKey), which standard-encrypted
// Office packages depend on. Every function is reentrant.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

using TBytes = std::vector<uint8_t>;
using TMD5Digest = std::array<uint8_t, 16>;

// ---- MD5 (RFC 1321)

struct MD5Context {
  uint32_t State[4];
  uint32_t Count[2];  // message length in bits: low word, high word
  uint8_t Buffer[64];
};

void MD5Init(MD5Context& context);
// Any split of the input gives the same digest.
void MD5Update(MD5Context& context, const void* buffer, uint32_t count);
// Pads as RFC 1321 prescribes, writes the digest and clears the context.
void MD5Final(TMD5Digest& digest, MD5Context& context);
TMD5Digest MD5Digest(std::span<const uint8_t> data);

// ---- RC4

struct RC4State {
  uint8_t S[256];
  uint32_t I;
  uint32_t J;
};

// The key schedule; I and J start at 0. An empty key raises EHtOfficeException.
void RC4Init(RC4State& state, const uint8_t* key, int keyLength);
// XORs the buffer in place with the key stream, continuing where the last call stopped, so a
// stream may be processed in pieces. Nothing happens for count below 1.
void RC4Crypt(RC4State& state, void* buffer, int count);
void RC4CryptBytes(RC4State& state, TBytes& data);

// ---- SHA family and MD5 through libcrypto

enum class THashAlgorithm { MD5, SHA1, SHA256, SHA384, SHA512 };

size_t HashSize(THashAlgorithm algorithm);
TBytes HashDigest(THashAlgorithm algorithm, std::span<const uint8_t> data);
// The digest of `data`, then `rounds` times the digest of the round's number (32 bits, little
// endian, from 0) followed by the digest before it: the password hashing of encrypted Office
// packages. The rounds share one digest context and buffer, so that the hundred thousand rounds
// a package may ask for cost no allocation each.
TBytes IteratedHashDigest(THashAlgorithm algorithm, std::span<const uint8_t> data, int64_t rounds);

// ---- AES

// What AESDecrypt removes from the end of decrypted data. Pkcs7 removes valid PKCS#7 padding and
// keeps everything when the end is not valid padding (damaged PDF strings still decrypt); None
// keeps all bytes, for wrapped keys and package segments whose last byte may look like padding.
enum class TAESPadding { None, Pkcs7 };

// AES-CBC over `data`, in place. The key length selects AES-128, -192 or -256; any other length
// raises EHtOfficeException. With `ivFirst` and at least 16 bytes of data, the first 16 bytes are
// the initialisation vector and are not part of the result; otherwise the vector is zero. Only
// whole blocks are processed: a trailing partial block is dropped. `encrypt` encrypts instead
// (no padding is added; `padding` is then ignored).
void AESDecrypt(std::span<const uint8_t> key, TBytes& data, bool ivFirst, bool encrypt,
                TAESPadding padding);

// ---- Provider key derivation

enum class TDeriveHash { SHA1 };
enum class TDeriveCipher { AES128, AES192, AES256 };

// The key the Windows provider derives from a SHA-1 hash of keyMaterial for an AES key
// (CryptDeriveKey without flags).
TBytes DeriveProviderKey(std::span<const uint8_t> keyMaterial, TDeriveHash hash,
                         TDeriveCipher cipher);

// Decrypts `data` in place with AES-ECB under DeriveProviderKey(keyMaterial, ...). Whole blocks
// only, no padding removed; a trailing partial block is dropped.
void HashKeyDecrypt(std::span<const uint8_t> keyMaterial, TDeriveHash hash, TDeriveCipher cipher,
                    TBytes& data);
