// The reader protocol as the pool reads a worker's answer: a sheet is read within the workbook
// reader's caps, and a frame's length is weighed before room is made for it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "worker/ReaderProtocol.h"
#include "worker/workbook/WorkbookReader.h"

namespace reader_protocol_test {

using namespace reader_protocol;

namespace {

// The payload a writer made: the frame without its length and kind.
std::string PayloadOf(TFrameWriter& frame) { return frame.Take().substr(5); }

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

}  // namespace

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
  EXPECT_FALSE(ReceiveFrame(sockets[0], frame, nullptr, (1u << 20) - 1));
  EXPECT_EQ(frame.capacity(), room);
  send(2, 0);
  EXPECT_FALSE(ReceiveFrame(sockets[0], frame, nullptr, kReadyFrameBytes));
  send(1, 1);
  EXPECT_TRUE(ReceiveFrame(sockets[0], frame, nullptr, kReadyFrameBytes));
  close(sockets[0]);
  close(sockets[1]);
}

}  // namespace reader_protocol_test
