/*
 * Checks the project's MD5, SHA, RC4, AES and key-derivation functions against published vectors
 * and against libcrypto. The checks include streaming split at every point, padding removal, short
 * inputs, and bad key lengths. Hex, ToHex and Text turn readable test strings into bytes and back.
 * StandardKeyMaterial repeats the password hashing of a standard-encrypted package round by round,
 * so the HashKeyDecrypt tests start from known material. AESDecrypt is called with the flags in
 * the order IV first, encrypt, padding; encrypting a block with no IV in front is used throughout
 * to build ciphertexts.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "docconv/crypto/Crypto.h"
#include "platform/Exceptions.h"

namespace crypto_test {

namespace {

// Pairs of hex digits become bytes; an odd last digit is dropped.
TBytes Hex(std::string_view hex) {
  TBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

template <typename Bytes>
std::string ToHex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // High nibble then low, e.g. 0xa9 gives "a9".
  for (uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

TBytes Text(std::string_view text) { return TBytes(text.begin(), text.end()); }

// The key material of a standard-encrypted package: the password hashed 50,000 times with its
// salt, followed by block number 0.
TBytes StandardKeyMaterial(std::u16string_view password, const TBytes& salt) {
  TBytes data = salt;
  // Each UTF-16 unit is added low byte first.
  for (char16_t c : password) data.insert(data.end(), {uint8_t(c), uint8_t(c >> 8)});
  TBytes h = HashDigest(THashAlgorithm::SHA1, data);
  for (uint32_t i = 0; i < 50000; ++i) {
    TBytes round = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i >> 24)};
    round.insert(round.end(), h.begin(), h.end());
    h = HashDigest(THashAlgorithm::SHA1, round);
  }
  h.insert(h.end(), 4, 0);
  return h;
}

}  // namespace

TEST(MD5, RFC1321SuiteUnderEverySplit) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, expected] : suite) {
    EXPECT_EQ(ToHex(MD5Digest(Text(input))), expected) << input;
    // Every pair a ≤ b cuts the input into three parts, empty ones included; "abc" gives 10
    // splits.
    for (size_t a = 0; a <= input.size(); ++a) {
      for (size_t b = a; b <= input.size(); ++b) {
        MD5Context context;
        MD5Init(context);
        MD5Update(context, input.data(), uint32_t(a));
        MD5Update(context, input.data() + a, uint32_t(b - a));
        MD5Update(context, input.data() + b, uint32_t(input.size() - b));
        TMD5Digest digest;
        MD5Final(digest, context);
        ASSERT_EQ(ToHex(digest), expected) << input << " split at " << a << ", " << b;
      }
    }
  }
}

TEST(MD5, AgreesWithLibcryptoAcrossThePaddingBoundaries) {
  TBytes data;
  // Lengths 0 to 300 cross the 56- and 64-byte padding boundaries several times. Data is checked
  // before each new byte is added, whose value wraps into a byte, e.g. length 40 gives 283, stored
  // as 27.
  for (int length = 0; length <= 300; ++length) {
    unsigned char reference[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(data.data(), data.size(), reference, &size, EVP_md5(), nullptr), 1);
    ASSERT_EQ(ToHex(MD5Digest(data)), ToHex(TBytes(reference, reference + size))) << length;
    data.push_back(uint8_t(length * 7 + 3));
  }
}

// After MD5Final, every byte of the context must be zero.
TEST(MD5, FinalClearsTheContext) {
  MD5Context context;
  MD5Init(context);
  MD5Update(context, "abc", 3);
  TMD5Digest digest;
  MD5Final(digest, context);
  const auto* raw = reinterpret_cast<const uint8_t*>(&context);
  EXPECT_TRUE(std::all_of(raw, raw + sizeof context, [](uint8_t b) { return b == 0; }));
}

TEST(RC4, KnownVectorsInOnePieceAndInTwo) {
  struct Case {
    std::string key, plain, cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& c : cases) {
    const TBytes key = Text(c.key);
    RC4State state;
    RC4Init(state, key.data(), int(key.size()));
    TBytes data = Text(c.plain);
    RC4CryptBytes(state, data);
    EXPECT_EQ(ToHex(data), c.cipher);
    // Splits from 0 to the full length check that the keystream continues across calls.
    for (size_t split = 0; split <= c.plain.size(); ++split) {
      RC4Init(state, key.data(), int(key.size()));
      data = Text(c.plain);
      RC4Crypt(state, data.data(), int(split));
      RC4Crypt(state, data.data() + split, int(data.size() - split));
      EXPECT_EQ(ToHex(data), c.cipher) << "split at " << split;
    }
    RC4Init(state, key.data(), int(key.size()));
    // Data still holds the ciphertext from the last split; the calls with lengths 0 and -5 must
    // use none of the keystream.
    RC4Crypt(state, data.data(), 0);
    RC4Crypt(state, data.data(), -5);
    RC4CryptBytes(state, data);  // the stream starts from the beginning: decrypts
    EXPECT_EQ(data, Text(c.plain));
  }
}

TEST(RC4, EmptyKeyRaises) {
  RC4State state;
  const uint8_t key[1] = {1};
  // Lengths 0 and -1 raise even though the key pointer is valid.
  EXPECT_THROW(RC4Init(state, key, 0), EHtOfficeException);
  EXPECT_THROW(RC4Init(state, key, -1), EHtOfficeException);
}

TEST(SHA, DigestsOfAbc) {
  const TBytes abc = Text("abc");
  EXPECT_EQ(ToHex(HashDigest(THashAlgorithm::SHA1, abc)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ToHex(HashDigest(THashAlgorithm::SHA256, abc)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Only the first 16 hex digits of the longer digests are compared.
  EXPECT_EQ(ToHex(HashDigest(THashAlgorithm::SHA384, abc)).substr(0, 16), "cb00753f45a35e8b");
  EXPECT_EQ(ToHex(HashDigest(THashAlgorithm::SHA512, abc)).substr(0, 16), "ddaf35a193617aba");
  EXPECT_EQ(ToHex(HashDigest(THashAlgorithm::MD5, abc)), "900150983cd24fb0d6963f7d28e17f72");
  // The digest of empty input has each algorithm's reported size.
  for (auto a : {THashAlgorithm::MD5, THashAlgorithm::SHA1, THashAlgorithm::SHA256,
                 THashAlgorithm::SHA384, THashAlgorithm::SHA512})
    EXPECT_EQ(HashDigest(a, {}).size(), HashSize(a));
}

// Each round hashes its number (little endian) and the digest before it, for every algorithm an
// encrypted package may name; the round numbers above 255 check the counter's higher bytes.
TEST(SHA, IteratedDigestAgreesWithRoundByRoundHashing) {
  const TBytes seed = Text("salt and password");
  for (auto a : {THashAlgorithm::MD5, THashAlgorithm::SHA1, THashAlgorithm::SHA256,
                 THashAlgorithm::SHA384, THashAlgorithm::SHA512}) {
    // With 0 rounds the result is the plain digest of the seed. With 300 rounds the last round,
    // 299, prefixes 2b 01 00 00.
    for (int64_t rounds : {0, 1, 2, 300}) {
      TBytes h = HashDigest(a, seed);
      for (uint32_t i = 0; i < uint32_t(rounds); ++i) {
        TBytes round = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i >> 24)};
        round.insert(round.end(), h.begin(), h.end());
        h = HashDigest(a, round);
      }
      EXPECT_EQ(ToHex(IteratedHashDigest(a, seed, rounds)), ToHex(h)) << int(a) << " " << rounds;
    }
  }
}

// NIST SP 800-38A, F.2.1 to F.2.6: CBC with the IV 000102...0f in front of the data.
TEST(AES, SP800_38A_CBCVectorsForEveryKeySize) {
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  const std::string plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  struct Case {
    std::string key, cipher;
  };
  const Case cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
       "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& c : cases) {
    const TBytes key = Hex(c.key);
    // The full plaintext ends in 0x10, which would call for 16 bytes of 0x10; the block's other
    // bytes differ, so PKCS#7 removes nothing.
    for (auto padding : {TAESPadding::None, TAESPadding::Pkcs7}) {
      TBytes data = Hex(iv + c.cipher);
      AESDecrypt(key, data, true, false, padding);
      EXPECT_EQ(ToHex(data), plain) << c.key;
      // The first block alone: its last byte 0x2a is no padding, so all 16 bytes come back.
      data = Hex(iv + c.cipher.substr(0, 32));
      AESDecrypt(key, data, true, false, padding);
      EXPECT_EQ(ToHex(data), plain.substr(0, 32));
    }
    TBytes data = Hex(iv + plain);
    // Encrypting with a vector in front returns only the ciphertext; the vector does not appear in
    // the output.
    AESDecrypt(key, data, true, true, TAESPadding::None);
    EXPECT_EQ(ToHex(data), c.cipher) << c.key;
  }
}

TEST(AES, PaddingIsRemovedOnlyWhenAskedAndOnlyWhenValid) {
  const TBytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  struct Case {
    std::string plain;
    size_t pkcs7Length;
  };
  const Case cases[] = {
      {"68656c6c6f0b0b0b0b0b0b0b0b0b0b0b", 5},  // "hello" and 11 bytes of 0x0b
      {"1010101010101010101010101010101010101010101010101010101010101010", 16},  // a whole block
      {"68656c6c6f0b0b0b0b0b0b0b0b0b0c0b", 16},  // one wrong byte inside the padding
      {"68656c6c6f0b0b0b0b0b0b0b0b0b0b00", 16},  // 0 is never padding
      {"68656c6c6f0b0b0b0b0b0b0b0b0b0b11", 16},  // 17 is longer than a block
      {"00000000000000000000000000000001", 15},
  };
  for (const auto& c : cases) {
    TBytes cipher = Hex(c.plain);
    // Encrypted as one block with no vector in front, so each case's ciphertext decrypts back to
    // its listed plaintext.
    AESDecrypt(key, cipher, false, true, TAESPadding::None);
    TBytes data = cipher;
    AESDecrypt(key, data, false, false, TAESPadding::Pkcs7);
    // The last case ends in 0x01, so one byte is removed, leaving 15.
    EXPECT_EQ(ToHex(data), c.plain.substr(0, c.pkcs7Length * 2)) << c.plain;
    data = cipher;
    AESDecrypt(key, data, false, false, TAESPadding::None);
    EXPECT_EQ(ToHex(data), c.plain);
  }
}

TEST(AES, ShortAndPartialDataKeepOnlyWholeBlocks) {
  const TBytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const TBytes block = Hex("7649abac8119b246cee98e9b12e9197d");
  struct Case {
    size_t length;
    bool ivFirst;
    size_t result;
  };
  // With a vector first, the first 16 bytes are the vector, e.g. 40 bytes leave 24, of which one
  // whole block decrypts. Without one, 20 bytes give one block.
  const Case cases[] = {
      {0, true, 0},    {10, true, 0},  {15, false, 0}, {16, true, 0},  {16, false, 16},
      {20, false, 16}, {40, true, 16}, {47, true, 16}, {48, true, 32},
  };
  for (const auto& c : cases) {
    TBytes data;
    while (data.size() < c.length) data.insert(data.end(), block.begin(), block.end());
    data.resize(c.length);
    AESDecrypt(key, data, c.ivFirst, false, TAESPadding::None);
    EXPECT_EQ(data.size(), c.result) << c.length;
  }
  // Without a vector in front (or with too little data for one) the vector is zero: one block
  // decrypts to the plaintext XORed with the IV that was not given.
  TBytes data = block;
  AESDecrypt(key, data, false, false, TAESPadding::None);
  EXPECT_EQ(ToHex(data), "6bc0bce12a459991e134741a7f9e1925");
}

TEST(AES, KeyLengthsOtherThan16_24_32Raise) {
  for (size_t length : {0, 1, 15, 17, 20, 31, 33, 64}) {
    TBytes key(length, 0x11), data(32, 0);
    EXPECT_THROW(AESDecrypt(key, data, true, false, TAESPadding::Pkcs7), EHtOfficeException)
        << length;
    // A rejected key leaves the data's length untouched.
    EXPECT_EQ(data.size(), 32u);
  }
}

// The published example of a standard-encrypted package (password "Password1234_"): the derived
// key, and the encrypted verifier whose SHA-1 is the decrypted verifier hash.
TEST(HashKeyDecrypt, ReproducesTheStandardEncryptionKeyAndVerifier) {
  const TBytes material =
      StandardKeyMaterial(u"Password1234_", Hex("e8bb421501a8455c7b8c3d8a71b84a38"));
  EXPECT_EQ(ToHex(DeriveProviderKey(material, TDeriveHash::SHA1, TDeriveCipher::AES128)),
            "40b13a71f90b966e375408f2d181a1aa");
  TBytes verifier = Hex("516f732e966fac17b1c5d7d8cc36c928");
  TBytes verifierHash = Hex("2b6168dabe2911ad2bd37c1746745c14d3cf1bb140a48f4e6f3d23880872b16a");
  // Verifier and hash are decrypted separately from the same material.
  HashKeyDecrypt(material, TDeriveHash::SHA1, TDeriveCipher::AES128, verifier);
  HashKeyDecrypt(material, TDeriveHash::SHA1, TDeriveCipher::AES128, verifierHash);
  ASSERT_EQ(verifier.size(), 16u);
  ASSERT_EQ(verifierHash.size(), 32u);
  // SHA-1 gives 20 bytes, while the decrypted hash fills two 16-byte blocks; the last 12 bytes are
  // cut before comparing.
  verifierHash.resize(20);
  EXPECT_EQ(HashDigest(THashAlgorithm::SHA1, verifier), verifierHash);
}

TEST(HashKeyDecrypt, DecryptsWholeBlocksWithoutRemovingPadding) {
  const TBytes material = Text("key material");
  TBytes key = DeriveProviderKey(material, TDeriveHash::SHA1, TDeriveCipher::AES128);
  // ECB of a block equals CBC of it with a zero vector; encrypt each block on its own that way.
  TBytes plain = Hex("00112233445566778899aabbccddeeff10101010101010101010101010101010");
  TBytes cipher;
  for (size_t i = 0; i < plain.size(); i += 16) {
    TBytes block(plain.begin() + i, plain.begin() + i + 16);
    // With no vector in front and encryption asked for, each block is encrypted alone.
    AESDecrypt(key, block, false, true, TAESPadding::None);
    cipher.insert(cipher.end(), block.begin(), block.end());
  }
  TBytes data = cipher;
  HashKeyDecrypt(material, TDeriveHash::SHA1, TDeriveCipher::AES128, data);
  EXPECT_EQ(data, plain);  // 32 bytes in, 32 out, the 0x10 block kept
  data = cipher;
  // A 33rd byte is not a whole block, so it is dropped and 32 bytes come back.
  data.push_back(0x55);
  HashKeyDecrypt(material, TDeriveHash::SHA1, TDeriveCipher::AES128, data);
  EXPECT_EQ(data, plain);
  // Longer keys continue the same derived bytes.
  const TBytes key256 = DeriveProviderKey(material, TDeriveHash::SHA1, TDeriveCipher::AES256);
  ASSERT_EQ(key256.size(), 32u);
  // The AES-256 key's first 16 bytes equal the AES-128 key.
  EXPECT_EQ(TBytes(key256.begin(), key256.begin() + 16), key);
}

}  // namespace crypto_test
