/*
 * Reading streams. TReadStream's shared helpers work only through a stream's Read, Seek, Size and
 * Position, and TFileStream and TMemoryViewStream provide these over a file descriptor and over
 * bytes in memory. TFileStream reads with pread at its own position_, through one buffer that Fill
 * reloads from that position. TGivenFile keeps a stack of files opened elsewhere for each thread,
 * and a TFileStream for a path on that stack reads the given descriptor instead of opening the
 * path again.
 */
#include "platform/Stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/DocumentFile.h"
#include "platform/Exceptions.h"

// Read may return fewer bytes than asked, so it loops. A zero return means the end came first,
// which throws, and the bytes copied so far stay in the buffer.
void TReadStream::ReadExact(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t n = Read(out + done, count - done);
    if (n == 0) throw EHtOfficeException("Unexpected end of stream");
    done += n;
  }
}

// The size is checked against maxBytes before anything is allocated. A position past the end
// counts as nothing left. A read that ends early, as from a file that shrank, shortens the result
// instead of failing.
std::vector<uint8_t> TReadStream::ReadRemaining(size_t maxBytes) {
  int64_t left = std::max<int64_t>(0, Size() - Position());
  if (static_cast<uint64_t>(left) > maxBytes || static_cast<uint64_t>(left) > SIZE_MAX)
    throw EHtOfficeException("Stream is too large to be read into memory");
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = Read(bytes.data() + done, bytes.size() - done);
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  return bytes;
}

// For example, Current at position 10 with offset -4 gives 6, and offset -11 gives -1, which
// throws. A target beyond size is allowed, and reads there return nothing.
int64_t TReadStream::SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position,
                                int64_t size) {
  int64_t base = origin == TSeekOrigin::Begin     ? 0
                 : origin == TSeekOrigin::Current ? position
                                                  : size;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0)
    throw EHtOfficeException("Stream position out of range");
  return target;
}

namespace {

// The innermost given file, with the others reached through each one's previous_.
constinit thread_local const TGivenFile* t_givenFile = nullptr;

}  // namespace

// Construction pushes onto the thread's stack and destruction pops it, so given files must end in
// the reverse order of their creation, on the same thread.
TGivenFile::TGivenFile(std::filesystem::path path, int fd, int openError)
    : path_(std::move(path)), fd_(fd), openError_(openError), previous_(t_givenFile) {
  t_givenFile = this;
}

TGivenFile::~TGivenFile() {
  t_givenFile = previous_;
  if (fd_ >= 0) ::close(fd_);
}

// The search runs from the innermost outward, so for two given files of the same path, the
// innermost wins.
const TGivenFile* TGivenFile::For(const std::filesystem::path& path) {
  for (const TGivenFile* given = t_givenFile; given; given = given->previous_)
    if (given->path_ == path) return given;
  return nullptr;
}

TFileStream::TFileStream(const std::filesystem::path& path) : path_(path) {
  struct stat info {};
  if (const TGivenFile* given = TGivenFile::For(path)) {
    // Its giver opens it as a document file (TDocumentFile), whose file system is looked at
    // there; what kind of file it is, is looked at here again.
    ownsFd_ = false;
    // The descriptor stays the giver's. ownsFd_ keeps the destructor from closing it.
    fd_ = given->Fd();
    const auto fail = [&](const std::string& reason) {
      throw EHtOfficeException(CannotOpenFileMessage(path, reason));
    };
    // The giver's failed open is reported here with the errno it saved.
    if (fd_ < 0) fail(std::generic_category().message(given->OpenError()));
    if (::fstat(fd_, &info) != 0) fail(std::generic_category().message(errno));
    if (std::string refusal = DocumentKindRefusal(info); !refusal.empty()) fail(refusal);
    size_ = static_cast<int64_t>(info.st_size);
  } else {
    TDocumentFile file(path);
    if (!file.IsOpen()) throw EHtOfficeException(file.Failure());
    size_ = file.Size();
    fd_ = file.Release();
  }
  buffer_.resize(kBufferSize);
}

TFileStream::~TFileStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

// A short read leaves bufferLength_ below the buffer's size. Zero bytes read, at the end of the
// file, answers false.
bool TFileStream::Fill() {
  bufferStart_ = position_;
  bufferLength_ = 0;
  for (;;) {
    ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(position_));
    if (n >= 0) {
      bufferLength_ = static_cast<size_t>(n);
      return n > 0;
    }
    if (errno != EINTR)
      throw EHtOfficeException("Cannot read file \"" + path_.string() +
                               "\": " + std::generic_category().message(errno));
  }
}

size_t TFileStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    bool inBuffer =
        position_ >= bufferStart_ && position_ < bufferStart_ + static_cast<int64_t>(bufferLength_);
    if (!inBuffer) {
      // Large reads bypass the buffer instead of passing through it.
      if (count - done >= buffer_.size()) {
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_));
        if (n < 0) {
          if (errno == EINTR) continue;
          throw EHtOfficeException("Cannot read file \"" + path_.string() +
                                   "\": " + std::generic_category().message(errno));
        }
        // At the end of the file the count read so far is returned, which may be less than asked.
        if (n == 0) break;
        done += static_cast<size_t>(n);
        position_ += n;
        continue;
      }
      if (!Fill()) break;
    }
    size_t offset = static_cast<size_t>(position_ - bufferStart_);
    // n stops at the buffered bytes, so a request that runs past them refills on the next pass.
    size_t n = std::min(count - done, bufferLength_ - offset);
    std::memcpy(out + done, buffer_.data() + offset, n);
    done += n;
    position_ += static_cast<int64_t>(n);
  }
  return done;
}

// Only the position moves. The buffer is kept and serves again if the new position falls inside
// it.
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, size_);
  return position_;
}

size_t TMemoryViewStream::Read(void* buffer, size_t count) {
  // After a seek beyond the end, a read gives nothing.
  if (position_ >= static_cast<int64_t>(size_)) return 0;
  size_t n = std::min(count, size_ - static_cast<size_t>(position_));
  if (n > 0) std::memcpy(buffer, data_ + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

int64_t TMemoryViewStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, static_cast<int64_t>(size_));
  return position_;
}
