#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/PDFObjects.h"
#include "platform/Exceptions.h"

namespace pdf_objects_test {

namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Parses the first object of `source` without a document.
std::unique_ptr<TPDFObject> Parse(const std::vector<uint8_t>& source, TPDFTokenizer& tokenizer) {
  tokenizer.SetData(source);
  tokenizer.NextToken();
  return ParsePDFObject(tokenizer, nullptr);
}

struct StringCase {
  const char* source;
  std::string bytes;
  int key;  // hex strings: whether bytes other than hex digits were met
};

TEST(PDFTokenizer, StringsDecodeEscapesNestingAndHexDigits) {
  const StringCase cases[] = {
      {"(a(b)c)", "a(b)c", 0},
      {"(\\101\\12)", "A\n", 0},
      {"(\\8)", "\x08", 0},
      {"(x\\\r\ny)", "xy", 0},
      {"(x\\\ny)", "xy", 0},
      {"(a\\qb)", "aqb", 0},
      // Balanced parentheses end the string even when ")" is followed by a line feed.
      {"(f(x)\n=y)", "f(x)\n=y", 0},
      // An unbalanced string ends at the first ")" before a line feed.
      {"((a)\n/Next", "(a", 0},
      // Without such a ")", it ends with its first line instead of taking the rest of the data.
      {"(a(b) Tj\n(c) Tj\n", "a(b) Tj", 0},
      {"<48 65 6c6C6f>", "Hello", 1},
      {"<414>", "\x41\x40", 0},
      {"<>", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const auto source = Bytes(c.source);
    TPDFTokenizer t(source);
    ASSERT_TRUE(t.NextToken());
    EXPECT_EQ(Text(t.Current().Data), c.bytes);
    if (t.Current().Kind == ptHexString) {
      EXPECT_EQ(t.Current().Key, c.key);
    }
  }
}

TEST(PDFTokenizer, StringReadAgainFromInsideAnUnclosedOne) {
  // The first string never closes and is cut at its line's end; a reader that moves the
  // tokenizer back into it (an object offset can point anywhere) reads a string there afresh.
  const auto source = Bytes("(((((((())x\n");
  TPDFTokenizer t(source);
  ASSERT_TRUE(t.NextToken());
  EXPECT_EQ(Text(t.Current().Data), "((((((())x");
  t.Position = 7;
  ASSERT_TRUE(t.NextToken());
  EXPECT_EQ(t.Current().Kind, ptString);
  EXPECT_EQ(Text(t.Current().Data), "");
}

TEST(PDFTokenizer, LongLiteralStringIsNotCut) {
  std::string source = "(" + std::string(70000, 'x') + ") /Next";
  const auto bytes = Bytes(source);
  TPDFTokenizer t(bytes);
  ASSERT_TRUE(t.NextToken());
  EXPECT_EQ(t.Current().Data.size(), 70000u);
  ASSERT_TRUE(t.NextToken());
  EXPECT_EQ(t.Current().Name, "Next");
}

struct TokenCase {
  const char* source;
  uint8_t kind;
  std::string name;
  int64_t intValue;
  double realValue;
};

TEST(PDFTokenizer, NamesNumbersAndKeywords) {
  const TokenCase cases[] = {
      {"/A#20B", ptName, "A B", 0, 0},
      // Old writers put "#" in names without hex digits: kept as it stands.
      {"/A#G0", ptName, "A#G0", 0, 0},
      {"/Abc#", ptName, "Abc#", 0, 0},
      {"-.5", ptNumber, "", 0, -0.5},
      {"3.14159265", ptNumber, "", 3, 3.141592},
      {"+17", ptNumber, "", 17, 17},
      {"-", ptNumber, "", 0, 0},
      {"streamX", ptStream, "", 0, 0},
      {"nullify", ptNull, "", 0, 0},
      {"endobj", ptEndObj, "", 0, 0},
      {"R", ptRef, "", 0, 0},
      {"Tj", ptOperator, "", 0, 0},
      {"'", ptOperator, "", 0, 0},
      {"\"", ptOperator, "", 0, 0},
      {"% comment\n% another\n/N", ptName, "N", 0, 0},
      {">", ptString, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const auto source = Bytes(c.source);
    TPDFTokenizer t(source);
    ASSERT_TRUE(t.NextToken());
    const TPDFToken& token = t.Current();
    EXPECT_EQ(token.Kind, c.kind);
    EXPECT_EQ(token.Name, c.name);
    if (c.kind == ptNumber) {
      EXPECT_EQ(token.IntValue, c.intValue);
      EXPECT_NEAR(token.RealValue, c.realValue, 1e-9);
    }
  }
  const auto quote = Bytes("' \"");
  TPDFTokenizer t(quote);
  t.NextToken();
  EXPECT_EQ(t.Current().Key, 0x27);
  t.NextToken();
  EXPECT_EQ(t.Current().Key, 0x22);
  EXPECT_FALSE(t.NextToken());
  EXPECT_TRUE(t.EndOfData);
}

// Runs of white space are passed many bytes at a time: a run of any length, of any of the six
// white-space characters or mixed with other bytes that separate tokens, ends exactly where the
// next token (or a comment) begins, also at the end of the data.
TEST(PDFTokenizer, WhiteSpaceRunsOfAnyLengthEndAtTheNextToken) {
  const std::string fills[] = {std::string(1, ' '),
                               std::string(1, '\n'),
                               std::string(1, '\r'),
                               std::string(1, '\t'),
                               std::string(1, '\f'),
                               std::string(1, '\0'),
                               " \r\n\t",
                               " {\xFF"};
  for (const std::string& fill : fills) {
    for (size_t length = 0; length <= 40; ++length) {
      std::string run;
      while (run.size() < length) run += fill[run.size() % fill.size()];
      SCOPED_TRACE(testing::Message()
                   << "fill " << testing::PrintToString(fill) << ", length " << length);
      const auto source = Bytes("1 " + run + "/N" + run + "%c\n" + run + "Tj" + run);
      TPDFTokenizer t(source);
      ASSERT_TRUE(t.NextToken());
      EXPECT_EQ(t.Current().IntValue, 1);
      ASSERT_TRUE(t.NextToken());
      EXPECT_EQ(t.Current().Name, "N");
      ASSERT_TRUE(t.NextToken());
      EXPECT_EQ(t.Current().Kind, ptOperator);
      EXPECT_EQ(t.TokenText(t.Current()), "Tj");
      EXPECT_FALSE(t.NextToken());
    }
  }
}

TEST(PDFTokenizer, HugeNumberStopsTakingDigits) {
  const auto source = Bytes("12345678901234567890");
  TPDFTokenizer t(source);
  t.NextToken();
  EXPECT_LE(t.Current().IntValue, int64_t(0xFFFFFFFFFFFE) * 10 + 9);
  EXPECT_GT(t.Current().IntValue, 0);
  ASSERT_TRUE(t.NextToken());  // the rest is read as the next number
  EXPECT_EQ(t.Current().Kind, ptNumber);
}

TEST(PDFTokenizer, TokenHistory) {
  const auto source = Bytes("1 2 3");
  TPDFTokenizer t(source);
  t.NextToken();
  t.NextToken();
  t.NextToken();
  EXPECT_EQ(t.TokenAt(0).IntValue, 3);
  EXPECT_EQ(t.TokenAt(-2).IntValue, 1);
  EXPECT_THROW(t.TokenAt(-3), EHtOfficeException);
  t.TokenCount = 0;
  EXPECT_THROW(t.TokenAt(0), EHtOfficeException);
}

TEST(PDFParser, ObjectsReferencesAndDamagedSyntax) {
  TPDFTokenizer t;
  {
    const auto source = Bytes("1 0 R");
    auto object = Parse(source, t);
    ASSERT_TRUE(object && object->AsReference());
    EXPECT_EQ(object->Number, 1u);
  }
  {
    const auto source = Bytes("7 2 obj 5 endobj");
    auto object = Parse(source, t);
    ASSERT_TRUE(object && object->AsIndirect());
    EXPECT_EQ(object->Number, 7u);
    EXPECT_EQ(object->Generation, 2u);
    ASSERT_TRUE(object->AsIndirect()->Value);
    EXPECT_EQ(object->AsIndirect()->Value->GetNumber(), 5);
  }
  {
    // Only the first number is taken; the second is current again.
    const auto source = Bytes("1 2 3");
    auto object = Parse(source, t);
    ASSERT_TRUE(object && object->IsNumber());
    EXPECT_EQ(object->GetNumber(), 1);
    EXPECT_EQ(t.Current().Kind, ptNumber);
    EXPECT_EQ(t.Current().IntValue, 2);
  }
  {
    const auto source = Bytes("[1 >> 2]");
    auto object = Parse(source, t);
    ASSERT_TRUE(object && object->AsArray());
    TPDFArray& array = *object->AsArray();
    ASSERT_EQ(array.Count(), 3u);
    EXPECT_EQ(array.GetNumberAt(0), 1);
    EXPECT_EQ(array.Items[1], nullptr);
    EXPECT_EQ(array.GetNumberAt(2), 2);
  }
  {
    const auto source = Bytes("<< /A 1 /B >>");
    auto object = Parse(source, t);
    ASSERT_TRUE(object && object->AsDictionary());
    TPDFDictionary& dictionary = *object->AsDictionary();
    ASSERT_EQ(dictionary.Entries.size(), 2u);
    EXPECT_TRUE(dictionary.HasKey("B"));
    EXPECT_EQ(dictionary.GetItem("B"), nullptr);
    EXPECT_EQ(dictionary.GetInteger("A", 0), 1);
  }
  {
    const auto source = Bytes("<< /Type /Page /Rotate 90.4 /Flag true /Name (x) /Arr [/a /b] >>");
    auto object = Parse(source, t);
    TPDFDictionary& d = *object->AsDictionary();
    EXPECT_EQ(d.GetString("Type"), "Page");
    EXPECT_EQ(d.GetInteger("Rotate", 0), 90);
    EXPECT_TRUE(d.GetBoolean("Flag", false));
    EXPECT_EQ(d.GetString("Arr"), "a,b");
    EXPECT_EQ(d.GetInteger("Name", -7), -7);  // not an integer: the default, no exception
    EXPECT_EQ(d.GetFloat("Missing", 2.5), 2.5);
  }
  {
    // "stream" where an object is expected is skipped.
    const auto source = Bytes("[stream 4]");
    auto object = Parse(source, t);
    ASSERT_TRUE(object && object->AsArray());
    EXPECT_EQ(object->AsArray()->GetNumberAt(object->AsArray()->Count() - 1), 4);
  }
}

TEST(PDFParser, StreamsAreCutByLengthOrByEndstream) {
  struct Case {
    const char* source;
    std::string data;
  };
  const Case cases[] = {
      {"1 0 obj << /Length 5 >> stream\r\nHello\nendstream endobj", "Hello"},
      // A wrong /Length falls back to the scan for "endstream".
      {"1 0 obj << /Length 2 >> stream\nHello\nendstream endobj", "Hello\n"},
      {"1 0 obj << /Length 500 >> stream\nHello\nendstream endobj", "Hello\n"},
      {"1 0 obj << /Length -1 >> stream\nHi\nendstream endobj", "Hi\n"},
      {"1 0 obj << >> stream\nno end", "no end"},
  };
  TPDFTokenizer t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const auto source = Bytes(c.source);
    auto object = Parse(source, t);
    ASSERT_TRUE(object && object->AsIndirect());
    TPDFObject* value = object->AsIndirect()->Value.get();
    ASSERT_TRUE(value && value->AsStream());
    EXPECT_EQ(Text(value->AsStream()->Data), c.data);
  }
}

TEST(PDFParser, DeepNestingRaisesInsteadOfOverflowingTheStack) {
  const auto source = Bytes(std::string(100000, '['));
  TPDFTokenizer t;
  EXPECT_THROW(Parse(source, t), EHtOfficeException);
  const auto fine = Bytes(std::string(100, '[') + std::string(100, ']'));
  EXPECT_NO_THROW(Parse(fine, t));
}

TEST(PDFTokenizer, FileStructureSearches) {
  const auto source =
      Bytes("junk%PDF-1.4\n1 0 obj 1 endobj\nxref\n0 1\ntrailer <<>>\nstartxref\n99999\n%%EOF\n");
  TPDFTokenizer t(source);
  t.FindHeader();
  EXPECT_EQ(t.HeaderPos, 4u);
  // The offset lies beyond the file: the last "xref" keyword is taken.
  ASSERT_TRUE(t.FindStartXRef());
  EXPECT_EQ(
      t.StartXRef,
      int64_t(
          std::string(reinterpret_cast<const char*>(source.data()), source.size()).find("xref") -
          4));
  EXPECT_TRUE(t.FindTrailer());
}

}  // namespace

}  // namespace pdf_objects_test
