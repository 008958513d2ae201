// Loads arbitrary bytes as a presentation the way the converter does (HTML with its style sheet,
// the outline, metafile pictures converted), within the output budget of a fuzzed input, then as a
// slide walk would see its parts; read for a walk alone, its markup must give the slide walk the
// lines and the notice of the whole markup, and the walk input written straight (each slide's part
// read as it is walked) the lines of the markup parsed. Input that starts like a ZIP package is
// read as one; any other input is cut at "\n--\n" into the presentation, the first slide and its
// relationships, the layout, the master, the theme, the table styles and a diagram drawing of a
// fixed package (an empty piece leaves its part out), so that the mutations reach the XML readers
// instead of the inflater. The package lists the one slide twice, so shared layouts are reached.
// The master and layout layers' walk must count what their markup counts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"

#include "fuzz/PackageParts.h"
#include "fuzz/ReaderFuzz.h"
#include "fuzz/SlideWalkFuzz.h"
#include "fuzz/WalkRoadsFuzz.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/ZipPackage.h"
#include "presentation/pptx/PPTXDocument.h"

namespace {

constexpr const char16_t* kCutParts[] = {u"ppt/presentation.xml",
                                         u"ppt/slides/slide1.xml",
                                         u"ppt/slides/_rels/slide1.xml.rels",
                                         u"ppt/slideLayouts/slideLayout1.xml",
                                         u"ppt/slideMasters/slideMaster1.xml",
                                         u"ppt/theme/theme1.xml",
                                         u"ppt/tableStyles.xml",
                                         u"ppt/diagrams/drawing1.xml"};
constexpr size_t kCutPartCount = sizeof(kCutParts) / sizeof(kCutParts[0]);

void AddText(TZipWriter& zip, const char16_t* name, std::string_view text) {
  zip.Add(name, FuzzBytes(text), TZipCompression::Stored);
}

std::vector<uint8_t> PackageFromParts(std::string_view input) {
  const std::vector<std::string_view> parts = CutFuzzParts(input, kCutPartCount);
  auto zip = TZipWriter::ToMemory();
  AddText(
      *zip, u"[Content_Types].xml",
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  AddText(
      *zip, u"_rels/.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"t/officeDocument\" Target=\"ppt/presentation.xml\"/>"
      "</Relationships>");
  AddText(
      *zip, u"ppt/_rels/presentation.xml.rels",
      "<Relationships>"
      "<Relationship Id=\"rId1\" Type=\"t/slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/slide\" Target=\"slides/slide1.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"t/slide\" Target=\"/ppt/slides/slide1.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"t/theme\" Target=\"theme/theme1.xml\"/>"
      "<Relationship Id=\"rId5\" Type=\"t/tableStyles\" Target=\"tableStyles.xml\"/>"
      "</Relationships>");
  AddText(
      *zip, u"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"t/slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/image\" Target=\"../media/image1.emf\"/></Relationships>");
  AddText(
      *zip, u"ppt/slideMasters/_rels/slideMaster1.xml.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"t/slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/theme\" Target=\"../theme/theme1.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"t/image\" Target=\"../media/image1.png\"/></Relationships>");
  AddText(*zip, u"ppt/media/image1.png", "\x89PNG\r\n\x1a\n");
  AddText(*zip, u"ppt/media/image1.emf",
          std::string_view("\x01\x00\x00\x00 not quite a metafile", 26));
  AddCutFuzzParts(*zip, parts, kCutParts);
  return zip->Close();
}

// What the slide walk reads of the deck read as item loading does, for a walk alone or not, and
// whether the reading was cut short.
struct TWalked {
  bool Failed = false;
  TWalkLines Lines;
  UString Notice;
  bool Cut = false;
};

TWalked Walked(const std::vector<uint8_t>& bytes, bool forWalk) {
  TWalked walked;
  UString markup;
  try {
    TPPTXDocument document;
    LowerFuzzLimits(document, bytes.size());
    document.ForTextWalk = forWalk;
    document.LoadFromBytes(bytes);
    markup = document.TakeHTMLWithStyle();
    walked.Cut = document.ReadInPart();
    CheckWorkMeter(document);
  } catch (const EHtException&) {
    walked.Failed = true;
    return walked;
  } catch (const EOutputSpent&) {
    walked.Failed = true;
    return walked;
  } catch (const EWorkSpent&) {
    walked.Failed = true;
    return walked;
  }
  THtDocument tree;
  tree.Parse(std::move(markup));
  walked.Lines = WalkSlideOutput(tree);
  walked.Notice = ReaderNotice(tree);
  return walked;
}

void CheckWalkMarkup(const std::vector<uint8_t>& bytes, const TWalked& whole) {
  const TWalked forWalk = Walked(bytes, true);
  if (whole.Failed == forWalk.Failed && whole.Lines == forWalk.Lines &&
      whole.Notice == forWalk.Notice)
    return;
  std::fprintf(stderr, "the markup for a walk gives other lines or another notice\n");
  std::abort();
}

// The slide walk's lines of the deck's walk input, as item loading reads them as they come, and
// whether the reading was cut short; nullopt when the deck does not load.
TRoadLines WalkInputLines(const std::vector<uint8_t>& bytes) {
  return RoadLinesOrNone([&]() -> TRoadLines {
    TPPTXDocument document;
    std::vector<UString> lines = CheckedSlideLines(document, bytes);
    // The layers' walk is written with the counts their markup made.
    if (document.LayerWalksMiscounted != 0) {
      std::fprintf(stderr, "the layers' walk counted other than their markup\n");
      std::abort();
    }
    return std::pair(std::move(lines), document.ReadInPart());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = FuzzPackageBytes(data, size, PackageFromParts);
  for (const bool images : {false, true}) {
    try {
      TPPTXDocument document;
      LowerFuzzLimits(document, bytes.size());
      document.Images = images;
      document.EmbedImages = images;
      document.LoadFromBytes(bytes);
      CheckOutputBudget(document.HTMLWithStyle().size(), bytes.size());
      for (int32_t i = 0; i < document.GetPartCount(); ++i) document.GetPart(i).GetHTML();
      CheckWorkMeter(document);
    } catch (const EHtException&) {
    }
  }
  // The whole markup parsed is the other road: item loading's markup road reads the same markup.
  const TWalked whole = Walked(bytes, false);
  CheckWalkMarkup(bytes, whole);
  AbortUnlessRoadsAgree(WalkInputLines(bytes), whole.Failed
                                                   ? TRoadLines()
                                                   : TRoadLines(std::pair(whole.Lines, whole.Cut)));
  return 0;
}
