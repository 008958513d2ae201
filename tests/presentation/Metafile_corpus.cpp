// Metafile pictures of real documents in the shared corpus: the WMF and EMF pictures of the
// rtf.js test files (hex picture data in RTF) and the one-character-per-record EMF of a PPTX.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "drawing/pictures/EMFImage.h"
#include "platform/HtDocument.h"
#include "platform/UString.h"
#include "platform/ZipPackage.h"

namespace metafile_corpus {

namespace {

// QUORLIN_CORPUS_DIR names the corpus when the checkout is not beside it.
const std::string kCorpus = std::getenv("QUORLIN_CORPUS_DIR") != nullptr
                                ? std::getenv("QUORLIN_CORPUS_DIR")
                                : QUORLIN_CORPUS;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct TPicture {
  bool Enhanced = false;
  std::vector<uint8_t> Data;
};

// The metafile pictures of an RTF file: each {\pict ...} group with \wmetafile or \emfblip,
// its nested groups and control words left out, its hex digits as bytes.
std::vector<TPicture> RtfPictures(const std::string& rtf) {
  std::vector<TPicture> pictures;
  for (size_t at = rtf.find("{\\pict"); at != std::string::npos; at = rtf.find("{\\pict", at + 1)) {
    size_t i = at + 1;
    int depth = 1;
    while (i < rtf.size() && depth > 0) {
      if (rtf[i] == '\\') {
        i += 2;
        continue;
      }
      if (rtf[i] == '{') ++depth;
      if (rtf[i] == '}') --depth;
      ++i;
    }
    std::string body = rtf.substr(at + 1, i - at - 2);
    TPicture picture;
    if (body.find("\\emfblip") != std::string::npos) picture.Enhanced = true;
    else if (body.find("\\wmetafile") == std::string::npos) continue;
    for (std::string inner;; body = inner) {
      inner = std::regex_replace(body, std::regex(R"(\{[^{}]*\})"), " ");
      if (inner == body) break;
    }
    body = std::regex_replace(body, std::regex(R"(\\[a-z]+-?[0-9]* ?)"), " ");
    std::string hex;
    std::copy_if(body.begin(), body.end(), std::back_inserter(hex),
                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
      picture.Data.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::string TextOf(const std::vector<uint8_t>& data) {
  THtDocument document;
  document.Parse(THtEMFImage::MetafileToSVG(data, TIntRect{}, u"", true));
  return Utf16ToUtf8(document.Root()->TextContent());
}

std::map<std::string, int> Words(const std::string& text) {
  std::map<std::string, int> words;
  static const std::regex word(R"([A-Za-z0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it)
    ++words[it->str()];
  return words;
}

}  // namespace

TEST(MetafileCorpus, RtfWmfPicturesGiveTheirLabels) {
  const std::vector<TPicture> pictures =
      RtfPictures(ReadText(kCorpus + "/rtf/rtf.js/test/rtf-test-files/wmf/source.rtf"));
  ASSERT_EQ(pictures.size(), 40u);
  std::string all;
  for (const TPicture& p : pictures) {
    const std::string text = TextOf(p.Data);
    EXPECT_FALSE(text.empty());
    all += text + "\n";
  }
  for (const char* phrase : {"Sarnoff Corporation", "Summary quality measures", "Luma JND Map",
                             "spatial frequency (c/d)", "Perceptibility Rating", "RMS Error"})
    EXPECT_NE(all.find(phrase), std::string::npos) << phrase;
}

// The same drawing as a dual EMF+ picture and as a WMF: the same words, none of them twice.
TEST(MetafileCorpus, DualPictureAndItsWmfHoldTheSameWords) {
  const std::vector<TPicture> pictures =
      RtfPictures(ReadText(kCorpus + "/rtf/rtf.js/test/rtf-test-files/wmf-and-emf/source.rtf"));
  ASSERT_EQ(pictures.size(), 4u);
  for (size_t i = 0; i + 1 < pictures.size(); i += 2) {
    ASSERT_TRUE(pictures[i].Enhanced);
    ASSERT_FALSE(pictures[i + 1].Enhanced);
    const std::string emf = TextOf(pictures[i].Data);
    EXPECT_NE(emf.find("Technology Solution"), std::string::npos);
    EXPECT_EQ(Words(emf), Words(TextOf(pictures[i + 1].Data))) << i;
  }
}

TEST(MetafileCorpus, OneCharacterPerRecordStaysWords) {
  std::unique_ptr<TZipFile> pptx = TZipFile::OpenFile(
      kCorpus + "/pptx/python-pptx/features/steps/test_files/shp-access-ole-object.pptx");
  const std::string text = TextOf(pptx->Bytes(u"ppt/media/image1.emf"));
  EXPECT_EQ(std::regex_replace(text, std::regex(" +"), " "), "Microsoft Excel Worksheet");
}

}  // namespace metafile_corpus
