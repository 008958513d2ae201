#include "platform/ZipPackage.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <string>
#include <system_error>

#include "platform/Exceptions.h"
#include "platform/ReplaceFile.h"
#include "platform/Stream.h"
#include "platform/WorkMeter.h"

namespace {

constexpr size_t kReadChunk = 65536;

// libzip owns the messages it returns; copied out before the error is released.
std::string ErrorText(zip_error_t* error) { return zip_error_strerror(error); }

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A libzip read source over a TReadStream, from the stream's position at opening to its end.
// libzip is C: nothing may be thrown through it, so stream failures become libzip read errors.
struct TStreamSource {
  TReadStream* stream;
  int64_t start;
  int64_t length;
  int64_t position = 0;
  zip_error_t error;

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<TStreamSource*>(state);
    try {
      return self->Handle(data, len, cmd);
    } catch (...) {
      zip_error_set(&self->error, ZIP_ER_READ, EIO);
      return -1;
    }
  }

  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: position = 0; return 0;
      case ZIP_SOURCE_READ: {
        int64_t left = std::max<int64_t>(0, length - position);
        size_t want = static_cast<size_t>(std::min<uint64_t>(len, static_cast<uint64_t>(left)));
        if (want == 0) return 0;
        stream->Seek(start + position);
        size_t got = stream->Read(data, want);
        position += static_cast<int64_t>(got);
        return static_cast<zip_int64_t>(got);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error);
        if (st == nullptr) return -1;
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(length);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, len);
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_SEEK: {
        zip_int64_t target =
            zip_source_seek_compute_offset(static_cast<zip_uint64_t>(position),
                                           static_cast<zip_uint64_t>(length), data, len, &error);
        if (target < 0) return -1;
        position = target;
        return 0;
      }
      case ZIP_SOURCE_TELL: return position;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
      default: zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }
};

std::string Quoted(const UString& name) { return "\"" + Utf16ToUtf8(name) + "\""; }

}  // namespace

struct TZipFile::TImpl {
  // What the archive reads from, kept alive as long as the archive: owned bytes, an owned file
  // stream, or the stream adapter over a caller's stream.
  std::vector<uint8_t> ownedBytes;
  std::unique_ptr<TReadStream> ownedStream;
  std::unique_ptr<TStreamSource> streamSource;
  zip_t* archive = nullptr;

  ~TImpl() {
    if (archive != nullptr) zip_discard(archive);
    if (streamSource) zip_error_fini(&streamSource->error);
  }

  // libzip takes an empty input for a new, empty archive; as a document it is no package.
  void OpenSource(zip_source_t* source, int64_t size) {
    if (size == 0) {
      zip_source_free(source);
      throw EHtOfficeException("Not a ZIP package");
    }
    zip_error_t error;
    zip_error_init(&error);
    archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
      zip_source_free(source);
      std::string text = ErrorText(&error);
      bool notZip = zip_error_code_zip(&error) == ZIP_ER_NOZIP;
      zip_error_fini(&error);
      if (notZip) throw EHtOfficeException("Not a ZIP package");
      throw EHtOfficeException("ZIP package is damaged: " + text);
    }
    zip_error_fini(&error);
  }

  void OpenMemory(const uint8_t* data, size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source == nullptr) {
      std::string text = ErrorText(&error);
      zip_error_fini(&error);
      throw EHtOfficeException("ZIP package cannot be opened: " + text);
    }
    zip_error_fini(&error);
    OpenSource(source, static_cast<int64_t>(size));
  }

  void OpenStream(TReadStream& stream) {
    streamSource = std::make_unique<TStreamSource>();
    streamSource->stream = &stream;
    streamSource->start = stream.Position();
    streamSource->length = std::max<int64_t>(0, stream.Size() - streamSource->start);
    zip_error_init(&streamSource->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_function_create(&TStreamSource::Callback, streamSource.get(), &error);
    if (source == nullptr) {
      std::string text = ErrorText(&error);
      zip_error_fini(&error);
      throw EHtOfficeException("ZIP package cannot be opened: " + text);
    }
    zip_error_fini(&error);
    OpenSource(source, streamSource->length);
  }
};

TZipFile::TZipFile(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {
  zip_int64_t count = zip_get_num_entries(impl_->archive, 0);
  if (count < 0 || count > INT_MAX) throw EHtOfficeException("ZIP package is damaged");
  names_.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    CheckWork();
    const char* name = zip_get_name(impl_->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    names_.push_back(name != nullptr ? Utf8ToUtf16(name) : UString());
    index_.emplace(AsciiLowerCase(names_.back()), static_cast<int>(i));
  }
}

TZipFile::~TZipFile() = default;

std::unique_ptr<TZipFile> TZipFile::OpenBytes(std::vector<uint8_t> bytes) {
  auto impl = std::make_unique<TImpl>();
  impl->ownedBytes = std::move(bytes);
  impl->OpenMemory(impl->ownedBytes.data(), impl->ownedBytes.size());
  return std::unique_ptr<TZipFile>(new TZipFile(std::move(impl)));
}

std::unique_ptr<TZipFile> TZipFile::OpenMemory(std::span<const uint8_t> bytes) {
  auto impl = std::make_unique<TImpl>();
  impl->OpenMemory(bytes.data(), bytes.size());
  return std::unique_ptr<TZipFile>(new TZipFile(std::move(impl)));
}

std::unique_ptr<TZipFile> TZipFile::OpenFile(const std::filesystem::path& path) {
  auto impl = std::make_unique<TImpl>();
  impl->ownedStream = std::make_unique<TFileStream>(path);
  impl->OpenStream(*impl->ownedStream);
  return std::unique_ptr<TZipFile>(new TZipFile(std::move(impl)));
}

std::unique_ptr<TZipFile> TZipFile::OpenStream(TReadStream& stream) {
  auto impl = std::make_unique<TImpl>();
  impl->OpenStream(stream);
  return std::unique_ptr<TZipFile>(new TZipFile(std::move(impl)));
}

int TZipFile::IndexOf(UStringView name) const {
  const auto it = index_.find(AsciiLowerCase(name));
  return it == index_.end() ? -1 : it->second;
}

std::vector<uint8_t> TZipFile::Bytes(UStringView name, int64_t maxSize) {
  int index = IndexOf(name);
  if (index < 0)
    throw EHtOfficeException("File " + Quoted(UString(name)) + " not found in the ZIP package");
  return Bytes(index, maxSize);
}

std::vector<uint8_t> TZipFile::Bytes(int index, int64_t maxSize) {
  if (index < 0 || index >= Count())
    throw EHtOfficeException("ZIP entry index " + std::to_string(index) + " out of range");
  const UString& name = names_[static_cast<size_t>(index)];
  const uint64_t cap = static_cast<uint64_t>(std::max<int64_t>(0, maxSize));

  zip_file_t* file = zip_fopen_index(impl_->archive, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr)
    throw EHtOfficeException("ZIP entry " + Quoted(name) +
                             " cannot be read: " + ErrorText(zip_get_error(impl_->archive)));
  struct TCloser {
    zip_file_t* file;
    ~TCloser() { zip_fclose(file); }
  } closer{file};

  // The size the header claims only sizes the first allocation, and never beyond a few
  // megabytes: a lying header must not cost memory. The room includes one byte past the claimed
  // end (the read that finds it), so an honest entry is read without moving its bytes and
  // without clearing room it never fills.
  zip_stat_t st;
  std::vector<uint8_t> bytes;
  if (zip_stat_index(impl_->archive, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
      (st.valid & ZIP_STAT_SIZE) != 0)
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>({st.size, cap, uint64_t{8} << 20})) + 1);

  size_t done = 0;
  for (;;) {
    CheckWork();
    // Asks for at most one byte beyond the cap: that byte is the proof of a bomb. Reads fill the
    // room already there before the buffer grows.
    const size_t room = bytes.capacity() - done;
    uint64_t want = std::min<uint64_t>(room > 0 ? room : kReadChunk, cap + 1 - done);
    bytes.resize(done + want);
    zip_int64_t got = zip_fread(file, bytes.data() + done, want);
    if (got < 0)
      throw EHtOfficeException("ZIP entry " + Quoted(name) +
                               " cannot be read: " + ErrorText(zip_file_get_error(file)));
    done += static_cast<size_t>(got);
    if (done > cap)
      throw EHtOfficeException("ZIP entry " + Quoted(name) + " is larger than " +
                               std::to_string(cap) + " bytes");
    if (got == 0) break;
  }
  bytes.resize(done);
  return bytes;
}

void TZipFile::ZipDirectoryContents(const std::filesystem::path& zipPath,
                                    const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Sorted, so that the same folder always gives the same package.
  std::vector<fs::path> files;
  fs::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    // Links are never followed, to files or to folders: the package holds what is inside the
    // folder and nothing a link points at elsewhere.
    std::error_code statusError;
    if (fs::is_regular_file(it->symlink_status(statusError))) files.push_back(it->path());
  }
  if (error)
    throw EHtOfficeException("Cannot read folder \"" + folder.string() + "\": " + error.message());
  std::sort(files.begin(), files.end());

  auto writer = TZipWriter::ToFile(zipPath);
  for (const fs::path& file : files) {
    if (fs::equivalent(file, zipPath, error)) continue;
    writer->AddFile(Utf8ToUtf16(file.lexically_relative(folder).generic_string()), file,
                    TZipCompression::Deflated);
  }
  writer->Close();
}

namespace {

// The package with no entries: its end-of-central-directory record alone. libzip removes the
// target instead of writing an archive without entries.
const std::vector<uint8_t>& EmptyPackage() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(22, 0);
    b[0] = 'P';
    b[1] = 'K';
    b[2] = 5;
    b[3] = 6;
    return b;
  }();
  return bytes;
}

// Replaces `path` by `bytes` through a temporary file in the same folder and a rename.
void ReplaceFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  try {
    WriteFileBeside(path,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const EFileWrite& e) {
    const char* what = e.Step == EFileWrite::TStep::Create  ? "cannot create a temporary file"
                       : e.Step == EFileWrite::TStep::Write ? "write failed"
                                                            : "cannot replace the file";
    throw EHtOfficeException("Cannot write ZIP package \"" + path.string() + "\": " + what + ": " +
                             e.what());
  }
}

}  // namespace

struct TZipWriter::TImpl {
  std::filesystem::path path;  // empty for a memory package
  zip_source_t* memory = nullptr;
  zip_t* archive = nullptr;
  // Entry bytes must stay put until libzip writes them when the archive is closed.
  std::deque<std::vector<uint8_t>> pending;
  int entries = 0;
  bool closed = false;

  ~TImpl() {
    if (archive != nullptr) zip_discard(archive);
    if (memory != nullptr) zip_source_free(memory);
  }

  [[noreturn]] void Fail(const std::string& text) const {
    if (path.empty()) throw EHtOfficeException("Cannot write ZIP package: " + text);
    throw EHtOfficeException("Cannot write ZIP package \"" + path.string() + "\": " + text);
  }

  void AddSource(UStringView name, zip_source_t* source, TZipCompression compression) {
    if (closed) Fail("the package is already closed");
    if (source == nullptr) Fail(ErrorText(zip_get_error(archive)));
    std::string utf8 = Utf16ToUtf8(name);
    zip_int64_t index = zip_file_add(archive, utf8.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      bool exists = zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_EXISTS;
      if (exists) Fail("the entry \"" + utf8 + "\" is added twice");
      Fail(ErrorText(zip_get_error(archive)));
    }
    zip_int32_t method = compression == TZipCompression::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0)
      Fail(ErrorText(zip_get_error(archive)));
    ++entries;
  }
};

TZipWriter::TZipWriter(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {}
TZipWriter::~TZipWriter() = default;

std::unique_ptr<TZipWriter> TZipWriter::ToFile(const std::filesystem::path& path) {
  auto impl = std::make_unique<TImpl>();
  impl->path = path;
  int code = 0;
  // ZIP_TRUNCATE: whatever the file holds now is not read; libzip writes the new package to a
  // temporary file beside it and renames it over the old one on closing.
  impl->archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (impl->archive == nullptr) impl->Fail(ErrorText(code));
  return std::unique_ptr<TZipWriter>(new TZipWriter(std::move(impl)));
}

std::unique_ptr<TZipWriter> TZipWriter::ToMemory() {
  auto impl = std::make_unique<TImpl>();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (memory != nullptr) {
    impl->archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (impl->archive == nullptr) {
      zip_source_free(memory);
    } else {
      // The archive releases its reference on closing; the writer keeps one to read the
      // written package back.
      zip_source_keep(memory);
      impl->memory = memory;
    }
  }
  if (impl->archive == nullptr) {
    std::string text = ErrorText(&error);
    zip_error_fini(&error);
    impl->Fail(text);
  }
  zip_error_fini(&error);
  return std::unique_ptr<TZipWriter>(new TZipWriter(std::move(impl)));
}

void TZipWriter::Add(UStringView name, std::vector<uint8_t> bytes, TZipCompression compression) {
  if (impl_->closed) impl_->Fail("the package is already closed");
  std::vector<uint8_t>& kept = impl_->pending.emplace_back(std::move(bytes));
  zip_source_t* source = zip_source_buffer(impl_->archive, kept.data(), kept.size(), 0);
  impl_->AddSource(name, source, compression);
}

void TZipWriter::AddFile(UStringView name, const std::filesystem::path& source,
                         TZipCompression compression) {
  if (impl_->closed) impl_->Fail("the package is already closed");
  impl_->AddSource(name, zip_source_file(impl_->archive, source.c_str(), 0, -1), compression);
}

std::vector<uint8_t> TZipWriter::Close() {
  TImpl& impl = *impl_;
  if (impl.closed) impl.Fail("the package is already closed");
  impl.closed = true;
  if (impl.entries == 0) {
    zip_discard(impl.archive);
    impl.archive = nullptr;
    if (!impl.path.empty()) {
      ReplaceFile(impl.path, EmptyPackage());
      return {};
    }
    return EmptyPackage();
  }
  if (zip_close(impl.archive) != 0) {
    // On failure libzip has removed its temporary file and the archive is still open.
    std::string text = ErrorText(zip_get_error(impl.archive));
    impl.Fail(text);
  }
  impl.archive = nullptr;
  impl.pending.clear();
  if (impl.path.empty()) {
    std::vector<uint8_t> bytes;
    zip_source_t* memory = impl.memory;
    if (zip_source_open(memory) != 0) impl.Fail("cannot read the written package back");
    zip_source_seek(memory, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(memory);
    zip_source_seek(memory, 0, SEEK_SET);
    if (size > 0) {
      bytes.resize(static_cast<size_t>(size));
      zip_int64_t got = zip_source_read(memory, bytes.data(), bytes.size());
      bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    zip_source_close(memory);
    return bytes;
  }
  return {};
}
