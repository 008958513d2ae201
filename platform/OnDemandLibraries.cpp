// libzip and libcrypto, loaded on first use. Most documents are neither packages nor encrypted,
// and these two shared objects (libzip needs libcrypto) cost a process more to map and relocate
// at start than any other library it links, so the programs do not link them: they link the
// functions below instead (those the programs and their tests call), each of which loads its
// library the first time one of them is called and then calls the library's own function of the
// same name. A library that cannot be loaded makes the call throw EHtException, which the reader
// reports as the item's failure.
#include "platform/OnDemandLibraries.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <zip.h>

#include <atomic>
#include <cstdarg>
#include <string>

#include "platform/Exceptions.h"

namespace {

std::atomic<bool> g_missed{false};

// The library `soname`, loaded once; it stays loaded for the life of the process.
void* LoadedLibrary(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    g_missed = true;
    const char* reason = dlerror();
    throw EHtException(std::string("The library ") + soname + " cannot be loaded" +
                       (reason != nullptr ? std::string(": ") + reason : std::string()));
  }
  return handle;
}

void* Zip() {
  static void* const handle = LoadedLibrary(QUORLIN_LIBZIP_SONAME);
  return handle;
}

void* Crypto() {
  static void* const handle = LoadedLibrary(QUORLIN_LIBCRYPTO_SONAME);
  return handle;
}

// The library's own definition of `name`, of the type F of this program's declaration.
template <class F>
F Resolve(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr)
    throw EHtException(std::string("The loaded library has no function ") + name);
  return reinterpret_cast<F>(symbol);
}

}  // namespace

bool OnDemandLibraryMissed() { return g_missed.load(); }

bool LoadOnDemandLibrariesNow() {
  try {
    Zip();
    Crypto();
    return true;
  } catch (const EHtException&) {
    return false;
  }
}

// Defines `name` with the parameter list `params` (which the library's header has declared, so
// that the compiler checks the two agree) as a call of the library's `name` with `args`.
#define QUORLIN_ON_DEMAND(library, result, name, params, args)                 \
  extern "C" result name params {                                              \
    static const auto function = Resolve<decltype(&::name)>(library(), #name); \
    return function args;                                                      \
  }

QUORLIN_ON_DEMAND(Zip, int, zip_close, (zip_t * a), (a))
QUORLIN_ON_DEMAND(Zip, void, zip_discard, (zip_t * a), (a))
QUORLIN_ON_DEMAND(Zip, int, zip_error_code_zip, (const zip_error_t* a), (a))
QUORLIN_ON_DEMAND(Zip, void, zip_error_fini, (zip_error_t * a), (a))
QUORLIN_ON_DEMAND(Zip, void, zip_error_init, (zip_error_t * a), (a))
QUORLIN_ON_DEMAND(Zip, void, zip_error_init_with_code, (zip_error_t * a, int b), (a, b))
QUORLIN_ON_DEMAND(Zip, void, zip_error_set, (zip_error_t * a, int b, int c), (a, b, c))
QUORLIN_ON_DEMAND(Zip, const char*, zip_error_strerror, (zip_error_t * a), (a))
QUORLIN_ON_DEMAND(Zip, zip_int64_t, zip_error_to_data,
                  (const zip_error_t* a, void* b, zip_uint64_t c), (a, b, c))
QUORLIN_ON_DEMAND(Zip, int, zip_fclose, (zip_file_t * a), (a))
QUORLIN_ON_DEMAND(Zip, zip_int64_t, zip_file_add,
                  (zip_t * a, const char* b, zip_source_t* c, zip_flags_t d), (a, b, c, d))
QUORLIN_ON_DEMAND(Zip, zip_error_t*, zip_file_get_error, (zip_file_t * a), (a))
QUORLIN_ON_DEMAND(Zip, zip_file_t*, zip_fopen_index, (zip_t * a, zip_uint64_t b, zip_flags_t c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Zip, zip_int64_t, zip_fread, (zip_file_t * a, void* b, zip_uint64_t c), (a, b, c))
QUORLIN_ON_DEMAND(Zip, zip_error_t*, zip_get_error, (zip_t * a), (a))
QUORLIN_ON_DEMAND(Zip, const char*, zip_get_name, (zip_t * a, zip_uint64_t b, zip_flags_t c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Zip, zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b))
QUORLIN_ON_DEMAND(Zip, zip_t*, zip_open, (const char* a, int b, int* c), (a, b, c))
QUORLIN_ON_DEMAND(Zip, zip_t*, zip_open_from_source, (zip_source_t * a, int b, zip_error_t* c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Zip, int, zip_set_file_compression,
                  (zip_t * a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d), (a, b, c, d))
QUORLIN_ON_DEMAND(Zip, zip_source_t*, zip_source_buffer,
                  (zip_t * a, const void* b, zip_uint64_t c, int d), (a, b, c, d))
QUORLIN_ON_DEMAND(Zip, zip_source_t*, zip_source_buffer_create,
                  (const void* a, zip_uint64_t b, int c, zip_error_t* d), (a, b, c, d))
QUORLIN_ON_DEMAND(Zip, int, zip_source_close, (zip_source_t * a), (a))
QUORLIN_ON_DEMAND(Zip, zip_source_t*, zip_source_file,
                  (zip_t * a, const char* b, zip_uint64_t c, zip_int64_t d), (a, b, c, d))
QUORLIN_ON_DEMAND(Zip, void, zip_source_free, (zip_source_t * a), (a))
QUORLIN_ON_DEMAND(Zip, zip_source_t*, zip_source_function_create,
                  (zip_source_callback a, void* b, zip_error_t* c), (a, b, c))
QUORLIN_ON_DEMAND(Zip, void, zip_source_keep, (zip_source_t * a), (a))
QUORLIN_ON_DEMAND(Zip, int, zip_source_open, (zip_source_t * a), (a))
QUORLIN_ON_DEMAND(Zip, zip_int64_t, zip_source_read, (zip_source_t * a, void* b, zip_uint64_t c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Zip, int, zip_source_seek, (zip_source_t * a, zip_int64_t b, int c), (a, b, c))
QUORLIN_ON_DEMAND(Zip, zip_int64_t, zip_source_seek_compute_offset,
                  (zip_uint64_t a, zip_uint64_t b, void* c, zip_uint64_t d, zip_error_t* e),
                  (a, b, c, d, e))
QUORLIN_ON_DEMAND(Zip, zip_int64_t, zip_source_tell, (zip_source_t * a), (a))
QUORLIN_ON_DEMAND(Zip, int, zip_stat_index,
                  (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t* d), (a, b, c, d))
QUORLIN_ON_DEMAND(Zip, void, zip_stat_init, (zip_stat_t * a), (a))

// A variadic function cannot pass its arguments on; the bitmap is the union of one bit per
// command, up to the first negative one, as libzip makes it. The header names the enumeration as
// the last fixed parameter, which clang warns of for va_start; its values are small and
// non-negative, so it travels as an int like the commands after it.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
extern "C" zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t first, ...) {
  zip_int64_t bitmap = ZIP_SOURCE_MAKE_COMMAND_BITMASK(first);
  va_list commands;
  va_start(commands, first);
  for (int command = va_arg(commands, int); command >= 0; command = va_arg(commands, int))
    bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(command);
  va_end(commands);
  return bitmap;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

QUORLIN_ON_DEMAND(Crypto, void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * a), (a))
QUORLIN_ON_DEMAND(Crypto, EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
QUORLIN_ON_DEMAND(Crypto, int, EVP_CIPHER_CTX_set_padding, (EVP_CIPHER_CTX * a, int b), (a, b))
QUORLIN_ON_DEMAND(Crypto, int, EVP_CipherFinal_ex, (EVP_CIPHER_CTX * a, unsigned char* b, int* c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Crypto, int, EVP_CipherInit_ex,
                  (EVP_CIPHER_CTX * a, const EVP_CIPHER* b, ENGINE* c, const unsigned char* d,
                   const unsigned char* e, int f),
                  (a, b, c, d, e, f))
QUORLIN_ON_DEMAND(Crypto, int, EVP_CipherUpdate,
                  (EVP_CIPHER_CTX * a, unsigned char* b, int* c, const unsigned char* d, int e),
                  (a, b, c, d, e))
QUORLIN_ON_DEMAND(Crypto, int, EVP_Digest,
                  (const void* a, size_t b, unsigned char* c, unsigned int* d, const EVP_MD* e,
                   ENGINE* f),
                  (a, b, c, d, e, f))
QUORLIN_ON_DEMAND(Crypto, int, EVP_DigestFinal_ex,
                  (EVP_MD_CTX * a, unsigned char* b, unsigned int* c), (a, b, c))
QUORLIN_ON_DEMAND(Crypto, int, EVP_DigestInit_ex, (EVP_MD_CTX * a, const EVP_MD* b, ENGINE* c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Crypto, int, EVP_DigestUpdate, (EVP_MD_CTX * a, const void* b, size_t c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Crypto, int, EVP_DecodeBlock, (unsigned char* a, const unsigned char* b, int c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Crypto, int, EVP_EncodeBlock, (unsigned char* a, const unsigned char* b, int c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Crypto, void, EVP_MD_CTX_free, (EVP_MD_CTX * a), (a))
QUORLIN_ON_DEMAND(Crypto, EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
QUORLIN_ON_DEMAND(Crypto, EVP_MD*, EVP_MD_fetch, (OSSL_LIB_CTX * a, const char* b, const char* c),
                  (a, b, c))
QUORLIN_ON_DEMAND(Crypto, void, EVP_MD_free, (EVP_MD * a), (a))
QUORLIN_ON_DEMAND(Crypto, const char*, EVP_MD_get0_name, (const EVP_MD* a), (a))
QUORLIN_ON_DEMAND(Crypto, const EVP_CIPHER*, EVP_aes_128_cbc, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_CIPHER*, EVP_aes_128_ecb, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_CIPHER*, EVP_aes_192_cbc, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_CIPHER*, EVP_aes_192_ecb, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_CIPHER*, EVP_aes_256_cbc, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_CIPHER*, EVP_aes_256_ecb, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_MD*, EVP_md5, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_MD*, EVP_sha1, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_MD*, EVP_sha256, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_MD*, EVP_sha384, (void), ())
QUORLIN_ON_DEMAND(Crypto, const EVP_MD*, EVP_sha512, (void), ())
