// The page text of real PDF files (../shared/corpus/pdf and the PDF manuals Debian installs under
// /usr/share/doc) against poppler's pdftotext in the same run: every `text` element of the page
// markup is one line; both sides are NFKC-normalised, the reader's gap and TAB characters and all
// white space become single spaces, and the word multisets are compared (character bigrams for
// CJK text). Files whose fonts carry no Unicode information (pdftotext gives private-use or
// control characters) are reported, not scored. The target is an F1 of 0.98 per file.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "platform/UString.h"

namespace pdf_text_corpus {

namespace {

std::filesystem::path CorpusDir() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Peer(const std::filesystem::path& path) {
  std::string out;
  FILE* pipe =
      popen(("pdftotext -q -enc UTF-8 " + Quote(path.string()) + " - 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The text of every `text` element, one per line, character references decoded; a run that
// starts with U+2060 goes on with the line before it, as the workspace's walk joins it. Then the
// values of filled-in form fields.
std::u16string OurLines(const std::u16string& html) {
  std::u16string out;
  size_t pos = 0;
  while ((pos = html.find(u"<text ", pos)) != std::u16string::npos) {
    const size_t open = html.find(u'>', pos);
    const size_t close = html.find(u"</text>", open);
    if (open == std::u16string::npos || close == std::u16string::npos) break;
    std::u16string_view body(html.data() + open + 1, close - open - 1);
    if (!body.empty() && body.front() == u'\u2060') {
      if (!out.empty() && out.back() == u'\n') out.pop_back();
      body.remove_prefix(1);
    }
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == u'&') {
        const size_t semi = body.find(u';', i);
        const std::u16string_view name = body.substr(i + 1, semi - i - 1);
        if (name == u"amp") out += u'&';
        else if (name == u"lt") out += u'<';
        else if (name == u"gt") out += u'>';
        else if (name == u"nbsp") out += u' ';
        else out += u' ';
        i = semi;
      } else {
        out += body[i];
      }
    }
    out += u'\n';
    pos = close;
  }
  // Filled-in form fields, as the walk reads them.
  for (pos = 0; (pos = html.find(u"<p class=\"pdfformfield\"", pos)) != std::u16string::npos;) {
    const size_t open = html.find(u'>', pos);
    const size_t close = html.find(u"</p>", open);
    if (open == std::u16string::npos || close == std::u16string::npos) break;
    out += html.substr(open + 1, close - open - 1) + u'\n';
    pos = close;
  }
  return out;
}

struct TNormal {
  std::vector<std::u16string> Words;
  std::u16string Compact;  // without white space
  int Unmapped = 0;
  int Cjk = 0;
};

TNormal Normalise(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.data()),
                            int32_t(text.size()));
  icu::UnicodeString normal = nfkc->normalize(source, status);
  TNormal out;
  std::u16string word;
  auto flush = [&] {
    if (!word.empty()) out.Words.push_back(word);
    word.clear();
  };
  for (int32_t i = 0; i < normal.length(); ++i) {
    const char16_t c = normal.charAt(i);
    if (c == 0x200B || c == 0xA0 || c == 0x2005 || c == '\t' || c == '\r' || c == '\n' ||
        c == '\f' || c == ' ' || u_isspace(c)) {
      flush();
      continue;
    }
    if (c == 0xAD) continue;
    if ((c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD || c < 0x20) {
      ++out.Unmapped;
      continue;
    }
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xAC00 && c <= 0xD7AF))
      ++out.Cjk;
    word += c;
    out.Compact += c;
  }
  flush();
  return out;
}

double F1(std::vector<std::u16string> ours, std::vector<std::u16string> peer) {
  if (ours.empty() && peer.empty()) return 1;
  std::map<std::u16string, int> counts;
  for (auto& w : peer) ++counts[w];
  int common = 0;
  for (auto& w : ours)
    if (auto it = counts.find(w); it != counts.end() && it->second > 0) --it->second, ++common;
  if (common == 0) return 0;
  const double precision = double(common) / double(ours.size());
  const double recall = double(common) / double(peer.size());
  return 2 * precision * recall / (precision + recall);
}

std::vector<std::u16string> Bigrams(const std::u16string& text) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i + 1 < text.size(); ++i) out.push_back(text.substr(i, 2));
  return out;
}

// Files below the target for a known cause, with the score they reach now, so that a regression
// still shows. Font causes belong to the font layer.
struct TKnownGap {
  const char* NamePart;
  double Floor;
  const char* Cause;
};
const TKnownGap kKnownGaps[] = {
    {"multicolumn.pdf", 0.0,
     "Type 1 fonts with built-in encodings and no ToUnicode: shifted codes"},
    {"asyRefCard.pdf", 0.2, "Type 1 fonts with built-in encodings and no ToUnicode: shifted codes"},
    {"asymptote.pdf", 0.45, "Type 1 fonts with built-in encodings and no ToUnicode: shifted codes"},
    {"libtasn1.pdf", 0.75, "Type 1 fonts with built-in encodings and no ToUnicode: shifted codes"},
    {"GeoTopo-komprimiert.pdf", 0.4, "Type 1 fonts with built-in encodings and no ToUnicode"},
    {"habibi", 0.0,
     "the peer writes Arabic words in visual order between embedding marks; ours are in logical order"},
    {"google-doc-document.pdf", 0.95, "emoji of a Type 3 font map to private-use characters"},
    {"/texlive-doc/", 0.9,
     "TeX dot leaders set by moving the pen; the peer joins words hyphenated at line ends"},
    {"/texlive-doc/dvipdfm/transistor.pdf", 0.6, "a drawing with a few labels placed one by one"},
    {"/texlive-doc/pdftex/samplepdftex/tmp.pdf", 0.8, "a few labels placed one by one"},
    {"koma-script/scrguide", 0.8,
     "the KOMA-Script logo, which the peer writes as \"KOMA - Script\""},
    {"qag-info.pdf", 0.95,
     "glyph samples in private-use characters; the peer joins hyphenated words"},
    {"qpl-info.pdf", 0.95,
     "glyph samples in private-use characters; the peer joins hyphenated words"},
};

}  // namespace

TEST(PDFTextCorpus, WordsAgreeWithPdftotext) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext is not installed";
  std::vector<std::filesystem::path> files;
  for (const auto& dir : {CorpusDir() / "pdf", std::filesystem::path("/usr/share/doc")}) {
    std::error_code error;
    if (!std::filesystem::exists(dir, error)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error))
      if (entry.is_regular_file() && entry.path().extension() == ".pdf" &&
          entry.file_size() < (size_t(8) << 20))
        files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int scored = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::string peerText = Peer(path);
    TNormal peer = Normalise(Utf8ToUtf16(peerText));
    if (peer.Words.empty()) continue;  // a picture-only or encrypted file
    std::u16string html;
    try {
      TPDFDocument doc;
      doc.TextOnly = true;
      doc.LoadFromFile(path);
      doc.TextOnly = false;
      html = doc.HTMLWithStyle();
    } catch (const EHtException& e) {
      ADD_FAILURE() << "raised " << e.what();
      continue;
    }
    TNormal ours = Normalise(OurLines(html));
    const bool cjk = peer.Cjk * 4 > int(peer.Compact.size());
    const double f1 =
        cjk ? F1(Bigrams(ours.Compact), Bigrams(peer.Compact)) : F1(ours.Words, peer.Words);
    const bool unicode = peer.Unmapped * 50 < int(peer.Compact.size());
    std::printf("%-90s F1 %.4f%s words %zu/%zu unmapped %d/%d\n", path.string().c_str(), f1,
                cjk ? " (bigrams)" : "", ours.Words.size(), peer.Words.size(), ours.Unmapped,
                peer.Unmapped);
    if (unicode) {
      ++scored;
      double floor = 0.98;
      for (const TKnownGap& gap : kKnownGaps)
        if (path.string().find(gap.NamePart) != std::string::npos) {
          floor = gap.Floor;
          std::printf("  known: %s\n", gap.Cause);
        }
      EXPECT_GE(f1, floor);
    }
  }
  std::printf("%d files scored\n", scored);
}

}  // namespace pdf_text_corpus
