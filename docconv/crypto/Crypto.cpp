/*
 * Implements MD5 and RC4 by hand on state the caller holds, and sends AES and the SHA family
 * through libcrypto's EVP interface, each call making and freeing its own context. HashDigest
 * sends MD5 to MD5Digest, which feeds MD5Update in pieces, and the other algorithms to EVP;
 * IteratedHashDigest repeats a digest over one fixed buffer. AESDecrypt and HashKeyDecrypt both
 * pass whole blocks through RunCipher with padding turned off, and HashKeyDecrypt first builds its
 * key with DeriveProviderKey. Any libcrypto failure, and an unsupported key length, raises
 * EHtOfficeException.
 */
#include "docconv/crypto/Crypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

// ---- MD5

// floor(abs(sin(i + 1)) * 2^32), RFC 1321 section 3.4.
constexpr uint32_t kMD5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts of the four rounds, four per round.
constexpr int kMD5Shifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n comes from kMD5Shifts and lies between 4 and 23, so neither shift reaches 32, which would be
// undefined for a 32-bit value.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads the 64-byte block as sixteen little-endian words, runs the 64 steps on a copy of the
// state, then adds the result into the state.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of sixteen steps has its own mixing function and word order; for example, step 17
    // is in round two and takes word (5*17+1)%16 = 6.
    switch (i / 16) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    // Step 17 rotates by kMD5Shifts[1][1] = 9.
    uint32_t next = b + RotateLeft(a + f + kMD5Sines[i] + x[g], kMD5Shifts[i / 16][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the state rather than replacing it, so every block's output
  // depends on all the blocks before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// ---- libcrypto helpers

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

[[noreturn]] void CipherFailed() { throw EHtOfficeException("AES cipher operation failed"); }

// Runs `length` bytes (whole blocks) through the cipher without padding into `out`.
void RunCipher(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv, bool encrypt,
               const uint8_t* in, size_t length, uint8_t* out) {
  // The unique_ptr frees the context on every exit, including the throws from CipherFailed.
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  // Padding is off because callers pass whole blocks. With padding on, EVP would add a block when
  // encrypting and check padding when decrypting.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    CipherFailed();
  }
  // EVP counts in int; feed large inputs in whole-block pieces below INT_MAX.
  constexpr size_t kPiece = size_t(1) << 30;
  size_t done = 0;
  while (done < length) {
    // kPiece is a multiple of 16, so every piece but the last is whole blocks.
    int piece = static_cast<int>(std::min(kPiece, length - done));
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out + done, &written, in + done, piece) != 1) CipherFailed();
    done += static_cast<size_t>(written);
  }
  int finalLength = 0;
  // With padding off and whole blocks, nothing is left for Final to write, but callers still leave
  // 16 spare bytes after the output.
  if (EVP_CipherFinal_ex(ctx.get(), out + done, &finalLength) != 1) CipherFailed();
}

// Any value other than AES128 or AES192 gives a 32-byte key.
size_t AESKeyLength(TDeriveCipher cipher) {
  switch (cipher) {
    case TDeriveCipher::AES128: return 16;
    case TDeriveCipher::AES192: return 24;
    default: return 32;
  }
}

enum class TBlockMode { CBC, ECB };

// A key of any other length throws; for example, a 20-byte key gives "Invalid AES key length: 20
// bytes".
const EVP_CIPHER* AESCipher(size_t keyLength, TBlockMode mode) {
  bool cbc = mode == TBlockMode::CBC;
  switch (keyLength) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
      throw EHtOfficeException("Invalid AES key length: " + IntToStr(int64_t(keyLength)) +
                               " bytes");
  }
}

// MD5 maps to nullptr. HashDigest handles MD5 before it gets here, and IteratedHashDigest checks
// for the null.
const EVP_MD* DigestMethod(THashAlgorithm algorithm) {
  switch (algorithm) {
    case THashAlgorithm::SHA1: return EVP_sha1();
    case THashAlgorithm::SHA256: return EVP_sha256();
    case THashAlgorithm::SHA384: return EVP_sha384();
    case THashAlgorithm::SHA512: return EVP_sha512();
    default: return nullptr;
  }
}

// Valid PKCS#7 padding: the last byte n is 1..16 and the last n bytes all equal n.
size_t Pkcs7PaddingLength(const TBytes& data) {
  // A result of 0 means "remove nothing". For example, data ending 03 03 03 gives 3, while data
  // ending 05 03 03 gives 0.
  if (data.empty()) return 0;
  uint8_t n = data.back();
  if (n < 1 || n > 16 || n > data.size()) return 0;
  for (size_t i = data.size() - n; i < data.size(); ++i) {
    if (data[i] != n) return 0;
  }
  return n;
}

}  // namespace

// ---- MD5

void MD5Init(MD5Context& context) {
  // These are the starting words from RFC 1321; the zeroed Count starts the message length at 0
  // bits.
  context.State[0] = 0x67452301;
  context.State[1] = 0xefcdab89;
  context.State[2] = 0x98badcfe;
  context.State[3] = 0x10325476;
  context.Count[0] = 0;
  context.Count[1] = 0;
  std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void MD5Update(MD5Context& context, const void* buffer, uint32_t count) {
  if (count == 0) return;
  const auto* input = static_cast<const uint8_t*>(buffer);
  // The count of bytes waiting in Buffer: after 70 bytes, Count[0] is 560, 560>>3 is 70, and
  // 70&0x3F is 6.
  uint32_t index = (context.Count[0] >> 3) & 0x3F;
  // The bit count is added in 64 bits, so a carry out of the low word reaches the high word.
  uint64_t bits = (uint64_t(context.Count[1]) << 32 | context.Count[0]) + uint64_t(count) * 8;
  context.Count[0] = static_cast<uint32_t>(bits);
  context.Count[1] = static_cast<uint32_t>(bits >> 32);

  uint32_t room = 64 - index;
  uint32_t i = 0;
  // The buffer is filled to 64 bytes and hashed, whole blocks are hashed straight from the input,
  // and the rest is buffered. With index 6 and count 200: room is 58, blocks are read at offsets
  // 58 and 122, and 14 bytes are buffered.
  if (count >= room) {
    std::memcpy(context.Buffer + index, input, room);
    MD5Transform(context.State, context.Buffer);
    for (i = room; count - i >= 64; i += 64) MD5Transform(context.State, input + i);
    index = 0;
  }
  std::memcpy(context.Buffer + index, input + i, count - i);
}

void MD5Final(TMD5Digest& digest, MD5Context& context) {
  // The length is captured first because the padding's own MD5Update calls change Count.
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<uint8_t>(context.Count[0] >> (8 * i));
    length[i + 4] = static_cast<uint8_t>(context.Count[1] >> (8 * i));
  }
  static constexpr uint8_t kPadding[64] = {0x80};
  uint32_t index = (context.Count[0] >> 3) & 0x3F;
  // Pads the buffered bytes up to 56 mod 64 so the 8 length bytes end a block: index 6 takes 50
  // bytes, and index 60 takes 60, reaching 120.
  MD5Update(context, kPadding, index < 56 ? 56 - index : 120 - index);
  MD5Update(context, length, 8);
  for (int i = 0; i < 16; ++i)
    digest[i] = static_cast<uint8_t>(context.State[i / 4] >> (8 * (i % 4)));
  // The context is wiped, so it needs MD5Init before it can be used again.
  std::memset(&context, 0, sizeof context);
}

TMD5Digest MD5Digest(std::span<const uint8_t> data) {
  MD5Context context;
  MD5Init(context);
  // MD5Update counts in 32 bits; longer data goes in pieces.
  constexpr size_t kPiece = size_t(1) << 30;
  // Each piece of at most 2^30 bytes fits MD5Update's 32-bit count.
  for (size_t done = 0; done < data.size(); done += kPiece) {
    MD5Update(context, data.data() + done,
              static_cast<uint32_t>(std::min(kPiece, data.size() - done)));
  }
  TMD5Digest digest;
  MD5Final(digest, context);
  return digest;
}

// ---- RC4

void RC4Init(RC4State& state, const uint8_t* key, int keyLength) {
  if (keyLength < 1 || key == nullptr) throw EHtOfficeException("RC4 key is empty");
  for (int i = 0; i < 256; ++i) state.S[i] = static_cast<uint8_t>(i);
  uint32_t j = 0;
  // The key repeats over the 256 steps; a 5-byte key uses key[i%5].
  for (int i = 0; i < 256; ++i) {
    j = (j + state.S[i] + key[i % keyLength]) & 0xFF;
    std::swap(state.S[i], state.S[j]);
  }
  state.I = 0;
  state.J = 0;
}

void RC4Crypt(RC4State& state, void* buffer, int count) {
  auto* data = static_cast<uint8_t*>(buffer);
  uint32_t i = state.I & 0xFF, j = state.J & 0xFF;
  for (int k = 0; k < count; ++k) {
    i = (i + 1) & 0xFF;
    j = (j + state.S[i]) & 0xFF;
    std::swap(state.S[i], state.S[j]);
    data[k] ^= state.S[(state.S[i] + state.S[j]) & 0xFF];
  }
  state.I = i;
  state.J = j;
}

void RC4CryptBytes(RC4State& state, TBytes& data) {
  constexpr size_t kPiece = size_t(1) << 30;
  for (size_t done = 0; done < data.size(); done += kPiece)
    RC4Crypt(state, data.data() + done, static_cast<int>(std::min(kPiece, data.size() - done)));
}

// ---- Digests

size_t HashSize(THashAlgorithm algorithm) {
  switch (algorithm) {
    case THashAlgorithm::MD5: return 16;
    case THashAlgorithm::SHA1: return 20;
    case THashAlgorithm::SHA256: return 32;
    case THashAlgorithm::SHA384: return 48;
    default: return 64;
  }
}

TBytes HashDigest(THashAlgorithm algorithm, std::span<const uint8_t> data) {
  if (algorithm == THashAlgorithm::MD5) {
    TMD5Digest digest = MD5Digest(data);
    return TBytes(digest.begin(), digest.end());
  }
  // The buffer is sized for the largest digest and trimmed to the length EVP reports.
  TBytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, DigestMethod(algorithm),
                 nullptr) != 1)
    throw EHtOfficeException("Digest operation failed");
  digest.resize(length);
  return digest;
}

TBytes IteratedHashDigest(THashAlgorithm algorithm, std::span<const uint8_t> data, int64_t rounds) {
  TBytes h = HashDigest(algorithm, data);
  // With no rounds, the result is the single digest of data.
  if (rounds <= 0) return h;
  const size_t size = h.size();
  // The layout is a 4-byte round number followed by the previous digest. With SHA-1, round 1
  // hashes the 24 bytes 01 00 00 00 || H0.
  uint8_t buffer[4 + EVP_MAX_MD_SIZE];
  std::memcpy(buffer + 4, h.data(), size);
  auto putRound = [&buffer](int64_t i) {
    // Round numbers past 32 bits wrap, as the cast keeps only the low word.
    const auto n = static_cast<uint32_t>(i);
    buffer[0] = uint8_t(n);
    buffer[1] = uint8_t(n >> 8);
    buffer[2] = uint8_t(n >> 16);
    buffer[3] = uint8_t(n >> 24);
  };
  if (algorithm == THashAlgorithm::MD5) {
    for (int64_t i = 0; i < rounds; ++i) {
      putRound(i);
      const TMD5Digest digest = MD5Digest(std::span<const uint8_t>(buffer, 4 + size));
      std::memcpy(buffer + 4, digest.data(), size);
    }
  } else {
    // An explicitly fetched method and one context: the implicit fetch of EVP_Digest and a new
    // context per round would allocate several times a round.
    const EVP_MD* method = DigestMethod(algorithm);
    if (!method) throw EHtOfficeException("Digest operation failed");
    // The method is fetched once by its name and reused in every round.
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(
        EVP_MD_fetch(nullptr, EVP_MD_get0_name(method), nullptr), &EVP_MD_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!md || !context) throw EHtOfficeException("Digest operation failed");
    for (int64_t i = 0; i < rounds; ++i) {
      putRound(i);
      unsigned int length = 0;
      // The new digest is written over buffer+4, the previous digest, which Update has already
      // consumed; a length other than size throws.
      if (EVP_DigestInit_ex(context.get(), md.get(), nullptr) != 1 ||
          EVP_DigestUpdate(context.get(), buffer, 4 + size) != 1 ||
          EVP_DigestFinal_ex(context.get(), buffer + 4, &length) != 1 || length != size)
        throw EHtOfficeException("Digest operation failed");
    }
  }
  return TBytes(buffer + 4, buffer + 4 + size);
}

// ---- AES

void AESDecrypt(std::span<const uint8_t> key, TBytes& data, bool ivFirst, bool encrypt,
                TAESPadding padding) {
  const EVP_CIPHER* cipher = AESCipher(key.size(), TBlockMode::CBC);
  uint8_t iv[16] = {};
  size_t start = 0;
  // With fewer than 16 bytes, no vector is taken and the zero vector applies, even when ivFirst is
  // set.
  if (ivFirst && data.size() >= 16) {
    std::memcpy(iv, data.data(), 16);
    start = 16;
  }
  // For example, 16 vector bytes followed by 37 data bytes give length 32; the last 5 bytes are
  // dropped.
  size_t length = (data.size() - start) / 16 * 16;
  TBytes out(length + 16);
  RunCipher(cipher, key.data(), iv, encrypt, data.data() + start, length, out.data());
  out.resize(length);
  // Padding is removed only when decrypting; an invalid end gives 0, so every byte is kept.
  if (!encrypt && padding == TAESPadding::Pkcs7) out.resize(length - Pkcs7PaddingLength(out));
  data = std::move(out);
}

// ---- Provider key derivation

TBytes DeriveProviderKey(std::span<const uint8_t> keyMaterial, TDeriveHash, TDeriveCipher cipher) {
  // The provider hashes the material, then, because SHA-1 is not of the SHA-2 family and the
  // target is AES, stretches the hash through two 64-byte pads as HMAC does: the key is the
  // front of SHA1(0x36-pad ^ hash) || SHA1(0x5C-pad ^ hash).
  TBytes hash = HashDigest(THashAlgorithm::SHA1, keyMaterial);
  uint8_t inner[64], outer[64];
  std::memset(inner, 0x36, sizeof inner);
  std::memset(outer, 0x5C, sizeof outer);
  // The 20-byte hash is XORed into the front of each 64-byte pad; the remaining 44 bytes keep
  // their pad value.
  for (size_t i = 0; i < hash.size(); ++i) {
    inner[i] ^= hash[i];
    outer[i] ^= hash[i];
  }
  TBytes key = HashDigest(THashAlgorithm::SHA1, inner);
  TBytes second = HashDigest(THashAlgorithm::SHA1, outer);
  key.insert(key.end(), second.begin(), second.end());
  // The two SHA-1 digests give 40 bytes. AES-128 keeps the first 16, and AES-256 keeps the whole
  // first digest plus 12 bytes of the second.
  key.resize(AESKeyLength(cipher));
  return key;
}

void HashKeyDecrypt(std::span<const uint8_t> keyMaterial, TDeriveHash hash, TDeriveCipher cipher,
                    TBytes& data) {
  TBytes key = DeriveProviderKey(keyMaterial, hash, cipher);
  size_t length = data.size() / 16 * 16;
  TBytes out(length + 16);
  // ECB takes no vector, so nullptr is passed and the same key decrypts each block on its own.
  RunCipher(AESCipher(key.size(), TBlockMode::ECB), key.data(), nullptr, false, data.data(), length,
            out.data());
  out.resize(length);
  data = std::move(out);
}
