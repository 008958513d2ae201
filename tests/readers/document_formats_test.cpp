// The format table: each row agrees with itself and reaches every user of it (the converter
// registry, list metadata, the list's intake and the open dialog's filter); item loading reads a
// type only through the road its row names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "corpus/ListRules.h"
#include "docconv/base/DocumentConverter.h"
#include "readers/DocumentFormats.h"
#include "readers/DocumentReaders.h"

namespace document_formats_test {

namespace {

std::vector<UString> Split(UStringView text, char16_t separator) {
  std::vector<UString> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == UStringView::npos) return parts;
    start = end + 1;
  }
}

// The dialog's filter as entry name to patterns.
std::map<UString, std::set<UString>> DialogEntries(UStringView filter) {
  const std::vector<UString> fields = Split(filter, u'|');
  std::map<UString, std::set<UString>> entries;
  EXPECT_EQ(fields.size() % 2, 0u);
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    EXPECT_FALSE(entries.contains(fields[i])) << Utf16ToUtf8(fields[i]);
    for (const UString& pattern : Split(fields[i + 1], u';')) entries[fields[i]].insert(pattern);
  }
  return entries;
}

}  // namespace

TEST(DocumentFormats, EveryRowIsConsistentAndReachesEachUser) {
  THtDocumentConverter::Reset();
  InitializeDocumentReaders();
  const auto entries = DialogEntries(OpenDialogFilter());
  const std::set<UString>& supported = entries.at(u"All supported files");
  std::set<UString> types;
  for (const TDocumentFormat& format : DocumentFormats()) {
    const UString type(format.Type);
    SCOPED_TRACE(Utf16ToUtf8(type));
    EXPECT_TRUE(types.insert(type).second) << "one row per type";
    EXPECT_FALSE(type.empty());
    EXPECT_EQ(AsciiUpperCase(type), type);
    EXPECT_EQ(FindDocumentFormat(type), &format);

    // A type a walk reads has its converter and the reader of its properties for the list's
    // metadata; plain text has neither, nor has what is not an item.
    if (IsReaderRoad(format.Road)) {
      EXPECT_NE(format.MakeConverter, nullptr);
    } else if (format.Road == TItemRoad::PlainText) {
      EXPECT_EQ(format.MakeConverter, nullptr);
    }
    EXPECT_EQ(format.ReadProperties != nullptr, IsReaderRoad(format.Road));
    EXPECT_EQ(format.Description.empty(), format.MakeConverter == nullptr);
    // The start-up registers exactly the converters of the table, looked up in any case.
    const auto converter = THtDocumentConverter::GetConverter(AsciiLowerCase(type));
    EXPECT_EQ(converter != nullptr, format.MakeConverter != nullptr);

    // A document the list takes in is one item loading reads; a workbook is read as a list.
    if (format.List == TListIntake::Document) {
      EXPECT_TRUE(IsReaderRoad(format.Road) || format.Road == TItemRoad::PlainText);
    } else {
      EXPECT_EQ(format.Road, TItemRoad::NotAnItem);
    }
    for (const UString& name : {u"/in/item." + AsciiLowerCase(type), u"/in/item." + type}) {
      EXPECT_EQ(IsAcceptedDocument(name), format.List == TListIntake::Document);
      EXPECT_EQ(IsListWorkbook(name), format.List == TListIntake::Workbook);
    }

    // The dialog offers it under its entry, and under "All supported files" when it is a
    // document; a type without an entry only under "All files".
    const UString pattern = u"*." + type;
    if (!format.DialogEntry.empty()) {
      ASSERT_TRUE(entries.contains(UString(format.DialogEntry)));
      EXPECT_TRUE(entries.at(UString(format.DialogEntry)).contains(pattern));
    }
    EXPECT_EQ(supported.contains(pattern),
              format.List == TListIntake::Document && !format.DialogEntry.empty());
  }
  EXPECT_EQ(entries.at(u"All files (*.*)"), std::set<UString>{u"*.*"});
  // Nothing else is registered.
  EXPECT_EQ(THtDocumentConverter::Count(),
            static_cast<int>(std::count_if(
                DocumentFormats().begin(), DocumentFormats().end(),
                [](const TDocumentFormat& format) { return format.MakeConverter != nullptr; })));
  FinalizeDocumentReaders();
  THtDocumentConverter::Reset();
}

// The filter the open dialog shows, as users know it.
TEST(DocumentFormats, OpenDialogFilterReadsAsDesigned) {
  EXPECT_EQ(Utf16ToUtf8(OpenDialogFilter()),
            "All supported files|*.TXT;*.PDF;*.DOCX;*.DOC;*.RTF;*.PPTX;*.PPT;*.EPUB;*.XML|"
            "Text files (*.TXT)|*.TXT|PDF documents (*.PDF)|*.PDF|"
            "Word documents (*.DOCX/DOC)|*.DOCX;*.DOC|Rich Text (*.RTF)|*.RTF|"
            "PowerPoint presentations (*.PPTX/PPT)|*.PPTX;*.PPT|Ebooks (*.EPUB)|*.EPUB|"
            "XML files (*.XML)|*.XML|Excel list of files or urls (*.XLSX)|*.XLSX|"
            "Excel list of files or urls (*.XLS)|*.XLS|All files (*.*)|*.*");
}

}  // namespace document_formats_test
