// A path opened for reading as a document. Only a regular file of a file system that holds
// files is a document file: a folder, a FIFO, a device, a socket, or a file the kernel makes up
// as it is read (/proc, /sys and the like, where /proc/self/mem reads the reader's own memory)
// is refused with the reason, at once: opening never waits, as it would on a FIFO. Links are
// followed, so a link to a document file is one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class TDocumentFile {
 public:
  // Opens `path` for reading (close-on-exec, no controlling terminal) and checks what it opened.
  // Never throws: a failure is told by OpenError or Refusal.
  explicit TDocumentFile(const std::filesystem::path& path);
  ~TDocumentFile();
  TDocumentFile(const TDocumentFile&) = delete;
  TDocumentFile& operator=(const TDocumentFile&) = delete;

  // The descriptor of the document file, or -1 when it was not opened or was refused. It stays
  // the object's, closed with it, unless Release gives it away.
  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Gives the descriptor to the caller, who closes it; the object keeps -1.
  int Release();
  // The file's size in bytes when it is open.
  int64_t Size() const { return size_; }
  // The errno the opening failed with; 0 when it opened (or was refused: see Refusal).
  int OpenError() const { return openError_; }
  // Why what the path names is not read as a document, e.g. "it is not a document file (a
  // FIFO)"; empty when it is a document file or could not be opened at all.
  const std::string& Refusal() const { return refusal_; }
  // Why it is not open, as a reading that fails on it says: "Cannot open file "<path>": " and the
  // refusal or the error's text. Empty when it is open.
  std::string Failure() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  int64_t size_ = 0;
  int openError_ = 0;
  std::string refusal_;
};

// "Cannot open file "<path>": <reason>", the message of every file that cannot be read.
std::string CannotOpenFileMessage(const std::filesystem::path& path, std::string_view reason);

// Why a file of `info`'s kind is not a document file ("it is not a document file (a folder)"), or
// empty for a regular file. Says nothing of its file system.
std::string DocumentKindRefusal(const struct stat& info);
