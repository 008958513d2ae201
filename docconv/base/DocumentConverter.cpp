/*
 * Implements the converter registry and the base converter. The registry is one lazily built
 * static guarded by a shared mutex: registration, Reset and setting the image converter take it
 * exclusively, while look-ups and enumeration share it. Each TBaseConverterInt conversion forwards
 * to a one-call static of THtOfficeDocument, given the reader class from DocumentClass, inside
 * WithOwnExceptions. The default FiletoWalkInput parses each HTML part into a tree and writes that
 * tree to the walk input.
 */
#include "docconv/base/DocumentConverter.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace {

// The registry exists from the first registration on; before that a look-up finds nothing.
struct TRegistryState {
  std::shared_mutex Lock;
  // Null until the first RegisterConverter and again after Reset, so every reader of it checks for
  // null first.
  std::unique_ptr<std::vector<THtDocumentConverterRec>> Entries;
  std::shared_ptr<IHtImageConverter> ImageConverter;
};

TRegistryState& Registry() {
  // A function-local static is built on its first call, and that construction is thread-safe, so
  // the registry exists whenever the first registration runs, whatever the order of static
  // initialization.
  static TRegistryState state;
  return state;
}

}  // namespace

UString TBaseConverterInt::FiletoHTML(const std::filesystem::path& fileName,
                                      const THtPasswordEvent& onPassword) {
  // The static creates, loads and converts the reader; this wrapper only makes its errors the
  // library's own.
  return WithOwnExceptions(
      [&] { return THtOfficeDocument::FiletoHTML(DocumentClass(), fileName, onPassword); });
}

UString TBaseConverterInt::WalkHTMLOfClass(const std::filesystem::path& fileName,
                                           const THtPasswordEvent& onPassword) {
  // Like FiletoHTML, but ForTextWalk is set before the load; the document is destroyed when the
  // lambda returns, after its HTML has been taken.
  return WithOwnExceptions([&] {
    std::unique_ptr<THtOfficeDocument> document = DocumentClass()();
    document->OnPassword = onPassword;
    document->ForTextWalk = true;
    document->LoadFromFile(fileName);
    return document->TakeHTMLWithStyle();
  });
}

void IHtDocumentConverter::FiletoWalkInput(const std::filesystem::path& fileName,
                                           const THtPasswordEvent& onPassword, TWalkInput& input) {
  // Each part is parsed and written on its own and closed with EndPart, so the walk input receives
  // the document one part at a time rather than as one parsed whole.
  FiletoHTMLParts(fileName, onPassword, [&input](UString&& part) {
    THtDocument document;
    document.Parse(std::move(part));
    WriteTreeAsWalkInput(*document.Root(), input);
    input.EndPart();
  });
}

UString TBaseConverterInt::StreamtoHTML(TReadStream& stream, const THtPasswordEvent& onPassword) {
  return WithOwnExceptions(
      [&] { return THtOfficeDocument::StreamtoHTML(DocumentClass(), stream, onPassword); });
}

UString TBaseConverterInt::StreamtoText(TReadStream& stream, const THtPasswordEvent& onPassword,
                                        const THtTextCallback& onText) {
  return WithOwnExceptions(
      [&] { return THtOfficeDocument::StreamtoText(DocumentClass(), stream, onPassword, onText); });
}

THtOfficeDocumentClass TBaseConverterInt::DocumentClass() {
  // The base method always raises, so a derived converter that does not override it fails every
  // conversion with this message.
  throw EHtException("DocumentClass not implemented");
}

void THtDocumentConverter::RegisterConverter(const UString& fileType, const UString& fileExt,
                                             const UString& name,
                                             std::shared_ptr<IHtDocumentConverter> converter) {
  TRegistryState& state = Registry();
  std::unique_lock lock(state.Lock);
  // Created under the exclusive lock, so two racing first registrations still make only one
  // vector.
  if (!state.Entries) state.Entries = std::make_unique<std::vector<THtDocumentConverterRec>>();
  for (THtDocumentConverterRec& entry : *state.Entries) {
    // Matching here is exact: registering "docx" after "DOCX" adds a second entry, and
    // GetConverter, which ignores case, finds the first of them for either spelling. A matched
    // entry keeps its FileExt and Name; only its converter is replaced.
    if (entry.FileType == fileType) {
      entry.Converter = std::move(converter);
      return;
    }
  }
  state.Entries->push_back({fileType, fileExt, name, std::move(converter)});
}

std::shared_ptr<IHtDocumentConverter> THtDocumentConverter::GetConverter(UStringView fileFormat) {
  TRegistryState& state = Registry();
  std::shared_lock lock(state.Lock);
  if (!state.Entries) return nullptr;
  for (const THtDocumentConverterRec& entry : *state.Entries) {
    // The first match wins. The returned shared_ptr keeps the converter alive after the lock is
    // released, even if a later registration replaces it.
    if (SameTextAscii(entry.FileType, fileFormat)) return entry.Converter;
  }
  return nullptr;
}

int THtDocumentConverter::Count() {
  TRegistryState& state = Registry();
  std::shared_lock lock(state.Lock);
  return state.Entries ? static_cast<int>(state.Entries->size()) : 0;
}

THtDocumentConverterRec THtDocumentConverter::Converters(int index) {
  TRegistryState& state = Registry();
  std::shared_lock lock(state.Lock);
  if (!state.Entries || index < 0 || static_cast<size_t>(index) >= state.Entries->size())
    throw std::out_of_range("converter index out of range");
  // A copy made under the lock, so it remains valid when later registrations change or grow the
  // vector.
  return (*state.Entries)[static_cast<size_t>(index)];
}

void THtDocumentConverter::Reset() {
  TRegistryState& state = Registry();
  std::unique_lock lock(state.Lock);
  // Back to the state before any registration, in which GetConverter gives null and Count gives 0.
  state.Entries.reset();
  state.ImageConverter.reset();
}

void THtDocumentConverter::RegisterImageConverter(std::shared_ptr<IHtImageConverter> converter) {
  TRegistryState& state = Registry();
  std::unique_lock lock(state.Lock);
  state.ImageConverter = std::move(converter);
}

// Registering null is the unregistration; ImageConverter then returns null.
void THtDocumentConverter::UnRegisterImageConverter() { RegisterImageConverter(nullptr); }

std::shared_ptr<IHtImageConverter> THtDocumentConverter::ImageConverter() {
  TRegistryState& state = Registry();
  std::shared_lock lock(state.Lock);
  // A copy of the pointer, so a converter replaced in the meantime lives on while the caller still
  // uses it.
  return state.ImageConverter;
}
