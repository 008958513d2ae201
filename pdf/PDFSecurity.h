// The standard security handler of encrypted PDF files: revisions 2 to 4 (RC4 40 to 128 bits,
// AES-128) and 5 and 6 (AES-256). Files open as if the user password were empty, which is what
// files that only restrict printing or copying use; no password is ever asked for. The digests
// and ciphers are the project's (docconv/crypto/Crypto.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPDFDictionary;
using TPDFBytes = std::vector<uint8_t>;

class TPDFEncryption {
 public:
  // Reads the /Encrypt dictionary and computes the file key for `password`. Raises
  // EHtOfficeFileEncrypted "Unsupported PDF encryption" for a method it cannot decrypt and "File
  // is encrypted" when the password does not open the file.
  TPDFEncryption(TPDFDictionary& encrypt, const TPDFBytes& documentID,
                 const std::string& password = {});

  // Decrypts one string or stream of the object in place. Data that cannot be decrypted (AES data
  // shorter than one block, for instance) becomes empty.
  void DecryptData(TPDFBytes& data, uint32_t objectNumber, uint32_t generation) const;

  uint32_t Version = 0;
  uint32_t Revision = 0;
  uint32_t KeyLength = 40;  // bits
  int64_t Permissions = 0;
  bool EncryptMetadata = true;
  TPDFBytes DocumentID;
  TPDFBytes OwnerKey;  // /O
  TPDFBytes UserKey;   // /U
  TPDFBytes FileKey;
  std::string CFM;
  std::string StmF;

  // The revision 6 hash of the empty password (ISO 32000-2), from the SHA-256 start value.
  static TPDFBytes HashR6(TPDFBytes key);

 private:
  enum class TMethod { None, RC4, AES128, AES256 };
  TMethod method_ = TMethod::None;
  TPDFBytes ComputeMD5Key(const TPDFBytes& password) const;
  bool CheckUserPassword(const TPDFBytes& password) const;
};
