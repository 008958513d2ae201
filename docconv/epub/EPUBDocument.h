// TEPUBDocument: an EPUB book (a ZIP package) as one HTML string: the book's style sheets in one
// style block, then every chapter of the spine, in spine order, with the book's own markup inside
// one `div` of class "part docbody". Title and authors come from the package metadata, whatever
// prefix its elements carry; with PropertiesOnly, the load reads the container and the package
// document and nothing else. In text-only mode each chapter's text is extracted by the streaming
// XML pass instead. Entry names are looked up with ASCII letters folded to lower case, as the
// ZIP package itself compares them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "docconv/ooxml/OODocument.h"
#include "platform/FastString.h"

struct TZipFileRec {
  UString Name;
  int32_t Index = 0;
};

class TEPUBDocument : public TOODocument {
 public:
  // What the book's entries may inflate to together, and any one chapter or style sheet, at least
  // (a larger book in proportion to its size: Limits.BookBytesFor, Limits.EntryBytesFor).
  static constexpr int64_t kMaxBookBytes = TReaderLimits::kBookBytes;
  static constexpr int64_t kMaxEntryBytes = TReaderLimits::kEntryBytes;
  // What the package document may hold in tags ("<"): its tree costs a few hundred bytes per
  // element.
  static constexpr int64_t kMaxPackageTags = 2000000;
  // What the chapters may hold in tags together at least (Limits.ChapterTagsFor): the walk
  // builds a tree of each, a few hundred bytes per element. A book past it fails with "The book
  // holds too many elements to read".
  static constexpr int64_t kMaxChapterTags = TReaderLimits::kChapterTags;

  // Entry name in lower case -> entry.
  std::unordered_map<UString, TZipFileRec> PackageDirectory;
  // Manifest item id -> the item's position among the manifest's children.
  std::unordered_map<UString, TZipFileRec> ManifestIndex;
  THtXMLNode* Spine = nullptr;
  THtXMLNode* Manifest = nullptr;
  // The package document's folder with its trailing "/" ("OEBPS/"), empty at the root.
  UString ContentFolder;
  // The spine's chapters that were missing or whose data could not be read; the book's notice
  // (AddNotice) says how many when there are any.
  int32_t UnreadChapters = 0;

  void Load() override;
  // The text of every chapter (text-only mode); `onText` is called after each chapter and
  // stops the walk, with an empty result, by answering false. After a load that was not
  // text-only, the HTML output as it stands.
  UString GetText(const THtTextCallback& onText = {}) override;
  // The book's markup holds its style sheets: Output is taken as it stands.
  UString TakeHTMLWithStyle() override { return Output->Take(); }
  std::vector<uint8_t> ImageData(const UString& name) override;
  bool SupportsTextOnly() const override { return true; }
  bool IsPagedMedia() const override { return false; }
  // After a load that wrote to WalkInput: the notices; else the parse of the markup.
  void WriteWalkInput(TWalkInput& input) override;

  // The entry as UTF-8 text; "" when it is missing or cannot be read, and then `unreadable`, when
  // given, is set.
  UString ReadEntryText(UStringView path, bool* unreadable = nullptr);
  // Appends the entry's text to Output through the streaming XML pass; errors are swallowed.
  void ExtractEntryText(UStringView path);
  // Rewrites the sources of @font-face rules that name a font in the package into WOFF data
  // URIs; a rule whose font cannot be read or converted stays as it was. `cssPath` is the style
  // sheet's own package path, against which its URLs are resolved.
  void EmbedCSSFonts(UString& css, UStringView cssPath = {});

 private:
  // The manifest item a spine child names when it is an HTML chapter, else null.
  const THtXMLNode* ChapterItem(const THtXMLNode& itemref) const;
  // A chapter's href as the manifest writes it (decoded) and its package path.
  struct TChapterFile {
    UString Href;
    UString Path;
  };
  // The spine's HTML chapters in spine order, each file once: a spine that names one file many
  // times would otherwise read it, and grow the output, that many times.
  std::vector<TChapterFile> ChapterFiles() const;
  // The entry's bytes, at most Limits.MaxEntryBytes, charged to Limits.MaxBookBytes.
  std::vector<uint8_t> ReadEntryBytes(int index);
  int FindEntry(UStringView path) const;

  // For a walk (WalkInput set): the book's part div opens, then each chapter is handed over as
  // the parse of the whole book's markup would give it. A chapter whose markup surely leaves
  // nothing open after it (no element, no formatting to reopen, no table to foster into) is
  // parsed alone and its parse walked; from the first that may, the rest of the book is kept as
  // its markup (FWalkTail, charged to the output budget as the markup road's output is) and
  // parsed once, as the markup road reads it. Each chapter is parsed once either way. A chapter
  // parsed alone is ended (EndChapter) as soon as it is handed over, before the next file is read.
  void OpenBookAsWalkInput();
  void WriteChapterAsWalkInput(UStringView html);
  void CloseBookAsWalkInput();
  // Forwards to the walk input, counting what is open, so that a load cut short closes it all
  // before the notices.
  class TDepthCountingInput : public TWalkInput {
   public:
    explicit TDepthCountingInput(TWalkInput& input) : input_(input) {}
    void Open(UStringView tag, UStringView cls, UStringView id) override {
      input_.Open(tag, cls, id);
      ++depth_;
    }
    void Text(UStringView text) override { input_.Text(text); }
    void Close() override {
      input_.Close();
      --depth_;
    }
    void EndPart() override {
      input_.EndPart();
      depth_ = 0;
    }
    void EndChapter() override { input_.EndChapter(); }
    void CloseAll() {
      while (depth_ > 0) Close();
    }

   private:
    TWalkInput& input_;
    int depth_ = 0;
  };
  std::unique_ptr<TDepthCountingInput> FWalkOut;
  TFastString FWalkTail{0};
  bool FWalkThroughTail = false;
  // What the walk was handed before the kept markup would have kept the markup road's parse from
  // taking a frameset for the page: the kept markup is parsed so.
  bool FFramesetShut = false;

  // What the entries and chapters read so far took of Limits.MaxBookBytes and MaxChapterTags.
  int64_t FBytesUsed = 0;
  int64_t FTagsUsed = 0;

 public:
  // Chapters handed to a walk through the parse of the rest of the book's markup, and those of
  // them parsed alone first, whose markup seemed to close what it opens and did not (tests,
  // fuzzing: none should be).
  int32_t ChaptersThroughMarkup = 0;
  int32_t ChaptersParsedTwice = 0;
};
