// ZIP packages: the container of OOXML documents, EPUB books and the preset-shape resource, and
// the format in which corpora are shared. `TZipFile` reads a package from bytes, a file or a
// stream, with a cap on what any one entry may inflate to; `TZipWriter` writes one with stored
// and deflated entries into memory or, all at once on closing, into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/UString.h"

class TReadStream;

class TZipFile {
 public:
  // What one entry may inflate to unless the caller asks for less. Enforced on the bytes
  // actually produced, never on the size an entry's header claims.
  static constexpr int64_t kDefaultMaxEntrySize = int64_t{256} << 20;

  // Each opener raises EHtOfficeException when the input is not a ZIP package or is damaged
  // beyond reading its directory.
  static std::unique_ptr<TZipFile> OpenBytes(std::vector<uint8_t> bytes);
  // The caller keeps `bytes` alive and unchanged while the package is used.
  static std::unique_ptr<TZipFile> OpenMemory(std::span<const uint8_t> bytes);
  static std::unique_ptr<TZipFile> OpenFile(const std::filesystem::path& path);
  // The package is the stream from its current position to its end. The caller keeps the stream
  // alive while the package is used and does not move it meanwhile.
  static std::unique_ptr<TZipFile> OpenStream(TReadStream& stream);

  ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  // Entry names in package order, as UTF-16 (names not flagged as UTF-8 are taken as code page
  // 437 unless they are valid UTF-8).
  int Count() const { return static_cast<int>(names_.size()); }
  const std::vector<UString>& Names() const { return names_; }
  const UString& Name(int index) const { return names_.at(static_cast<size_t>(index)); }
  // The first entry whose name equals `name` when ASCII letters are compared without regard to
  // case (OOXML part names are case-insensitive); -1 when there is none. Names are indexed when
  // the package opens, so a look-up does not depend on the entry count.
  int IndexOf(UStringView name) const;

  // The inflated bytes of an entry. An entry that would inflate past `maxSize`, a damaged entry
  // (bad compressed data, CRC mismatch) or one in an unsupported method raises
  // EHtOfficeException; memory use stays within `maxSize` plus one read chunk.
  std::vector<uint8_t> Bytes(int index, int64_t maxSize = kDefaultMaxEntrySize);
  // As above for the entry IndexOf(name) finds; a missing entry raises EHtOfficeException
  // "File "<name>" not found in the ZIP package".
  std::vector<uint8_t> Bytes(UStringView name, int64_t maxSize = kDefaultMaxEntrySize);

  // Packs every file below `folder`, at any depth, into a new package at `zipPath` (deflated,
  // named by its path relative to the folder with "/" between names; empty folders are not
  // stored), replacing an existing file as TZipWriter::ToFile does. Symbolic links, to files or
  // to folders, are left out, and the package itself is never packed. Raises
  // EHtOfficeException on failure.
  static void ZipDirectoryContents(const std::filesystem::path& zipPath,
                                   const std::filesystem::path& folder);

 private:
  struct TImpl;
  explicit TZipFile(std::unique_ptr<TImpl> impl);

  std::unique_ptr<TImpl> impl_;
  std::vector<UString> names_;
  // Each name with ASCII letters in lower case -> the first entry that has it.
  std::unordered_map<UString, int> index_;
};

// For tests that compare the two readings of a package: while an object of this class lives,
// packages opened on its thread are read through libzip alone, the plain ones too.
class TZipLibraryOnly {
 public:
  TZipLibraryOnly();
  ~TZipLibraryOnly();
  TZipLibraryOnly(const TZipLibraryOnly&) = delete;
  TZipLibraryOnly& operator=(const TZipLibraryOnly&) = delete;

 private:
  bool outer_;
};

enum class TZipCompression { Stored, Deflated };

class TZipWriter {
 public:
  // A package written to a file. The file is replaced only when Close succeeds, through a
  // temporary file in the same folder and a rename: a failed or abandoned write leaves an
  // existing file as it was.
  static std::unique_ptr<TZipWriter> ToFile(const std::filesystem::path& path);
  // A package built in memory; Close returns its bytes.
  static std::unique_ptr<TZipWriter> ToMemory();

  // Destroying a writer that was not closed writes nothing.
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Entries are written in the order they are added. A name used twice raises
  // EHtOfficeException.
  void Add(UStringView name, std::vector<uint8_t> bytes, TZipCompression compression);
  // The content of the file at `source`, read when the package is closed.
  void AddFile(UStringView name, const std::filesystem::path& source, TZipCompression compression);

  // Writes the package; raises EHtOfficeException when it cannot be written. Returns the bytes
  // of a memory package, nothing for a file package.
  std::vector<uint8_t> Close();

 private:
  struct TImpl;
  explicit TZipWriter(std::unique_ptr<TImpl> impl);

  std::unique_ptr<TImpl> impl_;
};
