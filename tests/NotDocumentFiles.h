// Paths that name no document file though their names say they are documents, each made in a
// test's folder: what a reader must refuse at once, never read, wait on or stream from.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace not_document_files {

namespace fs = std::filesystem;

struct TNotADocument {
  const char* Name;
  // What the refusal says it is: "it is not a document file (<Kind>)".
  const char* Kind;
  void (*Make)(const fs::path& path);
  // quorlin-convert takes a folder named on its command line for the files inside it.
  bool Folder = false;
};

inline void MakeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

inline void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  // The socket's file stays once the socket is closed.
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

inline const TNotADocument kNotDocuments[] = {
    // Read through the link, the reading process's own memory.
    {"notes.docx", "a file of the kernel's /proc",
     [](const fs::path& path) { fs::create_symlink("/proc/self/mem", path); }},
    {"x.txt", "a FIFO", MakeFifo},
    {"x.docx", "a FIFO", MakeFifo},
    // Zeros without end.
    {"z.txt", "a device", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    {"d.docx", "a folder", [](const fs::path& path) { fs::create_directory(path); }, true},
    {"s.docx", "a socket", MakeSocket},
};

inline std::string RefusalOf(const TNotADocument& file) {
  return std::string("it is not a document file (") + file.Kind + ")";
}

}  // namespace not_document_files
