// The stream filters that carry text and structure (Flate, LZW, ASCII85, ASCIIHex, RunLength)
// and the TIFF and PNG predictors. Image-only filters are passed over: the readers never show
// pictures. Every decoder is tolerant: damaged input ends the output early instead of raising,
// and no decoder writes more than `maxOut` bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using TPDFBytes = std::vector<uint8_t>;

// zlib data, or raw deflate data when the zlib header is missing. A damaged or truncated stream
// gives what could be inflated before the damage.
TPDFBytes PDFFlateDecode(std::span<const uint8_t> input, size_t maxOut);
// earlyChange 1 (the default) grows the code length one code early.
TPDFBytes PDFLZWDecode(std::span<const uint8_t> input, size_t maxOut, bool earlyChange = true);
// White space is ignored; "~" (or the end) ends the data.
TPDFBytes PDFASCII85Decode(std::span<const uint8_t> input, size_t maxOut);
// White space is ignored; ">" (or the end) ends the data; an odd last digit is padded with 0.
TPDFBytes PDFASCIIHexDecode(std::span<const uint8_t> input, size_t maxOut);
TPDFBytes PDFRunLengthDecode(std::span<const uint8_t> input, size_t maxOut);

// Applies a /Predictor: 2 (TIFF, per component for 8-bit samples) or 10 and above (PNG row
// filters); 1 and unusable parameters leave the bytes as they are.
TPDFBytes PDFApplyPredictor(std::span<const uint8_t> input, int predictor, int colors,
                            int bitsPerComponent, int columns);
