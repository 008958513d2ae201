// File helpers the command-line tools share: whole-file reads, writes that replace a file only
// once it is complete, and messages made fit for one tab-separated report line.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/Exceptions.h"

namespace tool_files {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw EHtException("Cannot open the file.");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw EHtException("Cannot open the file.");
  const std::streamoff size = in.tellg();
  if (size < 0) throw EHtException("Cannot read the file.");
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) throw EHtException("Cannot read the file.");
  return bytes;
}

// Writes through a temporary file and a rename, so a failed write leaves any earlier output.
inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::path temp = path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw EHtException("Cannot write " + path.string() + ".");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw EHtException("Cannot write " + path.string() + ".");
    }
  }
  std::error_code error;
  fs::rename(temp, path, error);
  if (error) {
    fs::remove(temp, error);
    throw EHtException("Cannot write " + path.string() + ".");
  }
}

inline std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace tool_files
