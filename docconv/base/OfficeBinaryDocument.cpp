/*
 * Opens the binary compound container over the input stream, copies four summary properties into
 * the document, and hands derived readers the named streams they require. The destructor releases
 * the main stream and the container explicitly.
 */
#include "docconv/base/OfficeBinaryDocument.h"

#include "docconv/cfb/PropertySet.h"
#include "platform/Exceptions.h"

// The container and the main stream go before the base frees the input they read from.
THtOfficeBinaryDocument::~THtOfficeBinaryDocument() {
  MainStream.reset();
  Container.reset();
}

void THtOfficeBinaryDocument::Load() {
  Container = std::make_unique<TCDFContainer>(*Stream);
  // The summary's strings are moved into the document; the summary itself is discarded at the end
  // of Load.
  TSummaryInformation properties = ReadSummaryInformation(*Container);
  Title = std::move(properties.Title);
  Author = std::move(properties.Author);
  Keywords = std::move(properties.Keywords);
  LastModifiedBy = std::move(properties.LastAuthor);
}

std::unique_ptr<TMemoryStream> THtOfficeBinaryDocument::RequiredStream(UStringView name,
                                                                       const char* missing,
                                                                       bool asUnits) const {
  // A negative index means the container has no stream of that name.
  const int index = Container->IndexOf(name);
  if (index < 0) throw EHtOfficeException(missing);
  return Container->StreamByIndex(index, asUnits);
}
