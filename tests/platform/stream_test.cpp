/*
 * Runs one script of seeks and reads against the file, owned-memory and memory-view streams, then
 * checks seek range errors, exact and remaining reads, and how opening a missing file, a folder or
 * a FIFO fails.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace stream_test {

namespace {

// Each byte is computed from its index, so a read from the wrong offset shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    // The process id and a counter keep names apart across concurrent test processes and within
    // one; the destructor deletes the file.
    path_ = std::filesystem::temp_directory_path() /
            ("quorlin_stream_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace

// The same script of seeks and reads against every kind of stream: reads that cross the file
// stream's buffer, that bypass it, that start past the end, and seeks from all three origins.
TEST(Stream, EveryKindReadsAndSeeksAlike) {
  // Three whole buffers plus 123 bytes, so the file ends partway into a buffer.
  const std::vector<uint8_t> data = Pattern(TFileStream::kBufferSize * 3 + 123);
  TempFile file(data);
  std::vector<std::unique_ptr<TReadStream>> streams;
  streams.push_back(std::make_unique<TFileStream>(file.Path()));
  streams.push_back(std::make_unique<TMemoryStream>(data));
  streams.push_back(std::make_unique<TMemoryViewStream>(data.data(), data.size()));

  struct Step {
    int64_t seek;
    TSeekOrigin origin;
    size_t count;
    int64_t position;
    size_t got;
  };
  const int64_t size = static_cast<int64_t>(data.size());
  // Steps run in order on one stream: the Current step starts where the last read ended, 32760 +
  // 20 = 32780, and adds 5 to reach 32785. Seeking past the end succeeds, and reads there return
  // nothing.
  const Step steps[] = {
      {0, TSeekOrigin::Begin, 10, 0, 10},
      {32760, TSeekOrigin::Begin, 20, 32760, 20},      // crosses a buffer boundary
      {5, TSeekOrigin::Current, 60000, 32785, 60000},  // larger than the buffer
      {-10, TSeekOrigin::End, 100, size - 10, 10},     // short read at the end
      {0, TSeekOrigin::End, 5, size, 0},               // at the end
      {1000, TSeekOrigin::End, 5, size + 1000, 0},     // past the end
      {-size, TSeekOrigin::End, 1, 0, 1},
  };
  for (auto& stream : streams) {
    EXPECT_EQ(stream->Size(), size);
    for (const Step& s : steps) {
      EXPECT_EQ(stream->Seek(s.seek, s.origin), s.position);
      std::vector<uint8_t> buffer(s.count, 0xEE);
      ASSERT_EQ(stream->Read(buffer.data(), s.count), s.got);
      for (size_t i = 0; i < s.got; ++i)
        ASSERT_EQ(buffer[i], data[static_cast<size_t>(s.position) + i]) << "at " << s.position + i;
      // The position moves by the bytes actually read, not by the count asked for.
      EXPECT_EQ(stream->Position(), s.position + static_cast<int64_t>(s.got));
    }
  }
}

TEST(Stream, SeekBeforeTheStartOrBeyondTheRangeRaises) {
  std::vector<uint8_t> data(16);
  TMemoryViewStream stream(data.data(), data.size());
  stream.Seek(8);
  // From 8, both -9 from the current position and -17 from the end of 16 land at -1.
  EXPECT_THROW(stream.Seek(-1), EHtOfficeException);
  EXPECT_THROW(stream.Seek(-9, TSeekOrigin::Current), EHtOfficeException);
  EXPECT_THROW(stream.Seek(-17, TSeekOrigin::End), EHtOfficeException);
  // INT64_MAX itself is allowed; one more from there raises and leaves the position unchanged.
  stream.Seek(INT64_MAX);
  EXPECT_THROW(stream.Seek(1, TSeekOrigin::Current), EHtOfficeException);
  EXPECT_EQ(stream.Position(), INT64_MAX);
  uint8_t b;
  EXPECT_EQ(stream.Read(&b, 1), 0u);
}

TEST(Stream, ReadExactAndReadRemaining) {
  const std::vector<uint8_t> data = Pattern(100);
  TMemoryStream stream(data);
  uint8_t head[4];
  stream.ReadExact(head, 4);
  EXPECT_EQ(head[3], data[3]);
  EXPECT_EQ(stream.ReadRemaining(), std::vector<uint8_t>(data.begin() + 4, data.end()));
  EXPECT_THROW(stream.ReadExact(head, 1), EHtOfficeException);

  stream.Seek(0);
  // A limit of 99 with 100 bytes left raises and leaves the position at 0.
  EXPECT_THROW(stream.ReadRemaining(99), EHtOfficeException);
  EXPECT_EQ(stream.Position(), 0);
  stream.Seek(500);
  EXPECT_TRUE(stream.ReadRemaining().empty());
}

TEST(Stream, FileThatCannotBeOpenedRaisesWithItsName) {
  const auto missing = std::filesystem::temp_directory_path() / "quorlin_no_such_file.bin";
  struct Case {
    std::filesystem::path path;
    const char* reason;
  };
  const Case cases[] = {
      {missing, "No such file or directory"},
      {std::filesystem::temp_directory_path(), "it is not a document file (a folder)"},
  };
  for (const Case& c : cases) {
    try {
      TFileStream stream(c.path);
      FAIL() << c.path;
    } catch (const EHtOfficeException& e) {
      std::string message = e.what();
      EXPECT_NE(message.find("Cannot open file \"" + c.path.string() + "\""), std::string::npos)
          << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

TEST(Stream, FifoIsRefusedInsteadOfBlocking) {
  const auto fifo =
      std::filesystem::temp_directory_path() / ("quorlin_fifo_" + std::to_string(::getpid()));
  // Opening a FIFO for reading waits for a writer, so the stream must refuse it rather than hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(TFileStream stream(fifo), EHtOfficeException);
  std::filesystem::remove(fifo);
}

}  // namespace stream_test
