// The metafile and PICT pictures that the files below a folder hold (picture files, the media of
// packages, RTF \pict groups, the picture stores of DOC and PPT files), converted as the readers
// convert them, and their SVG read for a walk without the parse and through it: both must give
// the same elements and text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/WalkInput.h"
#include "drawing/pictures/PictureConversion.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "officebin/word/WordDocument.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/ZipPackage.h"
#include "readers/DocumentReaders.h"

namespace svg_walk_pictures {

// The events a walk is handed, as one string; text given in several calls is one text.
class TEventLog final : public TWalkInput {
 public:
  void Open(UStringView tag, UStringView cls, UStringView id) override {
    EndText();
    log_.append(u"<").append(tag).append(u" .").append(cls).append(u" #").append(id).append(u">");
  }
  void Text(UStringView text) override { text_.append(text); }
  void Close() override {
    EndText();
    log_.append(u"</>");
  }
  void EndPart() override {
    EndText();
    log_.append(u"<|>");
  }
  std::string Take() {
    EndText();
    return Utf16ToUtf8(log_);
  }

 private:
  void EndText() {
    if (text_.empty()) return;
    log_.append(u"[").append(text_).append(u"]");
    text_.clear();
  }
  UString log_, text_;
};

// How many converted pictures were read without the parse and how many through it, and the time
// each reading took.
struct TTally {
  size_t Direct = 0;
  size_t Parsed = 0;
  std::chrono::duration<double> DirectTime{}, ParseTime{};
};

// A tree's nodes as one string: elements with their namespace and attributes, and text.
inline void AppendDump(const THtNode& node, std::string& out) {
  for (const THtNode* child = node.FirstChild(); child; child = child->NextSibling()) {
    if (child->IsText()) {
      out += "[" + Utf16ToUtf8(child->Text()) + "]";
      continue;
    }
    out += "<" + Utf16ToUtf8(child->FTag);
    if (child->Namespace() == THtNamespace::Svg) out += "@svg";
    for (const auto& a : child->Attributes())
      out += " " + Utf16ToUtf8(a.Name) + "=\"" + Utf16ToUtf8(a.Value) + "\"";
    out += ">";
    AppendDump(*child, out);
    out += "</>";
  }
}

// The nodes built for `markup` without the parse against the parse's, each with what it charged
// to the output budget; "" when they agree or the markup is left to the parse.
inline std::string TreeDifference(UStringView markup) {
  std::string built, parsed;
  TOutputBudget builtBudget(INT64_MAX / 2), parsedBudget(INT64_MAX / 2);
  const std::unique_ptr<THtNode> holder = THtNode::NewElement(u"div");
  {
    TOutputBudgetScope scope(builtBudget);
    if (!AppendSVGAsParsed(markup, *holder)) return {};
  }
  AppendDump(*holder, built);
  {
    TOutputBudgetScope scope(parsedBudget);
    THtDocument document;
    document.Parse(u"<html><body>" + UString(markup) + u"</body></html>");
    AppendDump(*document.FindFirst(u"body"), parsed);
  }
  built += " charged " + std::to_string(builtBudget.Used());
  parsed += " charged " + std::to_string(parsedBudget.Used());
  if (built == parsed) return {};
  const size_t at = static_cast<size_t>(
      std::mismatch(built.begin(), built.end(), parsed.begin(), parsed.end()).first -
      built.begin());
  const size_t from = at > 60 ? at - 60 : 0;
  return "built:  ..." + built.substr(from, 160) + "\nparsed: ..." + parsed.substr(from, 160);
}

// The events of both readings of `markup`, and the nodes built for it both ways; "" when they
// agree, else where they part.
inline std::string Difference(UStringView markup, TTally* tally = nullptr) {
  if (std::string trees = TreeDifference(markup); !trees.empty()) return trees;
  TEventLog direct, parsed;
  const auto start = std::chrono::steady_clock::now();
  WriteSVGAsWalkInput(markup, direct);
  const auto middle = std::chrono::steady_clock::now();
  WriteMarkupAsWalkInput(markup, parsed);
  if (tally) {
    tally->DirectTime += middle - start;
    tally->ParseTime += std::chrono::steady_clock::now() - middle;
  }
  const std::string a = direct.Take(), b = parsed.Take();
  if (a == b) return {};
  const size_t at =
      static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  const size_t from = at > 60 ? at - 60 : 0;
  return "read directly: ..." + a.substr(from, 160) + "\nparsed:        ..." + b.substr(from, 160);
}

struct TPicture {
  std::string Where;
  bool Pict = false;
  std::vector<uint8_t> Data;
};

inline std::string LowerExtension(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A picture file's kind by its name: 1 metafile, 2 PICT, 0 neither.
inline int PictureKind(const std::string& name) {
  const std::string ext = LowerExtension(name);
  if (ext == ".emf" || ext == ".wmf") return 1;
  if (ext == ".pict" || ext == ".pct") return 2;
  return 0;
}

// The pictures of an RTF file's {\pict} groups in WMF, EMF or PICT: their hex digits as bytes,
// nested groups left out.
inline void AddRtfPictures(const std::string& where, const std::string& rtf,
                           std::vector<TPicture>& out) {
  for (size_t at = rtf.find("{\\pict"); at != std::string::npos; at = rtf.find("{\\pict", at + 1)) {
    TPicture picture;
    picture.Where = where + " pict@" + std::to_string(at);
    bool kind = false;
    std::string hex;
    int depth = 0;
    for (size_t i = at; i < rtf.size(); ++i) {
      const char c = rtf[i];
      if (c == '{') ++depth;
      else if (c == '}' && --depth == 0) break;
      else if (c == '\\') {
        size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
        const std::string word = rtf.substr(i + 1, j - i - 1);
        if (word.empty()) {  // a control symbol: "\{", "\'", "\*"
          i = j;
          continue;
        }
        if (word == "wmetafile" || word == "emfblip") kind = true;
        if (word == "macpict") kind = picture.Pict = true;
        while (j < rtf.size() &&
               (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j]))))
          ++j;
        i = (j < rtf.size() && rtf[j] == ' ') ? j : j - 1;
      } else if (depth == 1 && std::isxdigit(static_cast<unsigned char>(c))) {
        hex += c;
      }
    }
    if (!kind) continue;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
      picture.Data.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    out.push_back(std::move(picture));
  }
}

inline void AddStorePicture(const std::string& where, const TOfficeArtPicture* picture,
                            std::vector<TPicture>& out) {
  if (!picture) return;
  if (picture->Kind == u"EMF" || picture->Kind == u"WMF" || picture->Kind == u"PICT")
    out.push_back({where, picture->Kind == u"PICT", picture->Data});
}

// The picture stores of a compound file read as a PowerPoint and as a Word document.
inline void AddStorePictures(const std::filesystem::path& file, std::vector<TPicture>& out) {
  try {
    TPowerPointDocument ppt;
    ppt.LoadFromFile(file);
    for (size_t i = 0; i < ppt.PictureCount(); ++i)
      AddStorePicture(file.string() + " blip " + std::to_string(i),
                      ppt.GetPicture(static_cast<int32_t>(i)), out);
  } catch (...) {
  }
  try {
    TWordDocument doc;
    doc.LoadFromFile(file);
    for (size_t i = 0; i < doc.Pictures.size(); ++i)
      AddStorePicture(file.string() + " blip " + std::to_string(i), &doc.Pictures[i], out);
  } catch (...) {
  }
}

inline std::vector<TPicture> PicturesBelow(const std::filesystem::path& folder) {
  InitializeDocumentReaders();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<TPicture> pictures;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 8));
    if (const int kind = PictureKind(file.string())) {
      pictures.push_back({file.string(), kind == 2, bytes});
    } else if (head.starts_with("PK\x03\x04")) {
      try {
        const std::unique_ptr<TZipFile> zip = TZipFile::OpenMemory(bytes);
        for (int i = 0; i < zip->Count(); ++i) {
          const std::string name = Utf16ToUtf8(zip->Name(i));
          if (const int entryKind = PictureKind(name))
            pictures.push_back({file.string() + " " + name, entryKind == 2, zip->Bytes(i)});
        }
      } catch (...) {
      }
    } else if (head.starts_with("{\\rtf")) {
      AddRtfPictures(file.string(), std::string(bytes.begin(), bytes.end()), pictures);
    } else if (head.starts_with("\xD0\xCF\x11\xE0")) {
      AddStorePictures(file, pictures);
    }
  }
  return pictures;
}

// Converts each picture as the readers do (drawing left out, the text kept) and with its drawing,
// and compares both readings of the SVG alone and with the blanks a DOCX paragraph puts around it.
inline TTally ExpectPicturesReadAlike(const std::vector<TPicture>& pictures) {
  TTally tally;
  for (const TPicture& picture : pictures) {
    SCOPED_TRACE(picture.Where);
    for (const bool skipDrawing : {true, false}) {
      const int32_t right = skipDrawing ? 0 : 200, bottom = skipDrawing ? 0 : 100;
      const UString style = skipDrawing ? UString() : UString(u"position: absolute;");
      const UString svg =
          picture.Pict ? PictToSVG(picture.Data, 0, 0, static_cast<float>(right),
                                   static_cast<float>(bottom), style, skipDrawing)
                       : MetafileToSVG(picture.Data, 0, 0, right, bottom, style, skipDrawing);
      if (svg.empty()) continue;
      EXPECT_EQ(Difference(svg, &tally), "");
      EXPECT_EQ(Difference(u" " + svg + u" "), "");
      ++(ReadsSVGDirectly(svg) ? tally.Direct : tally.Parsed);
    }
  }
  return tally;
}

// As above, and says how many were read which way and in what time: the converters write nothing
// the direct reading leaves to the parse.
inline void ExpectPicturesReadDirectlyAlike(const std::vector<TPicture>& pictures) {
  const TTally tally = ExpectPicturesReadAlike(pictures);
  std::cout << pictures.size() << " pictures, " << tally.Direct << " SVGs read directly, "
            << tally.Parsed << " parsed; read directly in " << tally.DirectTime.count()
            << " s, parsed in " << tally.ParseTime.count() << " s\n";
  EXPECT_EQ(tally.Parsed, 0u);
}

}  // namespace svg_walk_pictures
