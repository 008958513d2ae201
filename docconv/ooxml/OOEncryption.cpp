/*
 * Decrypts an ECMA-376 encrypted package, whose compound file holds an "EncryptionInfo" stream and
 * an "EncryptedPackage" stream, into the plain ZIP bytes. DecryptPackage reads the info into one
 * TEncryptionState, through the agile XML reader or the binary standard-header reader. It then
 * checks a password against the stored verifier and derives the key from it. The same state and
 * key then drive DecryptSegments over the package stream. Every parsing or range failure raises
 * EHtOfficeException, most of them with the one "corrupted" message.
 */
#include "docconv/ooxml/OOEncryption.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "docconv/cfb/CDFContainer.h"
#include "docconv/crypto/Crypto.h"
#include "platform/Base64.h"
#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/XMLNode.h"

namespace {

constexpr const char* kCorrupted = "Office container file is corrupted";
// The agile scheme encrypts the package in independent segments of this size, each with its own
// vector.
constexpr size_t kSegmentSize = 4096;
// The largest spin count the format allows; more would only make a crafted file hang the reader.
constexpr int64_t kMaxSpinCount = 10000000;

// The agile block keys of the published standard.
constexpr std::array<uint8_t, 8> kBlockKeyVerifierInput = {0xfe, 0xa7, 0xd2, 0x76,
                                                           0x3b, 0x4b, 0x9e, 0x79};
constexpr std::array<uint8_t, 8> kBlockKeyVerifierValue = {0xd7, 0xaa, 0x0f, 0x6d,
                                                           0x30, 0x61, 0x34, 0x4e};
constexpr std::array<uint8_t, 8> kBlockKeyEncryptedKey = {0x14, 0x6e, 0x0b, 0xe7,
                                                          0xab, 0xac, 0xd0, 0xd6};

// Filled by ReadAgileInfo or ReadStandardInfo and read-only afterwards; Agile selects the verifier
// check and the segment cipher.
struct TEncryptionState {
  bool Agile = true;
  THashAlgorithm Hash = THashAlgorithm::SHA1;
  int64_t SpinCount = 0;
  int64_t KeyBits = 0;
  TDeriveCipher Cipher = TDeriveCipher::AES128;  // standard encryption only
  TBytes KeySalt;                                // the key encryptor's salt
  TBytes KeyDataSalt;
  TBytes EncryptedVerifierHashInput;
  TBytes EncryptedVerifierHashValue;
  TBytes EncryptedKeyValue;
};

TBytes Concat(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  TBytes out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Little-endian bytes: 0x01020304 gives 04 03 02 01.
std::array<uint8_t, 4> LE32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Base64; malformed text raises.
TBytes Base64Decode(UStringView text) {
  TBytes out;
  if (!::Base64Decode(text, out)) throw EHtOfficeException(kCorrupted);
  return out;
}

THashAlgorithm HashByName(const UString& name) {
  if (name == u"SHA-1" || name == u"SHA1") return THashAlgorithm::SHA1;
  if (name == u"SHA256") return THashAlgorithm::SHA256;
  if (name == u"SHA384") return THashAlgorithm::SHA384;
  if (name == u"SHA512") return THashAlgorithm::SHA512;
  if (name == u"MD5") return THashAlgorithm::MD5;
  throw EHtOfficeException(u"Unsupported hash: " + name);
}

// Missing or non-numeric text reads as 0, which ReadAgileInfo's key-size check then rejects for
// keyBits.
int64_t IntOrZero(const UString& text) {
  int64_t value = 0;
  return TryParseInt(text, value) ? value : 0;
}

void ReadAgileInfo(std::span<const uint8_t> info, TEncryptionState& state) {
  if (info.size() < 8) throw EHtOfficeException(kCorrupted);
  THtXMLNode root;
  // The first 8 bytes are the version header read in DecryptPackage; the XML descriptor follows
  // them.
  root.Parse(std::string_view(reinterpret_cast<const char*>(info.data() + 8), info.size() - 8));
  const UString key = u"keyEncryptors/keyEncryptor/p:encryptedKey/@";
  state.KeySalt = Base64Decode(root.Value(key + u"saltValue"));
  state.SpinCount = IntOrZero(root.Value(key + u"spinCount"));
  state.KeyBits = IntOrZero(root.Value(key + u"keyBits"));
  state.Hash = HashByName(root.Value(u"keyData/@hashAlgorithm"));
  state.KeyDataSalt = Base64Decode(root.Value(u"keyData/@saltValue"));
  state.EncryptedVerifierHashInput = Base64Decode(root.Value(key + u"encryptedVerifierHashInput"));
  state.EncryptedVerifierHashValue = Base64Decode(root.Value(key + u"encryptedVerifierHashValue"));
  state.EncryptedKeyValue = Base64Decode(root.Value(key + u"encryptedKeyValue"));
  // Key sizes are checked only after every value is decoded, so a bad base64 value raises first.
  if (state.KeyBits != 128 && state.KeyBits != 192 && state.KeyBits != 256)
    throw EHtOfficeException(kCorrupted);
  // AgilePasswordMatches takes its 16-byte vector from the start of KeySalt, so a shorter salt is
  // refused here.
  if (state.KeySalt.size() < 16 || state.KeyDataSalt.empty()) throw EHtOfficeException(kCorrupted);
}

// Always four upper-case digits, so only the low 16 bits show: 0x660F gives "0x660F".
std::string Hex4(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 0xF]);
  return text;
}

// The cipher and key size the standard header names. Office writes AES here; RC4 through the
// CryptoAPI provider belongs to the binary formats and is not read in packages.
TDeriveCipher StandardCipher(const TBinaryReader& reader) {
  constexpr uint32_t kCryptoApi = 0x04, kExternal = 0x10, kAES = 0x20;
  const uint32_t flags = reader.U32LE(12);
  uint32_t algorithm = reader.U32LE(20);
  const uint32_t hash = reader.U32LE(24);
  const uint32_t keyBits = reader.U32LE(28);
  if (flags & kExternal) throw EHtOfficeException("Unsupported encryption: external key provider");
  // An empty algorithm id is taken from the flags: the AES flag means AES-128, the CryptoAPI flag
  // alone means RC4, and neither leaves 0, which the switch rejects.
  if (algorithm == 0) algorithm = (flags & kAES) ? 0x660E : (flags & kCryptoApi) ? 0x6801 : 0;
  if (algorithm == 0x6801) throw EHtOfficeException("Unsupported encryption: RC4 (CryptoAPI)");
  TDeriveCipher cipher;
  uint32_t bits;
  switch (algorithm) {
    case 0x660E:
      cipher = TDeriveCipher::AES128;
      bits = 128;
      break;
    case 0x660F:
      cipher = TDeriveCipher::AES192;
      bits = 192;
      break;
    case 0x6610:
      cipher = TDeriveCipher::AES256;
      bits = 256;
      break;
    default: throw EHtOfficeException("Unsupported encryption algorithm: " + Hex4(algorithm));
  }
  // A hash id of 0 is accepted as well as 0x8004; verification always uses SHA-1.
  if (hash != 0 && hash != 0x8004) throw EHtOfficeException("Unsupported hash: " + Hex4(hash));
  // A key size of 0 stands for the algorithm's own; any other must match it.
  if (keyBits != 0 && keyBits != bits) throw EHtOfficeException(kCorrupted);
  return cipher;
}

void ReadStandardInfo(std::span<const uint8_t> info, TEncryptionState& state) {
  TBinaryReader reader(info);
  const int64_t headerSize = reader.U32LE(8);
  // flags, size extra, algorithm, hash, key size, provider type, two reserved fields
  if (headerSize < 32) throw EHtOfficeException(kCorrupted);
  // The header starts at offset 12, after the version, flags and header-size fields. With
  // headerSize 32 the verifier starts at 44: salt size 44, salt 48..63, encrypted verifier 64..79,
  // hash size 80, encrypted hash 84..115. That is why 72 bytes from 44 must be in range.
  const int64_t verifier = headerSize + 12;
  // salt size, salt (16), encrypted verifier (16), verifier hash size, encrypted hash (32)
  if (!reader.InRange(verifier, 40 + 32)) throw EHtOfficeException(kCorrupted);
  state.Cipher = StandardCipher(reader);
  auto salt = reader.Bytes(verifier + 4, 16);
  auto encryptedVerifier = reader.Bytes(verifier + 20, 16);
  auto encryptedHash = reader.Bytes(verifier + 40, 32);
  state.Agile = false;
  state.Hash = THashAlgorithm::SHA1;
  // Standard encryption uses a fixed spin count, and its salt is always exactly 16 bytes.
  state.SpinCount = 50000;
  state.KeySalt.assign(salt.begin(), salt.end());
  state.EncryptedVerifierHashInput.assign(encryptedVerifier.begin(), encryptedVerifier.end());
  state.EncryptedVerifierHashValue.assign(encryptedHash.begin(), encryptedHash.end());
}

// UTF-16LE without a terminator: "ab" gives 61 00 62 00.
TBytes PasswordBytes(const UString& password) {
  TBytes bytes;
  bytes.reserve(password.size() * 2);
  for (char16_t c : password) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// The iterated hash of salt and password, before the block key.
TBytes IteratedHash(const TEncryptionState& state, std::span<const uint8_t> salt,
                    const UString& password) {
  return IteratedHashDigest(state.Hash, Concat(salt, PasswordBytes(password)), state.SpinCount);
}

// Cut to `size` bytes, or extended with 0x36 as the standard pads a short digest.
TBytes FitTo(TBytes bytes, size_t size) {
  // Lengthens with 0x36 or cuts. A 20-byte SHA-1 digest fitted to a 256-bit key gains 12 bytes of
  // 0x36; a 64-byte SHA-512 digest fitted to 128 bits keeps its first 16 bytes.
  bytes.resize(size, 0x36);
  return bytes;
}

TBytes AgileKey(const TEncryptionState& state, const TBytes& iterated,
                std::span<const uint8_t> blockKey) {
  return FitTo(HashDigest(state.Hash, Concat(iterated, blockKey)),
               static_cast<size_t>(state.KeyBits / 8));
}

// AES-CBC with an explicit vector, no padding removed.
TBytes DecryptCBC(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                  std::span<const uint8_t> data) {
  // The vector, fitted to one 16-byte block, goes in the same buffer ahead of the ciphertext
  // handed to AESDecrypt.
  TBytes buffer = Concat(FitTo(TBytes(iv.begin(), iv.end()), 16), data);
  AESDecrypt(key, buffer, true, false, TAESPadding::None);
  return buffer;
}

bool AgilePasswordMatches(const TEncryptionState& state, const UString& password,
                          TBytes& intermediateKey) {
  // One iterated hash serves all three block keys, so the costly spin loop runs once per attempt.
  const TBytes iterated = IteratedHash(state, state.KeySalt, password);
  const std::span<const uint8_t> iv(state.KeySalt.data(), 16);
  TBytes input = DecryptCBC(AgileKey(state, iterated, kBlockKeyVerifierInput), iv,
                            state.EncryptedVerifierHashInput);
  // The verifier is as long as the salt; what follows it is block padding.
  if (input.size() > state.KeySalt.size()) input.resize(state.KeySalt.size());
  const TBytes expected = HashDigest(state.Hash, input);
  const TBytes value = DecryptCBC(AgileKey(state, iterated, kBlockKeyVerifierValue), iv,
                                  state.EncryptedVerifierHashValue);
  // Both must hold a whole digest: an empty or short value never passes.
  if (input.empty() || value.size() < expected.size() ||
      !std::equal(expected.begin(), expected.end(), value.begin()))
    return false;
  // The package key is decrypted only after the verifier matches; a wrong password never reaches
  // this step.
  intermediateKey =
      DecryptCBC(AgileKey(state, iterated, kBlockKeyEncryptedKey), iv, state.EncryptedKeyValue);
  // KeyBits / 8 bytes are kept, 32 for 256 bits; a shorter decrypted key means the file is damaged
  // rather than the password wrong.
  if (intermediateKey.size() < static_cast<size_t>(state.KeyBits / 8))
    throw EHtOfficeException(kCorrupted);
  intermediateKey.resize(static_cast<size_t>(state.KeyBits / 8));
  return true;
}

bool StandardPasswordMatches(const TEncryptionState& state, const UString& password,
                             TBytes& keyMaterial) {
  // The iterated hash followed by the block number 0 as four little-endian bytes is the key
  // material. The caller passes it on to DecryptSegments, which applies the same derivation.
  keyMaterial = IteratedHash(state, state.KeySalt, password);
  const auto zero = LE32(0);
  keyMaterial.insert(keyMaterial.end(), zero.begin(), zero.end());
  TBytes verifier = state.EncryptedVerifierHashInput;
  TBytes hash = state.EncryptedVerifierHashValue;
  // Verifier and verifier hash are decrypted separately with the same key material, then the
  // verifier's SHA-1 must open the decrypted hash.
  HashKeyDecrypt(keyMaterial, TDeriveHash::SHA1, state.Cipher, verifier);
  HashKeyDecrypt(keyMaterial, TDeriveHash::SHA1, state.Cipher, hash);
  const TBytes expected = HashDigest(THashAlgorithm::SHA1, verifier);
  return hash.size() >= expected.size() &&
         std::equal(expected.begin(), expected.end(), hash.begin());
}

// The plaintext size at the head of "EncryptedPackage", then its segments decrypted one by one;
// the result is cut to that size (the last segment's padding is not package data).
TBytes DecryptSegments(TReadStream& package, const TEncryptionState& state, const TBytes& key) {
  uint8_t head[8];
  package.ReadExact(head, 8);
  uint64_t plainSize = 0;
  // The 8-byte size is little-endian: bytes 00 10 00 00 00 00 00 00 give 4096.
  for (int i = 7; i >= 0; --i) plainSize = plainSize << 8 | head[i];
  const uint64_t available = static_cast<uint64_t>(package.Size() - package.Position());
  TBytes plain;
  // A crafted huge size cannot force a huge reservation: it is capped by the bytes actually left
  // in the stream.
  plain.reserve(static_cast<size_t>(std::min(plainSize, available)));
  TBytes segment(kSegmentSize);
  // The segment index starts at 0 and counts each 4096-byte read. The last segment may be shorter.
  for (uint32_t index = 0; plain.size() < plainSize; ++index) {
    segment.resize(kSegmentSize);
    const size_t got = package.Read(segment.data(), segment.size());
    if (got == 0) break;
    segment.resize(got);
    if (state.Agile) {
      // Each agile segment's vector is the hash of KeyDataSalt followed by the index: segment 2
      // hashes the salt plus 02 00 00 00, of which the first 16 bytes are used.
      const TBytes iv = HashDigest(state.Hash, Concat(state.KeyDataSalt, LE32(index)));
      segment = DecryptCBC(key, std::span<const uint8_t>(iv).first(std::min<size_t>(16, iv.size())),
                           segment);
    } else {
      // Standard segments are decrypted with the key material from StandardPasswordMatches, with
      // no per-segment vector.
      HashKeyDecrypt(key, TDeriveHash::SHA1, state.Cipher, segment);
    }
    plain.insert(plain.end(), segment.begin(), segment.end());
  }
  // A package shorter than its stated size lost its end, where the ZIP directory lives.
  if (plain.size() < plainSize) throw EHtOfficeException(kCorrupted);
  // Drops the block padding of the last segment beyond the stated size.
  plain.resize(static_cast<size_t>(plainSize));
  return plain;
}

}  // namespace

// Built once on first use and shared by every call.
const UString& DefaultPackagePassword() {
  static const UString password = u"VelvetSweatshop";
  return password;
}

std::vector<uint8_t> DecryptPackage(TReadStream& stream, THtOfficeDocument& document) {
  TCDFContainer container(stream);
  const std::unique_ptr<TMemoryStream> infoStream = container.StreamByName(u"EncryptionInfo");
  const std::span<const uint8_t> info = infoStream->Bytes();
  TBinaryReader header(info);
  // The version tells the schemes apart: 4.4 is agile; standard files carry 2, 3 or 4 and 2.
  TEncryptionState state;
  // Only version 4.4 is read as agile; any other version goes to the standard reader, whose range
  // checks reject what it cannot parse.
  if (header.U16LE(0) == 4 && header.U16LE(2) == 4) ReadAgileInfo(info, state);
  else ReadStandardInfo(info, state);
  // Negative counts and counts above both the built-in ceiling and the document's own limit are
  // refused before any hashing, since each attempt hashes that many times.
  if (state.SpinCount < 0 ||
      state.SpinCount > std::min(kMaxSpinCount, document.Limits.MaxSpinCount))
    throw EHtOfficeException(kCorrupted);

  TBytes key;
  // Each call overwrites `key`, so after a successful match it holds the key of the password that
  // matched.
  auto matches = [&](const UString& password) {
    return state.Agile ? AgilePasswordMatches(state, password, key)
                       : StandardPasswordMatches(state, password, key);
  };
  // The empty password is replaced in the document itself, so a caller sees the default after the
  // call.
  if (document.Password.empty()) document.Password = DefaultPackagePassword();
  if (!matches(document.Password)) {
    UString password = document.Password;
    // The handler gets one chance; its answer is stored in the document before it is tested, even
    // when it then fails.
    if (!document.OnPassword || !document.OnPassword(document, password))
      throw EHtOfficeFileEncrypted();
    document.Password = password;
    if (!matches(document.Password)) throw EHtOfficeException("Incorrect password");
  }

  // The package stream is opened only once a password is accepted.
  const std::unique_ptr<TMemoryStream> package = container.StreamByName(u"EncryptedPackage");
  return DecryptSegments(*package, state, key);
}
