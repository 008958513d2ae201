// The exceptions of the readers and the platform layer. Each carries the message the user sees;
// the workspace catches them per item and shows Message().
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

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

// ---- Keeping foreign exceptions out. A reader entry point ends every failure as one of the
// exceptions above, so that a caller catching EHtException per item never meets a library's
// exception or running out of memory as something it did not expect.

// Call inside a catch block only: rethrows the exception being handled as the program's own. An
// EHtException passes unchanged, and so do the output budget's EOutputSpent and the work meter's
// EWorkSpent (the reader base that owns them ends the output there; platform/OutputBudget.h);
// std::bad_alloc becomes EHtOfficeException "Not enough memory to read the document", any other
// std::exception "The document cannot be read: <its what()>", and anything else "The document
// cannot be read".
[[noreturn]] void RethrowAsOwnException();

// Runs `work` and gives its result, with every exception it raises passed through
// RethrowAsOwnException.
template <class F>
decltype(auto) WithOwnExceptions(F&& work) {
  try {
    return std::forward<F>(work)();
  } catch (...) {
    RethrowAsOwnException();
  }
}
