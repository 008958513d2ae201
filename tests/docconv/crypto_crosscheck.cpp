// Reads the cases that crypto_crosscheck.py computed with independent implementations and checks
// the project's results against them. Without the script's file the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docconv/crypto/Crypto.h"

namespace crypto_crosscheck {

namespace {

// Reads the text two characters at a time, so a trailing odd character is ignored and an empty
// field gives no bytes. A non-hex pair makes std::stoi throw.
TBytes FromHex(const std::string& hex) {
  TBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The end is clamped to the data's size, so the last 4,096-byte segment may be shorter.
TBytes Slice(const TBytes& data, size_t start, size_t length) {
  return TBytes(data.begin() + start, data.begin() + std::min(data.size(), start + length));
}

void Append(TBytes& out, const TBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

TBytes Concat(TBytes a, const TBytes& b) {
  Append(a, b);
  return a;
}

// Lowest byte first, e.g. 0x01020304 gives 04 03 02 01.
TBytes LittleEndian32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Standard encryption's password hashing, which produces the provider's key material.
TBytes StandardKeyMaterial(const TBytes& passwordUtf16, const TBytes& salt) {
  // The password arrives from the file already as UTF-16 bytes, so it is appended unchanged after
  // the salt.
  TBytes h = HashDigest(THashAlgorithm::SHA1, Concat(salt, passwordUtf16));
  // Each of the 50,000 rounds hashes the round number, as four little-endian bytes, in front of
  // the previous digest.
  for (uint32_t i = 0; i < 50000; ++i)
    h = HashDigest(THashAlgorithm::SHA1, Concat(LittleEndian32(i), h));
  // Four zero bytes follow the final digest as block number 0.
  return Concat(h, LittleEndian32(0));
}

}  // namespace

TEST(CryptoCrossCheck, AgreesWithIndependentImplementations) {
  const char* path = std::getenv("QUORLIN_CRYPTO_VECTORS");
  if (path == nullptr) GTEST_SKIP() << "run through crypto_crosscheck.py";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::string line;
  int cases = 0;
  // Each line is one case: a kind word followed by whitespace-separated hex fields.
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    std::vector<TBytes> v;
    for (std::string hex; fields >> hex;) v.push_back(FromHex(hex));
    ++cases;
    if (kind == "standard") {
      // The fields are the password, the salt, the expected key, the ciphertext and the plaintext.
      ASSERT_EQ(v.size(), 5u);
      TBytes material = StandardKeyMaterial(v[0], v[1]);
      EXPECT_EQ(DeriveProviderKey(material, TDeriveHash::SHA1, TDeriveCipher::AES128), v[2]);
      // Decrypted in 4,096-byte segments, as the package reader does.
      TBytes plain;
      // Every segment is decrypted separately with the same key material.
      for (size_t i = 0; i < v[3].size(); i += 4096) {
        TBytes segment = Slice(v[3], i, 4096);
        HashKeyDecrypt(material, TDeriveHash::SHA1, TDeriveCipher::AES128, segment);
        Append(plain, segment);
      }
      EXPECT_EQ(plain, v[4]);
    } else if (kind == "agile") {
      ASSERT_EQ(v.size(), 4u);
      TBytes plain;
      for (size_t i = 0; i < v[2].size(); i += 4096) {
        // Each segment's vector is the first 16 bytes of SHA-512 over field 1 and the segment
        // index; the segment at offset 8,192, for example, uses index 2.
        TBytes iv = Slice(
            HashDigest(THashAlgorithm::SHA512, Concat(v[1], LittleEndian32(uint32_t(i / 4096)))), 0,
            16);
        // The vector is placed in front because the decrypt call is told that its input starts
        // with one.
        TBytes segment = Concat(iv, Slice(v[2], i, 4096));
        AESDecrypt(v[0], segment, true, false, TAESPadding::None);
        Append(plain, segment);
      }
      EXPECT_EQ(plain, v[3]);
    } else if (kind == "pkcs7") {
      ASSERT_EQ(v.size() >= 2, true);
      // A missing third field means an empty plaintext, since an empty hex field cannot appear on
      // a line split at whitespace.
      TBytes expected = v.size() > 2 ? v[2] : TBytes();
      AESDecrypt(v[0], v[1], true, false, TAESPadding::Pkcs7);
      EXPECT_EQ(v[1], expected);
    } else if (kind == "rc4") {
      ASSERT_EQ(v.size(), 3u);
      RC4State state;
      RC4Init(state, v[0].data(), int(v[0].size()));
      RC4CryptBytes(state, v[1]);
      EXPECT_EQ(v[1], v[2]);
    } else {
      ADD_FAILURE() << "unknown case " << kind;
    }
  }
  // A vector file without lines must not pass silently.
  EXPECT_GT(cases, 0);
}

}  // namespace crypto_crosscheck
