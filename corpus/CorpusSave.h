// Saving the previewed text into a category folder, without the window: the file names with their
// counters and collision handling, the split into parts at new-text markers, the text and XML
// output, the character and word counts, and the log row of each file written. The window
// gathers the settings from its controls, runs one save and then shows what the result says.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/UString.h"

// Highest value of the file counter and of the sub-counter; a counter that stands at it stops
// the save (the file counter) or the part (the sub-counter).
constexpr int kCorpusCounterMax = 100000;

enum class TOutputKind { None, Utf8Text, Utf16Text, Docx, Xml };

// How a text with new-text markers is cut into parts; Whole saves it as one file.
enum class TSplitMode { Whole, Dialogue, Grouped, Plain };

// The options that decide the split mode.
struct TSplitOptions {
  bool Ebook = false;         // "Activate eBook Settings"
  bool Chapters = false;      // "Split text into chapters"
  bool Dialogue = false;      // "Split quotes and dialogue from narrative"
  bool SplitFiles = false;    // "Split files"
  bool GroupMatches = false;  // "Group matches together"
};

// The dialogue split is saved as split whenever the dialogue step ran (it runs on its own
// option), chapters only with the ebook settings, and grouping only while files are split.
TSplitMode ChooseSplitMode(const TSplitOptions& options);

// The XML start tag's metadata; an absent value is not written as an attribute.
struct TXmlMetadata {
  UString Id;  // always written, also empty
  std::optional<UString> Title;
  std::optional<UString> Author;
  std::optional<UString> Genre;
};

struct TCorpusSaveRequest {
  std::filesystem::path CategoryFolder;  // created with its parents when missing
  UString Base;                          // already chosen; see CorpusBaseName
  UString PreviewText;                   // lines separated by CR LF, a lone CR or a lone LF
  UString Marker;                        // the new-text marker line
  TSplitMode Mode = TSplitMode::Whole;
  std::vector<UString> GroupEntries;  // the file-splitting entries, one group each
  TOutputKind Kind = TOutputKind::Utf8Text;
  bool TextWrapper = false;   // "Add <text> wrapper" (text kinds only)
  bool ParagraphTags = true;  // "Finally, add <p/> tags": docx paragraphs end only at "<p/>" lines
  std::filesystem::path DocxTemplate;  // the docx kind's template; empty: FindDocxTemplate()
  bool OmitFirstCounter = true;        // "Omit _001 for first file"
  int FilePadding = 3;
  int SubPadding = 3;
  TXmlMetadata Xml;
};

// The spin boxes' counters; the save moves them and the caller shows them again.
struct TSaveCounters {
  int File = 1;
  int Sub = 1;
};

struct TTextCounts {
  int64_t Characters = 0;
  int64_t Words = 0;
};

struct TSavedFile {
  UString Name;     // the file name written, extension included
  UString LogName;  // the name without its extension, as the save log lists it
  std::filesystem::path Path;
  TTextCounts Counts;
};

struct TCorpusSaveResult {
  std::vector<TSavedFile> Files;  // in the order written
  // Messages to show in order: counter limits, refusals and the failure that stopped the save.
  std::vector<UString> Messages;
  // The save ended early (refused, folder or counter limit, write failure): whatever asked for
  // it must not go on. Files written before the stop are in Files.
  bool Stopped = false;
};

// The names a category folder holds, folded for comparison without regard to case, kept from one
// save to the next so that finding a free name costs the same in a full folder as in an empty one.
// The folder is read again whenever it is not the one read last or its modification stamp differs
// from the one the last save left; the names a save writes are added as it writes them, and the
// stamp after a write is kept only when the folder was as last seen just before it. A file
// another program adds in the same clock tick as one of ours may go unseen until the folder next
// changes: it is never replaced all the same, as each write refuses a name that is taken.
class TCategoryListing {
 public:
  TCategoryListing();
  ~TCategoryListing();
  TCategoryListing(const TCategoryListing&) = delete;
  TCategoryListing& operator=(const TCategoryListing&) = delete;

  // Brings the names up to date with `folder`; false, with the reason, when it cannot be read.
  bool Refresh(const std::filesystem::path& folder, std::error_code& error);
  // Whether the folder holds `name` without regard to case.
  bool Holds(UStringView name) const;
  // Called right before each write: when the folder changed since its names were known (another
  // program's change), the folder is read again at the next save.
  void BeforeWriting();
  // A name this program has just written, or found taken as it wrote: held from now on, and,
  // unless BeforeWriting found the folder changed, the folder's present stamp taken as what this
  // program left, so the next save need not read it.
  void Written(UStringView name);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Runs one save. Never replaces an existing file: names are tested without regard to case
// against the folder's names, and each file is written to a temporary file that is then renamed
// to a name that must still be free. `listing` keeps the folder's names between saves into it;
// without one the folder is read for this save alone. Raises nothing for file-system failures;
// they end the save with "Unable to write <path>: <reason>".
TCorpusSaveResult SaveCorpusText(const TCorpusSaveRequest& request, TSaveCounters& counters,
                                 TCategoryListing* listing = nullptr);

// The longest file name the file system takes, in bytes of its encoding (UTF-8).
constexpr size_t kMaxFileNameBytes = 255;
// What a save's base name may take of it: the rest is room for the counters, a group's suffix and
// the extension.
constexpr size_t kMaxBaseNameBytes = 160;
// Longest group suffix in a file name, in UTF-8 bytes.
constexpr size_t kMaxGroupSuffixBytes = 48;

// `text` cut after whole characters to at most `maxBytes` bytes of UTF-8.
UString CutToUtf8Bytes(UStringView text, size_t maxBytes);

// "0" put before `text` until it is at least `digits` long.
UString PadZeros(UStringView text, int digits);

// The name the save builds from: the first candidate that still names something once reduced
// to the characters a file name can hold, else "text". "." and ".." never qualify. The save cuts
// it to kMaxBaseNameBytes (and further when wide counters leave less room).
UString CorpusBaseName(std::initializer_list<UStringView> candidates);

// `text` without the characters file names cannot hold on common systems: U+0000..U+001F and
// " * / : < > ? \ |.
UString FileNameCharacters(UStringView text);

// The suffix of a grouped part: "_" + the entry, reduced to valid characters when it holds
// others, "_" + the group number when none is valid; at most kMaxGroupSuffixBytes.
UString GroupSuffix(UStringView entry, int group);

// Characters that are not a space, CR or LF, and spaces that follow a character that is not one
// (so a word ending a line is not counted).
TTextCounts CountSavedText(UStringView text);

// An attribute value for the XML start tag: & < > " escaped, characters XML cannot hold dropped.
UString EncodeXmlValue(UStringView value);

// The corpus log's twelve columns for one file written.
struct TLogRowSource {
  int IntakeKind = 0;  // the intake timer's tag: clipboard, web text or file
  UString Identity;    // pasted-text identity, or the address a page finished loading at
  UString LastUrl;
  UString LastFileName;
  UString LastDomainFolder;
  UString Category;
  UString TextMetadata;
  UString ProducerMetadata;
  UString LoadTime;
  UString SaveTime;
};
std::array<UString, 12> CorpusLogRow(const TLogRowSource& source, const TSavedFile& file);
