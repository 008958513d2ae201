// Encrypted OOXML packages (ECMA-376 document encryption): a compound file holding
// "EncryptionInfo" and "EncryptedPackage". Agile encryption (XML key data, SHA-1/SHA-2 or MD5,
// AES in CBC per 4,096-byte segment) and standard encryption (AES-128 in ECB with the provider
// key derivation over SHA-1) are decrypted here into the plain ZIP package.
#pragma once

#include <cstdint>
#include <vector>

#include "docconv/base/OfficeDocument.h"
#include "platform/Stream.h"
#include "platform/UString.h"

// The password the format prescribes for packages saved without a user password; the one
// tried when the document's password is empty. It is a setting (read-only for now) and never
// written to a log.
const UString& DefaultPackagePassword();

// Decrypts the package in the compound file `stream`. `document.Password` is tried first (the
// default password when it is empty, which it then holds); when that fails,
// `document.OnPassword` may supply one more. Raises EHtOfficeFileEncrypted "File is encrypted"
// when no password is accepted and no handler answers, EHtOfficeException "Incorrect password"
// when the handler's password fails too, "Unsupported hash: <name>" for a hash it does not know,
// and the compound-file errors for a damaged container.
std::vector<uint8_t> DecryptPackage(TReadStream& stream, THtOfficeDocument& document);
