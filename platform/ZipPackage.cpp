#include "platform/ZipPackage.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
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

constinit thread_local bool tLibraryOnly = false;

}  // namespace

struct TZipFile::TImpl {
  // What the archive reads from, kept alive as long as the archive: owned bytes, an owned file
  // stream, or the stream adapter over a caller's stream.
  std::vector<uint8_t> ownedBytes;
  std::unique_ptr<TReadStream> ownedStream;
  std::unique_ptr<TStreamSource> streamSource;
  // The package's bytes: in memory, or the stream from streamSource->start on.
  const uint8_t* memory = nullptr;
  uint64_t length = 0;
  // libzip's archive, opened once the package is read through it: at opening when the package's
  // directory is not one DirectoryRead takes, else first for an entry TDirectRead leaves to it.
  zip_t* archive = nullptr;
  // The entries as the central directory gives them, when DirectoryRead took it: a plain package
  // (one disk, no ZIP64 records, names in printable ASCII) is read without libzip, which costs a
  // process more to load than such a package costs to read.
  struct TEntry {
    uint64_t localOffset, compressedSize, size;
    uint32_t crc;
    uint16_t method, flags;
  };
  std::vector<TEntry> entries;
  std::vector<UString> names;  // the entries' names, until the package takes them
  bool direct = false;
  z_stream inflater{};
  bool inflaterReady = false;
  // Room for what is read from a stream (libzip's buffers, which this stands for, are not
  // charged to the work meter either).
  uint8_t* scratch = nullptr;
  size_t scratchSize = 0;
  bool sourceErrorReady = false;  // streamSource->error, once libzip reads the stream
  std::exception_ptr openFailed;  // how libzip's opening failed, once it has
  static constexpr uint64_t kMostStreamDirectoryBytes = uint64_t{16} << 20;

  ~TImpl() {
    if (archive != nullptr) zip_discard(archive);
    if (sourceErrorReady) zip_error_fini(&streamSource->error);
    if (inflaterReady) inflateEnd(&inflater);
    std::free(scratch);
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
    memory = data;
    length = size;
    if (size == 0) throw EHtOfficeException("Not a ZIP package");
    if (tLibraryOnly || !DirectoryRead()) OpenArchive();
  }

  void OpenStream(TReadStream& stream) {
    streamSource = std::make_unique<TStreamSource>();
    streamSource->stream = &stream;
    streamSource->start = stream.Position();
    streamSource->length = std::max<int64_t>(0, stream.Size() - streamSource->start);
    length = static_cast<uint64_t>(streamSource->length);
    if (length == 0) throw EHtOfficeException("Not a ZIP package");
    if (tLibraryOnly || !DirectoryRead()) OpenArchive();
  }

  // Opens the package through libzip, raising what its opening raises; an opening that failed
  // fails again as it did, without reading the package once more.
  void OpenArchive() {
    if (archive != nullptr) return;
    if (openFailed) std::rethrow_exception(openFailed);
    try {
      OpenArchiveOnce();
    } catch (...) {
      openFailed = std::current_exception();
      throw;
    }
  }

  void OpenArchiveOnce() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = nullptr;
    if (streamSource) {
      zip_error_init(&streamSource->error);
      sourceErrorReady = true;
      source = zip_source_function_create(&TStreamSource::Callback, streamSource.get(), &error);
    } else {
      source = zip_source_buffer_create(memory, length, 0, &error);
    }
    if (source == nullptr) {
      std::string text = ErrorText(&error);
      zip_error_fini(&error);
      throw EHtOfficeException("ZIP package cannot be opened: " + text);
    }
    zip_error_fini(&error);
    OpenSource(source, static_cast<int64_t>(length));
  }

  // `count` bytes at `offset` of the package: in place for a package in memory, else read into
  // the scratch room. Null where they lie past the end or cannot be read.
  const uint8_t* BytesAt(uint64_t offset, size_t count) {
    if (offset > length || count > length - offset) return nullptr;
    if (memory != nullptr) return memory + offset;
    if (count > scratchSize) {
      auto* room = static_cast<uint8_t*>(std::realloc(scratch, count));
      if (room == nullptr) return nullptr;
      scratch = room;
      scratchSize = count;
    }
    return CopyAt(offset, scratch, count) ? scratch : nullptr;
  }

  // Copies `count` bytes at `offset` of the package to `out`; false where they lie past the end
  // or cannot be read.
  bool CopyAt(uint64_t offset, uint8_t* out, size_t count) {
    if (offset > length || count > length - offset) return false;
    if (memory != nullptr) {
      std::memcpy(out, memory + offset, count);
      return true;
    }
    try {
      TReadStream& stream = *streamSource->stream;
      stream.Seek(streamSource->start + static_cast<int64_t>(offset));
      for (size_t done = 0; done < count;) {
        const size_t got = stream.Read(out + done, count - done);
        if (got == 0) return false;
        done += got;
      }
    } catch (...) {
      // As libzip's reading of the stream takes it: the entry is read through libzip again.
      return false;
    }
    return true;
  }

  // Reads the end record and the central directory of a plain package into `entries`; false,
  // with nothing taken, for any package it is not sure libzip reads as the same entries (more
  // than one end record in reach, ZIP64 or multi-disk records, extra fields that rename an
  // entry, names outside printable ASCII, a directory that does not fill its room exactly).
  bool DirectoryRead() {
    constexpr size_t kEndRecord = 22, kTailReach = 65535 + 22 + 20, kCentralHeader = 46;
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(length, kTailReach));
    const uint8_t* tail = BytesAt(length - tailSize, tailSize);
    if (tail == nullptr || tailSize < kEndRecord) return false;
    size_t end = SIZE_MAX;
    for (size_t i = 0; i + 4 <= tailSize; ++i) {
      if (tail[i] != 'P' || tail[i + 1] != 'K' || tail[i + 2] != 5 || tail[i + 3] != 6) continue;
      if (end != SIZE_MAX) return false;
      end = i;
    }
    if (end == SIZE_MAX || tailSize - end < kEndRecord) return false;
    const uint8_t* e = tail + end;
    const uint64_t endOffset = length - tailSize + end;
    const uint16_t entryCount = U16(e + 10);
    const uint64_t directorySize = U32(e + 12), directoryOffset = U32(e + 16);
    if (U16(e + 4) != 0 || U16(e + 6) != 0 || U16(e + 8) != entryCount || entryCount == 0 ||
        entryCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF ||
        endOffset + kEndRecord + U16(e + 20) != length ||
        directoryOffset + directorySize != endOffset)
      return false;
    if (end >= 20 && U32(e - 20) == 0x07064b50) return false;
    // From a stream the directory is read whole into room of its size: a directory larger than
    // real packages have is left to libzip, which reads it an entry at a time.
    if (memory == nullptr && directorySize > kMostStreamDirectoryBytes) return false;
    const uint8_t* d = BytesAt(directoryOffset, static_cast<size_t>(directorySize));
    if (d == nullptr) return false;
    std::vector<TEntry> read;
    std::vector<UString> readNames;
    read.reserve(entryCount);
    readNames.reserve(entryCount);
    size_t at = 0;
    for (size_t i = 0; i < entryCount; ++i) {
      if (directorySize - at < kCentralHeader) return false;
      const uint8_t* h = d + at;
      const size_t nameSize = U16(h + 28), extraSize = U16(h + 30), commentSize = U16(h + 32);
      const size_t entrySize = kCentralHeader + nameSize + extraSize + commentSize;
      if (U32(h) != 0x02014b50 || directorySize - at < entrySize || nameSize == 0 ||
          U16(h + 34) != 0)
        return false;
      const TEntry entry{U32(h + 42), U32(h + 20), U32(h + 24),
                         U32(h + 16), U16(h + 10), U16(h + 8)};
      // libzip opens no package with an entry of a method it cannot read (or an encrypted one
      // without its record), nor one whose name or comment does not decode: such a package is
      // left to it, to fail as it does.
      if (entry.localOffset == 0xFFFFFFFF || entry.compressedSize == 0xFFFFFFFF ||
          entry.size == 0xFFFFFFFF || (entry.method != 0 && entry.method != 8))
        return false;
      const uint8_t* name = h + kCentralHeader;
      for (size_t k = 0; k < nameSize; ++k)
        if (name[k] < 0x20 || name[k] > 0x7E) return false;
      const uint8_t* comment = name + nameSize + extraSize;
      for (size_t k = 0; k < commentSize; ++k)
        if (comment[k] < 0x20 || comment[k] > 0x7E) return false;
      // Extra fields: well formed, and none that libzip reads for the entry's sizes or name.
      const uint8_t* extra = name + nameSize;
      for (size_t k = 0; k < extraSize;) {
        if (extraSize - k < 4) return false;
        const uint16_t id = U16(extra + k);
        const size_t size = U16(extra + k + 2);
        if (extraSize - k - 4 < size || id == 0x0001 || id == 0x7075 || id == 0x6375) return false;
        k += 4 + size;
      }
      read.push_back(entry);
      readNames.emplace_back(name, name + nameSize);
      at += entrySize;
    }
    if (at != directorySize) return false;
    entries = std::move(read);
    names = std::move(readNames);
    // The room the directory was read into is not kept for the package's life.
    std::free(scratch);
    scratch = nullptr;
    scratchSize = 0;
    direct = true;
    return true;
  }

  static uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
  static uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }

  // One entry read without libzip: stored or deflated, not encrypted, its data within the
  // package. Read gives the inflated bytes as zip_fread does (as many as asked for while any
  // are left; 0 at the end) and -1 where the entry is not as its directory entry says: more or
  // fewer bytes, data that does not inflate, data past the package's end. Finished tells whether
  // the whole entry was read and matched its size and CRC.
  class TDirectRead {
   public:
    TDirectRead(TImpl& impl, const TEntry& entry) : impl_(impl), entry_(entry) {}

    bool Open() {
      if ((entry_.flags & 1) != 0 || (entry_.method != 0 && entry_.method != 8) ||
          (entry_.method == 0 && entry_.compressedSize != entry_.size))
        return false;
      const uint8_t* local = impl_.BytesAt(entry_.localOffset, 30);
      if (local == nullptr || U32(local) != 0x04034b50) return false;
      data_ = entry_.localOffset + 30 + U16(local + 26) + U16(local + 28);
      if (data_ > impl_.length || entry_.compressedSize > impl_.length - data_) return false;
      if (entry_.method == 8) {
        if (!impl_.inflaterReady) {
          if (inflateInit2(&impl_.inflater, -MAX_WBITS) != Z_OK) return false;
          impl_.inflaterReady = true;
        } else if (inflateReset(&impl_.inflater) != Z_OK) {
          return false;
        }
        impl_.inflater.avail_in = 0;
      }
      return true;
    }

    int64_t Read(uint8_t* out, uint64_t want) {
      const uint64_t count = std::min(want, entry_.size - produced_);
      if (entry_.method == 0) {
        if (!impl_.CopyAt(data_ + produced_, out, static_cast<size_t>(count))) return -1;
      } else if (!Inflate(out, count)) {
        return -1;
      }
      crc_ = crc32_z(crc_, out, static_cast<size_t>(count));
      produced_ += count;
      return static_cast<int64_t>(count);
    }

    bool Finished() const {
      return produced_ == entry_.size && crc_ == entry_.crc && (entry_.method == 0 || ended_);
    }

   private:
    static constexpr uint64_t kStreamChunk = 65536;

    // Fills `count` bytes, and at the entry's end reads on to the end of the deflated stream.
    bool Inflate(uint8_t* out, uint64_t count) {
      z_stream& z = impl_.inflater;
      uint8_t none = 0;
      z.next_out = count > 0 ? out : &none;
      z.avail_out = static_cast<uInt>(count);
      const bool last = produced_ + count == entry_.size;
      while ((z.avail_out > 0 || last) && !ended_) {
        if (z.avail_in == 0 && consumed_ < entry_.compressedSize) {
          // In place from memory, all at once; from a stream, a chunk at a time.
          const uint64_t left = entry_.compressedSize - consumed_;
          const uint64_t take = impl_.memory != nullptr ? left : std::min(left, kStreamChunk);
          const uint8_t* in = impl_.BytesAt(data_ + consumed_, static_cast<size_t>(take));
          if (in == nullptr || take > UINT32_MAX) return false;
          z.next_in = const_cast<uint8_t*>(in);
          z.avail_in = static_cast<uInt>(take);
          consumed_ += take;
        }
        const uInt before = z.avail_out, inBefore = z.avail_in;
        const int result = inflate(&z, consumed_ == entry_.compressedSize ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_END) ended_ = true;
        else if (result != Z_OK && result != Z_BUF_ERROR) return false;
        // No progress: the data ended first, or the stream goes on past the entry's size.
        if (!ended_ && z.avail_out == before && z.avail_in == inBefore) return false;
      }
      return z.avail_out == 0;
    }

    TImpl& impl_;
    const TEntry& entry_;
    uint64_t data_ = 0, produced_ = 0, consumed_ = 0;
    uint32_t crc_ = 0;
    bool ended_ = false;
  };
};

TZipFile::TZipFile(std::unique_ptr<TImpl> impl) : impl_(std::move(impl)) {
  if (impl_->direct) {
    names_ = std::move(impl_->names);
    for (size_t i = 0; i < names_.size(); ++i) {
      CheckWork();
      index_.emplace(AsciiLowerCase(names_[i]), static_cast<int>(i));
    }
    return;
  }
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

TZipLibraryOnly::TZipLibraryOnly() : outer_(tLibraryOnly) { tLibraryOnly = true; }

TZipLibraryOnly::~TZipLibraryOnly() { tLibraryOnly = outer_; }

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

namespace {

// Deflate gives at most about 1032 bytes for one it reads.
constexpr uint64_t kDeflateMostInflated = 1032;

// The most an entry stored with `method` in `compressed` bytes can give.
uint64_t MostInflated(uint16_t method, uint64_t compressed) {
  if (method == 0) return compressed;
  return compressed > UINT64_MAX / kDeflateMostInflated - 1
             ? UINT64_MAX
             : (compressed + 1) * kDeflateMostInflated;
}

// An entry's bytes read by `read` (as zip_fread reads: as many as asked for while any are left,
// 0 at the end, -1 on failure, which `failed` raises), within `cap`; `claimed` is the size the
// header claims, or -1, and `most` the most its compressed data can give.
template <class TRead, class TFailed>
std::vector<uint8_t> ReadEntry(const UString& name, uint64_t cap, int64_t claimed, uint64_t most,
                               TRead read, TFailed failed) {
  // The size the header claims sizes the buffer, within the cap and within what the compressed
  // data can give, so that a large entry is read without its bytes moving as the buffer doubles
  // (twice its size held at once): a header cannot claim more than its data could be. The room
  // includes one byte past the claimed end (the read that finds it), so an honest entry is read
  // without moving its bytes and without clearing room it never fills.
  std::vector<uint8_t> bytes;
  if (claimed >= 0)
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(
                      {static_cast<uint64_t>(claimed), cap, most, SIZE_MAX - 1})) +
                  1);
  size_t done = 0;
  for (;;) {
    CheckWork();
    // Asks for at most one byte beyond the cap: that byte is the proof of a bomb. Reads fill the
    // room already there before the buffer grows.
    const size_t room = bytes.capacity() - done;
    uint64_t want = std::min<uint64_t>(room > 0 ? room : kReadChunk, cap + 1 - done);
    bytes.resize(done + want);
    const int64_t got = read(bytes.data() + done, want);
    if (got < 0) failed();
    done += static_cast<size_t>(got);
    if (done > cap)
      throw EHtOfficeException("ZIP entry " + Quoted(name) + " is larger than " +
                               std::to_string(cap) + " bytes");
    if (got == 0) break;
  }
  bytes.resize(done);
  return bytes;
}

// Raised by a direct read that found the entry not as its directory entry says.
struct EDirectReadFailed {};

}  // namespace

std::vector<uint8_t> TZipFile::Bytes(int index, int64_t maxSize) {
  if (index < 0 || index >= Count())
    throw EHtOfficeException("ZIP entry index " + std::to_string(index) + " out of range");
  const UString& name = names_[static_cast<size_t>(index)];
  const uint64_t cap = static_cast<uint64_t>(std::max<int64_t>(0, maxSize));

  if (impl_->direct) {
    // An entry within the cap that reads as its directory entry says is read without libzip; any
    // other is read again through it, which reads or fails as it always has.
    const TImpl::TEntry& entry = impl_->entries[static_cast<size_t>(index)];
    TImpl::TDirectRead direct(*impl_, entry);
    if (entry.size <= cap && direct.Open()) {
      try {
        std::vector<uint8_t> bytes = ReadEntry(
            name, cap, static_cast<int64_t>(entry.size),
            MostInflated(entry.method, entry.compressedSize),
            [&](uint8_t* out, uint64_t want) { return direct.Read(out, want); },
            [] { throw EDirectReadFailed(); });
        if (direct.Finished()) return bytes;
      } catch (const EDirectReadFailed&) {
      }
    }
    impl_->OpenArchive();
  }

  zip_file_t* file = zip_fopen_index(impl_->archive, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr)
    throw EHtOfficeException("ZIP entry " + Quoted(name) +
                             " cannot be read: " + ErrorText(zip_get_error(impl_->archive)));
  struct TCloser {
    zip_file_t* file;
    ~TCloser() { zip_fclose(file); }
  } closer{file};
  zip_stat_t st;
  const bool sized =
      zip_stat_index(impl_->archive, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
      (st.valid & ZIP_STAT_SIZE) != 0;
  const bool compressed = sized && (st.valid & ZIP_STAT_COMP_SIZE) != 0 &&
                          (st.valid & ZIP_STAT_COMP_METHOD) != 0 &&
                          (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
  return ReadEntry(
      name, cap, sized ? static_cast<int64_t>(std::min<uint64_t>(st.size, INT64_MAX)) : -1,
      compressed ? MostInflated(st.comp_method == ZIP_CM_STORE ? 0 : 8, st.comp_size)
                 : uint64_t{8} << 20,
      [&](uint8_t* out, uint64_t want) { return static_cast<int64_t>(zip_fread(file, out, want)); },
      [&] {
        throw EHtOfficeException("ZIP entry " + Quoted(name) +
                                 " cannot be read: " + ErrorText(zip_file_get_error(file)));
      });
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
