// PDF files that arrive over HTTP: the downloaded bytes read by the registered PDF reader and
// walked with the PDF rules of item loading, except that each paragraph becomes one line;
// the document's title, keywords and author become the metadata. No Qt: the window runs it on a
// pool thread, with its own copy of the bytes and options.
#pragma once

#include <cstdint>
#include <span>

#include "corpus/PageText.h"
#include "corpus/ReaderWalks.h"
#include "platform/Fonts.h"

// Lines are the paragraphs; TextMetadata is the title and the keywords (left out when they equal
// the title), ProducerMetadata the author. Raises EHtException with the reader's message for a
// damaged or encrypted file, when no PDF converter is registered, and when the file holds no
// text. `options.Joining` is ignored: a downloaded file always gets one line per paragraph.
// `installedFont` as TLoadOptions::InstalledFont.
TPageText ConvertDownloadedPdf(std::span<const uint8_t> bytes, TPdfWalkOptions options,
                               TInstalledFontLookup installedFont = &InstalledFontData);
