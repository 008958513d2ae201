// Loading one local item into intake lines: a plain-text or XML file decoded in the chosen input
// encoding, or a document converted to HTML by the converter of its type, parsed and walked by
// the rule of its format. The window's list run and the command-line converter both call
// LoadItemFile, so the tool measures exactly what the window takes in. No Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "platform/ByteBuffer.h"
#include "platform/Fonts.h"
#include "platform/UString.h"

// The input encoding group of the input settings.
enum class TInputEncoding {
  System,  // "System default (automatic)": a byte-order mark, else this system's UTF-8
  Utf16,   // "Unicode (UTF-16)", little-endian
  Utf8,    // "UTF-8"
  Ansi,    // "ANSI": Windows-1252, the ANSI code page of a Western Windows installation
};

struct TLoadOptions {
  TInputEncoding Encoding = TInputEncoding::System;
  bool RemovePdfHeadersFooters = true;
  bool LimitPdfPages = false;
  UString PdfPageRange;  // the range field's text
  // Reads a reader's markup and walks its parse, as the walk input of the reader must read: for
  // tests that compare both.
  bool ThroughMarkup = false;
  // Where a PDF font without a program or a map borrows an installed font's map
  // (TReaderOptions::InstalledFont): the machine's fonts, or the pool's in a reading's process,
  // which opens no file. Not sent with a request: the reading puts its own.
  TInstalledFontLookup InstalledFont = &InstalledFontData;
};

struct TLoadResult {
  bool Ok = false;
  TWalkLines Lines;         // the loaded lines
  bool LinesTaken = false;  // the intake buffer takes Lines: the file was decoded or walked
  UString BaseName;         // the file name without folder and extension
  UString Message;          // the failure message the window shows; empty on success
  UString Notice;           // what the window tells about a file read only in part; Lines are kept
  // Why the load failed as the reader (or the notice of what it could not read) says it; the
  // window's message leaves it out, the command-line converter prints it after the message.
  UString Reason;
  // The file was read and holds no text (a failure a list run passes over).
  bool NoText = false;
  // The reader was stopped before it gave any text (it crashed, or ran past a limit the system
  // keeps): a failure of this item alone, which a list run passes over. Item loading in process
  // never sets it; the pool of readings does (worker/ReaderPool.h).
  bool ReaderStopped = false;
};

// Decodes a plain-text file's bytes in `encoding`. A byte-order mark of the chosen encoding is
// dropped. Bytes that do not decode raise EHtException, whose message contains "mapping".
UString DecodeTextFile(std::span<const uint8_t> bytes, TInputEncoding encoding);

// The most a plain-text file may hold: 256 MiB.
inline constexpr int64_t kMaxPlainTextBytes = int64_t{256} << 20;

// The bytes of a plain-text file, read through TFileStream: a document file only (a folder, a
// FIFO, a device, a socket or a file of /proc is refused at once), or the descriptor this thread
// was given for the path (TGivenFile). A file of more than kMaxPlainTextBytes is refused before it
// is read. Raises EHtException with the reason.
TByteBuffer ReadPlainTextFile(const std::filesystem::path& path);

// The upper-cased extension without its dot ("PDF"), or empty.
UString FileTypeOf(const std::filesystem::path& path);

// "There was a problem loading this file:" + LF CR + path, then the tip about the encoding
// settings or the reason when given.
UString LoadFailureMessage(const std::filesystem::path& path, bool encodingTip,
                           UStringView reason = {});

// What is said of a text read only in part (`notice`: its TLoadResult::Notice), on one line:
// "partial: " and the notice, each break in it one blank. The command-line converter reports it in
// place of "ok", and the window notes it in the list row of the file.
UString PartialReadNote(UStringView notice);

// The message of a file read only in part: its path as LoadFailureMessage shows it, ": " and the
// notice ("…/book.epub: 1 chapter(s) could not be read").
UString PartialReadMessage(const std::filesystem::path& path, UStringView notice);

// Loads the file as item loading does. Never throws: every failure ends as a result with
// Ok false and the window's message. A load that yields no text is a failure too ("no text found").
// `progress`, when given, is told of lines as they are finished while the file is read, as the
// result holds them: the RTF, Word and slide walks tell each part's at its end (the Word walks
// only those before the place of the body's own line: FinishedWordLines), a book's each chapter
// file's from its first part on (TEpubProgress), the others none. What it
// was told is the first of the result's lines, except on a failure (Ok false, NoText false),
// whose lines are none. What it does when told is charged to no work meter.
TLoadResult LoadItemFile(const std::filesystem::path& path, const TLoadOptions& options,
                         TLineProgress* progress = nullptr);

// The base name of a text row, from its first cell: characters a file name cannot hold (":", "/",
// "\", control characters) become "_", leading dots are dropped, the length is bounded in UTF-8
// bytes (the file system's measure) after whole characters, and an empty result is "text".
UString TextRowBaseName(UStringView cell);
