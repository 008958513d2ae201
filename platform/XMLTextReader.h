// THtSAXXMLParser: a streaming pass over an XML document that builds no tree, for the readers'
// text-only modes (the DOCX text pass, the chapters of a book). It reports start tags, end tags
// and text with the name of the element the text stands in; without a callback it writes the
// document's text with one line per block element.
#pragma once

#include <string_view>

#include "platform/FastString.h"
#include "platform/UString.h"

class THtSAXXMLParser {
 public:
  // The events of one pass. Text arrives in whole pieces (the text between two tags) after the
  // white-space policy of the tree parse; entities are decoded.
  class TCallback {
   public:
    virtual ~TCallback() = default;
    virtual void StartElement(const UString& name, TFastString& out) {
      (void)name;
      (void)out;
    }
    virtual void EndElement(const UString& name, TFastString& out) {
      (void)name;
      (void)out;
    }
    virtual void Text(const UString& text, const UString& element, TFastString& out) {
      (void)text;
      (void)element;
      (void)out;
    }
  };

  // Appends the text of the document to `out`, through `callback` when one is given. The
  // encoding, the entities and the errors are those of the tree parse: named HTML entities
  // ("&nbsp;") are decoded where the DOCTYPE names XHTML, so XHTML reads without its DTD. Raises
  // EHtXML; what was written before the error stays in `out`.
  static void ExtractText(std::string_view bytes, TFastString& out, TCallback* callback = nullptr);
};
