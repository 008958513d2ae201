// The page stream of the streaming page-text walk: a tokenizer of the markup
// (PageTextTokenizer.cpp) and the part of the HTML5 tree construction that decides where the
// walk's elements open and close (PageTextStream.cpp), over one state: the stack of open elements
// (names only), the list of active formatting elements, the insertion mode and the head values the
// metadata takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "corpus/PageTextReferences.h"
#include "corpus/PageTextStreamWalk.h"
#include "platform/UString.h"

namespace page_text {

// An attribute as the tokenizer read it: its name lowered, its value as written.
struct TAttr {
  UString Name;
  UStringView Raw;
};

class TPageStream {
 public:
  TPageStream(UStringView html, TStreamWalk& walk) : in_(html), walk_(walk) {}

  void Run();

  bool Exact() const { return exact_ && !walk_.Approximate(); }
  UString Title, Description, Author, Copyright;

 private:
  enum class TRaw { None, RawText, RcData, Script, PlainText };
  enum class TMode {
    Initial,
    BeforeHead,
    InHead,
    InHeadNoscript,
    AfterHead,
    InBody,
    InTable,
    InTableBody,
    InRow,
    InCell,
    InCaption,
    InColumnGroup,
    InSelect
  };
  struct TElement {
    UString Tag;
    uint64_t Id;
    bool Foreign;
    bool InBody;
    // A name the parser has no tag for: it tells such elements apart by their tag only, so an
    // end tag of any name it does not know closes the nearest of them.
    bool Unknown;
  };
  struct TFormatting {
    uint64_t Id;  // 0: a marker
    UString Tag;
    std::vector<std::pair<UString, UString>> Attributes;
  };
  struct TToken {
    bool End = false;
    bool SelfClosing = false;
    UString Tag;
    std::vector<TAttr> Attributes;
    const TAttr* Find(UStringView name) const {
      for (const TAttr& a : Attributes)
        if (a.Name == name) return &a;
      return nullptr;
    }
  };

  // --- Tokenizer -------------------------------------------------------------------------------

  void Markup();
  static bool SameAscii(UStringView a, UStringView lowered);
  void SkipBogusComment(size_t from);
  void Comment(size_t from);

  // Quirks decide whether a table closes an open paragraph: a page without a doctype, or with one
  // of another name, is read in quirks mode; one with identifiers may be either.
  void Doctype(size_t from);

  // Reads a tag from its name at `from`; false when the page ends inside it (the parser drops it).
  bool ReadTag(size_t from, TToken& token);

  // Text between tags: character references decoded (when `references`), line ends as LF.
  void Characters(UStringView raw, bool references);
  void RawText();

  // --- Tree construction -----------------------------------------------------------------------

  enum class TQuirks { No, Quirks, Unknown };

  bool ForeignCurrent() const { return !stack_.empty() && stack_.back().Foreign; }
  const UString& Current() const;
  void Push(const UString& tag, bool foreign = false, bool step = false);
  void Pop();
  void InsertText(UString text);
  bool InRawElement() const;
  void Append(UStringView text);
  void StartHead();
  void EndHead();
  void StartBody();
  void BeforeBody(const TToken& t);
  bool IsHeadElement(UStringView tag) const;

  // Elements of the head, wherever they stand.
  void HeadElement(const TToken& t);
  void Raw(TRaw kind, const UString& tag);

  // Whether an element opened now goes into the head: the head is open (it is always the second
  // element when it is), or an element met after it is put back into it.
  bool InHead() const;

  // The metadata reads the first `meta` of the head and every element beside it (any element
  // with a name and content, as a `link` whose attributes swallowed the `meta` after it).
  void HeadChild(const TToken& t);
  UString Value(const TAttr& a);
  void StartTag(const TToken& tIn);

  enum class TScope { Default, Button, ListItem, Table, Select };

  bool IsScopeBoundary(const TElement& e, TScope scope) const;
  bool InScope(std::initializer_list<UStringView> tags, TScope scope = TScope::Default) const;
  void ImpliedEndTags(UStringView except = {});
  void PopUntil(std::initializer_list<UStringView> tags);
  void CloseParagraph();
  bool InStack(uint64_t id) const;
  void Reconstruct();
  void PushFormatting(const TToken& t);
  void ClearFormattingToMarker();

  // The adoption agency, where it leaves the stream's order as it is; where it would move a
  // block out of the formatting element, the reading is no longer exact.
  void Adopt(const UString& tag);
  void AnyOtherEnd(const UString& tag);
  void InBodyStart(const TToken& t);

  // The start tags of blocks, lists, forms and buttons; false when `t` is none of them.
  bool BlockStart(const TToken& t);

  // The start tags of formatting elements, and of the elements that put a marker among them;
  // false when `t` is none of them.
  bool FormattingStart(const TToken& t);
  bool IsStep(const TToken& t);
  void SelectStart(const TToken& t);
  void EndSelect();
  void ResetMode();
  void ClearTo(std::initializer_list<UStringView> tags);
  void CloseCell();
  bool CloseCaption();
  void TableStart(const TToken& t);
  void EndTag(const TToken& t);
  void TableEnd(const TToken& t);
  void InBodyEnd(const TToken& t);

  UStringView in_;
  size_t pos_ = 0;
  TStreamWalk& walk_;
  TReferences references_;
  TRaw raw_ = TRaw::None;
  UString rawTag_;
  TMode mode_ = TMode::Initial;
  TQuirks quirks_ = TQuirks::Quirks;
  bool doctypeSeen_ = false;
  std::vector<TElement> stack_;
  std::vector<TFormatting> formatting_;
  uint64_t lastId_ = 0;
  uint64_t formOpen_ = 0;
  uint64_t captureTitle_ = 0;
  uint64_t captureCopyright_ = 0;
  bool titleSeen_ = false;
  bool copyrightSeen_ = false;
  bool headAgain_ = false;
  int noscripts_ = 0;
  int headNoscript_ = 0;
  int metaContainer_ = -1;
  // A line feed that comes as the very next token after `pre`, `listing` or `textarea` opens is
  // dropped; any other token (a tag, a comment, a doctype) ends the chance.
  bool skipNewline_ = false;
  bool exact_ = true;
};

}  // namespace page_text
