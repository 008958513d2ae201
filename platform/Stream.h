// Read-only byte streams through which the readers load their input: a buffered file, bytes the
// stream owns, and memory that belongs to the caller. All sizes and positions are 64-bit; a stream
// may be positioned past its end (reads there return nothing), never before its start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/ByteBuffer.h"

enum class TSeekOrigin { Begin, Current, End };

class TReadStream {
 public:
  virtual ~TReadStream() = default;

  // Copies up to `count` bytes from the current position into `buffer` and moves on by as many;
  // returns how many were copied, 0 at or past the end.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Moves the position and returns the new one. A target before the start raises
  // EHtOfficeException; a target past the end is allowed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin = TSeekOrigin::Begin) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;

  // Reads exactly `count` bytes or raises EHtOfficeException when the stream ends first.
  void ReadExact(void* buffer, size_t count);
  // The bytes from the current position to the end. More than `maxBytes` raises
  // EHtOfficeException before anything is allocated.
  std::vector<uint8_t> ReadRemaining(size_t maxBytes = SIZE_MAX);

 protected:
  // The position a Seek asks for, checked against the start and against overflow.
  static int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size);
};

// A read-only file read through a buffer of 32,768 bytes. Only document files are read
// (TDocumentFile: a regular file outside the kernel's own file systems), so that a pipe, a device
// or /proc named as a document cannot block, stream without end or read what is not a document.
class TFileStream final : public TReadStream {
 public:
  static constexpr size_t kBufferSize = 32768;

  // Raises EHtOfficeException "Cannot open file "<path>": <reason>" when the file cannot be opened
  // or is no document file ("it is not a document file (a FIFO)"). A path this thread was given
  // open (TGivenFile) is read from its descriptor instead.
  explicit TFileStream(const std::filesystem::path& path);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin = TSeekOrigin::Begin) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return size_; }

 private:
  bool Fill();

  int fd_ = -1;
  bool ownsFd_ = true;
  std::filesystem::path path_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  // The buffer holds the file's bytes from bufferStart_ on, bufferLength_ of them.
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;
  size_t bufferLength_ = 0;
};

// A file handed to this thread already opened by someone who may open it, in place of its path:
// while the object lives, a TFileStream of exactly that path on this thread reads the descriptor
// (or fails with the error its opening gave) and opens nothing. A process that may open no path
// (the reader worker) is given its documents so, and reads them through the same code as any
// other. The descriptor is closed with the object.
class TGivenFile {
 public:
  // `fd` open for reading, or -1 with `openError` the errno its opening failed with.
  TGivenFile(std::filesystem::path path, int fd, int openError);
  ~TGivenFile();
  TGivenFile(const TGivenFile&) = delete;
  TGivenFile& operator=(const TGivenFile&) = delete;

  // The file given for `path` on this thread, or null.
  static const TGivenFile* For(const std::filesystem::path& path);
  int Fd() const { return fd_; }
  int OpenError() const { return openError_; }

 private:
  std::filesystem::path path_;
  int fd_;
  int openError_;
  const TGivenFile* previous_;
};

// A stream over memory it does not own; the caller keeps the bytes alive and unchanged while the
// stream is used.
class TMemoryViewStream : public TReadStream {
 public:
  TMemoryViewStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit TMemoryViewStream(std::span<const uint8_t> bytes)
      : TMemoryViewStream(bytes.data(), bytes.size()) {}

  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin = TSeekOrigin::Begin) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return static_cast<int64_t>(size_); }

  // The whole content, for readers that parse in place.
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

 protected:
  void Reset(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
    position_ = 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t position_ = 0;
};

// A stream that owns its bytes (the "byte stream" of the readers: decrypted packages, compound-file
// streams, inflated objects).
class TMemoryStream final : public TMemoryViewStream {
 public:
  TMemoryStream() : TMemoryViewStream(nullptr, 0) {}
  explicit TMemoryStream(std::vector<uint8_t> bytes)
      : TMemoryViewStream(nullptr, 0), bytes_(std::move(bytes)) {
    Reset(bytes_.data(), bytes_.size());
  }
  explicit TMemoryStream(TByteBuffer bytes)
      : TMemoryViewStream(nullptr, 0), buffer_(std::move(bytes)) {
    Reset(buffer_.data(), buffer_.size());
  }
  // The first `bytes` bytes of `units` (at most all of them), kept as 16-bit units so that UTF-16
  // text at an even offset can be read where it lies, through Units().
  TMemoryStream(TUnitBuffer units, size_t bytes)
      : TMemoryViewStream(nullptr, 0), units_(std::move(units)) {
    Reset(reinterpret_cast<const uint8_t*>(units_.data()),
          std::min(bytes, units_.size() * sizeof(char16_t)));
  }
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  // The bytes as 16-bit units (the bytes of unit i are Bytes()[2i] and [2i+1]) when the stream
  // was made from units; null otherwise.
  const char16_t* Units() const { return units_.empty() ? nullptr : units_.data(); }

 private:
  std::vector<uint8_t> bytes_;
  TByteBuffer buffer_;
  TUnitBuffer units_;
};
