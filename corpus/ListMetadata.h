// Metadata of the documents added to the list: title, subject and keywords for the text metadata
// column, author and last modifier for the producer column, read by the property reader of the
// file's row in the format table. A file that cannot be read gives no metadata and stops nothing.
#pragma once

#include <filesystem>

#include "platform/UString.h"

struct TListMetadata {
  UString Text;      // column 2
  UString Producer;  // column 3
};

// The two cells for one file; empty cells when its format's properties are not shown (plain
// text, a type without a row) or the file cannot be read.
TListMetadata ReadListMetadata(const std::filesystem::path& file);
