// DrawingML shapes as HTML: TMSOShape writes one shape element (a positioned div with its box,
// fill, outline, picture and text box), a group with its children, or a graphic frame (tables,
// diagrams, charts, embedded objects); the text box, paragraphs, runs and tables are written here
// too. TPPTXShape is the shape of a presentation part: it answers the colour, picture, text-style
// and document questions through its slide and inherits from the layout or master placeholder it
// fills. Preset and custom geometry are drawn by DrawShapeGeometry (OOShapeLibrary.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "docconv/ooxml/OORelations.h"
#include "platform/CSSStyleSet.h"
#include "platform/UString.h"
#include "platform/XMLNode.h"

class TOODocument;
class TPPTXSlide;
class TWalkInput;

// What a run writes and the font size it reports (empty when it has none).
struct TRunHTML {
  UString HTML;
  UString FontSize;
};

// A rectangle in pixels.
struct TShapeRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Parts joined into one element path, spelled out on the stack: the paths a shape looks up, each
// with its prefix ("p:", "dsp:") in front, are asked for many times per shape. The path lives as
// long as the object; a path longer than the room is held on the heap.
class TPrefixedPath {
 public:
  TPrefixedPath(std::initializer_list<UStringView> parts) {
    size_t size = 0;
    for (UStringView part : parts) size += part.size();
    if (size > kRoom) {
      for (UStringView part : parts) long_ += part;
      view_ = long_;
      return;
    }
    size_t at = 0;
    for (UStringView part : parts) {
      std::copy(part.begin(), part.end(), room_ + at);
      at += part.size();
    }
    view_ = UStringView(room_, size);
  }
  TPrefixedPath(const TPrefixedPath&) = delete;
  TPrefixedPath& operator=(const TPrefixedPath&) = delete;
  operator UStringView() const { return view_; }

 private:
  static constexpr size_t kRoom = 64;
  char16_t room_[kRoom];
  UString long_;
  UStringView view_;
};

// Whether `tag` is `prefix` followed by `local`, without building the name.
inline bool IsPrefixed(UStringView tag, UStringView prefix, UStringView local) {
  return tag.size() == prefix.size() + local.size() && tag.starts_with(prefix) &&
         tag.ends_with(local);
}

// How a slide or a group writes an element of a shape tree with that tag (`prefix` is the
// tree's namespace prefix, "p:" in a slide).
enum class TWrittenAs { Nothing, Shape, Group, Frame };

inline TWrittenAs WrittenAs(UStringView tag, UStringView prefix) {
  if (IsPrefixed(tag, prefix, u"sp") || IsPrefixed(tag, prefix, u"pic") ||
      IsPrefixed(tag, prefix, u"cxnSp"))
    return TWrittenAs::Shape;
  if (IsPrefixed(tag, prefix, u"grpSp")) return TWrittenAs::Group;
  if (IsPrefixed(tag, prefix, u"graphicFrame")) return TWrittenAs::Frame;
  return TWrittenAs::Nothing;
}

class TMSOShape {
 public:
  virtual ~TMSOShape();
  TMSOShape() = default;
  TMSOShape(const TMSOShape&) = delete;
  TMSOShape& operator=(const TMSOShape&) = delete;

  std::vector<std::unique_ptr<TMSOShape>> Children;
  // A group's child extent and its own box (EMU).
  int64_t ChildLeft = 0, ChildTop = 0, ChildRight = 0, ChildBottom = 0;
  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  TMSOShape* ParentGroup = nullptr;
  const THtXMLNode* Node = nullptr;
  TMSOShape* Inherited = nullptr;

  virtual UString GetPrefix() const = 0;
  virtual UString ParagraphHTML(const THtXMLNode& paragraph, const TOORelations* relations,
                                int32_t number, const TCSSStyleSet* runStyle) = 0;
  virtual UString PictureFillHTML(const THtXMLNode& blip, const TOORelations* relations,
                                  int32_t width, int32_t height, const UString& style) = 0;
  virtual UString DiagramHTML(const UString&, int32_t, int32_t, int32_t, int32_t) { return {}; }
  virtual UString GetColor(const THtXMLNode& node, const UString& phColor, bool asSVG) = 0;
  virtual TOODocument& GetDocument() = 0;
  // The shape's own element at `path`, else that of the inherited placeholder chain; `relations`
  // becomes the relationships of the part the element was found in. Null at the end of the chain.
  virtual const THtXMLNode* FindStyleNode(UStringView path,
                                          const TOORelations** relations = nullptr);
  const THtXMLNode* OwnNode(UStringView path) const;
  // The element at `path` below an element that many shapes, paragraphs or cells consult (an
  // inherited placeholder, a table style, a theme list): found, where the document allows,
  // through an index of the element's children built once, so that a long element is not scanned
  // again for each of them.
  virtual const THtXMLNode* SharedNode(const THtXMLNode& node, UStringView path);

  // The shape's preset geometry (null without one), and the name it gives (empty without one);
  // and whether its text is shown even where the caller leaves text out (a shape the user drew,
  // not a placeholder).
  const THtXMLNode* PresetGeometry();
  static UString PresetGeometryName(const THtXMLNode* prstGeom);
  bool ShowsItsText(bool withText) const;
  // The shape's markup; `picture`, when given, receives the picture markup it ends with (what
  // PictureFillHTML wrote for the shape's own picture; empty when it ends with none).
  UString AsHTML(bool withText, const TOORelations* relations, int32_t& pictureCounter,
                 bool inGroup, float offsetX, float offsetY, UString* picture = nullptr);
  UString GroupHTML(const TOORelations* relations, int32_t& pictureCounter);
  // Sets the group's box and child extent from its a:xfrm (null when it has none), which it
  // answers.
  const THtXMLNode* ReadGroupExtents();
  UString GraphicFrameHTML(const TOORelations* relations);
  void AddChild(std::unique_ptr<TMSOShape> child);
  UString PlainText() const;
  bool HasCustomGeometry() const;
  TShapeRect ShapeRect(const THtXMLNode* xfrm) const;
  // Maps an EMU rectangle into the coordinates of the parent group's div.
  void MapToGroup(double& left, double& top, double& right, double& bottom) const;
  UString ShadowCSS(const THtXMLNode& outerShdw);
  UString GradientToSVG(const THtXMLNode& gradFill);
  UString GradientToCSS(const THtXMLNode& gradFill);

  // ---- Text and tables.
  UString TextBoxHTML(const TShapeRect& rect, const UString& transform, bool withText,
                      const TOORelations* relations);
  TRunHTML RunHTML(const THtXMLNode& run, const TOORelations* relations,
                   const TCSSStyleSet* runStyle, const TCSSStyleSet& defaults);
  void RunProperties(TCSSStyleSet& style, const THtXMLNode& rPr);
  void ParagraphProperties(TCSSStyleSet& style, const THtXMLNode& pPr) const;
  static void BodyProperties(TCSSStyleSet& style, const THtXMLNode& bodyPr);
  // Appends ` style="value"` (the value attribute-encoded already), or, where the markup is read
  // for its text alone and the document counts what it leaves out (OmittedStyleChars), counts
  // those characters instead of writing them.
  void AppendStyleAttr(UString& out, UStringView encodedValue);
  // Where the shape's text styles are left out of the markup, the count of the characters left
  // out; null where they are written.
  virtual int64_t* OmittedStyleChars() { return nullptr; }
  UString TableHTML(const THtXMLNode& table, const TOORelations* relations, int32_t left,
                    int32_t top, int32_t width, int32_t height);

  // ---- The walk's input: the elements and text the shape's markup (AsHTML, GroupHTML,
  // GraphicFrameHTML) parses into, written without the markup, its styles or its geometry. What
  // the markup counts and numbers (gradients, pictures shown again, parts read) is counted alike,
  // so that the document's caps fall where they fall for the markup. A shape that shows a picture
  // and a frame that shows an object's picture write their markup to measure and charge it, as
  // the markup does, and give the picture's blocks; only a drawing's SVG, which may hold text, is
  // parsed for it (TPPTXDocument::WritePictureWalk).
  void WriteWalk(bool withText, const TOORelations* relations, int32_t& pictureCounter,
                 TWalkInput& input);
  void WriteGroupWalk(const TOORelations* relations, int32_t& pictureCounter, TWalkInput& input);
  void WriteFrameWalk(const TOORelations* relations, TWalkInput& input);
  // Whether the shape or the placeholder it fills shows a picture.
  bool ShowsPicture();
  virtual void WriteDiagramWalk(const UString& target, TWalkInput& input) {
    (void)target;
    (void)input;
  }

 private:
  struct TLine {
    UString Color, WidthText;
    float Width = 0;
    int DashKind = 0;
  };
  TLine LineProperties();
  UString ReferenceColor(const THtXMLNode& element, bool asSVG);
  // The fill a preset outline is drawn with: colour, gradient markup or picture source (then
  // `picture` is set).
  UString PresetFill(bool& picture);
  // The table's own choice of style parts (a:tblPr).
  struct TTableOptions {
    bool FirstRow, LastRow, BandRow, FirstColumn, LastColumn, BandColumn;
  };
  struct TTableStyleStyles {
    TCSSStyleSet Cell, Text;
  };
  void ApplyTableStylePart(const THtXMLNode& part, TCSSStyleSet& cellStyle,
                           TCSSStyleSet& textStyle);
  const THtXMLNode* TableStylePart(const THtXMLNode& tableStyle, UStringView name);
  // The part of the style that a cell takes after a:wholeTbl; null when none applies.
  const THtXMLNode* CellStylePart(const THtXMLNode& tableStyle, int64_t row, int64_t column,
                                  bool lastRow, bool lastColumn, const TTableOptions& options);
  UString BorderValue(const THtXMLNode& line);
  // The look-ups each paragraph and run of the shape's own text makes, answered once.
  const THtXMLNode* Autofit() const;
  const THtXMLNode* ListRunDefaults(const THtXMLNode& body);
  // The walk's input of the text box, a paragraph (with its bullet and runs) and a table.
  void WriteTextBoxWalk(bool withText, TWalkInput& input);
  void WriteParagraphWalk(const THtXMLNode& paragraph, int32_t number, TWalkInput& input);
  void WriteTableWalk(const THtXMLNode& table, TWalkInput& input);
  // How many gradients AsHTML numbers for the shape's fill (GradientToSVG), counted without it;
  // `custom` tells whether the shape has custom geometry.
  int32_t GradientsNumbered(bool custom, bool asSVG, bool preset);

  mutable const THtXMLNode* FAutofit = nullptr;
  mutable bool FAutofitFound = false;
  const THtXMLNode* FListBody = nullptr;
  const THtXMLNode* FListDefaults = nullptr;
};

class TPPTXShape : public TMSOShape {
 public:
  explicit TPPTXShape(TPPTXSlide& slide) : Slide(slide) {}

  TPPTXSlide& Slide;
  UString PhType;
  UString PhIdx;

  TPPTXShape* InheritedShape() const { return static_cast<TPPTXShape*>(Inherited); }

  UString GetPrefix() const override;
  UString ParagraphHTML(const THtXMLNode& paragraph, const TOORelations* relations, int32_t number,
                        const TCSSStyleSet* runStyle) override;
  UString PictureFillHTML(const THtXMLNode& blip, const TOORelations* relations, int32_t width,
                          int32_t height, const UString& style) override;
  UString DiagramHTML(const UString& target, int32_t left, int32_t top, int32_t width,
                      int32_t height) override;
  UString GetColor(const THtXMLNode& node, const UString& phColor, bool asSVG) override;
  TOODocument& GetDocument() override;
  const THtXMLNode* FindStyleNode(UStringView path,
                                  const TOORelations** relations = nullptr) override;
  const THtXMLNode* SharedNode(const THtXMLNode& node, UStringView path) override;
  int64_t* OmittedStyleChars() override;
  void WriteDiagramWalk(const UString& target, TWalkInput& input) override;

 private:
  // The diagram drawing part `target` as a part of its own under the slide's root master, its
  // shapes loaded, for DiagramHTML and WriteDiagramWalk; null inside a drawing.
  std::unique_ptr<TPPTXSlide> DiagramDrawing(const UString& target);
  // What each paragraph of the shape starts from: the paragraph properties and the run
  // properties of the presentation's defaults, the master's text styles and the inherited
  // placeholder's list style. Found once per shape, at its first paragraph.
  struct TTextDefaults {
    TCSSStyleSet Paragraph, Run;
  };
  const TTextDefaults& TextDefaults();
  void ParagraphDefaults(TCSSStyleSet& style);
  void RunDefaults(TCSSStyleSet& style);

  std::unique_ptr<TTextDefaults> FTextDefaults;
};
