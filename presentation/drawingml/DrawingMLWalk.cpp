// DrawingML shapes for a walk: the elements and text the shapes' markup parses into, written
// straight to the walk's input. Boxes, styles, geometry and fills are left out; the blocks (the
// shape's and text box's `div`s, paragraphs, breaks, cells) and the inline elements that keep one
// run's text apart from the next stay, for the walk separates texts by them. Text is given as the
// parser reads back what the markup writer encodes (HtEncodedTextAsRead; symbol-font characters
// as the numeric references they are written as).
#include <algorithm>
#include <optional>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/WalkInput.h"
#include "docconv/ooxml/OODocument.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "presentation/drawingml/DrawingMLShape.h"
#include "presentation/drawingml/DrawingMLValues.h"
#include "presentation/pptx/PPTXDocument.h"

namespace {

const THtXMLNode* ChildTagged(const THtXMLNode& parent, UStringView tag) {
  for (size_t i = 0; i < parent.ChildCount(); ++i)
    if (parent.Child(i)->Tag() == tag) return parent.Child(i);
  return nullptr;
}

// The characters a symbol font shows for `text`, as the markup writes them (a reference each,
// none where the font has no character) and the parser reads them.
void AppendSymbolText(UString& out, UStringView text, bool wingdings) {
  for (char16_t c : text) {
    const char32_t shown =
        (c >= 0x20 && c <= 0xFF) || IsSymbolPrivateUse(c) ? SymbolFontCodePoint(c, wingdings) : c;
    if (shown != 0) HtAppendReferenceAsRead(out, shown);
  }
}

void WriteText(TWalkInput& input, UStringView text) {
  if (!text.empty()) input.Text(text);
}

}  // namespace

// ---- Shapes, groups and frames

bool TMSOShape::ShowsPicture() {
  const UString p = GetPrefix();
  return FindStyleNode(TPrefixedPath({p, u"spPr/a:blipFill"})) ||
         FindStyleNode(TPrefixedPath({p, u"blipFill"}));
}

int32_t TMSOShape::GradientsNumbered(bool custom, bool asSVG, bool preset) {
  // A theme fill reference numbers a gradient where it names a gradient and is drawn as SVG.
  auto referenceGradient = [this](const THtXMLNode* reference) {
    if (!reference || reference->ChildCount() == 0 || reference->Tag() != u"a:fillRef") return 0;
    int64_t idx = 0;
    if (!TryParseInt(reference->GetAttribute(u"idx"), idx) || idx == 0 || idx == 1000) return 0;
    const THtXMLNode* theme = GetDocument().ThemePart.get();
    const THtXMLNode* list =
        !theme        ? nullptr
        : idx <= 1000 ? SharedNode(*theme, u"a:themeElements/a:fmtScheme/a:fillStyleLst")
                      : SharedNode(*theme, u"a:themeElements/a:fmtScheme/a:bgFillStyleLst");
    const int64_t index = idx <= 1000 ? idx - 1 : idx - 1001;
    if (!list || index < 0 || index >= static_cast<int64_t>(list->ChildCount())) return 0;
    return list->Child(static_cast<size_t>(index))->Tag() == u"a:gradFill" ? 1 : 0;
  };
  const UString p = GetPrefix();
  const bool gradient = FindStyleNode(TPrefixedPath({p, u"spPr/a:gradFill"})) != nullptr;
  // Both fills ask for the solid fill first: looked up once.
  std::optional<const THtXMLNode*> solidFill;
  auto solid = [&] {
    if (!solidFill) solidFill = FindStyleNode(TPrefixedPath({p, u"spPr/a:solidFill"}));
    return *solidFill;
  };
  int32_t count = 0;
  if (asSVG && !OwnNode(TPrefixedPath({p, u"spPr/a:noFill"})) && !gradient) {
    const THtXMLNode* reference = solid();
    if (!reference) reference = OwnNode(TPrefixedPath({p, u"style/a:fillRef"}));
    count += referenceGradient(reference);
  }
  if (custom && gradient) ++count;
  if (preset) {
    const THtXMLNode* reference = solid();
    if (!reference) reference = FindStyleNode(TPrefixedPath({p, u"style/a:fillRef"}));
    count += referenceGradient(reference);
    if (gradient) ++count;
  }
  return count;
}

void TMSOShape::WriteWalk(bool withText, const TOORelations* relations, int32_t& pictureCounter,
                          TWalkInput& input) {
  const UString p = GetPrefix();
  static const UString kNoPreset;
  const THtXMLNode* prstGeom = PresetGeometry();
  const UString& prst = prstGeom ? prstGeom->GetAttribute(u"prst") : kNoPreset;
  const bool custom = FindStyleNode(TPrefixedPath({p, u"spPr/a:custGeom"})) != nullptr;
  TPPTXDocument& document = static_cast<TPPTXDocument&>(GetDocument());
  // A picture is measured and counted as its markup is (a picture shown again is charged by the
  // size of its markup, a picture fill numbers a pattern): the shape's markup is written, not
  // parsed, and the picture it ends with gives its blocks.
  UString picture;
  if (ShowsPicture()) {
    AsHTML(withText, relations, pictureCounter, false, 0, 0, &picture);
  } else {
    const bool plain = prst.empty() || prst == u"rect" || prst == u"line" || prst == u"ellipse";
    document.GradientCounter += GradientsNumbered(custom, custom || !plain, !custom && !plain);
  }
  withText = ShowsItsText(withText);
  // The outline's drawing (an `svg` of no text) stands between two blocks, where it parts nothing.
  input.Open(u"div", u"shape");
  if (!custom && prst.empty()) input.Text(u"\n");
  WriteTextBoxWalk(withText, input);
  document.WritePictureWalk(picture, input);
  input.Close();
  input.Text(u"\n");
}

void TMSOShape::WriteGroupWalk(const TOORelations* relations, int32_t& pictureCounter,
                               TWalkInput& input) {
  // The group's extents place the pictures of its shapes, whose markup is measured.
  ReadGroupExtents();
  const UString p = GetPrefix();
  input.Open(u"div", u"groupshape");
  for (const auto& child : Children) {
    switch (WrittenAs(child->Node->Tag(), p)) {
      case TWrittenAs::Shape: child->WriteWalk(true, relations, pictureCounter, input); break;
      case TWrittenAs::Group: child->WriteGroupWalk(relations, pictureCounter, input); break;
      case TWrittenAs::Frame: child->WriteFrameWalk(relations, input); break;
      case TWrittenAs::Nothing: break;
    }
  }
  input.Close();
}

void TMSOShape::WriteFrameWalk(const TOORelations* relations, TWalkInput& input) {
  const TOORelations* found = relations;
  if (const THtXMLNode* table = FindStyleNode(u"a:graphic/a:graphicData/a:tbl", &found)) {
    WriteTableWalk(*table, input);
    return;
  }
  if (FindStyleNode(u"a:graphic/a:graphicData/dgm:relIds", &found)) {
    if (!found) return;
    for (size_t i = 0; i < found->ChildCount(); ++i) {
      const THtXMLNode* r = found->Child(i);
      if (r->GetAttribute(u"Type").find(u"diagramDrawing") == UString::npos) continue;
      const UString part = found->GetFileName(r->GetAttribute(u"Id"));
      if (!part.empty()) WriteDiagramWalk(part, input);
      return;
    }
    return;
  }
  // A chart is its empty box where its relationship names a part (charts are not converted:
  // RenderChart).
  if (const THtXMLNode* chart = FindStyleNode(u"a:graphic/a:graphicData/c:chart", &found)) {
    if (found && !found->GetFileName(chart->GetAttribute(u"r:id")).empty()) input.Empty(u"div");
    return;
  }
  // Embedded objects and their pictures: their markup is written to measure and charge it as the
  // markup does, and the object's picture gives its blocks.
  const UString markup = GraphicFrameHTML(relations);
  if (markup.empty()) return;
  static_cast<TPPTXDocument&>(GetDocument()).WritePictureWalk(markup, input);
}

// ---- Text boxes, paragraphs and tables

void TMSOShape::WriteTextBoxWalk(bool withText, TWalkInput& input) {
  input.Open(u"div");
  if (const THtXMLNode* body =
          withText ? OwnNode(TPrefixedPath({GetPrefix(), u"txBody"})) : nullptr)
    ForEachNumberedParagraph(*body, [&](const THtXMLNode& paragraph, int32_t number) {
      WriteParagraphWalk(paragraph, number, input);
    });
  input.Close();
}

void TMSOShape::WriteParagraphWalk(const THtXMLNode& paragraph, int32_t number, TWalkInput& input) {
  const THtXMLNode* pPr = ChildTagged(paragraph, u"a:pPr");
  UString bullet;
  if (pPr) {
    if (const THtXMLNode* buChar = ChildTagged(*pPr, u"a:buChar"))
      bullet = buChar->GetAttribute(u"char");
    else if (ChildTagged(*pPr, u"a:buAutoNum")) bullet = IntToStrU(number) + u".";
  }
  input.Open(u"div");
  if (!bullet.empty()) {
    UString text;
    const THtXMLNode* font = ChildTagged(*pPr, u"a:buFont");
    if (font && font->GetAttribute(u"charset") == u"2") {
      const UString& typeface = font->GetAttribute(u"typeface");
      const bool wingdings =
          !typeface.empty() && GetDocument().GetThemeFontName(typeface) == u"Wingdings";
      AppendSymbolText(text, bullet, wingdings);
      text += u' ';
    } else {
      text = HtEncodedTextAsRead(WithoutSymbolPrivateUse(bullet) + u" ");
    }
    input.Open(u"span");
    WriteText(input, text);
    input.Close();
  }
  for (size_t i = 0; i < paragraph.ChildCount(); ++i) {
    const THtXMLNode& run = *paragraph.Child(i);
    const UString& tag = run.Tag();
    if (tag == u"a:br") {
      input.Empty(u"br");
      input.Text(u" ");
      continue;
    }
    if (tag == u"a:endParaRPr") {
      input.Open(u"span");
      input.Text(u" ");
      input.Close();
      continue;
    }
    if (tag != u"a:r" && tag != u"a:fld") continue;
    UString text;
    bool symbol = false;
    for (size_t k = 0; k < run.ChildCount(); ++k) {
      const THtXMLNode& child = *run.Child(k);
      if (child.Tag() == u"a:rPr") {
        if (const THtXMLNode* sym = ChildTagged(child, u"a:sym");
            sym && sym->GetAttribute(u"typeface") == u"Symbol")
          symbol = true;
      } else if (child.Tag() == u"a:t") {
        // A run's one text is taken as it comes, not copied.
        if (text.empty()) text = child.TextContent();
        else text += child.TextContent();
      }
    }
    // A run is a `span`, a link or a raised or lowered run: an inline element all the same.
    input.Open(u"span");
    if (symbol) {
      UString shown;
      AppendSymbolText(shown, text, false);
      WriteText(input, shown);
    } else {
      WriteText(input, HtEncodedTextAsRead(text));
    }
    input.Close();
  }
  input.Text(u" ");
  input.Close();
}

void TMSOShape::WriteTableWalk(const THtXMLNode& table, TWalkInput& input) {
  input.Open(u"table");
  for (size_t i = 0; i < table.ChildCount(); ++i) {
    const THtXMLNode& row = *table.Child(i);
    if (row.Tag() != u"a:tr") continue;
    input.Open(u"tr");
    for (size_t j = 0; j < row.ChildCount(); ++j) {
      const THtXMLNode& cell = *row.Child(j);
      if (cell.Tag() != u"a:tc" || cell.GetAttrB(u"vMerge") || cell.GetAttrB(u"hMerge")) continue;
      input.Open(u"td");
      if (const THtXMLNode* body = ChildTagged(cell, u"a:txBody"))
        for (size_t k = 0; k < body->ChildCount(); ++k)
          if (body->Child(k)->Tag() == u"a:p") WriteParagraphWalk(*body->Child(k), 0, input);
      input.Close();
    }
    input.Close();
  }
  input.Close();
}

// ---- The shape of a presentation part

void TPPTXShape::WriteDiagramWalk(const UString& target, TWalkInput& input) {
  // As DiagramHTML: the drawing's own shapes in a box of their own.
  const std::unique_ptr<TPPTXSlide> drawing = DiagramDrawing(target);
  if (!drawing) return;
  input.Open(u"div");
  input.Text(u"\n");
  drawing->WriteOwnShapesWalk(input);
  input.Text(u"\n");
  input.Close();
}
