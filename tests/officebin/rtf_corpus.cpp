// Real RTF files: the shared corpus (rtf.js test files: colours, links, Japanese single- and
// double-byte text, surrogate pairs, pictures) and the fixtures LibreOffice and pandoc wrote
// (scripts/make-rtf-fixtures). Each loads with text; the text of its paragraphs agrees with
// LibreOffice's plain-text conversion (stored beside the fixtures) and, for files in code page
// 1252, with unrtf's; pandoc's agreement is printed; the metadata matches the information group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <unicode/uchar.h>

#include "officebin/rtf/RTFDocument.h"
#include "platform/HtDocument.h"
#include "tests/TextAgreement.h"

namespace rtf_corpus {

namespace fs = std::filesystem;

namespace {

fs::path CorpusRoot() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

fs::path Fixtures() { return fs::path(QUORLIN_FIXTURES) / "rtf"; }

struct TFile {
  fs::path Path;
  UString Name;  // the name of its reference text
};

std::vector<TFile> Files() {
  std::vector<TFile> files;
  const fs::path corpus = CorpusRoot() / "rtf";
  if (fs::is_directory(corpus))
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
      if (entry.path().extension() == ".rtf") {
        const fs::path& p = entry.path();
        const fs::path name = p.filename() == "source.rtf" ? p.parent_path().filename() : p.stem();
        files.push_back({p, Utf8ToUtf16(name.string())});
      }
  for (const auto& entry : fs::directory_iterator(Fixtures()))
    if (entry.path().extension() == ".rtf")
      files.push_back({entry.path(), Utf8ToUtf16(entry.path().stem().string())});
  std::sort(files.begin(), files.end(),
            [](const TFile& a, const TFile& b) { return a.Path < b.Path; });
  return files;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The paragraphs as the workspace's walk takes them (each p and li once, a line break as a blank),
// without the running headers and footers, which the peer tools leave out.
UString BodyText(const UString& html) {
  THtDocument document;
  document.Parse(html);
  auto isBlock = [](const THtNode* n) {
    return n->IsElement() && (n->Tag() == u"p" || n->Tag() == u"li");
  };
  UString text;
  for (THtNode* node = document.Root(); node != nullptr; node = node->NextNode()) {
    if (!isBlock(node)) continue;
    bool skip = false;
    for (THtNode* p = node->Parent(); p != nullptr && !skip; p = p->Parent()) {
      const UString cls = p->IsElement() ? p->GetAttribute(u"class") : UString();
      skip = cls == u"pageheader" || cls == u"pagefooter";
    }
    if (skip) continue;
    for (THtNode* n = node->FirstChild(); n != nullptr;) {
      if (n->IsText()) text += n->Text();
      if (n->IsLineBreak()) text += u' ';
      THtNode* next = isBlock(n) ? nullptr : n->FirstChild();
      while (next == nullptr && n != nullptr && n != node) {
        next = n->NextSibling();
        if (next == nullptr) n = n->Parent();
      }
      n = n == node ? nullptr : next;
    }
    text += u'\n';
  }
  return text;
}

// Letters and digits make words; marks, symbols, punctuation and spaces do not.
bool IsWordCharacter(char16_t c) { return u_isalnum(c) != 0; }

std::map<UString, int> Tokens(const UString& text, bool bigrams) {
  return WordTokens(text, bigrams, IsWordCharacter);
}

double F1(const UString& ours, const UString& theirs, bool bigrams) {
  if (Tokens(ours, bigrams).empty() && Tokens(theirs, bigrams).empty()) return 1;
  return WordF1(ours, theirs, bigrams, IsWordCharacter);
}

// Whether the file writes characters with \u words.
bool HasUnicodeWords(const std::string& bytes) {
  for (size_t at = bytes.find("\\u"); at != std::string::npos; at = bytes.find("\\u", at + 2))
    if (at + 2 < bytes.size() &&
        (bytes[at + 2] == '-' || (bytes[at + 2] >= '0' && bytes[at + 2] <= '9')))
      return true;
  return false;
}

bool HasCJK(const UString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= 0x3040 && c <= 0x9FFF; });
}

bool ToolText(const std::string& command, UString& text) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) return false;
  text = Utf8ToUtf16(out);
  return true;
}

// unrtf's text without its own remarks: the header up to its dashed line, the "###" lines and the
// names of the picture files it writes.
bool UnrtfText(const fs::path& file, UString& text) {
  UString raw;
  // unrtf writes the pictures it meets into its working folder.
  const fs::path folder = fs::temp_directory_path() / "quorlin-rtf-corpus-unrtf";
  fs::create_directories(folder);
  const bool ran = ToolText(
      "cd '" + folder.string() + "' && unrtf --text '" + file.string() + "' 2>/dev/null", raw);
  fs::remove_all(folder);
  if (!ran) return false;
  const size_t rule = raw.find(u"-----------------\n");
  if (rule != UString::npos) raw.erase(0, rule + 18);
  text.clear();
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find(u'\n', start);
    if (end == UString::npos) end = raw.size();
    UString line = raw.substr(start, end - start);
    start = end + 1;
    if (const size_t remark = line.find(u"###"); remark != UString::npos) line.erase(remark);
    for (size_t pict = line.find(u"pict"); pict != UString::npos; pict = line.find(u"pict", pict)) {
      const size_t dot = line.find(u'.', pict);
      if (dot == pict + 7 && dot + 4 <= line.size()) line.erase(pict, 11);
      else pict += 4;
    }
    text += line + u"\n";
  }
  return true;
}

UString Load(const fs::path& file, TRTFDocument& document) {
  document.LoadFromBytes([&] {
    const std::string bytes = ReadFile(file);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }());
  return document.GetHTML();
}

}  // namespace

TEST(RTFCorpus, EveryFileLoadsWithTextThatAgreesWithPeerTools) {
  const std::vector<TFile> files = Files();
  ASSERT_GE(files.size(), 5u);
  int fromCorpus = 0, unrtfCompared = 0;
  double officeSum = 0;
  for (const TFile& file : files) {
    fromCorpus += file.Path.string().find("rtf.js") != std::string::npos;
    TRTFDocument document;
    UString html;
    try {
      html = Load(file.Path, document);
    } catch (const std::exception& e) {
      ADD_FAILURE() << file.Path << ": " << e.what();
      continue;
    }
    const UString ours = BodyText(html);
    // One file of the corpus holds nothing but a picture.
    const std::string name = Utf16ToUtf8(file.Name);
    const fs::path reference = Fixtures() / "reference" / (name + ".txt");
    ASSERT_TRUE(fs::exists(reference)) << reference << ": scripts/make-rtf-fixtures writes it";
    const UString office = Utf8ToUtf16(ReadFile(reference));
    // Two files of the corpus hold nothing but a picture.
    if (!Tokens(office, false).empty()) {
      EXPECT_FALSE(Tokens(ours, false).empty()) << file.Path;
    }
    const bool cjk = HasCJK(office);
    const double f1Office = F1(ours, office, cjk);
    std::printf("%-34s LibreOffice %.3f", name.c_str(), f1Office);
    // A footnote Word writes in the text stays where it stands, and LibreOffice leaves it out; a
    // footnote's number is text to LibreOffice: small files lose a few hundredths for either.
    EXPECT_GE(f1Office, 0.95) << file.Path << "\n"
                              << Utf16ToUtf8(ours) << "----\n"
                              << Utf16ToUtf8(office);
    officeSum += f1Office;
    UString unrtf;
    const std::string bytes = ReadFile(file.Path);
    // unrtf's text mode writes Latin-1 only: files with \u characters are shown only.
    const bool western =
        bytes.find("\\ansicpg1252") != std::string::npos && !cjk && !HasUnicodeWords(bytes);
    // unrtf writes a hyperlink's address where the link's text stands: those files are shown only.
    const bool links = bytes.find("HYPERLINK") != std::string::npos;
    if (western && UnrtfText(file.Path, unrtf)) {
      const double f1 = F1(ours, unrtf, false);
      std::printf("  unrtf %.3f", f1);
      if (!links) {
        EXPECT_GE(f1, 0.95) << file.Path << "\n"
                            << Utf16ToUtf8(ours) << "----\n"
                            << Utf16ToUtf8(unrtf);
        ++unrtfCompared;
      }
    }
    UString pandoc;
    if (ToolText("pandoc -f rtf -t plain --wrap=none '" + file.Path.string() + "' 2>/dev/null",
                 pandoc))
      std::printf("  pandoc %.3f", F1(ours, pandoc, cjk));
    std::printf("\n");
  }
  if (fromCorpus == 0)
    std::printf("the shared corpus is missing: %s\n", (CorpusRoot() / "rtf").c_str());
  std::printf(
      "files %zu, of the shared corpus %d, compared with unrtf %d, mean F1 against LibreOffice %.3f\n",
      files.size(), fromCorpus, unrtfCompared, officeSum / files.size());
  EXPECT_GE(officeSum / files.size(), 0.98);
}

TEST(RTFCorpus, MetadataComesFromTheInformationGroup) {
  struct TCase {
    fs::path File;
    UString Title, Author, Keywords;
  };
  const TCase cases[] = {
      {CorpusRoot() / "rtf/rtf.js/test/rtf-test-files/colors/source.rtf", u"This is a test RTF",
       u"Mirco", u""},
      {Fixtures() / "libreoffice-headers.rtf", u"Header and footer sample", u"Quorlin Tests",
       u"headers, footers"},
      {Fixtures() / "pandoc-sample.rtf", u"", u"", u""},
  };
  for (const TCase& c : cases) {
    if (!fs::exists(c.File)) continue;
    TRTFDocument document;
    Load(c.File, document);
    EXPECT_EQ(document.Title, c.Title) << c.File;
    EXPECT_EQ(document.Author, c.Author) << c.File;
    EXPECT_EQ(document.Keywords, c.Keywords) << c.File;
  }
}

}  // namespace rtf_corpus
