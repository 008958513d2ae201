// The exceptions of the readers and the platform layer. Each carries the message the user sees;
// the workspace catches them per item and shows Message().
#pragma once

#include <stdexcept>
#include <string>

#include "platform/UString.h"

class EHtException : public std::runtime_error {
 public:
  explicit EHtException(const UString& message)
      : std::runtime_error(Utf16ToUtf8(message)), message_(message) {}
  explicit EHtException(const std::string& utf8Message)
      : std::runtime_error(utf8Message), message_(Utf8ToUtf16(utf8Message)) {}
  explicit EHtException(const char* utf8Message) : EHtException(std::string(utf8Message)) {}
  const UString& Message() const noexcept { return message_; }

 private:
  UString message_;
};

// A reader failure: a damaged, unsupported or refused document.
class EHtOfficeException : public EHtException {
 public:
  using EHtException::EHtException;
};

// An encrypted document that cannot be opened without a password.
class EHtOfficeFileEncrypted : public EHtOfficeException {
 public:
  EHtOfficeFileEncrypted() : EHtOfficeException("File is encrypted") {}
  using EHtOfficeException::EHtOfficeException;
};

// Malformed XML, or XML nested deeper than the parser allows.
class EHtXML : public EHtException {
 public:
  using EHtException::EHtException;
};

// A font program that cannot be read.
class EHtFontException : public EHtException {
 public:
  using EHtException::EHtException;
};

// A PostScript calculator or Type 1 program error.
class EPSException : public EHtException {
 public:
  using EHtException::EHtException;
};
