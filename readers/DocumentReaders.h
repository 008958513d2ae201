// Start-up and shutdown of the document reader library. The program, the command-line tools and
// the fuzz targets call the start-up once before any other thread exists and the shutdown once
// after the last reader has finished, so that the tables and hooks the readers share are written
// only while nothing else can read them. The start-up sets every process-wide hook, so that all
// of them load a document alike.
#pragma once

#include <string>

struct TDocumentReaderOptions {
  // The locale whose short date DATE fields show ("de_DE", "en_US.UTF-8"); empty for the one the
  // environment names for dates (LC_ALL, else LC_TIME, else LANG).
  std::string DateLocale;
  // A PDF font without a program or a character map may take an installed font of its family;
  // without, its text comes from the document alone, the same on every machine.
  bool InstalledFonts = true;
};

// Registers the converters, installs the hooks (DATE field text, picture, shape and font
// converters, installed-font look-up) and builds the tables that readers on several threads read.
void InitializeDocumentReaders(const TDocumentReaderOptions& options = {});

// Frees what the readers built, on start-up or lazily, for the life of the program, and takes
// the hooks back.
void FinalizeDocumentReaders();
