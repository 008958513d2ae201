// TOfficeArtShape as a walk reads it: WriteWalk takes the steps of WriteHTML that decide whether
// the shape shows and charge what it shows, then writes straight to the walk's input the elements
// and text the shape's markup parses into (the shape's `div`s, its outline's `svg`, the pictures'
// drawings, a paragraph's lines and runs), without the look.
#include <algorithm>
#include <memory>

#include "docconv/base/WalkInput.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "officebin/officeart/OfficeArtShapeState.h"
#include "platform/FastString.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/OutputBudget.h"

namespace {

// What the parse of TextToHTML(text, first, last) reads, to `input`: the texts between the line
// breaks, as the parser reads them back, and a `br` for each break.
void WriteTextAsRead(TWalkInput& input, const UString& text, int64_t first, int64_t last) {
  first = std::max<int64_t>(first, 1);
  last = std::min<int64_t>(last, static_cast<int64_t>(text.size()));
  if (first > last) return;
  const UStringView part = UStringView(text).substr(static_cast<size_t>(first - 1),
                                                    static_cast<size_t>(last - first + 1));
  // A text of nothing but blanks (no break among them) starts with a no-break space; the encoder
  // leaves U+0000 out, and writes every other character below TAB as a reference.
  bool blanks = true, any = false;
  for (const char16_t c : part) {
    if (c == 0) continue;
    any = true;
    if (c < 0x09 || c > 0x20 || c == 0x0B || c == 0x0D) {
      blanks = false;
      break;
    }
  }
  size_t start = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == 0x0B || part[i] == 0x0D) {
      input.Text(HtEncodedTextAsRead(part.substr(start, i - start)));
      input.Empty(u"br");
      start = i + 1;
    }
  }
  UString rest = HtEncodedTextAsRead(part.substr(start));
  if (blanks && any && !rest.empty()) rest[0] = u'\u00A0';
  input.Text(rest);
}

// A picture fill's pattern in a drawn outline, as its parse reads: `defs`, the `pattern` of id
// "img" and its number, and the `image` it repeats.
void WritePatternWalk(TWalkInput& input, int32_t number) {
  input.Open(u"defs");
  input.Open(u"pattern", {}, u"img" + IntToStrU(number));
  input.Empty(u"image");
  input.Close();
  input.Close();
}

}  // namespace

bool TOfficeArtShape::WriteWalk(TWalkInput& input, TOfficeObject* owner, int32_t& pictureCounter,
                                TOfficeArtWalkCounts& counts, const TOfficeArtRect* anchor) {
  ++counts.Shapes;
  THTMLState s;
  s.Owner = owner;
  s.Pictures = office_art::PictureOptions(owner);
  // The steps of WriteHTML that decide whether the shape shows and charge what it shows: its
  // fill, its border, its drawn outline, its pictures and its embedded object. Without pictures
  // no outline is drawn, and of the pictures and the object only the text of their drawings is
  // read. The drawings' text is charged as the walk keeps it, by the walk's tree.
  s.ForWalk = true;
  UString geometry;
  int32_t patterns = pictureCounter;
  {
    TUnchargedOutput uncharged;
    TFastString none(0);
    UString radius;
    geometry = ResolveBox(s, anchor, none, pictureCounter, radius);
    if (!s.Geometry) s.Geometry = Property(OfficeArtProp::pVertices) != nullptr;
    if (!s.Geometry && DrawsBorder(s)) s.HasContent = true;
    WritePictures(none, s);
    // The embedded object's picture is the SVG its presentation converts to, as a metafile
    // picture's is: it is read after the pictures, in the same element.
    if (UString object = ObjectHTML(s); !object.empty()) {
      ++counts.Objects;
      s.PictureSVGs.push_back(std::make_shared<const UString>(std::move(object)));
    }
  }
  const bool freeform = Property(OfficeArtProp::pVertices) != nullptr && s.Pictures.Images;
  if (Children || freeform) s.HasContent = true;
  if (!s.HasContent && s.Fill.empty()) return false;
  if (!geometry.empty()) {
    // The preset's outline: its svg, the pattern of a picture fill (numbered as the drawing
    // counted it), a path for each of the preset's paths, and the empty cell over its text
    // rectangle. A gradient's markup of its own is read as it parses.
    if (UStringView(s.Fill).starts_with(u"<")) {
      ++counts.ShapesAsMarkup;
      WriteMarkupAsWalkInput(geometry, input);
    } else {
      input.Open(u"svg", u"oo-shape");
      if (pictureCounter != patterns) WritePatternWalk(input, pictureCounter);
      for (size_t at = 0; (at = geometry.find(u"<path ", at)) != UString::npos; ++at)
        input.Empty(u"path");
      input.Open(u"foreignobject");
      input.Open(u"div");
      input.Text(u"\u00A0");
      input.Close();
      input.Close();
      input.Close();
    }
  }
  if (s.FillShown) {
    input.Open(u"div");
    if (s.FillSVG) WriteSVGAsWalkInput(*s.FillSVG, input);
    else if (s.FillImage) input.Empty(u"img");
    input.Close();
  }
  input.Open(u"div");
  for (const auto& svg : s.PictureSVGs)
    if (svg) WriteSVGAsWalkInput(*svg, input);
    else input.Empty(u"img");
  const bool placed = TextAnchor() != 0;
  const bool list = std::any_of(ParagraphRuns.begin(), ParagraphRuns.end(),
                                [](const TOfficeTextRun& run) { return IsListPrefix(run.Prefix); });
  if (placed) input.Open(u"div");
  if (list) input.Open(u"ul");
  if (freeform) {
    // The freeform's svg: the pattern of a picture fill, numbered as FreeformSVG numbers it,
    // then its path. The path's points are not read.
    input.Open(u"svg");
    if (UStringView(s.Fill).starts_with(u"data:")) WritePatternWalk(input, pictureCounter++);
    input.Empty(u"path");
    input.Close();
  }
  WriteTextWalk(input, counts);
  if (Children)
    for (const auto& child : *Children)
      child->WriteWalk(input, owner, pictureCounter, counts, nullptr);
  if (list) input.Close();
  if (placed) input.Close();
  input.Close();
  return true;
}

void TOfficeArtShape::WriteTextWalk(TWalkInput& input, TOfficeArtWalkCounts& counts) const {
  if (ParagraphRuns.empty()) {
    input.Open(u"div");
    WriteTextAsRead(input, Text, 1, static_cast<int64_t>(Text.size()));
    input.Close();
    return;
  }
  for (const TOfficeTextRun& paragraph : ParagraphRuns) {
    const int64_t start = paragraph.Start, end = int64_t{paragraph.Start} + paragraph.Count - 1;
    const bool item = IsListPrefix(paragraph.Prefix);
    const UStringView tag = item || MasterTextLevel(paragraph.Start) > 0 ? u"li" : u"div";
    // The bullet of a paragraph that is no list item stands in front of its first line's text.
    const auto prefix = [&] {
      if (item || paragraph.Prefix.empty()) return;
      ++counts.Bullets;
      if (!WritePrefixAsRead(paragraph.Prefix, input)) {
        ++counts.BulletsAsMarkup;
        WriteMarkupAsWalkInput(paragraph.Prefix, input);
      }
    };
    int64_t pos = start, stop = 0;
    do {
      stop = LineStop(pos, end);
      input.Open(tag);
      const auto first = std::partition_point(
          CharacterRuns.begin(), CharacterRuns.end(),
          [&](const TOfficeTextRun& run) { return int64_t{run.Start} + run.Count - 1 < pos; });
      if (first == CharacterRuns.end()) {
        if (pos == start) prefix();
        WriteTextAsRead(input, Text, pos, stop);
      } else {
        for (auto run = first; run != CharacterRuns.end() && run->Start <= stop; ++run) {
          const int64_t s = std::max<int64_t>(run->Start, pos);
          const int64_t e = std::min<int64_t>(int64_t{run->Start} + run->Count - 1, stop);
          input.Open(u"span");
          if (s == pos) prefix();
          WriteTextAsRead(input, Text, s, e);
          input.Close();
        }
      }
      input.Close();
      pos = stop + 1;
    } while (stop < end);
  }
}
