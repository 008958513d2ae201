/*
 * Copies a loaded reader's title, keywords, author and last editor into a properties value; the
 * PDF form then drops keywords that repeat the title.
 */
#include "readers/DocumentProperties.h"

#include "pdf/PDFDocument.h"

TDocumentProperties PropertiesOf(const THtOfficeDocument& document) {
  TDocumentProperties properties;
  properties.Title = document.Title;
  properties.Keywords = document.Keywords;
  properties.Author = document.Author;
  properties.LastModifiedBy = document.LastModifiedBy;
  return properties;
}

TDocumentProperties PdfPropertiesOf(const TPDFDocument& document) {
  TDocumentProperties properties = PropertiesOf(document);
  // Title "Report" with keywords "Report" gives empty keywords.
  if (properties.Keywords == properties.Title) properties.Keywords.clear();
  return properties;
}
