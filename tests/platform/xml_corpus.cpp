// Real OOXML parts from the corpus (python-docx and python-pptx test files): every XML part is
// parsed, serialised and parsed again to an equal tree, and parses through expat alone to the
// same tree as through the strict scan in front of it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "platform/XMLNode.h"
#include "platform/XMLTextReader.h"

namespace xml_corpus {

namespace {

namespace fs = std::filesystem;

// One archive entry: its name inside the zip and its whole uncompressed content.
struct TPart {
  std::string name;
  std::string bytes;
};

// Yields nothing if the archive won't open, and silently skips any entry whose stat, open or full
// read fails, so only the counts at the end of the test catch a corpus that reads badly.
std::vector<TPart> XMLParts(const fs::path& file) {
  std::vector<TPart> parts;
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (!zip) return parts;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    const std::string name = st.name;
    if (!(name.ends_with(".xml") || name.ends_with(".rels"))) continue;
    zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (!f) continue;
    std::string bytes(st.size, '\0');
    const zip_int64_t n = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    // A failed read returns -1 and a short one fewer bytes than the stated size; either way the
    // part is dropped rather than kept truncated.
    if (n == static_cast<zip_int64_t>(st.size)) parts.push_back({name, std::move(bytes)});
  }
  zip_close(zip);
  return parts;
}

// Counts are ASSERTed so that a mismatch returns from this call before Child(i) or AttributeAt(i)
// runs past the shorter node; the path grows by one tag per level to locate a failure, e.g.
// "/w:body/w:p".
void ExpectEqualTrees(const THtXMLNode& a, const THtXMLNode& b, const std::string& where) {
  ASSERT_EQ(a.Tag(), b.Tag()) << where;
  ASSERT_EQ(a.AttributeCount(), b.AttributeCount()) << where;
  for (size_t i = 0; i < a.AttributeCount(); ++i) {
    EXPECT_EQ(a.AttributeAt(i).Name, b.AttributeAt(i).Name) << where;
    EXPECT_EQ(a.AttributeAt(i).Value, b.AttributeAt(i).Value) << where;
  }
  EXPECT_EQ(a.Text(), b.Text()) << where;
  ASSERT_EQ(a.ChildCount(), b.ChildCount()) << where;
  for (size_t i = 0; i < a.ChildCount(); ++i)
    ExpectEqualTrees(*a.Child(i), *b.Child(i), where + "/" + Utf16ToUtf8(a.Child(i)->Tag()));
}

// Streaming counterpart of the tree walk below: text counts only inside w:t, and every w:p closes
// with CRLF.
class TDocxText : public THtSAXXMLParser::TCallback {
 public:
  void EndElement(const UString& name, TFastString& out) override {
    if (name == u"w:p") out.AppendAscii("\r\n");
  }
  void Text(const UString& text, const UString& element, TFastString& out) override {
    if (element == u"w:t") out.Append(text);
  }
};

TEST(XMLCorpus, OfficePartsSurviveSerialisingAndParsingAgain) {
  const fs::path corpus = QUORLIN_CORPUS;
  ASSERT_TRUE(fs::is_directory(corpus / "docx"))
      << "the corpus folder " << corpus << " is missing; these tests need ../shared/corpus";
  int documents = 0;
  int parts = 0;
  for (const char* folder : {"docx", "pptx"}) {
    for (const auto& entry : fs::recursive_directory_iterator(corpus / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".docx" && ext != ".pptx") continue;
      for (const TPart& part : XMLParts(entry.path())) {
        const std::string where = entry.path().filename().string() + ":" + part.name;
        THtXMLNode first;
        ASSERT_NO_THROW(first.Parse(part.bytes)) << where;
        THtXMLNode throughExpat;
        {
          // The braces end the expat-only scope before comparing, so the re-parse of the saved
          // bytes takes the default path again.
          TXMLExpatOnly only;
          ASSERT_NO_THROW(throughExpat.Parse(part.bytes)) << where;
        }
        ExpectEqualTrees(first, throughExpat, where);
        EXPECT_EQ(first.XMLText(), throughExpat.XMLText()) << where;
        THtXMLNode second;
        ASSERT_NO_THROW(second.Parse(first.SaveToBytes())) << where;
        ExpectEqualTrees(first, second, where);
        EXPECT_EQ(first.XMLText(), second.XMLText()) << where;
        if (part.name == "word/document.xml") {
          ++documents;
          // The streaming pass and the tree agree on the paragraph text.
          TFastString streamed;
          TDocxText pass;
          THtSAXXMLParser::ExtractText(part.bytes, streamed, &pass);
          UString fromTree;
          // Nested paragraphs make one w:t reachable from several w:p, so a run counts only toward
          // the w:p that FindAncestor reaches first going up; every paragraph, even an empty one,
          // adds CRLF just as EndElement does.
          for (THtXMLNode* p : first.SelectNodes(u"//w:p")) {
            for (THtXMLNode* t : p->SelectNodes(u"//w:t"))
              if (t->FindAncestor(u"w:p") == p) fromTree += t->TextContent();
            fromTree += u"\r\n";
          }
          EXPECT_EQ(streamed.Str(), fromTree) << where;
        }
        ++parts;
      }
    }
  }
  // These floors catch a corpus that is present but mostly skipped by XMLParts.
  EXPECT_GT(documents, 20);
  EXPECT_GT(parts, 200);
}

}  // namespace

}  // namespace xml_corpus
