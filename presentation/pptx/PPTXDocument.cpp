// The presentation reader, in the order a deck is read and written:
// - Slides: a part's shape tree loaded (placeholders matched to their layout and master
//   placeholders through an index), read and let go again for a walk, the title, the txStyles
//   look-ups;
// - Colours: scheme colours through the colour-map chain, theme fill and line references,
//   gradients;
// - Pictures and backgrounds: a:blip pictures (metafiles converted once per deck and placed per
//   box, raster pictures as img elements) and slide, layout and master backgrounds;
// - Slide HTML: the layers a master and a layout add to every slide, charged as repeated
//   content, then the slide's own shapes;
// - Document: the parts and their budgets, the load of masters, layouts and slides (for a walk,
//   a slide's part only read, charged and checked), the output with the notice of what was left
//   out, the remembered path look-ups (forgotten with a part let go) and the picture uses.
#include "presentation/pptx/PPTXDocument.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "docconv/ooxml/DrawingMLFill.h"
#include "drawing/fonts/FontEmbedding.h"
#include "drawing/pictures/EMFImage.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"
#include "platform/XMLExpat.h"
#include "presentation/drawingml/DrawingMLValues.h"

namespace {

// The folder of a package path with its trailing "/" ("ppt/slides/slide1.xml" -> "ppt/slides/").
UString FolderOf(UStringView path) {
  const size_t slash = path.rfind(u'/');
  return slash == UStringView::npos ? UString() : UString(path.substr(0, slash + 1));
}

// The first child of `parent` with that tag.
const THtXMLNode* ChildTagged(const THtXMLNode& parent, UStringView tag) {
  for (size_t i = 0; i < parent.ChildCount(); ++i)
    if (parent.Child(i)->Tag() == tag) return parent.Child(i);
  return nullptr;
}

// Entry `index` (0-based) of a theme style list; null outside it.
const THtXMLNode* ThemeStyle(TPPTXDocument& document, UStringView list, int64_t index) {
  const THtXMLNode* styles =
      document.ThemePart ? document.PartNode(*document.ThemePart, list) : nullptr;
  if (!styles || index < 0 || index >= static_cast<int64_t>(styles->ChildCount())) return nullptr;
  return styles->Child(static_cast<size_t>(index));
}

constexpr UStringView kFillStyles = u"a:themeElements/a:fmtScheme/a:fillStyleLst";
constexpr UStringView kBackgroundFillStyles = u"a:themeElements/a:fmtScheme/a:bgFillStyleLst";
constexpr UStringView kLineStyles = u"a:themeElements/a:fmtScheme/a:lnStyleLst";

}  // namespace

// ---- Slides

TPPTXSlide::TPPTXSlide(TPPTXDocument& document, UStringView prefix)
    : Prefix(prefix), Document(document) {
  Width = static_cast<float>(document.SlideWidth);
  Height = static_cast<float>(document.SlideHeight);
}

// Keys of FindPlaceholder's questions, each to the first candidate that answers it. Candidates are
// the top-level shapes, each followed by its direct children; the fall-back looks at top-level
// shapes by type alone.
struct TPPTXSlide::TPlaceholderIndex {
  std::unordered_map<UString, TPPTXShape*> ByTypeAndIdx, ByType, ByIdx, TopByType;

  static UString Key(const UString& phType, const UString& phIdx) {
    return IntToStrU(static_cast<int64_t>(phType.size())) + u':' + phType + phIdx;
  }
  void Add(TPPTXShape& shape) {
    ByTypeAndIdx.emplace(Key(shape.PhType, shape.PhIdx), &shape);
    ByType.emplace(shape.PhType, &shape);
    ByIdx.emplace(shape.PhIdx, &shape);
  }
  static TPPTXShape* Find(const std::unordered_map<UString, TPPTXShape*>& map, const UString& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
  }
};

TPPTXSlide::~TPPTXSlide() { ReleasePart(); }

void TPPTXSlide::SetPart(std::unique_ptr<THtXMLNode> part) {
  ReleasePart();
  FIndexMark = Document.PartNodeMark();
  Part = std::move(part);
}

void TPPTXSlide::ReadPart(bool forWalk) {
  if (Part || !ReadLater() || Damaged()) return;
  SetPart(forWalk ? Document.ReadSlideForWalk(*this) : Document.ReadPartAgain(PartName));
  if (!Part) return;
  if (!Relations) Relations = Document.LoadRelations(PartName, true);
  LoadShapes();
}

void TPPTXSlide::ReleasePart() {
  // Shapes point into the part, the placeholder index and the layers to shapes.
  Shapes.clear();
  FPlaceholders.reset();
  FIndexedShapes = 0;
  FRootLayer.reset();
  FLayoutLayer.reset();
  if (Part) Document.ForgetPartNodes(*Part, FIndexMark);
  Part.reset();
  if (ReadLater()) Relations.reset();
}

bool TPPTXSlide::GetImages() { return Document.GetImages(); }

THtOfficeDocument& TPPTXSlide::GetDocument() { return Document; }

TPPTXSlide* TPPTXSlide::RootMaster() {
  if (!Parent) return nullptr;
  TPPTXSlide* slide = Parent;
  // Parents are only ever a layout over a master, so the chain is short; the cap guards the loop.
  for (int i = 0; slide->Parent && i < 8; ++i) slide = slide->Parent;
  return slide;
}

void TPPTXSlide::LoadShapes() {
  if (!Part) return;
  const THtXMLNode* tree = Part->NodebyName(Prefix + u"cSld/" + Prefix + u"spTree");
  if (!tree) tree = Part->NodebyName(Prefix + u"spTree");
  if (!tree) return;
  for (size_t i = 0; i < tree->ChildCount(); ++i) {
    auto shape = std::make_unique<TPPTXShape>(*this);
    TPPTXShape& ref = *shape;
    Shapes.push_back(std::move(shape));
    LoadShape(ref, *tree->Child(i), 0);
  }
}

void TPPTXSlide::LoadShape(TPPTXShape& shape, const THtXMLNode& element, int depth) {
  const THtXMLNode* node = &element;
  if (element.Tag() == u"mc:AlternateContent") {
    // The first shape of the choice, whatever its kind, else of the fallback.
    for (UStringView branch : {u"mc:Choice", u"mc:Fallback"}) {
      const THtXMLNode* holder = ChildTagged(element, branch);
      if (holder && holder->FirstChild()) {
        node = holder->FirstChild();
        break;
      }
    }
  }
  shape.Node = node;
  const THtXMLNode* ph = nullptr;
  if (IsPrefixed(node->Tag(), Prefix, u"sp"))
    ph = node->NodebyName(TPrefixedPath({Prefix, u"nvSpPr/", Prefix, u"nvPr/", Prefix, u"ph"}));
  else if (IsPrefixed(node->Tag(), Prefix, u"pic"))
    ph = node->NodebyName(TPrefixedPath({Prefix, u"nvPicPr/", Prefix, u"nvPr/", Prefix, u"ph"}));
  if (ph) {
    shape.PhType = ph->GetAttribute(u"type");
    shape.PhIdx = ph->GetAttribute(u"idx");
  }
  if (Parent && (!shape.PhType.empty() || !shape.PhIdx.empty())) {
    TPPTXShape* inherited = Parent->FindPlaceholder(shape.PhType, shape.PhIdx);
    TPPTXSlide* root = RootMaster();
    if (!inherited && root) inherited = root->FindPlaceholder(shape.PhType, shape.PhIdx);
    if (!inherited && shape.PhType == u"ctrTitle")
      inherited = Parent->FindPlaceholder(u"title", shape.PhIdx);
    shape.Inherited = inherited;
  }
  if (shape.PhType.empty() && shape.Inherited) shape.PhType = shape.InheritedShape()->PhType;
  if (IsPrefixed(node->Tag(), Prefix, u"grpSp") && depth < kMaxGroupDepth) {
    for (size_t i = 0; i < node->ChildCount(); ++i) {
      auto child = std::make_unique<TPPTXShape>(*this);
      TPPTXShape& ref = *child;
      shape.AddChild(std::move(child));
      LoadShape(ref, *node->Child(i), depth + 1);
    }
  }
}

TPPTXShape* TPPTXSlide::FindPlaceholder(const UString& phType, const UString& phIdx) {
  // The first candidate whose type and index equal those asked for (an empty one matches any),
  // else the first top-level shape of that type.
  if (phType.empty() && phIdx.empty()) return nullptr;
  if (!FPlaceholders || FIndexedShapes != Shapes.size()) {
    FPlaceholders = std::make_unique<TPlaceholderIndex>();
    for (const auto& shape : Shapes) {
      FPlaceholders->Add(*shape);
      for (const auto& child : shape->Children)
        FPlaceholders->Add(static_cast<TPPTXShape&>(*child));
      FPlaceholders->TopByType.emplace(shape->PhType, shape.get());
    }
    FIndexedShapes = Shapes.size();
  }
  const TPlaceholderIndex& index = *FPlaceholders;
  TPPTXShape* found =
      phType.empty() ? TPlaceholderIndex::Find(index.ByIdx, phIdx)
      : phIdx.empty()
          ? TPlaceholderIndex::Find(index.ByType, phType)
          : TPlaceholderIndex::Find(index.ByTypeAndIdx, TPlaceholderIndex::Key(phType, phIdx));
  return found ? found : TPlaceholderIndex::Find(index.TopByType, phType);
}

UString TPPTXSlide::GetTitle() {
  for (const auto& shape : Shapes)
    if (AsciiLowerCase(shape->PhType).find(u"title") != UString::npos) return shape->PlainText();
  return {};
}

const THtXMLNode* TPPTXSlide::FindRelationByType(UStringView text) const {
  if (!Relations) return nullptr;
  for (size_t i = 0; i < Relations->ChildCount(); ++i) {
    const THtXMLNode* r = Relations->Child(i);
    if (r->GetAttribute(u"Type").find(text) != UString::npos) return r;
  }
  return nullptr;
}

void TPPTXSlide::ApplyTextStyles(TCSSStyleSet& style, const UString& phType, TPPTXShape& shape) {
  // Parents come first, the root master before the layout; a bounded walk.
  std::vector<TPPTXSlide*> chain;
  for (TPPTXSlide* s = this; s && chain.size() < 8; s = s->Parent) chain.push_back(s);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TPPTXSlide& slide = **it;
    if (!slide.Part) continue;
    const THtXMLNode* defaults =
        Document.PartNode(*slide.Part, slide.Prefix + u"txStyles/" + slide.Prefix +
                                           AsciiLowerCase(phType) + u"Style/a:lvl1pPr/a:defRPr");
    if (defaults) shape.RunProperties(style, *defaults);
  }
}

// ---- Colours

UString TPPTXSlide::ResolveColor(const THtXMLNode& node, const UString& phColor, bool noStyleRefs,
                                 bool asSVG) {
  const THtXMLNode* holder = &node;
  UString placeholder = phColor;
  int64_t idx = 0;
  if (!noStyleRefs && node.Tag() == u"a:fillRef" && TryParseInt(node.GetAttribute(u"idx"), idx)) {
    if (idx == 0 || idx == 1000) return {};
    const THtXMLNode* entry = idx <= 1000 ? ThemeStyle(Document, kFillStyles, idx - 1)
                                          : ThemeStyle(Document, kBackgroundFillStyles, idx - 1001);
    if (entry && entry->Tag() == u"a:gradFill") {
      const UString color = ResolveColor(node, UString(), true, false);
      return asSVG ? GradientToSVG(*entry, color) : GradientToCSS(*entry, color);
    }
  } else if (!noStyleRefs && node.Tag() == u"a:lnRef" &&
             TryParseInt(node.GetAttribute(u"idx"), idx)) {
    if (idx == 0) return {};
    const THtXMLNode* entry = ThemeStyle(Document, kLineStyles, idx - 1);
    if (const THtXMLNode* fill = entry ? ChildTagged(*entry, u"a:solidFill") : nullptr) {
      if (ChildTagged(node, u"a:schemeClr"))
        placeholder = ResolveColor(node, UString(), true, false);
      holder = fill;
    }
  }
  const THtXMLNode* color = FirstDrawingMLColor(*holder);
  if (!color) return {};
  return DrawingMLElementColor(
      *color,
      [&](const UString& val) {
        if (val == u"phClr")
          return placeholder.empty() ? Document.ResolveSchemeColor(u"phClr") : placeholder;
        // The nearest colour map of the slide, layout or master chain maps the name.
        int steps = 0;
        for (TPPTXSlide* s = this; s && steps < 8; s = s->Parent, ++steps) {
          const THtXMLNode* map =
              s->Part ? Document.PartNode(*s->Part, s->Prefix + u"clrMap") : nullptr;
          if (map && !map->GetAttribute(val).empty())
            return Document.ResolveSchemeColor(map->GetAttribute(val));
        }
        return Document.ResolveSchemeColor(val);
      },
      true);
}

UString TPPTXSlide::GradientToSVG(const THtXMLNode& gradFill, const UString& phColor) {
  return DrawingMLGradientToSVG(gradFill, ++Document.GradientCounter, [&](const THtXMLNode& stop) {
    return ResolveColor(stop, phColor, false, false);
  });
}

UString TPPTXSlide::GradientToCSS(const THtXMLNode& gradFill, const UString& phColor) {
  return DrawingMLGradientToCSS(
      gradFill, [&](const THtXMLNode& stop) { return ResolveColor(stop, phColor, false, false); });
}

// ---- Pictures and backgrounds

UString TPPTXSlide::PictureHTML(const THtXMLNode& blip, const TOORelations* relations,
                                int32_t width, int32_t height, const UString& extraStyle) {
  if (!relations) return {};
  const UString& id = blip.GetAttribute(u"r:embed");
  const UString target = relations->Target(id);
  if (id.empty() || target.empty()) return {};
  const UString partName = relations->GetFileName(id);
  const UString name = PackageFileName(partName);
  const UString upper = AsciiUpperCase(name);
  const bool metafile = upper.ends_with(u".WMF") || upper.ends_with(u".EMF");
  if (!Document.GetImages() && !metafile) return {};
  if (width == 0) width = Document.SlideWidth;
  if (height == 0) height = Document.SlideHeight;
  if (metafile)
    return Document.MetafileHTML(partName, TIntRect{0, 0, width, height},
                                 u"position: absolute;" + extraStyle);
  if (Document.PictureSpent(partName)) {
    Document.MayShowPicture(partName, 0);
    return {};
  }
  TPPTXPicture picture = Document.ReadPicture(partName);
  if (Document.EmbedImages) {
    if (const THtXMLNode* change = ChildTagged(blip, u"a:clrChange")) {
      const THtXMLNode* from = ChildTagged(*change, u"a:clrFrom");
      const THtXMLNode* to = ChildTagged(*change, u"a:clrTo");
      if (from && to) {
        const TColor32 toColor = ParseCSSColor(ResolveColor(*to, UString(), false, false));
        if ((toColor >> 24) == 0) {
          UString ext = u"png";
          Document.MakeTransparent(picture.Data, ext,
                                   ParseCSSColor(ResolveColor(*from, UString(), false, false)));
        }
      }
    }
  }
  UString source;
  if (const THtXMLNode* alpha = ChildTagged(blip, u"a:alphaModFix");
      alpha && alpha->HasAttribute(u"amt")) {
    int64_t amt = 0;
    TryParseInt(alpha->GetAttribute(u"amt"), amt);
    source += u"opacity:" + FormatFloatU(static_cast<double>(amt) / 100000.0, 2) + u";";
  }
  if (Document.EmbedImages) {
    source += u"\" src=\"data:image/" + AsciiLowerCase(picture.Format) + u";base64," +
              Base64Encode(picture.Data);
  } else {
    source += u"\" loading=\"lazy\" src=\"" + HtAttrEncode(Document.ImagePrefix + name);
  }
  const double w = width, h = height;
  UString out;
  const THtXMLNode* blipFill = blip.Parent();
  TRectF cropRect;
  const bool crop = blipFill && GetSrcRect(*blipFill, cropRect);
  auto size = [&] {
    UString s;
    if (w != 0) s += u"width:" + FormatFloatU(w, 2) + u"px;";
    if (h != 0) s += u"height:" + FormatFloatU(h, 2) + u"px;";
    return s;
  };
  if (crop) {
    const double l = cropRect.Left * w / 100, t = cropRect.Top * h / 100,
                 r = cropRect.Right * w / 100, b = cropRect.Bottom * h / 100;
    out = u"<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;" +
          size() + u"\"><img style=\"position:relative;left:" + FormatFloatU(-l, 2) + u"px;top:" +
          FormatFloatU(-t, 2) + u"px;";
    if (w == 0 || h == 0) out += u"width:100%;height:100%;";
    else
      out += u"width:" + FormatFloatU(w + l + r, 2) + u"px;height:" + FormatFloatU(h + t + b, 2) +
             u"px;";
    out += source + u"\"/></div>";
  } else {
    out = u"<img style=\"position:absolute;max-width:100%;max-height:100%; " + size() + source +
          u"\"/>";
  }
  return Document.MayShowPicture(partName, out.size()) ? out : UString();
}

UString TPPTXSlide::FillDiv(const UString& background) const {
  return u"<div style=\"position: absolute; width: 100%; height: 100%; background: " + background +
         u"\"></div>";
}

TPPTXSlide::TBackground TPPTXSlide::Background() {
  const THtXMLNode* bg = Part ? Document.PartNode(*Part, u"p:cSld/p:bg") : nullptr;
  if (!bg) return {};
  if (const THtXMLNode* blip = Document.PartNode(*bg, u"p:bgPr/a:blipFill/a:blip"))
    return {blip, Relations.get(), nullptr, {}};
  if (const THtXMLNode* grad = Document.PartNode(*bg, u"p:bgPr/a:gradFill"))
    return {nullptr, nullptr, grad, {}};
  if (const THtXMLNode* solid = Document.PartNode(*bg, u"p:bgPr/a:solidFill"))
    return {nullptr, nullptr, solid, {}};
  const THtXMLNode* ref = Document.PartNode(*bg, u"p:bgRef");
  if (!ref) return {};
  int64_t idx = 0;
  TryParseInt(ref->GetAttribute(u"idx"), idx);
  const THtXMLNode* entry = nullptr;
  if (idx > 1000) entry = ThemeStyle(Document, kBackgroundFillStyles, idx - 1001);
  else if (idx >= 1 && idx <= 999) entry = ThemeStyle(Document, kFillStyles, idx - 1);
  if (!entry) return {};
  if (entry->Tag() == u"a:blipFill") {
    const THtXMLNode* blip = entry->FirstChild();
    return {blip, Document.ThemeRelations.get(), nullptr, {}};
  }
  if (entry->Tag() != u"a:gradFill" && entry->Tag() != u"a:solidFill") return {};
  const UString phColor =
      ChildTagged(*ref, u"a:schemeClr") ? ResolveColor(*ref, UString(), false, false) : UString();
  return {nullptr, nullptr, entry, phColor};
}

UString TPPTXSlide::BackgroundHTML() {
  // A master's or layout's background is written again for every slide that shows it.
  const TBackground background = Background();
  if (background.Picture) return PictureHTML(*background.Picture, background.Relations, 0, 0, {});
  if (!background.Fill) return {};
  return FillDiv(background.Fill->Tag() == u"a:gradFill"
                     ? GradientToCSS(*background.Fill, background.PhColor)
                     : ResolveColor(*background.Fill, background.PhColor, false, false));
}

void TPPTXSlide::WriteBackgroundWalk(TWalkInput& input) {
  const TBackground background = Background();
  if (background.Picture) {
    Document.WritePictureWalk(PictureHTML(*background.Picture, background.Relations, 0, 0, {}),
                              input);
  } else if (background.Fill) {
    // The fill's div holds nothing; its colour is the view's alone.
    input.Empty(u"div");
  }
}

// ---- Slide HTML

const std::vector<TPPTXShape*>& TPPTXSlide::LayerShapes(bool asRoot) {
  std::optional<std::vector<TPPTXShape*>>& layer = asRoot ? FRootLayer : FLayoutLayer;
  if (!layer) {
    layer.emplace();
    for (const auto& shape : Shapes) {
      const UString& tag = shape->Node->Tag();
      bool shown;
      if (asRoot) {
        const THtXMLNode* nvPr = shape->Node->NodebyName(u"p:nvSpPr/p:nvPr");
        shown =
            (nvPr && nvPr->GetAttrB(u"userDrawn")) || shape->HasCustomGeometry() || tag == u"p:pic";
      } else {
        shown = WrittenAs(tag, Prefix) != TWrittenAs::Nothing;
      }
      if (shown) layer->push_back(shape.get());
    }
  }
  return *layer;
}

bool TPPTXSlide::HasLayer(bool asRoot) {
  return !LayerShapes(asRoot).empty() || (Part && Document.PartNode(*Part, u"p:cSld/p:bg"));
}

UString TPPTXSlide::ShapeHTML(TPPTXShape& shape, bool withText) {
  int32_t& counter = Document.PatternCounter;
  switch (WrittenAs(shape.Node->Tag(), Prefix)) {
    case TWrittenAs::Shape: return shape.AsHTML(withText, Relations.get(), counter, false, 0, 0);
    case TWrittenAs::Group: return shape.GroupHTML(Relations.get(), counter);
    case TWrittenAs::Frame: return shape.GraphicFrameHTML(Relations.get());
    case TWrittenAs::Nothing: break;
  }
  return {};
}

void TPPTXSlide::WriteShape(TPPTXShape& shape, bool withText, TFastString& out) {
  // The shape's markup with its styles, however the document writes them.
  auto writeWhole = [&] {
    const bool omit = std::exchange(Document.OmitStyles, false);
    struct TRestore {
      bool& Flag;
      bool Value;
      ~TRestore() { Flag = Value; }
    } restore{Document.OmitStyles, omit};
    out.Append(ShapeHTML(shape, withText));
  };
  TOutputBudget* budget = TOutputBudgetScope::Current();
  // Once the budget is cut, what closes the output is written as it is.
  if (!Document.OmitStyles || (budget && budget->Cut())) return writeWhole();
  const TPPTXDocument::TWriteState before = Document.SaveWriteState();
  const int64_t usedBefore = budget ? budget->Used() : 0;
  const UString html = ShapeHTML(shape, withText);
  const size_t omitted = static_cast<size_t>(Document.OmittedChars - before.OmittedChars);
  if (!budget || budget->Limit() - budget->Used() >= static_cast<int64_t>(html.size() + omitted)) {
    // The budget pays for the whole markup: charged for what was left out, it is as if written.
    ChargeOutput(omitted);
    out.Append(html);
    return;
  }
  // The budget runs out within this shape: written again in whole from the state before it, the
  // markup is cut where the whole markup is.
  Document.RestoreWriteState(before);
  budget->Reset(budget->Limit());
  budget->Charge(static_cast<size_t>(usedBefore));
  writeWhole();
}

UString TPPTXSlide::GetHTML() {
  TFastString out;
  Document.WriteWithinBudget([&] { WriteHTML(out); });
  return out.Take();
}

void TPPTXSlide::WriteHTML(TFastString& out) {
  ReadPart();
  const UString& show = Part ? Part->GetAttribute(u"showMasterSp") : UString();
  const bool showMaster = show != u"0" && show != u"false";
  out.AppendAscii("<div class=\"")
      .Append(reader_markup::kSlideClass)
      .AppendAscii(" part\" style=\"position: relative; overflow: hidden; width: ")
      .AppendInt(Document.SlideWidth)
      .AppendAscii("px; height: ")
      .AppendInt(Document.SlideHeight)
      .AppendAscii("px;\" id=\"slide")
      .AppendInt(Index)
      .AppendAscii("\" _toc_id=\"slide")
      .AppendInt(Index)
      .AppendAscii("\">\r\n");
  WriteLayers(out, showMaster);
  WriteOwnShapes(out);
  out.AppendAscii("</div>\r\n");
}

void TPPTXSlide::WriteLayers(TFastString& out, bool showMaster) {
  TPPTXSlide* root = RootMaster();
  const size_t start = out.Length();
  // The layers are charged as a whole, pictures they show again included.
  const int64_t repeatedLeft = Document.RepeatedCharsLeft;
  const int64_t omittedBefore = Document.OmittedChars;
  const bool repeatLayers = repeatedLeft > 0;
  if (!repeatLayers && ((root && showMaster && root->HasLayer(true)) ||
                        (Parent && Parent != root && Parent->HasLayer(false))))
    Document.CountSlideWithoutLayers();
  if (root && showMaster && repeatLayers) out.Append(root->BackgroundHTML());
  if (Parent && Parent != root && repeatLayers) out.Append(Parent->BackgroundHTML());
  out.Append(BackgroundHTML());
  if (showMaster && root && repeatLayers)
    for (TPPTXShape* shape : root->LayerShapes(true)) root->WriteShape(*shape, false, out);
  if (Parent && Parent != root && showMaster && repeatLayers)
    for (TPPTXShape* shape : Parent->LayerShapes(false)) Parent->WriteShape(*shape, false, out);
  Document.RepeatedCharsLeft = repeatedLeft - static_cast<int64_t>(out.Length() - start) -
                               (Document.OmittedChars - omittedBefore);
}

void TPPTXSlide::WriteOwnShapes(TFastString& out) {
  for (const auto& shape : Shapes) WriteShape(*shape, true, out);
}

void TPPTXSlide::WriteWalk(TWalkInput& input) {
  const UString& show = Part ? Part->GetAttribute(u"showMasterSp") : UString();
  const bool showMaster = show != u"0" && show != u"false";
  input.Open(u"div", UString(reader_markup::kSlideClass) + u" part", u"slide" + IntToStrU(Index));
  input.Text(u"\n");
  Document.WriteLayersWalk(*this, showMaster, input);
  WriteOwnShapesWalk(input);
  input.Close();
}

void TPPTXSlide::WriteLayersWalk(bool showMaster, bool repeatLayers, TWalkInput& input) {
  // As WriteLayers writes them.
  TPPTXSlide* root = RootMaster();
  if (root && showMaster && repeatLayers) root->WriteBackgroundWalk(input);
  if (Parent && Parent != root && repeatLayers) Parent->WriteBackgroundWalk(input);
  WriteBackgroundWalk(input);
  if (showMaster && root && repeatLayers)
    for (TPPTXShape* shape : root->LayerShapes(true)) root->WriteShapeWalk(*shape, false, input);
  if (Parent && Parent != root && showMaster && repeatLayers)
    for (TPPTXShape* shape : Parent->LayerShapes(false))
      Parent->WriteShapeWalk(*shape, false, input);
}

void TPPTXSlide::WriteOwnShapesWalk(TWalkInput& input) {
  for (const auto& shape : Shapes) WriteShapeWalk(*shape, true, input);
}

void TPPTXSlide::WriteShapeWalk(TPPTXShape& shape, bool withText, TWalkInput& input) {
  switch (WrittenAs(shape.Node->Tag(), Prefix)) {
    case TWrittenAs::Shape:
      shape.WriteWalk(withText, Relations.get(), Document.PatternCounter, input);
      break;
    case TWrittenAs::Group:
      shape.WriteGroupWalk(Relations.get(), Document.PatternCounter, input);
      break;
    case TWrittenAs::Frame: shape.WriteFrameWalk(Relations.get(), input); break;
    case TWrittenAs::Nothing: break;
  }
}

// ---- Document

TPPTXDocument::TPPTXDocument() = default;

TPPTXDocument::~TPPTXDocument() {
  // The parts go all together: nothing indexed is looked up again.
  FChildIndex.clear();
  FIndexed.clear();
  // Slides point to layouts and layouts to masters.
  Slides.clear();
  Layouts.clear();
  Masters.clear();
}

std::unique_ptr<THtXMLNode> TPPTXDocument::GetXMLPart(UStringView partName,
                                                      THtXMLNodeClass nodeClass, void* tagObject) {
  const int index = Package ? Package->IndexOf(partName) : -1;
  if (index < 0) return TOODocument::GetXMLPart(partName, nodeClass, tagObject);
  const std::vector<uint8_t> bytes = ChargedPartBytes(index);
  std::unique_ptr<THtXMLNode> node = nodeClass();
  node->SetTagObject(tagObject);
  node->Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return node;
}

namespace {

[[noreturn]] void FailTooLarge() {
  throw EHtOfficeException("The presentation is too large to read");
}

[[noreturn]] void FailTooManyElements() {
  throw EHtOfficeException("The presentation holds too many elements to read");
}

}  // namespace

std::vector<uint8_t> TPPTXDocument::ChargedPartBytes(int index) {
  if (FXMLBytesLeft <= 0) FailTooLarge();
  std::vector<uint8_t> bytes = Package->Bytes(index, FXMLBytesLeft);
  const int64_t tags = CountXMLTagOpenings(bytes);
  FXMLBytesLeft -= static_cast<int64_t>(bytes.size());
  FXMLTagsLeft -= tags;
  if (FXMLTagsLeft < 0) FailTooManyElements();
  if (ReadsSlidesLater()) FCharges.push_back({index, -1, static_cast<int64_t>(bytes.size()), tags});
  return bytes;
}

std::vector<uint8_t> TPPTXDocument::SettleCharge() {
  const TPartCharge& charge = FCharges[FChargesSettled];
  FSettleFailed = true;
  if (FSettledBytesLeft <= 0) FailTooLarge();
  std::vector<uint8_t> bytes;
  int64_t size = charge.Bytes, tags = charge.Tags;
  if (charge.Slide >= 0 || size > FSettledBytesLeft) {
    // Read within what is left, a part that exceeds it fails as its read fails.
    bytes = Package->Bytes(charge.Index, FSettledBytesLeft);
    size = static_cast<int64_t>(bytes.size());
    tags = CountXMLTagOpenings(bytes);
  }
  FSettledBytesLeft -= size;
  FSettledTagsLeft -= tags;
  if (FSettledTagsLeft < 0) FailTooManyElements();
  if (charge.Slide >= 0) {
    // Charged now: what the walk reads after it sees the budgets spent by it.
    FXMLBytesLeft -= size;
    FXMLTagsLeft -= tags;
  }
  ++FChargesSettled;
  FSettleFailed = false;
  return bytes;
}

void TPPTXDocument::SettleCharges(int slide) {
  while (FChargesSettled < FCharges.size()) {
    const int at = FCharges[FChargesSettled].Slide;
    if (slide >= 0 && at == slide) return;
    // A slide not walked is charged as the markup's load charges it; a slide that does not
    // parse costs only itself there.
    SettleCharge();
  }
}

void TPPTXDocument::SettleBeforeFailing() {
  if (ReadsSlidesLater() && !FSettleFailed) SettleCharges(-1);
}

std::unique_ptr<THtXMLNode> TPPTXDocument::ReadSlideForWalk(TPPTXSlide& slide) {
  SettleCharges(slide.Index);
  if (FChargesSettled >= FCharges.size() || FCharges[FChargesSettled].Slide != slide.Index)
    return ReadPartAgain(slide.PartName);
  const std::vector<uint8_t> bytes = SettleCharge();
  std::unique_ptr<THtXMLNode> node = XMLNodeClassOf<THtXMLNode>();
  // A part that cannot be parsed costs its slide, as at the markup's load.
  if (!ParseSlidePart(*node, bytes, slide)) return nullptr;
  return node;
}

bool TPPTXDocument::ParseSlidePart(THtXMLNode& node, const std::vector<uint8_t>& bytes,
                                   TPPTXSlide& slide) {
  try {
    node.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
  } catch (const EHtXML&) {
    slide.FDamaged = true;
    return false;
  }
}

void TPPTXDocument::NoteDamagedSlide(const TPPTXSlide& slide) {
  AddNotice(u"slide " + IntToStrU(int64_t{slide.Index} + 1) + u" could not be read");
}

std::unique_ptr<THtXMLNode> TPPTXDocument::ReadPartAgain(UStringView partName,
                                                         THtXMLNodeClass nodeClass) {
  const int index = Package ? Package->IndexOf(partName) : -1;
  if (index < 0) return TOODocument::GetXMLPart(partName, nodeClass);
  const std::vector<uint8_t> bytes = Package->Bytes(index, Limits.XMLBytesFor(StreamSize));
  std::unique_ptr<THtXMLNode> node = nodeClass();
  node->Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return node;
}

std::unique_ptr<TOORelations> TPPTXDocument::LoadRelations(UStringView partName) {
  return LoadRelations(partName, false);
}

std::unique_ptr<TOORelations> TPPTXDocument::LoadRelations(UStringView partName, bool again) {
  const UString folder = FolderOf(partName);
  const UString name = folder + u"_rels/" + PackageFileName(partName) + u".rels";
  std::unique_ptr<TOORelations> relations(
      static_cast<TOORelations*>((again ? ReadPartAgain(name, XMLNodeClassOf<TOORelations>)
                                        : GetXMLPart(name, XMLNodeClassOf<TOORelations>))
                                     .release()));
  relations->BasePath = folder;
  return relations;
}

TPPTXSlide& TPPTXDocument::AddSlidePart(std::vector<std::unique_ptr<TPPTXSlide>>& list,
                                        UStringView partName) {
  auto slide = std::make_unique<TPPTXSlide>(*this, u"p:");
  slide->PartName = partName;
  slide->FileName = PackageFileName(partName);
  const int index = Package ? Package->IndexOf(partName) : -1;
  if (&list == &Slides && ReadsSlidesLater() && index >= 0) {
    // Read, charged and parsed once, when the slide is walked: a walk holds one slide's tree at a
    // time. Its charge keeps its place among the load's.
    FCharges.push_back({index, static_cast<int>(list.size()), 0, 0});
    slide->FReadLater = true;
  } else if (&list == &Slides && index >= 0) {
    slide->Index = static_cast<int32_t>(list.size());
    const std::vector<uint8_t> bytes = ChargedPartBytes(index);
    std::unique_ptr<THtXMLNode> part = XMLNodeClassOf<THtXMLNode>();
    if (ParseSlidePart(*part, bytes, *slide)) slide->SetPart(std::move(part));
  } else {
    slide->SetPart(GetXMLPart(partName));
  }
  slide->Relations = LoadRelations(partName);
  list.push_back(std::move(slide));
  return *list.back();
}

TPPTXSlide* TPPTXDocument::FindMaster(UStringView partName) const {
  auto found = FMastersByName.find(AsciiLowerCase(partName));
  return found == FMastersByName.end() ? nullptr : found->second;
}

void TPPTXDocument::Load() {
  FXMLBytesLeft = FSettledBytesLeft = Limits.XMLBytesFor(StreamSize);
  FXMLTagsLeft = FSettledTagsLeft = Limits.XMLTagsFor(StreamSize);
  try {
    LoadParts();
  } catch (const EHtException&) {
    SettleBeforeFailing();
    throw;
  }
}

void TPPTXDocument::LoadParts() {
  TOODocument::Load();
  if (PropertiesOnly) {
    ReadCoreProperties(*GetXMLPart(u"docProps/core.xml"));
    return;
  }
  MainPart = GetXMLPart(u"ppt/presentation.xml");
  MainRelations = LoadRelations(u"ppt/presentation.xml");
  ThemePart = GetXMLPart(u"ppt/theme/theme1.xml");
  ThemeRelations = LoadRelations(u"ppt/theme/theme1.xml");
  const THtXMLNode* slideList = MainPart->NodebyName(u"p:sldIdLst");
  const THtXMLNode* masterList = MainPart->NodebyName(u"p:sldMasterIdLst");
  if (!slideList || !masterList) return;
  TableStylesPart = GetXMLPart(u"ppt/tableStyles.xml");
  if (const THtXMLNode* size = MainPart->NodebyName(u"p:sldSz")) {
    int64_t cx = 0, cy = 0;
    // A size that is missing, malformed or beyond reason keeps the default.
    if (TryParseInt(size->GetAttribute(u"cx"), cx) && cx > 0 && cx <= 51206400)
      SlideWidth = EMUToPixels(static_cast<int32_t>(cx));
    if (TryParseInt(size->GetAttribute(u"cy"), cy) && cy > 0 && cy <= 51206400)
      SlideHeight = EMUToPixels(static_cast<int32_t>(cy));
  }
  for (size_t i = 0; i < masterList->ChildCount(); ++i) {
    const UString& id = masterList->Child(i)->GetAttribute(u"r:id");
    const UString partName = MainRelations->GetFileName(id);
    if (partName.empty())
      throw EHtOfficeException(u"Relation for master slide " + id + u" not found");
    // A part listed again would only be a copy no layout finds: it is loaded once.
    UString key = AsciiLowerCase(partName);
    if (FMastersByName.contains(key)) continue;
    if (Masters.size() >= kMaxMasters) {
      FMastersCut = true;
      break;
    }
    TPPTXSlide& master = AddSlidePart(Masters, partName);
    FMastersByName.emplace(std::move(key), &master);
    master.LoadShapes();
  }
  size_t count =
      std::min<size_t>(slideList->ChildCount(), static_cast<size_t>(std::max(MaxParts, 0)));
  if (count > kMaxSlides) {
    FSlidesLeftOut = count - kMaxSlides;
    count = kMaxSlides;
  }
  for (size_t i = 0; i < count; ++i) {
    const UString& id = slideList->Child(i)->GetAttribute(u"r:id");
    const UString partName = MainRelations->GetFileName(id);
    if (partName.empty()) throw EHtOfficeException(u"Relation for slide " + id + u" not found");
    TPPTXSlide& slide = AddSlidePart(Slides, partName);
    if (const THtXMLNode* layoutRel = slide.FindRelationByType(u"slideLayout")) {
      const UString layoutName = slide.Relations->GetFileName(layoutRel->GetAttribute(u"Id"));
      const UString key = AsciiLowerCase(layoutName);
      auto found = FLayoutsByName.find(key);
      TPPTXSlide* layout = found == FLayoutsByName.end() ? nullptr : found->second;
      if (!layout && !layoutName.empty() && Layouts.size() >= kMaxLayouts) {
        ++FSlidesWithoutLayout;
      } else if (!layout && !layoutName.empty()) {
        layout = &AddSlidePart(Layouts, layoutName);
        FLayoutsByName.emplace(key, layout);
        if (const THtXMLNode* masterRel = layout->FindRelationByType(u"slideMaster"))
          layout->Parent =
              FindMaster(layout->Relations->GetFileName(masterRel->GetAttribute(u"Id")));
        layout->LoadShapes();
      }
      slide.Parent = layout;
    }
    slide.LoadShapes();
    // Read again with the part: a tree of relationships per slide held through the walk would
    // cost more than its reading.
    if (slide.ReadLater()) slide.Relations.reset();
  }
  for (size_t i = 0; i < Slides.size(); ++i) {
    Slides[i]->Index = static_cast<int32_t>(i);
    // A slide read later has its entry once it is read.
    if (!Slides[i]->ReadLater() && !Slides[i]->Damaged()) AddTOCEntry(*Slides[i]);
  }
}

void TPPTXDocument::AddTOCEntry(TPPTXSlide& slide) {
  THtTOCRec entry;
  entry.Text = IntToStrU(int64_t{slide.Index} + 1) + u". " + HtHTMLEncode(slide.GetTitle());
  entry.Level = 1;
  entry.Link = u"slide" + IntToStrU(int64_t{slide.Index});
  TOC.push_back(std::move(entry));
}

UString TPPTXDocument::GetHTML() {
  WriteSlides(*Output);
  return Output->Str();
}

UString TPPTXDocument::TakeHTMLWithStyle() {
  // The style sheet first, then the slides written straight after it: the output is not copied
  // to put the style in front.
  if (!FSlidesWritten) {
    Output->AppendAscii("<style>").Append(GetCSS()).AppendAscii("</style>");
    WriteSlides(*Output);
    return Output->Take();
  }
  return WithStyleInFront(Output->Take(), GetCSS());
}

void TPPTXDocument::WriteSlides(TFastString& out) {
  if (FSlidesWritten) return;
  FSlidesWritten = true;
  OmitStyles = ForTextWalk;
  // Room for the slides at once, from what their parts held: the output is not moved as it
  // grows. Room never written costs no memory.
  out.Reserve(static_cast<size_t>(std::clamp<int64_t>(
      (Limits.XMLBytesFor(StreamSize) - FXMLBytesLeft) / 2, 0, TReaderLimits::kXMLBytes / 2)));
  for (const auto& slide : Slides) {
    // A slide left out is named where it stands among the slides written, as the walk names it.
    if (slide->Damaged()) {
      NoteDamagedSlide(*slide);
      continue;
    }
    if (!WriteWithinBudget([&] { slide->WriteHTML(out); })) break;
  }
  AddNotice(Notice());
  PutNoticesInFront();
}

void TPPTXDocument::WriteWalkInput(TWalkInput& input) {
  if (FSlidesWritten) return TOODocument::WriteWalkInput(input);
  FSlidesWritten = true;
  // The layers' markup is measured as the walk's markup is: without its styles, counted.
  OmitStyles = true;
  try {
    bool cut = false;
    for (const auto& slide : Slides) {
      const bool whole = WriteWithinBudget([&] {
        if (slide->ReadLater()) {
          slide->ReadPart(true);
          if (!slide->Damaged()) AddTOCEntry(*slide);
        }
        if (slide->Damaged()) return NoteDamagedSlide(*slide);
        slide->WriteWalk(input);
      });
      // A slide is a part, also one cut short: the notices stand outside it. A slide read for the
      // walk is let go once walked, and the walk's tree of it once read, under the meter that was
      // charged for them, so that it is credited what they gave back.
      ReleaseUnderMeter([&] {
        if (slide->ReadLater()) slide->ReleasePart();
        input.EndPart();
      });
      if (!whole) {
        cut = true;
        break;
      }
    }
    // What the walk read after the load, as the markup's load reads it: the walk fails where the
    // markup fails, also past a cut of the output, which the markup's load read on before. Past a
    // cut of the meter nothing more is read: the slides not walked are not read at all.
    if (!cut || !WorkMeter().Cut()) {
      TUnmeteredWork unmetered;
      SettleCharges(-1);
    }
  } catch (const EHtException&) {
    SettleBeforeFailing();
    throw;
  }
  AddNotice(Notice());
  WriteNoticesAsWalkInput(input);
  input.EndPart();
}

void TPPTXDocument::WriteLayersWalk(TPPTXSlide& slide, bool showMaster, TWalkInput& input) {
  // The layers are charged to the repeated share by the size of their markup: it is written, as
  // WriteHTML writes it, to be measured, and it charges and counts all that the markup does. The
  // output budget pays for what the walk keeps of them, not for their markup.
  const bool repeatLayers = RepeatedCharsLeft > 0;
  // Layers that neither number, nor show pictures, nor read parts are the same markup on every
  // slide of their layout: measured once, and given again without being written.
  std::optional<std::pair<const TPPTXSlide*, bool>> fixedKey;
  if (const TPPTXSlide::TBackground own = slide.Background();
      repeatLayers && !own.Picture && !own.Fill)
    fixedKey.emplace(slide.Parent, showMaster);
  if (fixedKey) {
    if (const auto fixed = FFixedLayers.find(*fixedKey); fixed != FFixedLayers.end()) {
      RepeatedCharsLeft -= fixed->second.Chars;
      OmittedChars += fixed->second.Omitted;
      fixed->second.Input.Replay(input);
      return;
    }
  }
  const TWriteState before = SaveWriteState();
  const size_t lookupsBefore = FPictureLookups;
  TFastString layers;
  {
    TUnchargedOutput uncharged;
    slide.WriteLayers(layers, showMaster);
  }
  const TWriteState after = SaveWriteState();
  UString markup = layers.Take();
  const bool written = !markup.empty();
  // The same markup gives the same walk: written once while the next slide shows the same.
  if (written && markup != FLayersMarkup) {
    // Written again from the state before, the layers find the pictures shown, the share left
    // and the numbers where their markup found them, and so write what it holds.
    RestoreWriteState(before);
    FLayersInput.Clear();
    {
      // As the markup was measured, uncharged: the walk pays for what it keeps when given it.
      TUnchargedOutput uncharged;
      slide.WriteLayersWalk(showMaster, repeatLayers, FLayersInput);
    }
    if (!SameCounts(after)) ++LayerWalksMiscounted;
    // Whatever the walk's writing counted, the markup's count stands: the roads go on alike.
    RestoreWriteState(after);
    FLayersMarkup = std::move(markup);
  }
  if (fixedKey && SameCounts(before) && FPictureLookups == lookupsBefore) {
    TFixedLayers& fixed = FFixedLayers[*fixedKey];
    fixed.Chars = before.RepeatedCharsLeft - RepeatedCharsLeft;
    fixed.Omitted = OmittedChars - before.OmittedChars;
    fixed.Input = written ? FLayersInput : TRecordedWalkInput();
  }
  if (written) FLayersInput.Replay(input);
}

bool TPPTXDocument::SameCounts(const TWriteState& state) const {
  return GradientCounter == state.GradientCounter && PatternCounter == state.PatternCounter &&
         FPicturesLeftOut == state.PicturesLeftOut &&
         FFirstShowings.size() == state.FirstShowings && FXMLBytesLeft == state.XMLBytesLeft &&
         FXMLTagsLeft == state.XMLTagsLeft && FCharges.size() == state.Charges;
}

void TPPTXDocument::WritePictureWalk(UStringView markup, TWalkInput& input) {
  // PictureHTML writes an `img`, or a `div` that crops one; a metafile or an object's picture
  // is a drawing's `svg`, whose labels are text.
  if (markup.empty()) return;
  if (markup.starts_with(u"<img")) {
    input.Empty(u"img");
  } else if (markup.starts_with(u"<div")) {
    input.Open(u"div");
    input.Empty(u"img");
    input.Close();
  } else {
    if (!WriteSVGAsWalkInput(markup, input)) ++DrawingsParsedForWalk;
  }
}

UString TPPTXDocument::Notice() const {
  UString parts;
  auto add = [&parts](const UString& part) { parts += (parts.empty() ? u"" : u"; ") + part; };
  if (FSlidesLeftOut > 0)
    add(IntToStrU(static_cast<int64_t>(FSlidesLeftOut)) + u" slide(s) past the first " +
        IntToStrU(static_cast<int64_t>(kMaxSlides)) + u" were not read");
  if (FMastersCut)
    add(u"slide masters past the first " + IntToStrU(static_cast<int64_t>(kMaxMasters)) +
        u" were not read");
  if (FSlidesWithoutLayout > 0)
    add(IntToStrU(static_cast<int64_t>(FSlidesWithoutLayout)) +
        u" slide(s) were read without their layout (more than " +
        IntToStrU(static_cast<int64_t>(kMaxLayouts)) + u" layouts)");
  if (FSlidesWithoutLayers > 0)
    add(u"the master and layout shapes of " +
        IntToStrU(static_cast<int64_t>(FSlidesWithoutLayers)) +
        u" slide(s) were left out, as the presentation repeats more content than it holds");
  if (FPicturesLeftOut > 0)
    add(IntToStrU(static_cast<int64_t>(FPicturesLeftOut)) +
        u" picture(s) shown again were left out, as the presentation repeats more content than it "
        u"holds");
  return parts.empty() ? parts : u"The presentation was read in part: " + parts;
}

UString TPPTXDocument::GetCSS() {
  return u".slide {background:white;page-break-inside:avoid;page-break-before:always;} .slide svg {fill:none;stroke:none;} "
         u".slide span {white-space:pre-wrap;}@media screen {.slide {margin: 10px 10px; } }@page {size: landscape}";
}

TOfficeObject& TPPTXDocument::GetPart(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Slides.size())
    throw EHtOfficeException("Slide index out of range");
  return *Slides[static_cast<size_t>(index)];
}

std::vector<uint8_t> TPPTXDocument::ImageData(const UString& name) {
  if (!Package) return {};
  const int index = Package->IndexOf(u"ppt/media/" + name);
  if (index < 0) return {};
  return Package->Bytes(index, kMaxPictureBytes);
}

const THtXMLNode* TPPTXDocument::PartNode(const THtXMLNode& node, UStringView path) {
  const THtXMLNode* at = &node;
  while (at && !path.empty()) {
    const size_t slash = path.find(u'/');
    at = SharedChild(*at, path.substr(0, slash));
    path = slash == UStringView::npos ? UStringView() : path.substr(slash + 1);
  }
  return at;
}

const THtXMLNode* TPPTXDocument::SharedChild(const THtXMLNode& parent, UStringView name) {
  if (parent.ChildCount() < kIndexedChildren) return ChildTagged(parent, name);
  auto [index, added] = FChildIndex.try_emplace(&parent);
  if (added) {
    FIndexed.push_back(&parent);
    for (size_t i = 0; i < parent.ChildCount(); ++i)
      index->second.emplace(UStringView(parent.Child(i)->Tag()), parent.Child(i));
  }
  const auto found = index->second.find(name);
  return found == index->second.end() ? nullptr : found->second;
}

void TPPTXDocument::ForgetPartNodes(const THtXMLNode& root, size_t mark) {
  size_t kept = std::min(mark, FIndexed.size());
  for (size_t i = kept; i < FIndexed.size(); ++i) {
    const THtXMLNode* top = FIndexed[i];
    while (top->Parent()) top = top->Parent();
    if (top == &root) FChildIndex.erase(FIndexed[i]);
    else FIndexed[kept++] = FIndexed[i];
  }
  FIndexed.resize(kept);
}

bool TPPTXDocument::PictureSpent(const UString& partName) const {
  const auto use = FPictureUses.find(partName);
  return RepeatedCharsLeft <= 0 && use != FPictureUses.end() && use->second.Shown;
}

TPPTXDocument::TWriteState TPPTXDocument::SaveWriteState() const {
  return {GradientCounter, PatternCounter,   RepeatedCharsLeft,     OmittedChars,   FXMLBytesLeft,
          FXMLTagsLeft,    FPicturesLeftOut, FFirstShowings.size(), FCharges.size()};
}

void TPPTXDocument::RestoreWriteState(const TWriteState& state) {
  GradientCounter = state.GradientCounter;
  PatternCounter = state.PatternCounter;
  RepeatedCharsLeft = state.RepeatedCharsLeft;
  OmittedChars = state.OmittedChars;
  FXMLBytesLeft = state.XMLBytesLeft;
  FXMLTagsLeft = state.XMLTagsLeft;
  FPicturesLeftOut = state.PicturesLeftOut;
  for (size_t i = state.FirstShowings; i < FFirstShowings.size(); ++i)
    FPictureUses[FFirstShowings[i]].Shown = false;
  FFirstShowings.resize(state.FirstShowings);
  // Parts read since are read again when written again.
  if (FCharges.size() > state.Charges && FChargesSettled <= state.Charges)
    FCharges.resize(state.Charges);
}

bool TPPTXDocument::MayShowPicture(const UString& partName, size_t chars) {
  ++FPictureLookups;
  TPictureUse& use = FPictureUses[partName];
  if (!use.Shown) {
    use.Shown = true;
    if (OmitStyles) FFirstShowings.push_back(partName);
    return true;
  }
  if (static_cast<int64_t>(chars) > RepeatedCharsLeft || RepeatedCharsLeft <= 0) {
    RepeatedCharsLeft = 0;
    ++FPicturesLeftOut;
    return false;
  }
  RepeatedCharsLeft -= static_cast<int64_t>(chars);
  return true;
}

UString TPPTXDocument::MetafileHTML(const UString& partName, const TIntRect& box,
                                    const UString& style) {
  ++FPictureLookups;
  if (PictureSpent(partName)) {
    MayShowPicture(partName, 0);
    return {};
  }
  TPictureUse& use = FPictureUses[partName];
  if (use.Unusable) return {};
  UString svg;
  size_t cost = 0;
  if (use.Metafile) {
    svg = use.Metafile->Place(box, style);
  } else {
    const TPPTXPicture picture = ReadPicture(partName);
    // Shown again, a picture costs at least its bytes: one that does not fit in what is left of
    // the repeated share is left out before it is converted.
    if (use.Shown && static_cast<int64_t>(picture.Data.size()) > RepeatedCharsLeft) {
      MayShowPicture(partName, picture.Data.size());  // counts it as left out
      return {};
    }
    std::optional<TConvertedMetafile> converted;
    if (!picture.Data.empty()) converted = THtEMFImage::Convert(picture.Data, !GetImages());
    if (!converted) {
      use.Unusable = true;
      return {};
    }
    svg = converted->Place(box, style);
    // A picture converted again for lack of room costs its reading too.
    cost = picture.Data.size();
    if (!use.Shown && FKeptPictureChars + converted->Size() <= kMaxKeptPictureChars) {
      FKeptPictureChars += converted->Size();
      use.Metafile = std::make_unique<const TConvertedMetafile>(std::move(*converted));
    }
  }
  return MayShowPicture(partName, std::max(cost, svg.size())) ? svg : UString();
}

TPPTXPicture TPPTXDocument::ReadPicture(UStringView partName) {
  TPPTXPicture picture;
  const UString lower = AsciiLowerCase(partName);
  picture.Format = lower.ends_with(u".emf") ? u"EMF" : lower.ends_with(u".wmf") ? u"WMF" : u"PNG";
  const int index = Package ? Package->IndexOf(partName) : -1;
  if (index < 0 || (picture.Format == u"PNG" && !EmbedImages)) return picture;
  picture.Data = Package->Bytes(index, kMaxPictureBytes);
  return picture;
}
