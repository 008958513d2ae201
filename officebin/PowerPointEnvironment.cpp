/*
 * Reads the environment of a binary presentation, meaning its font collection and its list of
 * embedded OLE objects. It renders an embedded object as SVG by resolving the object's persist id
 * to a storage record, inflating the record when it is compressed. Slides answer font queries
 * through the document and colour-scheme queries by walking their master chain. An unknown font
 * index falls back to Arial, an object that cannot be found or read gives an empty string, and a
 * colour with no scheme to resolve it comes back unchanged.
 */
#include "officebin/PowerPointEnvironment.h"

#include <set>

#include <zlib.h>

#include "officebin/PowerPointDocument.h"
#include "platform/Exceptions.h"

using namespace ppt_records;

namespace {

constexpr uint16_t kFontCollectionContainer = 0x07D5;
constexpr uint16_t kFontEntityAtom = 0x0FB7;
constexpr uint16_t kFontEmbedDataBlob = 0x0FB8;
constexpr uint16_t kExOleEmbedContainer = 0x0FCC;
constexpr uint16_t kExOleObjAtom = 0x0FC3;
constexpr uint16_t kExOleObjStg = 0x1011;
constexpr size_t kFontEntitySize = 68;

// Inflates a zlib stream that says it holds `size` bytes, never beyond the cap; false when the
// stream is damaged or does not end within the cap.
bool InflateObject(std::span<const uint8_t> input, uint32_t size, std::vector<uint8_t>& out) {
  const size_t limit = std::min<size_t>(size, kMaxPPTInflatedObject);
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT32_MAX));
  int status = Z_OK;
  while (status == Z_OK && out.size() < limit) {
    const size_t have = out.size();
    // The buffer grows by at least 64 KiB and otherwise doubles, never past the limit: 0, 65536,
    // 131072, 262144 and so on. The unused tail is trimmed after each inflate call.
    out.resize(std::min(limit, have + std::max<size_t>(have, 65536)));
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(out.size() - have);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    // A buffer error with no input left means the input ended before the stream did; the loop
    // stops and false is returned.
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // A stream longer than the limit leaves the loop with Z_OK still set, so it reports false too.
  return status == Z_STREAM_END;
}

}  // namespace

// The face name is a fixed array; the name ends at the first NUL or at the array's end.
UString TPPTFontCollectionEntry::Name() const {
  UString name;
  for (char16_t c : FaceName) {
    if (c == 0) break;
    name += c;
  }
  return name;
}

void ReadPPTFontCollection(std::span<const uint8_t> b, const TRecord& collection,
                           std::vector<TPPTFontCollectionEntry>& fonts) {
  TRecord r;
  for (size_t at = collection.Body; ReadRecord(b, at, collection.End, r); at = r.End) {
    // Embedded font data is skipped, but any record type other than a font entity throws for the
    // whole collection.
    if (r.Type == kFontEmbedDataBlob) continue;
    if (r.Type != kFontEntityAtom)
      throw EHtOfficeException("The presentation is damaged: its font collection holds a record that is not a font");
    // An entity is 64 bytes of UTF-16 face name followed by four single bytes: character set,
    // flags, font type, then pitch and family.
    if (r.End - r.Body < kFontEntitySize) continue;  // a short entry names no font
    TPPTFontCollectionEntry font;
    for (size_t i = 0; i < font.FaceName.size(); ++i) font.FaceName[i] = static_cast<char16_t>(U16(b, r.Body + 2 * i));
    font.CharSet = b[r.Body + 64];
    font.Flags = b[r.Body + 65];
    font.FontType = b[r.Body + 66];
    font.PitchAndFamily = b[r.Body + 67];
    fonts.push_back(font);
  }
}

void ReadPPTExObjList(std::span<const uint8_t> b, const TRecord& list, std::vector<TPPTExObject>& objects) {
  TRecord r;
  for (size_t at = list.Body; ReadRecord(b, at, list.End, r); at = r.End) {
    // Only the first object atom of at least 20 bytes in each embed container is taken: its object
    // id at +8 and its persist id at +16.
    if (r.Type != kExOleEmbedContainer) continue;  // the list atom, hyperlinks, links, controls
    TRecord child;
    for (size_t p = r.Body; ReadRecord(b, p, r.End, child); p = child.End) {
      if (child.Type != kExOleObjAtom || child.End - child.Body < 20) continue;
      objects.push_back({static_cast<int32_t>(U32(b, child.Body + 8)), U32(b, child.Body + 16)});
      break;
    }
  }
}

// ---- Document

UString TPowerPointDocument::GetFontName(int32_t index) {
  // An index outside the collection, negative included, falls back to Arial.
  if (index < 0 || static_cast<size_t>(index) >= TextInfo.Fonts.size()) return u"Arial";
  return TextInfo.Fonts[static_cast<size_t>(index)].Name();
}

void TPowerPointDocument::ReadEnvironment(const TRecord& environment) {
  const auto b = Main();
  TRecord r;
  for (size_t at = environment.Body; ReadRecord(b, at, environment.End, r); at = r.End)
    if (r.Type == kFontCollectionContainer) ReadPPTFontCollection(b, r, TextInfo.Fonts);
}

// Finds the first listed object with the id and resolves its persist id to an object storage
// record. A missing object, a record of another type, a short or damaged compressed body, or a
// failing conversion gives an empty string.
UString TPowerPointDocument::EmbeddedObjectHTML(int32_t id) {
  const TPPTExObject* object = nullptr;
  for (const TPPTExObject& o : ExObjects)
    if (o.ExObjId == id) {
      object = &o;
      break;
    }
  uint32_t offset = 0;
  if (object == nullptr || !LookupPersist(object->PersistIdRef, offset)) return {};
  const auto b = Main();
  TRecord r;
  if (!ReadRecord(b, offset, b.size(), r) || r.Type != kExOleObjStg) return {};
  std::vector<uint8_t> storage;
  // Instance 1 marks a compressed body: a 32-bit uncompressed size, followed by a zlib stream.
  if (r.Instance() == 1) {
    if (r.End - r.Body < 4) return {};
    if (!InflateObject(b.subspan(r.Body + 4, r.End - r.Body - 4), U32(b, r.Body), storage)) return {};
  } else {
    // An object saved without compression is its compound file as it stands.
    storage.assign(b.begin() + static_cast<std::ptrdiff_t>(r.Body), b.begin() + static_cast<std::ptrdiff_t>(r.End));
  }
  // A damaged object loses its picture; the slide around it keeps its text.
  try {
    TMemoryViewStream stream(storage.data(), storage.size());
    return OLEPresentationToSVG(stream, static_cast<int64_t>(storage.size()), 0, 0, u"");
  } catch (const EHtException&) {
    return {};
  }
}

// ---- Slides

std::vector<TPowerPointSlide*> TPowerPointSlide::MasterChain() {
  // Holds the slide first, then its master and that master's master, stopping at a null master or
  // at a slide already seen, so a cycle of masters cannot loop.
  std::vector<TPowerPointSlide*> chain;
  std::set<const TPowerPointSlide*> seen;
  for (TPowerPointSlide* member = this; member != nullptr && seen.insert(member).second; member = member->Master)
    chain.push_back(member);
  return chain;
}

UString TPowerPointSlide::GetFontName(int32_t index) { return Document.GetFontName(index); }

// Only the nearest member of the master chain with its own scheme answers. 0xFFFFFFFF counts as
// scheme index 0, and a value above 0x07FFFFFF comes back unchanged. Example: 0x03000000 gives
// entry 3's low 24 bits with 0xFF000000 added. With no scheme anywhere in the chain, the value
// comes back as given.
uint32_t TPowerPointSlide::GetSchemeColor(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  // The high byte names a scheme colour; 0xFE marks a plain colour.
  if ((v >> 24) != 0xFE)
    for (const TPowerPointSlide* member : MasterChain()) {
      if (!member->HasColorScheme) continue;
      const uint32_t index = v == 0xFFFFFFFF ? 0 : v;
      if (index > 0x07FFFFFF) return index;
      return (member->SchemeColors[index >> 24] & 0x00FFFFFF) | 0xFF000000;
    }
  return v;
}

UString TPowerPointSlide::GetOLEObjectHTML(int32_t id, int32_t, int32_t) { return Document.EmbeddedObjectHTML(id); }
