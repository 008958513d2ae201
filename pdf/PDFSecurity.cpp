/*
 * Implements the standard security handler. The constructor reads the /Encrypt dictionary, picks
 * RC4, AES-128, AES-256 or no method, derives FileKey from the password and checks that password
 * against /U before anything is decrypted. DecryptData then uses FileKey itself for AES-256. For
 * RC4 and AES-128 it first derives a per-object key from FileKey and the object and generation
 * numbers. For revisions 2 to 4, CheckUserPassword reads FileKey, so ComputeMD5Key must run first;
 * for revision 6, HashR6 serves both the check and the key.
 */
#include "pdf/PDFSecurity.h"

#include <algorithm>
#include <cstring>

#include "docconv/crypto/Crypto.h"
#include "pdf/PDFObjects.h"
#include "platform/Exceptions.h"

namespace {

// The password padding of the standard security handler.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// Appended to AES object keys.
constexpr uint8_t kAESSalt[4] = {0x73, 0x41, 0x6C, 0x54};

[[noreturn]] void Unsupported() { throw EHtOfficeFileEncrypted("Unsupported PDF encryption"); }

// Always adds 32 bytes: a 5-byte password is followed by the first 27 padding bytes, and a
// password longer than 32 bytes is cut to 32.
void AppendPadded(TPDFBytes& buffer, const TPDFBytes& password) {
  const size_t n = std::min<size_t>(password.size(), 32);
  buffer.insert(buffer.end(), password.begin(), password.begin() + n);
  buffer.insert(buffer.end(), kPadding, kPadding + (32 - n));
}

TPDFBytes Digest(THashAlgorithm algorithm, const TPDFBytes& data) {
  return HashDigest(algorithm, data);
}

// Each call starts a fresh cipher state over the whole buffer, so one call both encrypts and
// decrypts in place.
void RC4(const uint8_t* key, size_t length, TPDFBytes& data) {
  RC4State state;
  RC4Init(state, key, int(length));
  RC4CryptBytes(state, data);
}

}  // namespace

TPDFEncryption::TPDFEncryption(TPDFDictionary& encrypt, const TPDFBytes& documentID,
                               const std::string& password)
    : DocumentID(documentID) {
  if (encrypt.GetString("Filter") != "Standard") Unsupported();
  const int64_t version = encrypt.GetInteger("V", 0);
  const int64_t revision = encrypt.GetInteger("R", 0);
  if (version < 0 || version > 5 || revision < 2 || revision > 6) Unsupported();
  Version = uint32_t(version);
  Revision = uint32_t(revision);
  StmF = encrypt.GetString("StmF");
  if (TPDFDictionary* filters = encrypt.GetDictionary("CF")) {
    // With no StmF, or with Identity, the filter named StdCF is read, so that CFM is still filled
    // in for the method choice below.
    const std::string name = StmF.empty() || StmF == "Identity" ? "StdCF" : StmF;
    if (TPDFDictionary* filter = filters->GetDictionary(name)) CFM = filter->GetString("CFM");
  }
  // Defaults to 128 bits from V 4 on and 40 bits before; V 1 forces 40 and AESV2 forces 128 below.
  int64_t keyLength = encrypt.GetInteger("Length", Version >= 4 ? 128 : 40);
  if (TPDFObject* p = encrypt.GetItem("P")) Permissions = int64_t(p->GetNumber());
  // Metadata counts as encrypted unless the entry reads exactly false.
  EncryptMetadata = encrypt.GetString("EncryptMetadata") != "false";
  OwnerKey = encrypt.GetByteString("O");
  UserKey = encrypt.GetByteString("U");

  if (Version == 1 || Version == 2) {
    method_ = TMethod::RC4;
    if (Version == 1) keyLength = 40;
  } else if (Version == 4) {
    if (StmF == "Identity") {
      method_ = TMethod::None;
    } else if (CFM == "V2") {
      method_ = TMethod::RC4;
    } else if (CFM == "AESV2") {
      method_ = TMethod::AES128;
      keyLength = 128;
    } else {
      Unsupported();
    }
  } else if (Version == 5) {
    if (StmF == "Identity") method_ = TMethod::None;
    else if (CFM == "AESV3") method_ = TMethod::AES256;
    else Unsupported();
  } else {
    Unsupported();
  }
  // AES-256 keys are always 256 bits; any other length must be a multiple of 8 from 40 to 128, so
  // 56 passes and 44 fails.
  if (method_ == TMethod::AES256) keyLength = 256;
  else if (keyLength < 40 || keyLength > 128 || keyLength % 8 != 0) Unsupported();
  KeyLength = uint32_t(keyLength);
  // An Identity filter needs no key, so no password is checked and FileKey stays empty.
  if (method_ == TMethod::None) return;

  const TPDFBytes passwordBytes(password.begin(), password.end());
  if (method_ == TMethod::AES256) {
    if (Revision < 5 || UserKey.size() < 48) Unsupported();
    if (!CheckUserPassword(passwordBytes)) throw EHtOfficeFileEncrypted();
    TPDFBytes salted(passwordBytes.begin(),
                     passwordBytes.begin() + std::min<size_t>(127, passwordBytes.size()));
    salted.insert(salted.end(), UserKey.begin() + 40, UserKey.begin() + 48);
    TPDFBytes key = Digest(THashAlgorithm::SHA256, salted);
    if (Revision > 5) key = HashR6(std::move(key));
    FileKey = encrypt.GetByteString("UE");
    if (FileKey.size() < 32) throw EHtOfficeFileEncrypted();
    // Only the first 32 bytes of /UE are decrypted, and the result must stay 32 bytes to serve as
    // the file key.
    FileKey.resize(32);
    AESDecrypt(key, FileKey, false, false, TAESPadding::None);
    if (FileKey.size() != 32) throw EHtOfficeFileEncrypted();
    return;
  }
  if (Revision > 4) Unsupported();
  // The key comes before the check because CheckUserPassword compares /U against data made with
  // FileKey.
  FileKey = ComputeMD5Key(passwordBytes);
  if (!CheckUserPassword(passwordBytes)) throw EHtOfficeFileEncrypted();
}

TPDFBytes TPDFEncryption::ComputeMD5Key(const TPDFBytes& password) const {
  // The key length in bytes: 40 bits give 5, and 128 bits give 16.
  const size_t n = KeyLength / 8;
  TPDFBytes buffer;
  AppendPadded(buffer, password);
  buffer.insert(buffer.end(), OwnerKey.begin(),
                OwnerKey.begin() + std::min<size_t>(32, OwnerKey.size()));
  const uint32_t p = uint32_t(Permissions);
  // P is added low byte first, as its 32-bit two's-complement value.
  for (int i = 0; i < 4; ++i) buffer.push_back(uint8_t(p >> (8 * i)));
  buffer.insert(buffer.end(), DocumentID.begin(),
                DocumentID.begin() + std::min<size_t>(16, DocumentID.size()));
  if (Revision >= 4 && !EncryptMetadata) buffer.insert(buffer.end(), 4, 0xFF);
  TMD5Digest key = MD5Digest(buffer);
  // From revision 3 on, the digest is hashed again 50 times, each time over only its first n
  // bytes.
  if (Revision > 2)
    for (int i = 0; i < 50; ++i) key = MD5Digest(std::span<const uint8_t>(key.data(), n));
  return TPDFBytes(key.begin(), key.begin() + n);
}

bool TPDFEncryption::CheckUserPassword(const TPDFBytes& password) const {
  if (method_ == TMethod::AES256) {
    TPDFBytes salted(password.begin(), password.begin() + std::min<size_t>(127, password.size()));
    salted.insert(salted.end(), UserKey.begin() + 32, UserKey.begin() + 40);
    TPDFBytes hash = Digest(THashAlgorithm::SHA256, salted);
    if (Revision > 5) hash = HashR6(std::move(hash));
    return std::equal(hash.begin(), hash.begin() + 32, UserKey.begin());
  }
  // Revision 2: the padding encrypted with FileKey must equal the first 32 bytes of /U.
  if (Revision == 2) {
    TPDFBytes check(kPadding, kPadding + 32);
    RC4(FileKey.data(), FileKey.size(), check);
    return UserKey.size() >= 32 && std::equal(check.begin(), check.end(), UserKey.begin());
  }
  TPDFBytes buffer(kPadding, kPadding + 32);
  buffer.insert(buffer.end(), DocumentID.begin(),
                DocumentID.begin() + std::min<size_t>(16, DocumentID.size()));
  const TMD5Digest hash = MD5Digest(buffer);
  TPDFBytes check(hash.begin(), hash.end());
  TPDFBytes key = FileKey;
  // Runs twenty passes. Pass i uses FileKey with every byte XORed with i, so pass 0 uses FileKey
  // unchanged.
  for (int i = 0; i < 20; ++i) {
    for (size_t k = 0; k < key.size(); ++k) key[k] = uint8_t(FileKey[k] ^ i);
    RC4(key.data(), key.size(), check);
  }
  // Only the first 16 bytes of /U are compared, since that is all the MD5 digest gives.
  return UserKey.size() >= 16 && std::equal(check.begin(), check.begin() + 16, UserKey.begin());
}

TPDFBytes TPDFEncryption::HashR6(TPDFBytes key) {
  TPDFBytes e;
  for (int round = 1;; ++round) {
    TPDFBytes data(key.begin() + 16, key.begin() + 32);  // the vector, in front of the data
    data.reserve(16 + 64 * key.size());
    for (int i = 0; i < 64; ++i) data.insert(data.end(), key.begin(), key.end());
    e = std::move(data);
    AESDecrypt(std::span<const uint8_t>(key.data(), 16), e, true, true, TAESPadding::None);
    unsigned sum = 0;
    // The sum of the first 16 bytes, taken mod 3, picks the next digest: a sum of 100 gives 1,
    // which is SHA-384.
    for (int i = 0; i < 16; ++i) sum += e[i];
    static constexpr THashAlgorithm kNext[3] = {THashAlgorithm::SHA256, THashAlgorithm::SHA384,
                                                THashAlgorithm::SHA512};
    key = Digest(kNext[sum % 3], e);
    // Runs at least 64 rounds. After that it stops once the last byte of e is at most round minus
    // 32: round 64 stops when that byte is 32 or less.
    if (round >= 64 && int(e.back()) <= round - 32) break;
  }
  key.resize(32);
  return key;
}

void TPDFEncryption::DecryptData(TPDFBytes& data, uint32_t objectNumber,
                                 uint32_t generation) const {
  if (method_ == TMethod::None || data.empty()) return;
  try {
    if (method_ == TMethod::AES256) {
      AESDecrypt(FileKey, data, true, false, TAESPadding::Pkcs7);
      return;
    }
    const size_t n = FileKey.size();
    TPDFBytes objectKey(FileKey);
    // Adds the low 3 bytes of the object number, then the low 2 bytes of the generation, each low
    // byte first.
    objectKey.push_back(uint8_t(objectNumber));
    objectKey.push_back(uint8_t(objectNumber >> 8));
    objectKey.push_back(uint8_t(objectNumber >> 16));
    objectKey.push_back(uint8_t(generation));
    objectKey.push_back(uint8_t(generation >> 8));
    if (method_ == TMethod::AES128) objectKey.insert(objectKey.end(), kAESSalt, kAESSalt + 4);
    const TMD5Digest hash = MD5Digest(objectKey);
    // A 5-byte file key gives a 10-byte RC4 key; a key of 11 bytes or more uses all 16 bytes of
    // the digest.
    const size_t length = std::min<size_t>(n + 5, 16);
    if (method_ == TMethod::RC4) {
      RC4(hash.data(), length, data);
    } else {
      // AES data needs at least one 16-byte block; anything shorter is emptied.
      if (data.size() < 16) {
        data.clear();
        return;
      }
      AESDecrypt(std::span<const uint8_t>(hash.data(), 16), data, true, false, TAESPadding::Pkcs7);
    }
  } catch (const EHtException&) {
    data.clear();
  }
}
