/*
 * Saves a cleaned text into a corpus category folder, either as one file or as several parts, in
 * UTF-8 or UTF-16 text, XML or docx. Each name is built from a base name, a file counter and a sub
 * counter. SaveCorpusText runs a TSaveRun, whose Run checks the format, the template and the
 * folder. It then reads the folder's names through TCategoryListing and steps the counters past
 * taken names before writing each file beside its target and renaming it in. TCategoryListing
 * keeps case-folded names under a stat stamp, so later saves to an unchanged folder skip rereading
 * it. Write failures unwind through TStop, and the caller's counters carry over into the next
 * save.
 */
#include "corpus/CorpusSave.h"

#include "docconv/docx/DOCXTextOutput.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "corpus/IntakeKind.h"
#include "platform/Numbers.h"
#include "platform/ReplaceFile.h"
#include "platform/TextLines.h"
#include "platform/UString.h"

namespace {

// FindFileCounter stops the whole save with this message, while SaveSplitPart only leaves out the
// one part.
const UString kTooMany = u"Too many files with the same name.";

// Keeps code units from 0x20 up, except nine characters that are reserved in file names.
bool IsFileNameCharacter(char16_t c) {
  if (c < 0x20) return false;
  switch (c) {
    case u'"':
    case u'*':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'\\':
    case u'|': return false;
    default: return true;
  }
}

// Only the two plain-text kinds get the optional "<text>" and "</text>" wrapper lines.
bool IsTextKind(TOutputKind kind) {
  return kind == TOutputKind::Utf8Text || kind == TOutputKind::Utf16Text;
}

// Every kind other than Xml and Docx gets ".TXT", None included. Run stops on None before any name
// is built.
UString Extension(TOutputKind kind) {
  switch (kind) {
    case TOutputKind::Xml: return u".XML";
    case TOutputKind::Docx: return u".docx";
    default: return u".TXT";
  }
}

UString Decimal(int64_t value) { return AsciiToUtf16(std::to_string(value)); }

// Drops what XML 1.0 cannot hold: C0 controls other than TAB, LF and CR, lone surrogates and
// U+FFFE/U+FFFF. Escapes & < > always and " in attribute values.
void AppendXmlText(UString& out, UStringView text, bool attribute) {
  // A high surrogate is kept only together with the low surrogate after it, and the index then
  // moves past both. An unpaired high surrogate is dropped, and so is a low surrogate reached on
  // its own.
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 < n && IsLowSurrogate(text[i + 1])) {
        out.push_back(c);
        out.push_back(text[++i]);
      }
      continue;
    }
    if (IsLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) continue;
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"':
        if (attribute) out += u"&quot;";
        else out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
}

// Folds case with ICU, so "Text.TXT" and "text.txt" fold to the same key in the listing. The
// buffer allows three units per input unit plus 8, because folding can lengthen a string. Any ICU
// failure, a buffer that is too small included, falls back to ASCII lower-casing.
UString FoldName(UStringView name) {
  if (name.empty()) return UString();
  UString out(name.size() * 3 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    reinterpret_cast<const UChar*>(name.data()), static_cast<int32_t>(name.size()),
                    U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return AsciiLowerCase(name);
  out.resize(static_cast<size_t>(length));
  return out;
}

// The UTF-8 byte order mark EF BB BF leads the bytes when `bom` is set; WriteBuffer always sets
// it.
std::string Utf8Bytes(const UString& text, bool bom) {
  std::string bytes = bom ? std::string("\xEF\xBB\xBF") : std::string();
  AppendUtf8(bytes, text);
  return bytes;
}

// Writes UTF-16 little-endian after the FF FE mark, low byte first. For example, 'A' (0x0041)
// becomes 41 00, and a surrogate pair passes through as its two units.
std::string Utf16LeBytes(const UString& text) {
  std::string bytes;
  bytes.reserve(2 + text.size() * 2);
  bytes += "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Carries strerror's text out of WriteNewFile, so that WriteBuffer can report it and then stop the
// save.
struct TWriteError {
  std::string Reason;
};

// Writes `bytes` to a temporary file beside `target` and renames it to `target`, which must not
// exist by then (another program may have taken the name since the listing was read).
TFileWriteOutcome WriteNewFile(const std::filesystem::path& target, const std::string& bytes) {
  try {
    // A name already taken comes back as TFileWriteOutcome::NameTaken rather than an exception.
    // Only EFileWrite is turned into a TWriteError, carrying the text for its errno.
    return WriteFileBeside(target, bytes, TExistingFile::Keep);
  } catch (const EFileWrite& e) {
    throw TWriteError{std::strerror(e.Error)};
  }
}

// What tells a folder's state apart: which folder it is and when its entries last changed.
struct TFolderStamp {
  // Device and inode tell the folder itself apart, so a different folder at the same path does not
  // match. The two times, compared to the nanosecond, change when entries are added or removed.
  dev_t Device = 0;
  ino_t Inode = 0;
  timespec Modified{};
  timespec Changed{};

  bool operator==(const TFolderStamp& o) const {
    return Device == o.Device && Inode == o.Inode && Modified.tv_sec == o.Modified.tv_sec &&
           Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
           Changed.tv_nsec == o.Changed.tv_nsec;
  }
};

// A folder that stat cannot read gives no stamp, and both Refresh and BeforeWriting treat that as
// a change.
std::optional<TFolderStamp> StampOf(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return TFolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

}  // namespace

// Folded holds the case-folded names of every entry read from Folder, files and folders alike. It
// is only trusted while Stamp is set.
struct TCategoryListing::TState {
  std::filesystem::path Folder;
  // What the folder's stamp was when the names were last known to be its names; none: read the
  // folder again at the next save.
  std::optional<TFolderStamp> Stamp;
  std::unordered_set<UString> Folded;
};

TCategoryListing::TCategoryListing() : state_(std::make_unique<TState>()) {}
TCategoryListing::~TCategoryListing() = default;

// Returns at once when the folder and its stamp match the last full read. Otherwise it forgets
// everything and reads every entry again. On a read error it returns false with `error` set and no
// stamp kept, so the next call reads the folder again.
bool TCategoryListing::Refresh(const std::filesystem::path& folder, std::error_code& error) {
  // Taken before the names are read, so that a change made while they are read shows next time.
  const std::optional<TFolderStamp> now = StampOf(folder);
  if (state_->Stamp && now && *state_->Stamp == *now && state_->Folder == folder) return true;
  // Cleared before the read, so that a failed read leaves no stamp and a partial name set is never
  // taken as current.
  state_->Stamp.reset();
  state_->Folded.clear();
  state_->Folder = folder;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error))
    state_->Folded.insert(FoldName(Utf8ToUtf16(it->path().filename().native())));
  if (error) return false;
  // `now` can be empty when stat failed, which leaves the next Refresh to read the folder again.
  state_->Stamp = now;
  return true;
}

// Matching is on folded names, so a name counts as taken when any entry differs from it only in
// case.
bool TCategoryListing::Holds(UStringView name) const {
  return state_->Folded.count(FoldName(name)) != 0;
}

void TCategoryListing::BeforeWriting() {
  // A change since the names were known is another program's: not taken for this program's
  // write, it has the folder read again at the next save.
  if (!state_->Stamp) return;
  const std::optional<TFolderStamp> now = StampOf(state_->Folder);
  // A stat failure or a different stamp drops the stamp, but the names kept so far still answer
  // Holds for this save.
  if (!now || !(*now == *state_->Stamp)) state_->Stamp.reset();
}

// Also called when the rename found the name taken, so that the next try steps past it. When the
// stamp still stood, it is retaken to cover this program's own change, so that change alone does
// not force a reread.
void TCategoryListing::Written(UStringView name) {
  state_->Folded.insert(FoldName(name));
  if (state_->Stamp) state_->Stamp = StampOf(state_->Folder);
}

namespace {

// One save's state: the request, the counters and the folder's names as they stand.
class TSaveRun {
 public:
  // base_ is fitted once per save, so every name of the save uses the same cut base.
  TSaveRun(const TCorpusSaveRequest& request, TSaveCounters& counters, TCorpusSaveResult& result,
           TCategoryListing& listing)
      : r_(request),
        base_(FittedBase(request)),
        counters_(counters),
        result_(result),
        listing_(listing) {}

  void Run();

 private:
  // Ends the save with this message: whatever asked for it does not go on.
  void Stop(UString message) {
    result_.Messages.push_back(std::move(message));
    result_.Stopped = true;
  }
  bool Taken(const UString& name) const { return listing_.Holds(name); }
  // The counters are shown as decimals padded with zeros: a file counter of 7 with FilePadding 3
  // gives "007".
  UString C() const { return PadZeros(Decimal(counters_.File), r_.FilePadding); }
  UString S() const { return PadZeros(Decimal(counters_.Sub), r_.SubPadding); }
  // Stops at kCorpusCounterMax, and the callers read that value as "too many files".
  static void Step(int& counter) {
    if (counter < kCorpusCounterMax) ++counter;
  }
  bool ReadListing();
  bool FindFileCounter(bool split);
  void SaveWhole();
  void SaveSplit();
  void CollectPass(TTextLines& buffer, const std::vector<UString>& lines, int group);
  void CollectUngrouped(TTextLines& buffer, const std::vector<UString>& lines, int groups);
  // The group a marker line starts (1 to `groups`), 0 for any other line.
  int GroupOf(const UString& line, int groups) const;
  // The opening wrapper line counts toward the part's length in ClosePart.
  void OpenPart(TTextLines& buffer) const {
    buffer.Clear();
    if (r_.TextWrapper && IsTextKind(r_.Kind)) buffer.Add(u"<text>");
  }
  void ClosePart(TTextLines& buffer, int group);
  void SaveSplitPart(TTextLines& buffer, int group);
  // Writes the buffer under `name`; false when the name was taken meanwhile.
  bool WriteBuffer(TTextLines& buffer, const UString& name, const UString& logName);

  // The request's base name cut so that the longest name this save can build (both counters at
  // their widest, a group's suffix, the extension, and the suffix of the temporary file written
  // beside it) fits kMaxFileNameBytes.
  static constexpr size_t kTemporarySuffixBytes = 7;
  // room counts two underscores, both counters at their wider of maximum digits and padding, the
  // group suffix, the extension and the temporary suffix. When room reaches kMaxFileNameBytes the
  // budget falls to 1 byte. A base cut to nothing, or empty from the start, becomes "t".
  static UString FittedBase(const TCorpusSaveRequest& r) {
    const size_t counterDigits = Decimal(kCorpusCounterMax).size();
    const size_t room = 2 + std::max<size_t>(counterDigits, size_t(std::max(r.FilePadding, 0))) +
                        std::max<size_t>(counterDigits, size_t(std::max(r.SubPadding, 0))) +
                        kMaxGroupSuffixBytes + Utf16ToUtf8(Extension(r.Kind)).size() +
                        kTemporarySuffixBytes;
    const size_t budget = room < kMaxFileNameBytes ? kMaxFileNameBytes - room : 1;
    UString base = CutToUtf8Bytes(r.Base, std::min(budget, kMaxBaseNameBytes));
    return base.empty() ? UString(u"t") : base;
  }

  const TCorpusSaveRequest& r_;
  const UString base_;
  TSaveCounters& counters_;
  TCorpusSaveResult& result_;
  TCategoryListing& listing_;
  std::filesystem::path docxTemplate_;
};

// Thrown by WriteBuffer after it records its message and caught only in Run, so a failed write
// ends all remaining parts.
struct TStop {};

void TSaveRun::Run() {
  if (r_.Kind == TOutputKind::None)
    return Stop(
        u"No output format is selected. Choose UTF-8, UTF-16, docx or xml in the output "
        u"settings.");
  if (r_.Kind == TOutputKind::Docx) {
    // An empty DocxTemplate in the request means the template is found by FindDocxTemplate.
    docxTemplate_ = r_.DocxTemplate.empty() ? FindDocxTemplate() : r_.DocxTemplate;
    std::error_code exists;
    if (!std::filesystem::is_regular_file(docxTemplate_, exists))
      return Stop(u"The docx template \"empty.docx\" was not found: " +
                  Utf8ToUtf16(docxTemplate_.native()) +
                  u"\r\nReinstall the program or choose another output format.");
  }
  std::error_code ec;
  // create_directories makes missing parents too. The folder is checked again afterwards, so
  // anything short of an existing folder stops the save.
  if (!std::filesystem::is_directory(r_.CategoryFolder, ec)) {
    std::filesystem::create_directories(r_.CategoryFolder, ec);
    if (ec || !std::filesystem::is_directory(r_.CategoryFolder, ec))
      return Stop(u"Unable to create folder structure:\r\n" +
                  Utf8ToUtf16(r_.CategoryFolder.native()));
  }
  if (!ReadListing()) return;
  try {
    if (r_.Mode == TSplitMode::Whole) {
      SaveWhole();
    } else {
      // For a split save the file counter is found once, using the first part's name with a sub
      // counter of "1" padded, and all parts share it.
      if (!FindFileCounter(true)) return;
      SaveSplit();
      // A split whose every part was too short to keep writes nothing: that is no success.
      if (result_.Files.empty() && !result_.Stopped)
        Stop(u"Nothing was saved: no part of the text is longer than 10 characters.");
    }
  } catch (const TStop&) {
    result_.Stopped = true;
  }
}

// Refresh failing leaves the save stopped with the folder's path and the system's error text.
bool TSaveRun::ReadListing() {
  std::error_code ec;
  if (listing_.Refresh(r_.CategoryFolder, ec)) return true;
  Stop(u"Unable to write " + Utf8ToUtf16(r_.CategoryFolder.native()) + u": " +
       Utf8ToUtf16(ec.message()));
  return false;
}

// Steps the file counter until a free name is found. With base "t", FilePadding 2 and file counter
// 1, a split save checks "t_01_1.TXT" and, if that is taken, "t_02_1.TXT". A whole save with
// OmitFirstCounter checks "t.TXT" first and then "t_02.TXT".
bool TSaveRun::FindFileCounter(bool split) {
  const UString ext = Extension(r_.Kind);
  const UString suffix = split ? u"_" + PadZeros(u"1", r_.SubPadding) : UString();
  for (;;) {
    // The counter is left out only for whole saves, and only while the file counter is still 1.
    const bool omit = !split && r_.OmitFirstCounter && counters_.File == 1;
    const UString name = omit ? base_ + ext : base_ + u"_" + C() + suffix + ext;
    const bool exists = Taken(name);
    if (exists) Step(counters_.File);
    // A counter standing at its maximum stops the save even when the name is free.
    if (counters_.File == kCorpusCounterMax) {
      Stop(kTooMany);
      return false;
    }
    if (!exists) return true;
  }
}

// Loops because WriteBuffer returns false when the name was taken after the listing was read.
// Written has then recorded that name, so FindFileCounter steps past it.
void TSaveRun::SaveWhole() {
  for (;;) {
    if (!FindFileCounter(false)) return;
    TTextLines buffer;
    if (r_.TextWrapper && IsTextKind(r_.Kind))
      buffer.SetText(u"<text>\n\r" + r_.PreviewText + u"\n\r</text>");
    else buffer.SetText(r_.PreviewText);
    const bool omit = r_.OmitFirstCounter && counters_.File == 1;
    // logName has no extension; it is what the save's result carries besides the file name.
    const UString logName = omit ? base_ : base_ + u"_" + C();
    if (WriteBuffer(buffer, logName + Extension(r_.Kind), logName)) return;
  }
}

// Dialogue uses two groups and Grouped uses one per entry. Plain starts a new part at each line
// equal to Marker, and the marker lines themselves are not saved.
void TSaveRun::SaveSplit() {
  TTextLines preview(r_.PreviewText);
  const std::vector<UString>& lines = preview.Lines();
  TTextLines buffer;
  if (r_.Mode == TSplitMode::Dialogue || r_.Mode == TSplitMode::Grouped) {
    const int groups =
        r_.Mode == TSplitMode::Dialogue ? 2 : static_cast<int>(r_.GroupEntries.size());
    if (r_.Mode == TSplitMode::Grouped) {
      // What no group holds (the text before the first marker, all of a text no entry matched)
      // is saved as an ungrouped part is, ahead of the groups.
      OpenPart(buffer);
      CollectUngrouped(buffer, lines, groups);
      ClosePart(buffer, 0);
    }
    // Each group is one pass over all lines, so a group yields at most one part that holds all of
    // its sections in text order.
    for (int g = 1; g <= groups; ++g) {
      OpenPart(buffer);
      CollectPass(buffer, lines, g);
      ClosePart(buffer, g);
    }
    return;
  }
  OpenPart(buffer);
  for (const UString& line : lines) {
    if (line == r_.Marker) {
      ClosePart(buffer, 0);
      OpenPart(buffer);
    } else {
      buffer.Add(line);
    }
  }
  ClosePart(buffer, 0);
}

// The start line is the marker followed by the group number, so marker "###" and group 2 give
// "###2". Any other line starting with the marker ends collecting. With an empty marker, nothing
// ever ends it.
void TSaveRun::CollectPass(TTextLines& buffer, const std::vector<UString>& lines, int group) {
  const UString start = r_.Marker + Decimal(group);
  bool collecting = false;
  for (const UString& line : lines) {
    if (line == start) {
      collecting = true;
    } else if (!r_.Marker.empty() && line.starts_with(r_.Marker)) {
      collecting = false;
    } else if (collecting) {
      buffer.Add(line);
    }
  }
}

// The number must parse, lie between 1 and `groups`, and read exactly as Decimal writes it. The
// round trip rejects other spellings, such as "###02" for group 2.
int TSaveRun::GroupOf(const UString& line, int groups) const {
  if (!line.starts_with(r_.Marker)) return 0;
  const UStringView number = UStringView(line).substr(r_.Marker.size());
  int64_t group = 0;
  if (!TryParseInt(number, group) || group < 1 || group > groups) return 0;
  return Decimal(static_cast<int>(group)) == number ? static_cast<int>(group) : 0;
}

// A valid group line starts grouped lines. A marker line of no valid group ends them, and the
// lines after it count as ungrouped again. Marker lines themselves are never added.
void TSaveRun::CollectUngrouped(TTextLines& buffer, const std::vector<UString>& lines, int groups) {
  bool grouped = false;
  for (const UString& line : lines) {
    if (GroupOf(line, groups) > 0) grouped = true;
    else if (!r_.Marker.empty() && line.starts_with(r_.Marker)) grouped = false;
    else if (!grouped) buffer.Add(line);
  }
}

// The length counts the lines plus two for each break between them. "<text>" and "abc" give 6 + 3
// + 2 = 11 and are saved, while "<text>" and "ab" give 10 and are left out.
void TSaveRun::ClosePart(TTextLines& buffer, int group) {
  size_t length = buffer.Empty() ? 0 : 2 * (buffer.Count() - 1);  // the CR LF between lines
  for (const UString& line : buffer.Lines()) length += line.size();
  // Parts of 10 characters or fewer (an opening wrapper line and line breaks counted) are left out.
  if (length > 10) SaveSplitPart(buffer, group);
  // Cleared whether or not the part was saved, so the next part starts empty.
  buffer.Clear();
}

void TSaveRun::SaveSplitPart(TTextLines& buffer, int group) {
  // The closing wrapper is added after the length check, so it never counts toward the 10
  // characters.
  if (r_.TextWrapper && IsTextKind(r_.Kind)) buffer.Add(u"</text>");
  // A grouped save's part of no group (0) is named as an ungrouped part is.
  const UString suffix = r_.Mode == TSplitMode::Grouped && group > 0
                             ? GroupSuffix(static_cast<size_t>(group - 1) < r_.GroupEntries.size()
                                               ? UStringView(r_.GroupEntries[group - 1])
                                               : UStringView(),
                                           group)
                             : UString();
  const UString ext = Extension(r_.Kind);
  for (;;) {
    UString name;
    // The inner loop steps the sub counter past taken names. The outer loop tries again when the
    // write finds the name taken meanwhile.
    for (;;) {
      name = base_ + u"_" + C() + u"_" + S() + suffix;
      const bool exists = Taken(name + ext);
      if (exists) Step(counters_.Sub);
      if (counters_.Sub == kCorpusCounterMax) {
        // This part is left out; the others are still saved.
        result_.Messages.push_back(kTooMany);
        return;
      }
      if (!exists) break;
    }
    if (WriteBuffer(buffer, name + ext, name)) break;
  }
  // The sub counter moves on after each written part, so the next part tries the next number.
  Step(counters_.Sub);
}

bool TSaveRun::WriteBuffer(TTextLines& buffer, const UString& name, const UString& logName) {
  if (r_.Kind == TOutputKind::Xml) {
    // Only Id is always written, and Title, Author and Genre only when they are set. All of them
    // are escaped for an attribute, and the tag ends with a space before ">".
    UString tag = u"<text id=\"" + EncodeXmlValue(r_.Xml.Id) + u"\" ";
    if (r_.Xml.Title) tag += u"title=\"" + EncodeXmlValue(*r_.Xml.Title) + u"\" ";
    if (r_.Xml.Author) tag += u"author=\"" + EncodeXmlValue(*r_.Xml.Author) + u"\" ";
    if (r_.Xml.Genre) tag += u"genre=\"" + EncodeXmlValue(*r_.Xml.Genre) + u"\" ";
    tag += u">";
    // The body is text: only the paragraph marker lines stay markup.
    UString body;
    for (size_t i = 0; i < buffer.Count(); ++i) {
      if (i) body += u"\r\n";
      if (buffer[i] == kParagraphMark) body += buffer[i];
      else AppendXmlText(body, buffer[i], false);
    }
    buffer.SetText(tag + u"\n\r" + body + u"\n\r</text>");
  }
  const UString text = buffer.Text();
  // The UTF-16 name becomes UTF-8 bytes for the native path.
  const std::filesystem::path path = r_.CategoryFolder / std::filesystem::path(Utf16ToUtf8(name));
  std::string bytes;
  if (r_.Kind == TOutputKind::Docx) {
    std::vector<UString> lines;
    lines.reserve(buffer.Count());
    for (size_t i = 0; i < buffer.Count(); ++i) lines.push_back(buffer[i]);
    try {
      // Any std::exception from packaging is reported with the path and ends the save through
      // TStop.
      const std::vector<uint8_t> package = TextAsDocxBytes(lines, r_.ParagraphTags, docxTemplate_);
      bytes.assign(package.begin(), package.end());
    } catch (const std::exception& e) {
      result_.Messages.push_back(u"Unable to write " + Utf8ToUtf16(path.native()) + u": " +
                                 Utf8ToUtf16(e.what()));
      throw TStop{};
    }
  } else {
    // Xml and UTF-8 text are both written as UTF-8 with a byte order mark.
    bytes = r_.Kind == TOutputKind::Utf16Text ? Utf16LeBytes(text) : Utf8Bytes(text, true);
  }
  try {
    // BeforeWriting runs before the write and Written after it, so the stamp retaken afterwards
    // covers only this write's change.
    listing_.BeforeWriting();
    // A taken name is recorded and false returned, so the caller builds the next name.
    if (WriteNewFile(path, bytes) == TFileWriteOutcome::NameTaken) {
      listing_.Written(name);
      return false;
    }
  } catch (const TWriteError& e) {
    result_.Messages.push_back(u"Unable to write " + Utf8ToUtf16(path.native()) + u": " +
                               Utf8ToUtf16(e.Reason));
    throw TStop{};
  }
  listing_.Written(name);
  // The counts are taken from the buffer's text, which for XML includes the tag and escaped
  // entities.
  result_.Files.push_back({name, logName, path, CountSavedText(text)});
  return true;
}

}  // namespace

// Dialogue wins over everything else. GroupMatches matters only together with SplitFiles, and
// Ebook with Chapters splits plainly even without SplitFiles.
TSplitMode ChooseSplitMode(const TSplitOptions& o) {
  if (o.Dialogue) return TSplitMode::Dialogue;
  if (o.SplitFiles && o.GroupMatches) return TSplitMode::Grouped;
  if ((o.Ebook && o.Chapters) || o.SplitFiles) return TSplitMode::Plain;
  return TSplitMode::Whole;
}

TCorpusSaveResult SaveCorpusText(const TCorpusSaveRequest& request, TSaveCounters& counters,
                                 TCategoryListing* listing) {
  TCorpusSaveResult result;
  TCategoryListing once;
  // With no listing given, a temporary one reads the folder for this save alone. A listing kept
  // across saves lets an unchanged folder skip the reread.
  TSaveRun(request, counters, result, listing ? *listing : once).Run();
  return result;
}

// Pads with leading zeros, so "7" with 3 digits gives "007". A digits value of zero or less, or
// text already that long, leaves the text unchanged.
UString PadZeros(UStringView text, int digits) {
  UString out(text);
  if (digits > 0 && out.size() < static_cast<size_t>(digits))
    out.insert(0, static_cast<size_t>(digits) - out.size(), u'0');
  return out;
}

UString FileNameCharacters(UStringView text) {
  UString out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (IsFileNameCharacter(c)) out.push_back(c);
  return out;
}

// Takes the first candidate that stays non-empty after filtering and is not "." or "..". If none
// does, the base is "text".
UString CorpusBaseName(std::initializer_list<UStringView> candidates) {
  for (UStringView candidate : candidates) {
    UString name = FileNameCharacters(candidate);
    if (!name.empty() && name != u"." && name != u"..") return name;
  }
  return u"text";
}

UString GroupSuffix(UStringView entry, int group) {
  const UString valid = FileNameCharacters(entry);
  if (valid.empty() && !entry.empty()) return u"_" + Decimal(group);
  return CutToUtf8Bytes(u"_" + valid, kMaxGroupSuffixBytes);
}

// Counts UTF-8 widths without encoding: 1, 2 or 3 bytes per unit, or 4 for a surrogate pair, which
// is never split. "aé€" with a maximum of 5 keeps "aé", since € would bring the total to 6.
UString CutToUtf8Bytes(UStringView text, size_t maxBytes) {
  size_t bytes = 0, end = 0;
  while (end < text.size()) {
    const char16_t c = text[end];
    const bool pair = IsHighSurrogate(c) && end + 1 < text.size() && IsLowSurrogate(text[end + 1]);
    const size_t width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (bytes + width > maxBytes) break;
    bytes += width;
    end += pair ? 2 : 1;
  }
  return UString(text.substr(0, end));
}

// Characters counts all but space, CR and LF. Words counts spaces that follow a non-blank, so "a b
// c" gives 3 characters and 2 words.
TTextCounts CountSavedText(UStringView text) {
  TTextCounts counts;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!blank(c)) ++counts.Characters;
    else if (c == u' ' && (i == 0 || !blank(text[i - 1]))) ++counts.Words;
  }
  return counts;
}

UString EncodeXmlValue(UStringView value) {
  UString out;
  out.reserve(value.size());
  AppendXmlText(out, value, true);
  return out;
}

// Column 0 names the source: the identity for clipboard text, the URL for web text, and the file
// name otherwise. Column 1 holds the identity only for web text that differs from its URL, and
// column 2 stays empty for clipboard text.
std::array<UString, 12> CorpusLogRow(const TLogRowSource& s, const TSavedFile& file) {
  std::array<UString, 12> row;
  if (s.IntakeKind == apClipboard) {
    row[0] = s.Identity;
  } else if (s.IntakeKind == apWebText) {
    row[0] = s.LastUrl;
    if (s.Identity != s.LastUrl) row[1] = s.Identity;
    row[2] = s.LastDomainFolder;
  } else {
    row[0] = s.LastFileName;
    row[2] = s.LastDomainFolder;
  }
  row[3] = s.Category;
  row[4] = file.Name;
  row[5] = s.TextMetadata;
  row[6] = s.ProducerMetadata;
  row[7] = Decimal(file.Counts.Characters);
  row[8] = Decimal(file.Counts.Words);
  row[9] = s.LoadTime;
  row[10] = s.SaveTime;
  row[11] = Utf8ToUtf16(file.Path.native());
  return row;
}
