// Metadata of the documents added to the list: title, subject and keywords for the text metadata
// column, author and last modifier for the producer column, read with the document reader of the
// file's kind. A file that cannot be read gives no metadata and stops nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/UString.h"

class THtOfficeDocument;

struct TListMetadata {
  UString Text;      // column 2
  UString Producer;  // column 3
};

// A fresh reader for an upper-case extension with its dot (".DOCX"), or null for kinds that
// carry no metadata.
using TMetadataReaderFactory =
    std::function<std::unique_ptr<THtOfficeDocument>(const UString& extension)>;

// The readers of the kinds whose metadata the list takes.
TMetadataReaderFactory DefaultMetadataReaders();

// The two cells for one file; empty cells when the kind has no reader or the file cannot be read.
TListMetadata ReadListMetadata(const std::filesystem::path& file,
                               const TMetadataReaderFactory& readers);
