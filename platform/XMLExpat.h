// The one place where expat is driven: input decoding to UTF-8, the hardening every XML parse
// gets (no entity or attribute-list declarations, no external entities, a nesting limit), the
// named entities of XHTML, error messages with line numbers, the white-space policy for text, and
// exceptions carried safely across expat's C frames. The tree parse and the streaming text reader
// derive from TXMLExpatSession, so both read every document alike.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <expat.h>

#include "platform/UString.h"

// The bytes of an XML document converted to UTF-8: the byte-order mark decides (UTF-8, UTF-16
// LE/BE, also UTF-16 recognised by its first characters), else the declaration's encoding
// (converted by ICU), else UTF-8. Returns a view of `bytes` when no conversion is needed, else
// of `storage`. Raises EHtXML for an encoding ICU does not know.
std::string_view XMLBytesToUtf8(std::string_view bytes, std::string& storage);

// The number of "<" in XML bytes: an upper bound on its elements, checked against a reader's limits
// before the parse. Counted in blocks of fixed length, which the compiler turns into vector
// compares; a byte at a time this took as long as a tenth of a parse.
int64_t CountXMLTagOpenings(std::span<const uint8_t> bytes);

class TXMLExpatSession {
 public:
  struct TAttribute {
    const UString* Name;
    UString Value;
  };

  // Named entities that XML does not define ("&nbsp;", "&eacute;") are decoded as HTML defines
  // them when the DOCTYPE names XHTML (the DTD is never read); anywhere else, and for names HTML
  // does not define either, they are an "undefined entity" error, in text and attribute values.
  TXMLExpatSession();
  virtual ~TXMLExpatSession();
  TXMLExpatSession(const TXMLExpatSession&) = delete;
  TXMLExpatSession& operator=(const TXMLExpatSession&) = delete;

  // Parses UTF-8 input to its end; returns false when a handler stopped it early. Raises EHtXML
  // for malformed or refused input and rethrows what a handler threw.
  bool Run(std::string_view utf8);

 protected:
  virtual void OnStartElement(const UString& name, std::vector<TAttribute>& attributes) = 0;
  virtual void OnEndElement(const UString& name) = 0;
  // Text after the white-space policy: white space alone between elements is dropped; it is kept
  // when it is an element's only content or lies under xml:space="preserve".
  virtual void OnText(UString&& text) = 0;

  // Ends the parse after the current handler, leaving the rest unread; not an error.
  void Stop();

 private:
  struct TFrame {
    const UString* Name;
    bool HasChild;
    bool Preserve;
  };

  static void XMLCALL StartHandler(void* self, const XML_Char* name, const XML_Char** atts);
  static void XMLCALL EndHandler(void* self, const XML_Char* name);
  static void XMLCALL CharHandler(void* self, const XML_Char* s, int len);
  static void XMLCALL EntityDeclHandler(void* self, const XML_Char* entityName, int isParameter,
                                        const XML_Char* value, int valueLength,
                                        const XML_Char* base, const XML_Char* systemId,
                                        const XML_Char* publicId, const XML_Char* notationName);
  static void XMLCALL AttlistDeclHandler(void* self, const XML_Char* elementName,
                                         const XML_Char* attributeName,
                                         const XML_Char* attributeType, const XML_Char* dflt,
                                         int isRequired);
  static void XMLCALL StartDoctypeHandler(void* self, const XML_Char* doctypeName,
                                          const XML_Char* systemId, const XML_Char* publicId,
                                          int hasInternalSubset);
  static void XMLCALL SkippedEntityHandler(void* self, const XML_Char* entityName, int isParameter);

  void Start(const XML_Char* name, const XML_Char** atts);
  void End(const XML_Char* name);
  void FlushText(bool atEnd);
  // The decoding of an entity name undefined in XML: its HTML text in an XHTML document; fails
  // the parse and gives nullptr otherwise.
  const std::string* NamedEntity(const std::string& name);
  void DecodeAttributeEntities();
  void Fail(const std::string& message);
  void Capture();
  const UString& Name(const char* utf8);
  std::string Position() const;

  // Looks names up by the parser's own characters, without a string per look-up. Names are
  // short, so a byte-wise FNV-1a hash costs less than the library's.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return static_cast<size_t>(Of(name)); }
    static uint64_t Of(std::string_view name) {
      uint64_t h = 1469598103934665603ull;
      for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      return h;
    }
  };

  // Recently asked names by hash, in front of FNames: most documents use a few dozen names.
  struct TNameSlot {
    uint64_t Hash = 0;
    const std::string* Key = nullptr;
    const UString* Value = nullptr;
  };

  XML_Parser FParser;
  std::array<TNameSlot, 256> FNameCache{};
  std::vector<TFrame> FFrames;
  std::string FPending;
  std::unordered_map<std::string, UString, TNameHash, std::equal_to<>> FNames;
  std::unordered_map<std::string, std::string> FEntities;
  std::vector<TAttribute> FAttributes;
  std::string FError;
  std::exception_ptr FException;
  bool FXhtml = false;
  bool FHalted = false;
  bool FStoppedEarly = false;
};
