#include "corpus/ListMetadata.h"

#include <exception>
#include <vector>

#include "corpus/ItemLoading.h"
#include "readers/DocumentFormats.h"

namespace {

UString Joined(const std::vector<UString>& values) {
  UString result;
  for (const UString& value : values) {
    if (value.empty()) continue;
    if (!result.empty()) result += u"\r\n";
    result += value;
  }
  return result;
}

}  // namespace

TListMetadata ReadListMetadata(const std::filesystem::path& file) {
  const TDocumentFormat* format = FindDocumentFormat(FileTypeOf(file));
  if (!format || !format->ReadProperties) return {};
  TDocumentProperties properties;
  try {
    properties = format->ReadProperties(file);
  } catch (const std::exception&) {
    // A file that cannot be read keeps its row without metadata; the intake goes on.
    return {};
  }
  // A value that repeats the one before it is shown once.
  UString subject = std::move(properties.Subject);
  UString keywords = std::move(properties.Keywords);
  UString lastModifiedBy = std::move(properties.LastModifiedBy);
  if (keywords == subject) keywords.clear();
  if (subject == properties.Title) subject.clear();
  if (lastModifiedBy == properties.Author) lastModifiedBy.clear();
  return {Joined({properties.Title, subject, keywords}),
          Joined({properties.Author, lastModifiedBy})};
}
