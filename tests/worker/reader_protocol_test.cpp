// The reader protocol as the pool reads a worker's answer: what reading a frame makes is charged
// before it is read, a sheet is read within the workbook reader's caps, and a frame's length is
// weighed before room is made for it; the frames of a fixed size as they are written and read,
// and the descriptors that go with a frame as they are received.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ListMetadata.h"
#include "corpus/PageText.h"
#include "corpus/SiteMapParse.h"
#include "worker/ReaderProtocol.h"
#include "worker/workbook/WorkbookReader.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_TEST_ASAN 1
#endif
#endif
#ifdef QUORLIN_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace reader_protocol_test {

using namespace reader_protocol;

namespace {

// The heap in use: as the allocator counts it (its blocks whole), or under the address sanitizer
// the bytes asked for.
int64_t HeapInUse() {
#ifdef QUORLIN_TEST_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

// Freed blocks the allocator keeps for reuse still count as in use.
constexpr int64_t kSlack = int64_t{1} << 20;

// The payload a writer made: the frame without its length and kind.
std::string PayloadOf(TFrameWriter& frame) { return frame.Take().substr(5); }

// What the pool holds of one answer, read as it reads each kind.
struct TAnswer {
  std::vector<UString> Lines;
  TLoadResult Load;
  TListMetadata Metadata;
  TPageText Page;
  std::vector<TSheet> Sheets;
  TWorkbookUse Used;
  TSitemapLocs Locs;
  UString Failure;
  std::optional<std::vector<uint8_t>> Font;

  void Read(TFrame kind, std::string_view payload) {
    TFrameReader frame(payload);
    switch (kind) {
      case TFrame::Lines: ReadLines(frame, Lines); break;
      case TFrame::LoadResult: ReadLoadResult(frame, Load); break;
      case TFrame::Metadata: Metadata = ReadMetadata(frame); break;
      case TFrame::PageResult: ReadPageResult(frame, Page); break;
      case TFrame::Sheet: Sheets.push_back(ReadSheet(frame, Used)); break;
      case TFrame::SitemapResult: Locs = ReadSitemapAnswer(frame, std::move(Lines)); break;
      case TFrame::Failure: Failure = ReadFailure(frame); break;
      case TFrame::Font: Font = ReadFont(frame); break;
      default: FAIL() << "not an answer";
    }
  }
};

// A Sheet payload by hand: its name, its table of texts, then the rows, each a count of cells and
// those cells' bytes.
struct TCraftedSheet {
  std::vector<UString> Texts;
  uint32_t Rows = 0;
  uint32_t CellsPerRow = 0;
  uint8_t Kind = static_cast<uint8_t>(TSheetCellKind::Text);
  uint32_t Text = 0;        // each cell's index into the table
  bool EachItsOwn = false;  // each cell names the table's next text instead
  UString Comment;
  // Counts that say more than follows them.
  std::optional<uint32_t> TextCount, RowCount;

  std::string Payload() const {
    TFrameWriter frame(TFrame::Sheet);
    frame.Text(u"Sheet1").U32(TextCount.value_or(static_cast<uint32_t>(Texts.size())));
    for (const UString& text : Texts) frame.Text(text);
    frame.U32(RowCount.value_or(Rows));
    for (uint32_t r = 0; r < Rows; ++r) {
      frame.U32(CellsPerRow);
      for (uint32_t c = 0; c < CellsPerRow; ++c) {
        const uint32_t text = EachItsOwn ? (r * CellsPerRow + c) % Texts.size() + 1 : Text;
        frame.U8(Kind).U32(text).I64(0).Text(Comment).U32(0);
      }
    }
    return PayloadOf(frame);
  }
};

std::string LinesPayload(uint32_t count, size_t units, std::optional<uint32_t> said = {}) {
  TFrameWriter frame(TFrame::Lines);
  StartLines(frame);
  const UString line(units, u'x');
  for (uint32_t i = 0; i < count; ++i) AddLine(frame, line);
  EndLines(frame, said.value_or(count));
  return PayloadOf(frame);
}

struct TFrameCase {
  const char* What;
  TFrame Kind;
  std::string Payload;
  bool Refused;
};

}  // namespace

// Each frame a worker could send is either refused before it makes room, or charged at least
// what reading it makes.
TEST(ReaderProtocol, AFrameIsRefusedOrChargedAtLeastWhatItsReadingMakes) {
  TLoadResult load;
  load.BaseName = UString(1000, u'b');
  load.Reason = UString(4 << 20, u'r');
  TFrameWriter loadFrame(TFrame::LoadResult);
  WriteLoadResult(loadFrame, load);
  TFrameWriter fontFrame(TFrame::Font);
  WriteFont(fontFrame, std::vector<uint8_t>(10 << 20, 7));
  TSheet notes;
  notes.Rows.assign(1000, std::vector<TSheetCell>(100));
  for (auto& row : notes.Rows)
    for (TSheetCell& cell : row) cell.Comment = u"a note of some length";
  TFrameWriter notesFrame(TFrame::Sheet);
  WriteSheet(notesFrame, notes);

  TCraftedSheet emptyRows;
  emptyRows.Rows = 8000000;
  TCraftedSheet rowsAtCap;
  rowsAtCap.Rows = kMaxSheetRows;
  TCraftedSheet emptyTexts;
  emptyTexts.Texts.assign(8000000, UString());
  TCraftedSheet shortTexts;
  shortTexts.Texts.assign(250000, u"x");
  shortTexts.Rows = 500;
  shortTexts.CellsPerRow = 500;
  shortTexts.EachItsOwn = true;
  TCraftedSheet textsSaid;
  textsSaid.TextCount = 0xFFFFFFFF;
  TCraftedSheet rowsSaid;
  rowsSaid.RowCount = 1000;
  TCraftedSheet cellsSaid;
  cellsSaid.Rows = 1;
  cellsSaid.CellsPerRow = 1;
  std::string cellsSaidPayload = cellsSaid.Payload();
  // The row's count of cells, after the name, the empty table and the count of rows.
  const uint32_t manyCells = kMaxSheetColumns;
  std::memcpy(cellsSaidPayload.data() + 4 + 12 + 4 + 4, &manyCells, 4);

  std::vector<TFrameCase> cases;
  cases.push_back({"8 million empty rows", TFrame::Sheet, emptyRows.Payload(), true});
  cases.push_back({"empty rows up to the cap", TFrame::Sheet, rowsAtCap.Payload(), false});
  cases.push_back({"8 million empty texts", TFrame::Sheet, emptyTexts.Payload(), true});
  cases.push_back(
      {"a quarter million one-unit texts, each named", TFrame::Sheet, shortTexts.Payload(), false});
  cases.push_back({"cells with notes", TFrame::Sheet, PayloadOf(notesFrame), false});
  cases.push_back({"a huge count of texts", TFrame::Sheet, textsSaid.Payload(), true});
  cases.push_back({"a huge count of rows", TFrame::Sheet, rowsSaid.Payload(), true});
  cases.push_back({"more cells than the row holds", TFrame::Sheet, cellsSaidPayload, true});
  cases.push_back({"a huge count of lines", TFrame::Lines, LinesPayload(1, 3, 0xFFFFFFFF), true});
  cases.push_back({"a million empty lines", TFrame::Lines, LinesPayload(1000000, 0), false});
  cases.push_back({"short lines", TFrame::Lines, LinesPayload(250000, 9), false});
  cases.push_back({"a line of 100 MB", TFrame::Lines, LinesPayload(1, 50 << 20), false});
  cases.push_back({"a load's long reason", TFrame::LoadResult, PayloadOf(loadFrame), false});
  cases.push_back({"a font of 10 MB", TFrame::Font, PayloadOf(fontFrame), false});

  for (const TFrameCase& frame : cases) {
    SCOPED_TRACE(frame.What);
    const int64_t charged = MemoryMadeByReading(frame.Kind, frame.Payload);
    const int64_t before = HeapInUse();
    TAnswer answer;
    if (frame.Refused) {
      EXPECT_THROW(answer.Read(frame.Kind, frame.Payload), EProtocol);
      EXPECT_LT(HeapInUse() - before, kSlack);
    } else {
      answer.Read(frame.Kind, frame.Payload);
      const int64_t made = HeapInUse() - before;
      EXPECT_GE(charged + kSlack, made);
      // Big enough that the slack does not hide the charge.
      EXPECT_GT(made, 4 * kSlack);
    }
  }
}

// The lines of an answer come in many frames, the vector they go to growing by doubling: the
// frames' charges together hold what the answer makes, a site map's split of its lines into
// page and site-map addresses included.
TEST(ReaderProtocol, AnAnswerOfManyFramesMakesNoMoreThanItsFramesCharge) {
  // 65 frames of lines: the vector's room doubled to nearly twice the lines.
  const std::string lines = LinesPayload(10000, 0);
  TFrameWriter result(TFrame::SitemapResult);
  TSitemapLocs locs;
  locs.Urls.assign(325000, UString());
  locs.Sitemaps.assign(325000, UString());
  (void)WriteSitemapAnswer(result, std::move(locs));
  const std::string end = PayloadOf(result);

  const int64_t before = HeapInUse();
  TAnswer answer;
  int64_t charged = 0;
  for (int frame = 0; frame < 65; ++frame) {
    charged += MemoryMadeByReading(TFrame::Lines, lines);
    answer.Read(TFrame::Lines, lines);
    EXPECT_LE(answer.Lines.capacity(), 2 * answer.Lines.size());
  }
  charged += MemoryMadeByReading(TFrame::SitemapResult, end);
  answer.Read(TFrame::SitemapResult, end);
  ASSERT_EQ(answer.Locs.Urls.size(), 325000u);
  ASSERT_EQ(answer.Locs.Sitemaps.size(), 325000u);
  EXPECT_GE(charged + kSlack, HeapInUse() - before);
}

// The workbook reader's caps hold where the pool reads a sheet: over all the sheets of one
// answer (what the earlier sheets used is given), counted as the reader counts.
TEST(ReaderProtocol, ASheetIsReadWithinTheWorkbookCaps) {
  constexpr uint8_t kText = static_cast<uint8_t>(TSheetCellKind::Text);
  constexpr uint8_t kNumber = static_cast<uint8_t>(TSheetCellKind::Number);
  struct TCase {
    const char* What;
    TWorkbookUse Used;
    TCraftedSheet Sheet;
    bool Refused;
  };
  auto rows = [](uint32_t count, uint32_t cellsPerRow, UString comment = {}) {
    TCraftedSheet sheet;
    sheet.Rows = count;
    sheet.CellsPerRow = cellsPerRow;
    sheet.Comment = std::move(comment);
    return sheet;
  };
  // A row of `cells` cells of `kind`, each naming the table's one text.
  auto named = [](UString text, uint8_t kind, uint32_t cells) {
    TCraftedSheet sheet;
    sheet.Texts = {std::move(text)};
    sheet.Rows = 1;
    sheet.CellsPerRow = cells;
    sheet.Kind = kind;
    sheet.Text = 1;
    return sheet;
  };
  auto cellsUsed = [](size_t cells) {
    TWorkbookUse used;
    used.Cells = cells;
    return used;
  };
  auto textUsed = [](size_t chars) {
    TWorkbookUse used;
    used.TextChars = chars;
    return used;
  };
  const TCase cases[] = {
      {"rows up to the sheet's cap", {}, rows(kMaxSheetRows, 0), false},
      {"a row past the sheet's cap", {}, rows(kMaxSheetRows + 1, 0), true},
      {"columns up to the cap", {}, rows(1, kMaxSheetColumns), false},
      {"a column past the cap", {}, rows(1, kMaxSheetColumns + 1), true},
      // Each row counts as a cell, as the reader counts it.
      {"cells up to the workbook's cap", cellsUsed(kMaxWorkbookCells - 11), rows(1, 10), false},
      {"a cell past the workbook's cap", cellsUsed(kMaxWorkbookCells - 10), rows(1, 10), true},
      // A text is counted once a sheet, however many cells name it.
      {"text up to the workbook's cap", textUsed(kMaxWorkbookTextChars - 6),
       named(u"abcdef", kText, 3), false},
      {"text past the workbook's cap", textUsed(kMaxWorkbookTextChars - 5),
       named(u"abcdef", kText, 1), true},
      {"a number's text, which is not counted", textUsed(kMaxWorkbookTextChars),
       named(u"123.5", kNumber, 1), false},
      {"a number of a long text", {}, named(UString(33, u'1'), kNumber, 1), true},
      {"notes past the workbook's cap", textUsed(kMaxWorkbookTextChars - 7), rows(1, 2, u"note"),
       true},
  };
  for (const TCase& sheet : cases) {
    SCOPED_TRACE(sheet.What);
    const std::string payload = sheet.Sheet.Payload();
    TFrameReader frame(payload);
    TWorkbookUse used = sheet.Used;
    if (sheet.Refused) {
      EXPECT_THROW(ReadSheet(frame, used), EProtocol);
    } else {
      EXPECT_NO_THROW(ReadSheet(frame, used));
    }
  }
}

// A frame's length is weighed before room is made for it, and room is made for that length, not
// twice what the string had.
TEST(ReaderProtocol, AFramesLengthIsWeighedBeforeRoomIsMade) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  auto send = [&](uint32_t length, size_t sent) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    bytes.append(sent, 'x');
    ASSERT_TRUE(SendAll(sockets[1], bytes));
  };
  std::string frame;
  send(1000, 1000);
  ASSERT_TRUE(ReceiveFrame(sockets[0], frame));
  EXPECT_EQ(frame.size(), 1000u);
  send(1500, 1500);
  ASSERT_TRUE(ReceiveFrame(sockets[0], frame));
  EXPECT_EQ(frame.size(), 1500u);
  EXPECT_LT(frame.capacity(), 2000u);

  // Only its length is sent: a frame refused on it is not waited for.
  const size_t room = frame.capacity();
  send(1u << 20, 0);
  EXPECT_FALSE(ReceiveFrame(sockets[0], frame, (1u << 20) - 1));
  EXPECT_EQ(frame.capacity(), room);
  send(2, 0);
  EXPECT_FALSE(ReceiveFrame(sockets[0], frame, kReadyFrameBytes));
  send(1, 1);
  EXPECT_TRUE(ReceiveFrame(sockets[0], frame, kReadyFrameBytes));
  close(sockets[0]);
  close(sockets[1]);
}

namespace {

std::string_view BytesOf(const auto& frame) { return {frame.data(), frame.size()}; }

// A frame with its length field said again as `length` and its kind as `kind`.
template <class T>
T Altered(T frame, uint32_t length, TFrame kind) {
  std::memcpy(frame.data(), &length, 4);
  frame[4] = static_cast<char>(kind);
  return frame;
}

}  // namespace

// The frames of the template and of a reading's start and end are laid out as any frame is
// (the pool reads Started and Ended among a reading's frames), read back as written, and
// refused in any other size or kind.
TEST(ReaderProtocol, TheFixedFramesAreReadAsWrittenAndRefusedOtherwise) {
  EXPECT_TRUE(ReadReady(WriteReady()));
  EXPECT_EQ(BytesOf(WriteReady()), TFrameWriter(TFrame::Ready).Bytes());
  EXPECT_FALSE(ReadReady(Altered(WriteReady(), 2, TFrame::Ready)));
  EXPECT_FALSE(ReadReady(Altered(WriteReady(), 1, TFrame::Started)));

  for (const bool withDocument : {false, true}) {
    const TForkFrame frame = WriteFork({withDocument});
    EXPECT_EQ(BytesOf(frame), TFrameWriter(TFrame::Fork).Bool(withDocument).Bytes());
    const std::optional<TForkOrder> order = ReadFork(frame);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->WithDocument, withDocument);
    EXPECT_EQ(order->Descriptors(), withDocument ? 3u : 2u);
    EXPECT_FALSE(ReadFork(Altered(frame, 3, TFrame::Fork)));
    EXPECT_FALSE(ReadFork(Altered(frame, 2, TFrame::Ready)));
  }

  EXPECT_EQ(BytesOf(WriteStarted()), TFrameWriter(TFrame::Started).Bytes());
  TFrameReader empty("");
  EXPECT_NO_THROW(ReadStarted(empty));
  TFrameReader carrying("x");
  EXPECT_THROW(ReadStarted(carrying), EProtocol);

  const TEnded ends[] = {{0, 0}, {SIGKILL, 0}, {0x7f00, 0}, {0, EAGAIN}, {-1, -1}};
  for (const TEnded& ended : ends) {
    const TEndedFrame frame = WriteEnded(ended);
    TFrameWriter general(TFrame::Ended);
    general.U32(static_cast<uint32_t>(ended.Status)).U32(static_cast<uint32_t>(ended.Error));
    EXPECT_EQ(BytesOf(frame), general.Bytes());
    TFrameReader payload(BytesOf(frame).substr(5));
    EXPECT_EQ(ReadEnded(payload), ended);
  }
  const std::string payload(BytesOf(WriteEnded({1, 2})).substr(5));
  for (const std::string& other : {payload.substr(0, 7), payload + "x"}) {
    TFrameReader frame(other);
    EXPECT_THROW(ReadEnded(frame), EProtocol) << other.size() << " bytes";
  }
}

namespace {

// The descriptors this process holds.
size_t OpenDescriptors() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The file a descriptor is open on, as the kernel names it.
std::pair<dev_t, ino_t> FileOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return {};
  return {status.st_dev, status.st_ino};
}

}  // namespace

// A frame's descriptors arrive in the order they were sent, close-on-exec, with the sender's id;
// those past the room the receiver keeps are closed, and so is every one of a message cut short.
TEST(ReaderProtocol, DescriptorsGoWithAFrameAndThoseNotKeptAreClosed) {
  struct TCase {
    const char* What;
    size_t Sent;
    size_t Room;
    size_t Kept;
    bool Cut;
  };
  const TCase cases[] = {
      {"all kept", 3, 3, 3, false},
      {"more than kept", 3, 1, 1, false},
      {"none kept", 2, 0, 0, false},
      {"more than the message's room", kMaxPassedDescriptors + 8, 3, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const int on = 1;
    ASSERT_EQ(setsockopt(sockets[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on), 0);
    // Each descriptor sent is a pipe's end of its own, so that each is told from the others.
    std::vector<int> sent;
    for (size_t i = 0; i < c.Sent; ++i) {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      close(ends[1]);
      sent.push_back(ends[0]);
    }
    const std::string frame = TFrameWriter(TFrame::Fork).Bool(true).Take();
    if (c.Sent <= kMaxPassedDescriptors) {
      ASSERT_EQ(SendWithDescriptors(sockets[1], frame, sent), 0);
    } else {
      // More than the sender sends: written by hand.
      iovec data{const_cast<char*>(frame.data()), frame.size()};
      std::vector<char> control(CMSG_SPACE(sent.size() * sizeof(int)));
      msghdr message{};
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sent.size() * sizeof(int));
      std::memcpy(CMSG_DATA(header), sent.data(), sent.size() * sizeof(int));
      ASSERT_EQ(sendmsg(sockets[1], &message, 0), static_cast<ssize_t>(frame.size()));
    }
    const size_t before = OpenDescriptors();
    std::string received(frame.size(), '\0');
    std::vector<int> kept(c.Room, -1);
    const TReceived got = ReceiveWithDescriptors(sockets[0], received, MSG_WAITALL, kept);
    EXPECT_EQ(got.Bytes, static_cast<ssize_t>(frame.size()));
    EXPECT_EQ(received, frame);
    EXPECT_EQ(got.From, getpid());
    EXPECT_EQ(got.Cut, c.Cut);
    EXPECT_EQ(got.Descriptors, c.Cut ? 0 : c.Sent);
    EXPECT_EQ(OpenDescriptors(), before + c.Kept);
    for (size_t i = 0; i < c.Kept; ++i) {
      EXPECT_EQ(FileOf(kept[i]), FileOf(sent[i])) << "descriptor " << i;
      EXPECT_TRUE(fcntl(kept[i], F_GETFD) & FD_CLOEXEC) << "descriptor " << i;
      close(kept[i]);
    }
    for (size_t i = c.Kept; i < c.Room; ++i) EXPECT_EQ(kept[i], -1);
    for (const int fd : sent) close(fd);
    close(sockets[0]);
    close(sockets[1]);
  }
}

}  // namespace reader_protocol_test
