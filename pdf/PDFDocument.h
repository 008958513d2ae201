// The PDF reader's document: loads the whole file, follows its cross-reference data (classic
// tables, cross-reference streams, hybrid files, the /Prev chain), rebuilds the object table by
// scanning when that data is unusable, opens files of the standard security handler whose user
// password is empty, and finds the pages, the document information and the outline (with
// PropertiesOnly: the document information, and the first page only to know there is one, no
// outline). Objects are
// parsed on first use. The pages are read into a device (pdf/PDFDevice.h): the page markup the
// converter gives (each page a page frame holding one SVG picture), or whatever reads the text.
//
// A document fails (EHtOfficeException) only when it cannot be read at all: encryption it cannot
// open, no pages even after rebuilding, or a size or nesting limit. Anything smaller (a wrong
// object type, a bad /Prev, a damaged stream) counts as absent and reading goes on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docconv/base/OfficeDocument.h"
#include "pdf/PDFObjects.h"
#include "pdf/PDFStyles.h"
#include "platform/Matrix.h"

class TPDFDocument;
class TPDFEncryption;
class TPDFFontCache;
class TPDFDevice;
class TPDFPageState;

class TPDFPage : public TOfficeObject {
 public:
  // Sizes the page from its (inherited) /MediaBox and /Rotate.
  TPDFPage(TPDFDocument& document, TPDFDictionary& dictionary);

  TPDFDocument& Document;
  TPDFDictionary& Dictionary;
  TPDFArray* MediaBox = nullptr;  // inherited through /Parent; null when there is none
  TPDFArray* CropBox = nullptr;
  TPDFDictionary* Resources = nullptr;
  TPDFObject* Contents = nullptr;  // a stream, an array of streams, or null
  int32_t Index = 0;               // position in page-tree order, from 0
  int32_t Rotate = 0;              // /Rotate as stored (inherited), rounded
  THtMatrixData Matrix;            // PDF user space to page pixels, y growing downwards
  TPDFBytes ContentBytes;          // while the page is read
  // The page's content in order, as ranges of ContentBytes: one range unless the array names a
  // stream again.
  struct TContentPart {
    size_t Start = 0, Size = 0;
  };
  std::vector<TContentPart> ContentParts;

  // The page's content: a stream's decoded bytes, or each non-empty stream of an array after a
  // space. A stream the array names again is decoded once: each naming after the first reads its
  // bytes again from where they stand and is charged to the document's decoding budget.
  void LoadContents();
  // Runs the loaded content into `state` within the page's and the document's operator budgets,
  // then lets the contents go.
  void RunContents(TPDFPageState& state, const THtMatrixData& matrix);
  // Reads the page into `device`: its content, then its annotations, between BeginPage and
  // EndPage.
  void Interpret(TPDFDevice& device);
  TPDFDictionary* GetResources() { return Resources; }
  // The page's markup, at the end of `output`.
  void WriteHTML(TFastString& output);
  // Whether the page has an annotation array (links among them).
  bool HasAnnotations();
  UString GetHTML() override;
  // Text-only mode: the page's plain text, lines ended by CR; otherwise the base's inner text.
  UString GetText(const THtTextCallback& onText = {}) override;
  THtOfficeDocument& GetDocument() override;
};

class TPDFDocument : public THtOfficeDocument {
 public:
  TPDFDocument();
  ~TPDFDocument() override;

  void Load() override;
  bool SupportsTextOnly() const override { return true; }

  // ---- Objects.
  // The indirect object with this number, parsed on first use; null when the file has none.
  TPDFObject* GetObject(uint32_t number);
  void LoadObjectStream(uint32_t number);
  bool IsEncrypted() const { return Encryption != nullptr; }
  // Decrypts one string or stream of an object in place.
  void DecryptBytes(TPDFBytes& bytes, uint32_t number, uint32_t generation);
  // Registers the objects of a decoded object stream.
  void ExpandObjectStream(TPDFStreamObject& stream);
  // What a stream may still decode to: the smaller of the per-stream cap and what is left of the
  // document's budget. Decoders stop there and keep what they produced.
  size_t DecodeAllowance() const;
  void ChargeDecoded(size_t bytes);
  size_t MaxStreamBytes = size_t(64) << 20;
  size_t MaxDocumentDecodedBytes = size_t(2) << 30;
  // True when the document's budget, not the per-stream cap, bounds the next stream.
  bool BudgetBoundsDecoding() const;
  // Work the whole document may cost besides decoding, charged each time content is used rather
  // than each time it is decoded: a form drawn a hundred times costs its operators, its bytes and
  // its text a hundred times. Operators count operands too.
  int64_t MaxDocumentOperators = 100'000'000;
  int64_t MaxDocumentTextChars = 16'000'000;
  // Text elements the pages may write in all: each costs a few hundred bytes while its page is
  // written and read back, however few characters it holds (a run per glyph, the colour changing
  // at each).
  int64_t MaxDocumentRuns = 2'000'000;
  // Nothing is left once the text budget or the document's operators are spent.
  int64_t OperatorsLeft() const {
    if (budgetCut_ == TBudgetCut::Text || budgetCut_ == TBudgetCut::Runs) return 0;
    return std::max<int64_t>(0, MaxDocumentOperators - operators_);
  }
  void ChargeOperators(int64_t count) { operators_ += count; }
  // Charges characters about to be shown; false (and the cut noted) once the budget is spent.
  bool ChargeText(size_t chars);
  // Charges one text element; false (and the cut noted) once the budget is spent.
  bool ChargeRun();
  // Charges data that is used again (a form drawn once more; a CMap, font program, glyph map or
  // width array that another font already took; a tint function compiled once more) to the
  // decoding budget; false (and the cut noted) when the budget cannot pay for it.
  bool ChargeReuse(size_t bytes);
  // The decoded bytes of a stream that a font or colour space takes data from: a stream decoded
  // already (used before) charges its bytes again. Null when the budget cannot pay.
  const TPDFBytes* ReusedStreamBytes(TPDFStreamObject& stream);
  // Which budget ended the read first.
  enum class TBudgetCut : uint8_t { None, Decoded, Operators, Text, Operands, Runs };
  // A budget stopped the read: the page being written and those after it lose text.
  void NoteBudgetCut(TBudgetCut why = TBudgetCut::Decoded) {
    if (budgetCut_ == TBudgetCut::None) budgetCut_ = why;
  }
  // The operators of a page ran out: `limit` is the page's or the document's budget.
  void NoteOperatorCut(int64_t limit) {
    if (budgetCut_ == TBudgetCut::None) cutLimit_ = limit;
    NoteBudgetCut(TBudgetCut::Operators);
  }
  // The index of the page during which a budget first cut the read; -1 while nothing was cut.
  int32_t FirstPageOverBudget = -1;
  // What the user is told about the pages a budget cut, empty when it cut nothing. It is one of
  // the document's notices (AddNotice), which ReadPages tells the device after the pages.
  UString BudgetNotice() const;

  // ---- Pages and output.
  int32_t PageCount() const { return int32_t(Pages.size()); }
  TPDFPage* GetPage(int32_t index);
  int32_t GetPartCount() override { return PageCount(); }
  TOfficeObject& GetPart(int32_t index) override;
  // The tree index of a page dictionary; -1 for a dictionary that is not a page.
  int32_t PageIndexOf(const TPDFObject* dictionary) const;
  UString GetHTML() override;
  // Text-only mode: every page's plain text in page order, each followed by CR; the callback
  // sees the text after each page and stops the loop by answering false.
  UString GetText(const THtTextCallback& onText = {}) override;
  UString HTMLWithStyle() override;
  UString GetCSS() override { return StyleSheet; }
  // Reads every page into `device` in page order within the output budget, noting the first page
  // a budget cut, and then tells it the document's notices joined by blanks (when there are any);
  // `pageDone` runs after each page. Past the output budget no further page is read.
  void ReadPages(TPDFDevice& device, const std::function<void()>& pageDone = {});

  // ---- Text strings: UTF-16BE after FE FF, UTF-8 after EF BB BF, else PDFDocEncoding. Hex
  // strings turn NUL characters into spaces.
  UString DecodeTextString(TPDFObject* value);

  int32_t LastPageIndex = -1;
  std::unique_ptr<TPDFTokenizer> Tokenizer;
  std::vector<std::unique_ptr<TPDFObject>> Objects;
  std::unordered_map<uint32_t, TPDFObject*> ObjectMap;
  // Offsets from the header; a negative value is minus the number of the object stream holding
  // the object.
  std::unordered_map<uint32_t, int64_t> OffsetMap;
  std::unordered_set<uint32_t> FreeSet;
  std::vector<std::unique_ptr<TPDFPage>> Pages;
  std::unique_ptr<TPDFEncryption> Encryption;
  THtMatrixData PageMatrix;
  TPDFBytes DocumentID;
  // The looks of the runs and strokes the pages have shown so far, numbered across the document.
  TPDFStyles Styles;
  // The page markup's: its style sheet, and the number of the next clip path its pages define.
  UString StyleSheet;
  int32_t ClipCounter = 0;
  TPDFDictionary* EncryptTrailer = nullptr;
  TPDFDictionary* InfoTrailer = nullptr;  // after Load: the information dictionary
  TPDFDictionary* RootTrailer = nullptr;
  TPDFObject* Dests = nullptr;
  TPDFDictionary* Catalog = nullptr;
  TPDFDictionary* PagesRoot = nullptr;
  TPDFDictionary* StructTreeRoot = nullptr;
  // Whether the object table was rebuilt by scanning the file.
  bool Rebuilt = false;
  // The fonts, font programs and CMap streams read so far (pdf/PDFFont.h), made on first use.
  std::unique_ptr<TPDFFontCache> FontCache;

 private:
  void Reset();
  bool ReadXRefChain();
  bool ReadXRefTable(std::vector<uint32_t>& freed);
  void ReadXRefStream(TPDFStreamObject& stream);
  void ReadTrailerID(TPDFDictionary& trailer);
  void NoteTrailer(TPDFDictionary& trailer);
  TPDFObject* ParseAt(uint32_t number, int64_t offset);
  void Rebuild();
  void FindRootAfterRebuild();
  void ExpandRebuiltObjectStreams();
  void SetUpEncryption();
  void ReadInfo();
  void CollectPages();
  void CollectLoosePages();
  void CollectKids(TPDFDictionary& node, int depth, std::unordered_set<const TPDFObject*>& seen);
  void ReadOutline();
  void WalkOutline(TPDFDictionary& item, int level, std::unordered_set<const TPDFObject*>& seen);
  int32_t PageOfDest(TPDFObject* value, int depth);
  TPDFObject* LookUpNamedDest(TPDFObject* name);
  // The destination name tree is read into destIndex_ once, the first key of a name winning as it
  // would in a search; the error that stopped the walk (a damaged node) is raised again for a
  // name not found before it.
  void IndexNameTree(TPDFDictionary& node, int depth, std::unordered_set<const TPDFObject*>& seen);
  // Each name's array and the position of its value there: the value is read when asked for.
  std::unordered_map<std::string_view, std::pair<TPDFArray*, size_t>> destIndex_;
  std::deque<std::string> destKeyTexts_;  // keys that are no string objects, as text
  bool destsIndexed_ = false;
  std::exception_ptr destIndexError_;

  TPDFBytes data_;                  // the file, when it had to be read from a stream
  std::span<const uint8_t> bytes_;  // the file as the tokenizer reads it
  size_t decoded_ = 0;
  int64_t operators_ = 0;
  int64_t textChars_ = 0;
  int64_t runs_ = 0;
  int64_t cutLimit_ = 0;
  size_t xrefStreamEntries_ = 0;  // entries the cross-reference streams registered
  TBudgetCut budgetCut_ = TBudgetCut::None;
  // Writes the page markup of every page and the notices into Output, and the style sheet.
  void WritePages();
  bool encryptionReady_ = false;
  std::vector<uint32_t> rebuiltObjectStreams_;
  int getObjectDepth_ = 0;
  std::unordered_set<uint32_t> parsing_;
  std::unordered_set<uint32_t> absent_;  // not found at their offsets after the rebuild
  std::unordered_set<uint32_t> expanding_;
  std::unordered_map<const TPDFObject*, int32_t> pageIndex_;
};
