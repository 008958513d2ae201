// A document's properties as the list's metadata columns and a downloaded PDF's metadata take
// them, whatever reader read them. The format table's rows carry the function that reads them of
// a file of their format (TDocumentFormat::ReadProperties).
#pragma once

#include "platform/UString.h"

class THtOfficeDocument;
class TPDFDocument;

struct TDocumentProperties {
  UString Title;
  UString Subject;  // read of DOCX only
  UString Keywords;
  UString Author;
  UString LastModifiedBy;
};

// The properties a loaded reader holds, without a subject.
TDocumentProperties PropertiesOf(const THtOfficeDocument& document);

// The properties of a loaded PDF: its keywords are left out where they only repeat its title.
TDocumentProperties PdfPropertiesOf(const TPDFDocument& document);
