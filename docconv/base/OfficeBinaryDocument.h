// The base of the readers of binary Office files (Word and PowerPoint 97-2003): its Load opens the
// input as a compound file, and the derived reader then takes its streams from `Container` by
// name, keeping its main one in `MainStream`.
#pragma once

#include <memory>

#include "docconv/base/OfficeDocument.h"
#include "docconv/cfb/CDFContainer.h"

class THtOfficeBinaryDocument : public THtOfficeDocument {
 public:
  ~THtOfficeBinaryDocument() override;

  // Built over Stream, which outlives it.
  std::unique_ptr<TCDFContainer> Container;
  std::unique_ptr<TMemoryStream> MainStream;

  // Opens the container and takes Title, Author, Keywords and LastModifiedBy from its summary
  // information (left empty when it has none). Raises the compound-file errors ("Office
  // container file is corrupted", ...). Derived readers call it first.
  void Load() override;

 protected:
  // The stream `name` of the container. A file without it is of another kind or damaged: the
  // load fails with `missing`, which says so in the user's words. With `asUnits` its bytes are
  // kept as 16-bit units (TMemoryStream::Units), for UTF-16 text read where it lies.
  std::unique_ptr<TMemoryStream> RequiredStream(UStringView name, const char* missing,
                                                bool asUnits = false) const;
};
