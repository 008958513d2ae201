// Real packages from ../shared/corpus: every DOCX and PPTX opens, its package relationships name
// a main part that parses, and the main part's relationships resolve; a DOCX's theme answers
// colour and font questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "docconv/ooxml/OODocument.h"
#include "ooxml_test_support.h"

namespace ooxml_corpus {

namespace {

const std::filesystem::path kCorpus = QUORLIN_CORPUS;

// Collects every .docx and .pptx file under the corpus's docx and pptx folders, including
// subfolders. A missing folder is skipped, so an absent corpus yields an empty list, which the
// size check in the test reports.
std::vector<std::filesystem::path> Packages() {
  std::vector<std::filesystem::path> out;
  for (const char* folder : {"docx", "pptx"}) {
    if (!std::filesystem::exists(kCorpus / folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus / folder)) {
      const auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".docx" || ext == ".pptx"))
        out.push_back(entry.path());
    }
  }
  return out;
}

// Builds folder/_rels/name.rels from a part name, so u"" gives _rels/.rels for the package itself.
// BasePath is set to the part's folder so relative targets resolve against it. The static_cast
// holds because GetXMLPart builds the requested TOORelations class, even for a missing part's
// dummy.
std::unique_ptr<TOORelations> RelationsOf(TOODocument& doc, const UString& part) {
  const size_t slash = part.rfind(u'/');
  const UString folder = slash == UString::npos ? UString() : part.substr(0, slash + 1);
  const UString name = slash == UString::npos ? part : part.substr(slash + 1);
  std::unique_ptr<TOORelations> rels(static_cast<TOORelations*>(
      doc.GetXMLPart(folder + u"_rels/" + name + u".rels", XMLNodeClassOf<TOORelations>)
          .release()));
  rels->BasePath = folder;
  return rels;
}

// Returns the resolved file name of the first relationship whose Type ends with typeEnd, or an
// empty string when none does.
UString TargetOfType(const TOORelations& rels, UStringView typeEnd) {
  for (size_t i = 0; i < rels.ChildCount(); ++i) {
    const THtXMLNode& r = *rels.Child(i);
    if (r.GetAttribute(u"Type").ends_with(typeEnd)) return rels.GetFileName(r.GetAttribute(u"Id"));
  }
  return {};
}

}  // namespace

TEST(OOCorpus, EveryPackageOpensWithItsMainPartAndRelationships) {
  const auto packages = Packages();
  // Twenty or fewer packages means the corpus is not where QUORLIN_CORPUS points.
  ASSERT_GT(packages.size(), 20u) << "the corpus is missing: " << kCorpus;
  for (const auto& path : packages) {
    SCOPED_TRACE(path.string());
    TOODocument doc;
    doc.LoadFromBytes(ooxmltest::ReadFile(path));
    auto packageRels = RelationsOf(doc, u"");
    const UString main = TargetOfType(*packageRels, u"/officeDocument");
    ASSERT_FALSE(main.empty());
    doc.MainPart = doc.GetXMLPart(main);
    // A missing part comes back as a "dummy" element instead of failing, so this tag check is what
    // shows the main part exists.
    EXPECT_NE(doc.MainPart->Tag(), u"dummy");
    doc.MainRelations = RelationsOf(doc, main);
    ASSERT_NE(doc.MainRelations->Tag(), u"dummy");
    int resolved = 0;
    for (size_t i = 0; i < doc.MainRelations->ChildCount(); ++i) {
      const THtXMLNode& r = *doc.MainRelations->Child(i);
      // External targets name nothing inside the package, so only internal ones are counted.
      if (r.GetAttribute(u"TargetMode") == u"External") continue;
      const UString part = doc.MainRelations->GetFileName(r.GetAttribute(u"Id"));
      if (doc.Package->IndexOf(part) >= 0) ++resolved;
    }
    EXPECT_GT(resolved, 0);
  }
}

TEST(OOCorpus, DocxThemeAnswersColoursAndFonts) {
  const auto path = kCorpus / "docx/python-docx/tests/test_files/test.docx";
  ASSERT_TRUE(std::filesystem::exists(path)) << "the corpus is missing: " << path;
  TOODocument doc;
  doc.LoadFromBytes(ooxmltest::ReadFile(path));
  // Only the main relationships, theme and settings are loaded, since these are what the colour
  // and font look-ups read.
  doc.MainRelations = RelationsOf(doc, u"word/document.xml");
  const UString theme = TargetOfType(*doc.MainRelations, u"/theme");
  EXPECT_EQ(theme, u"word/theme/theme1.xml");
  doc.ThemePart = doc.GetXMLPart(theme);
  doc.SettingsPart = doc.GetXMLPart(TargetOfType(*doc.MainRelations, u"/settings"));
  EXPECT_EQ(doc.ThemePart->Tag(), u"a:theme");

  // accent1 must resolve to a seven-character #RRGGBB value other than the black given when no
  // colour is found.
  const UString accent = doc.ResolveSchemeColor(u"accent1");
  EXPECT_EQ(accent.size(), 7u);
  EXPECT_EQ(accent[0], u'#');
  EXPECT_NE(accent, u"#000000");
  // The settings map no "tx1" and the theme has no a:tx1 element of that name.
  EXPECT_EQ(doc.ResolveSchemeColor(u"tx1"), u"#000000");
  // GetThemeFontName returns its argument unchanged when the theme has no answer, so a different,
  // non-empty name shows the theme was read.
  const UString minor = doc.GetThemeFontName(u"minorHAnsi");
  EXPECT_FALSE(minor.empty());
  EXPECT_NE(minor, u"minorHAnsi");
  EXPECT_NE(doc.GetThemeFontName(u"majorHAnsi"), u"majorHAnsi");
}

}  // namespace ooxml_corpus
