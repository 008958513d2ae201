// TPPTXDocument: the reader of presentation packages (PPTX). It loads the presentation, its
// masters, the layouts the slides use and the slides, and writes one absolutely laid-out
// `<div class="slide part">` per slide holding the backgrounds and shapes of the master, the layout
// and the slide; the workspace takes each slide div's text. TPPTXSlide is one part with a shape
// tree (slide, layout, master or diagram drawing); it also resolves DrawingML colours through its
// colour-map chain and writes gradients, pictures and backgrounds for its shapes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docconv/ooxml/OODocument.h"
#include "platform/CSSStyleSet.h"
#include "platform/FastString.h"
#include "presentation/drawingml/DrawingMLShape.h"

class TPPTXDocument;
struct TConvertedMetafile;
struct TIntRect;

// A picture part of a relationship: its bytes (empty when the package lacks it, or for a raster
// picture while pictures are not embedded) and its kind, "EMF", "WMF" or "PNG".
struct TPPTXPicture {
  std::vector<uint8_t> Data;
  UString Format;
};

class TPPTXSlide : public TOfficeObject {
 public:
  // Group shapes nested deeper than this are cut there.
  static constexpr int kMaxGroupDepth = 64;

  TPPTXSlide(TPPTXDocument& document, UStringView prefix);
  ~TPPTXSlide() override;

  std::vector<std::unique_ptr<TPPTXShape>> Shapes;
  // "p:" for slides, layouts and masters, "dsp:" for diagram drawings.
  UString Prefix;
  std::unique_ptr<THtXMLNode> Part;
  std::unique_ptr<TOORelations> Relations;
  // The part's package path, and its file name (after the last "/").
  UString PartName;
  UString FileName;
  int32_t Index = 0;
  // The layout of a slide, the master of a layout, the root master of a diagram drawing; null
  // for a master. Not owned.
  TPPTXSlide* Parent = nullptr;
  TPPTXDocument& Document;

  bool GetImages() override;
  UString GetHTML() override;
  // The slide's div appended to `out`: what GetHTML gives.
  void WriteHTML(TFastString& out);
  THtOfficeDocument& GetDocument() override;

  // The last object of the Parent chain; null for an object without a parent.
  TPPTXSlide* RootMaster();
  void LoadShapes();
  // Sets the part's tree; the shapes are loaded by LoadShapes.
  void SetPart(std::unique_ptr<THtXMLNode> part);
  // The part's tree, relationships and shapes where the load left them to be read when the slide
  // is walked (ReadLater); nothing when they are read already. For the slide's walk (`forWalk`)
  // the part is read, charged and checked where the markup's load reads it
  // (TPPTXDocument::ReadSlideForWalk).
  void ReadPart(bool forWalk = false);
  // Lets the part's tree and shapes go, and what the document remembers of the tree; a part read
  // later its relationships too.
  void ReleasePart();
  // Whether the load left the part to be read when the slide is walked.
  bool ReadLater() const { return FReadLater; }
  // Whether the slide's part could not be parsed: the slide is left out, with a notice naming it.
  bool Damaged() const { return FDamaged; }
  TPPTXShape* FindPlaceholder(const UString& phType, const UString& phIdx);
  // The plain text of the first top-level shape whose placeholder type contains "title".
  UString GetTitle();

  // A CSS colour, a CSS gradient or SVG gradient markup for a DrawingML colour holder (a fill,
  // a:fillRef, a:lnRef, a gradient stop, ...); empty when it holds no colour. `phColor` stands
  // for "phClr".
  UString ResolveColor(const THtXMLNode& node, const UString& phColor, bool noStyleRefs,
                       bool asSVG);
  UString GradientToSVG(const THtXMLNode& gradFill, const UString& phColor);
  UString GradientToCSS(const THtXMLNode& gradFill, const UString& phColor);
  // The picture of an a:blip; width and height 0 stand for the slide's size.
  UString PictureHTML(const THtXMLNode& blip, const TOORelations* relations, int32_t width,
                      int32_t height, const UString& extraStyle);
  UString BackgroundHTML();
  // The walk's input of BackgroundHTML: the picture's blocks, or the fill's empty div.
  void WriteBackgroundWalk(TWalkInput& input);
  // The run properties of the txStyles entry named after the placeholder type, the root master's
  // first, applied to `style`.
  void ApplyTextStyles(TCSSStyleSet& style, const UString& phType, TPPTXShape& shape);
  // The first relationship whose Type contains `text`; null when none.
  const THtXMLNode* FindRelationByType(UStringView text) const;
  // The shapes this part writes on each slide that shows it: as a slide's root master those the
  // user drew, pictures and custom shapes; as its layout every shape WriteShape writes. Found once,
  // so a slide's cost does not grow with what a large master or layout holds but never writes.
  const std::vector<TPPTXShape*>& LayerShapes(bool asRoot);
  // Whether the part writes anything on a slide that shows it: LayerShapes or a background.
  bool HasLayer(bool asRoot);
  // The part's own shapes, without the backgrounds and shapes of its layout and master: all a
  // diagram drawing writes, inside the slide that shows it.
  void WriteOwnShapes(TFastString& out);
  // What the slide's markup (WriteHTML) parses into, to a walk's input, without markup: the master
  // and layout layers (measured and charged as repeated content by the size of their markup:
  // TPPTXDocument::WriteLayersWalk) and the slide's own shapes.
  void WriteWalk(TWalkInput& input);
  void WriteOwnShapesWalk(TWalkInput& input);
  // The walk's input of the layers WriteLayers writes, for a slide that shows the master's shapes
  // or not and that found the repeated share spent or not; it charges and counts what their
  // markup does, but the share: WriteLayers charges that for the whole of their markup.
  void WriteLayersWalk(bool showMaster, bool repeatLayers, TWalkInput& input);

 private:
  // FindPlaceholder's answers by key, built at its first call once the shapes are loaded: every
  // slide's placeholders ask their layout and master, so a scan per question would be quadratic.
  struct TPlaceholderIndex;
  std::unique_ptr<TPlaceholderIndex> FPlaceholders;
  size_t FIndexedShapes = 0;
  std::optional<std::vector<TPPTXShape*>> FRootLayer, FLayoutLayer;
  bool FReadLater = false;
  bool FDamaged = false;
  // Where the document's index of PartNode stood when the part was read: what was indexed since
  // may belong to it.
  size_t FIndexMark = 0;
  friend class TPPTXDocument;

  void LoadShape(TPPTXShape& shape, const THtXMLNode& element, int depth);
  UString ShapeHTML(TPPTXShape& shape, bool withText);
  void WriteShape(TPPTXShape& shape, bool withText, TFastString& out);
  // The backgrounds and shapes the master and the layout add to the slide, charged to the
  // document's repeated share as a whole.
  void WriteLayers(TFastString& out, bool showMaster);
  void WriteShapeWalk(TPPTXShape& shape, bool withText, TWalkInput& input);
  UString FillDiv(const UString& background) const;
  // What the part's background shows: a picture (its a:blip, with the relationships its id is
  // resolved in), a fill (a:gradFill or a:solidFill, with the colour that stands for "phClr"), or
  // nothing.
  struct TBackground {
    const THtXMLNode* Picture = nullptr;
    const TOORelations* Relations = nullptr;
    const THtXMLNode* Fill = nullptr;
    UString PhColor;
  };
  TBackground Background();
};

class TPPTXDocument : public TOODocument {
 public:
  // What the XML parts of one deck may inflate to together, and what they may hold in tags, at
  // least (a larger deck in proportion to its size: Limits.XMLBytesFor, Limits.XMLTagsFor).
  static constexpr int64_t kMaxXMLBytes = TReaderLimits::kXMLBytes;
  static constexpr int64_t kMaxXMLTags = TReaderLimits::kXMLTags;
  // What master and layout shapes, written again on every slide, and pictures shown again may
  // add to the output in all; past it those layers and pictures are left out, and Notice says so.
  // Repeated markup costs the walk as much as any other: this keeps a deck that repeats one part
  // from costing more than about half a second to read, and leaves room for a master's drawn
  // shapes (a logo, a footer) on a thousand slides.
  static constexpr int64_t kMaxRepeatedChars = int64_t{2} << 20;
  static constexpr int64_t kMaxPictureBytes = int64_t{64} << 20;
  // Characters of converted metafile pictures kept for their next showing; pictures converted
  // once this is reached are not kept, and each later showing converts them again.
  static constexpr size_t kMaxKeptPictureChars = size_t{32} << 20;
  // Slides, distinct masters and distinct layouts a deck loads at most. Each costs a part tree,
  // its relationships, its shapes and (a slide) its output even when its part is tiny, missing or
  // the same part listed again, which the XML budgets charge little or nothing; past these the
  // deck is read in part and Notice says so.
  static constexpr size_t kMaxSlides = 10000;
  static constexpr size_t kMaxMasters = 1000;
  static constexpr size_t kMaxLayouts = 1000;

  TPPTXDocument();
  ~TPPTXDocument() override;

  std::vector<std::unique_ptr<TPPTXSlide>> Slides;
  std::vector<std::unique_ptr<TPPTXSlide>> Layouts;
  std::vector<std::unique_ptr<TPPTXSlide>> Masters;
  int32_t SlideWidth = 1024;
  int32_t SlideHeight = 768;
  // Numbers gradient ids, so the output is the same on every run.
  int32_t GradientCounter = 0;
  int64_t RepeatedCharsLeft = kMaxRepeatedChars;
  // Markup read by a walk for its text alone (ForTextWalk) leaves out the style attributes of the
  // text, tables and text boxes: the walk reads no style. OmittedChars counts the characters left
  // out, and whatever is charged by the size of the markup (the output budget, RepeatedCharsLeft)
  // is charged for them as if they were written.
  bool OmitStyles = false;
  int64_t OmittedChars = 0;

  void Load() override;
  // The slides, with the notices (Notice among them) in front.
  UString GetHTML() override;
  UString TakeHTMLWithStyle() override;
  // The slides as WriteWalk gives them, a slide a part, then the notices. Loaded for a walk
  // (WalkInput set), the deck reads each slide's part when it walks the slide and lets it go
  // after: the load only reads, charges and checks it.
  void WriteWalkInput(TWalkInput& input) override;
  // The walk input of the master and layout layers a slide shows (TPPTXSlide::WriteLayersWalk),
  // charged as their markup (TPPTXSlide::WriteLayers) is; written once while the next slide's
  // layers have the same markup, and measured and written once per layout where their markup
  // cannot vary from slide to slide (FFixedLayers), and given again.
  void WriteLayersWalk(TPPTXSlide& slide, bool showMaster, TWalkInput& input);
  // The walk input of a picture's markup as PictureHTML, MetafileHTML and OLEPartToSVG write it:
  // an `img`, a `div` cropping one, or a drawing's `svg`, whose text is read from it.
  void WritePictureWalk(UStringView markup, TWalkInput& input);
  // The drawings (metafile and object pictures) a walk had to parse for their text, their SVG
  // not being what the direct reading knows; and the layers
  // whose walk was written with other counts than their markup (none, when the walk is right).
  size_t DrawingsParsedForWalk = 0;
  size_t LayerWalksMiscounted = 0;
  // What was left out for the caps above; empty when the deck was read whole. The load's caps
  // are known once it has run, the repeated layers and pictures once GetHTML has.
  UString Notice() const;
  UString GetCSS() override;
  int32_t GetPartCount() override { return static_cast<int32_t>(Slides.size()); }
  TOfficeObject& GetPart(int32_t index) override;
  // The bytes of "ppt/media/" + name; empty when the package has none.
  std::vector<uint8_t> ImageData(const UString& name) override;
  // Parts share the deck's budget of Limits.MaxXMLBytes and MaxXMLTags.
  std::unique_ptr<THtXMLNode> GetXMLPart(UStringView partName,
                                         THtXMLNodeClass nodeClass = XMLNodeClassOf<THtXMLNode>,
                                         void* tagObject = nullptr) override;

  // The relationships part of a package part, resolving against the part's folder.
  std::unique_ptr<TOORelations> LoadRelations(UStringView partName);
  TPPTXPicture ReadPicture(UStringView partName);
  // A metafile picture part drawn into `box` (pixels) with `style`: its records run once per
  // deck, however many shapes show it. Empty when the part is missing, holds no picture, or is
  // shown again once RepeatedCharsLeft is spent.
  UString MetafileHTML(const UString& partName, const TIntRect& box, const UString& style);
  // Whether a picture part may be shown with `chars` characters of markup: its first showing
  // always; later ones are charged to RepeatedCharsLeft and counted as left out once it is spent.
  bool MayShowPicture(const UString& partName, size_t chars);
  // Whether showing the part again would be left out whatever its size.
  bool PictureSpent(const UString& partName) const;
  // A slide that left out its master and layout shapes for RepeatedCharsLeft, for Notice.
  void CountSlideWithoutLayers() { ++FSlidesWithoutLayers; }
  // What writing a shape changes that its markup or the notice depend on: taken before a shape
  // is written, and put back to write it again in whole.
  struct TWriteState {
    int32_t GradientCounter, PatternCounter;
    int64_t RepeatedCharsLeft, OmittedChars, XMLBytesLeft, XMLTagsLeft;
    size_t PicturesLeftOut, FirstShowings, Charges;
  };
  TWriteState SaveWriteState() const;
  void RestoreWriteState(const TWriteState& state);
  // The element at `path` (element names joined by "/") below `node`, each step the first child
  // of that name: for elements that many shapes, paragraphs and cells consult (parts, layout and
  // master placeholders, table styles, theme lists). An element with many children is indexed by
  // child name at its first look-up, so a long list of children is scanned once, not once per
  // question; the parts do not change while loaded, and a part let go is forgotten
  // (ForgetPartNodes). The index holds one entry per name.
  const THtXMLNode* PartNode(const THtXMLNode& node, UStringView path);
  // Where PartNode's index stands, and the elements of `root`'s tree it indexed since `mark`
  // forgotten: a part let go may leave its memory to another part's elements.
  size_t PartNodeMark() const { return FIndexed.size(); }
  void ForgetPartNodes(const THtXMLNode& root, size_t mark);
  // A part read again, uncharged: a slide left to be read later written as markup.
  std::unique_ptr<THtXMLNode> ReadPartAgain(UStringView partName,
                                            THtXMLNodeClass nodeClass = XMLNodeClassOf<THtXMLNode>);
  // The part of a slide the load left to be read when walked, read, charged and parsed where the
  // load of its markup would read it: what the markup's load would have failed with before it
  // (the budgets spent) is raised first. Null for a part that cannot be parsed: the slide is
  // marked damaged, as at the markup's load.
  std::unique_ptr<THtXMLNode> ReadSlideForWalk(TPPTXSlide& slide);
  std::unique_ptr<TOORelations> LoadRelations(UStringView partName, bool again);

 private:
  // Writes the slides within the output budget and the notices in front of them, once.
  void WriteSlides(TFastString& out);
  bool FSlidesWritten = false;
  UString FLayersMarkup;
  TRecordedWalkInput FLayersInput;
  // Whether the counts of what writing changes stand as in `state`.
  bool SameCounts(const TWriteState& state) const;
  // Layers whose writing numbered nothing, showed no picture and read no part, by layout and
  // whether the slide shows the master's shapes: what they charge the repeated share (their
  // markup and the styles it left out) and their walk input, the same on every slide that shows
  // them without a background of its own.
  struct TFixedLayers {
    int64_t Chars = 0, Omitted = 0;
    TRecordedWalkInput Input;
  };
  std::map<std::pair<const TPPTXSlide*, bool>, TFixedLayers> FFixedLayers;
  // Pictures looked up to be shown (MetafileHTML, MayShowPicture).
  size_t FPictureLookups = 0;
  TPPTXSlide& AddSlidePart(std::vector<std::unique_ptr<TPPTXSlide>>& list, UStringView partName);
  TPPTXSlide* FindMaster(UStringView partName) const;
  // The outline's entry of a slide: its number and title.
  void AddTOCEntry(TPPTXSlide& slide);

  std::unordered_map<UString, TPPTXSlide*> FLayoutsByName;
  std::unordered_map<UString, TPPTXSlide*>
      FMastersByName;  // lower-case part name to the first master
  // Pictures by part name: whether the part was shown, and a metafile's converted records.
  struct TPictureUse {
    bool Shown = false;
    bool Unusable = false;  // missing, or a metafile without a picture
    std::unique_ptr<const TConvertedMetafile> Metafile;
  };
  std::unordered_map<UString, TPictureUse> FPictureUses;
  size_t FKeptPictureChars = 0;
  // The pictures shown for the first time, in order, while styles are left out (RestoreWriteState).
  std::vector<UString> FFirstShowings;
  size_t FPicturesLeftOut = 0;      // showings of a picture left out for RepeatedCharsLeft
  size_t FSlidesWithoutLayers = 0;  // slides that left out master and layout shapes for it
  // Elements with at least this many children are indexed for PartNode; shorter ones are scanned.
  static constexpr size_t kIndexedChildren = 32;
  const THtXMLNode* SharedChild(const THtXMLNode& parent, UStringView name);
  // The first child of each name, by element; the names are the children's own tag strings.
  std::unordered_map<const THtXMLNode*, std::unordered_map<UStringView, const THtXMLNode*>>
      FChildIndex;
  std::vector<const THtXMLNode*> FIndexed;  // FChildIndex's keys, in the order indexed
  // A part's bytes read within the deck's budgets and charged to them.
  std::vector<uint8_t> ChargedPartBytes(int index);
  // For a walk, the parts read within the deck's budgets in the order the markup's load and
  // writing read them, a slide's part in its place although it is read when walked: a walk fails
  // where, and with what, the markup fails. Slide is the slide's index in Slides for a part left
  // to be read later (its Bytes and Tags known once read), -1 for a part read already.
  struct TPartCharge {
    int Index;
    int Slide;
    int64_t Bytes, Tags;
  };
  std::vector<TPartCharge> FCharges;
  // The charges settled, in order, against the budgets as the markup spends them.
  size_t FChargesSettled = 0;
  int64_t FSettledBytesLeft = 0, FSettledTagsLeft = 0;
  // A settling or the slide read after it failed: what it raised is what the markup raises.
  bool FSettleFailed = false;
  // Settles the charges up to the part of slide `slide` (all when -1): a part left to be read
  // later is read and charged as the markup's load charges it. Raises what the markup's reading
  // raises at the first charge it fails at.
  void SettleCharges(int slide);
  // Settles the next charge: its bytes, read for a slide's part or where the part exceeds what is
  // left (to fail as its read fails), else empty.
  std::vector<uint8_t> SettleCharge();
  // Parses a slide's part into `node`; a part that is not well-formed XML costs the slide only:
  // the slide is marked damaged and false is given.
  bool ParseSlidePart(THtXMLNode& node, const std::vector<uint8_t>& bytes, TPPTXSlide& slide);
  // The notice naming a damaged slide, given where the slides' writing reaches it.
  void NoteDamagedSlide(const TPPTXSlide& slide);
  // Before a failure of the walk's reading is raised: what the markup's reading raises before
  // it, if anything, is raised instead.
  void SettleBeforeFailing();
  // The load for LoadOrFail.
  void LoadParts();
  // Whether the load leaves each slide's part to be read when the slide is walked.
  bool ReadsSlidesLater() const { return WalkInput != nullptr; }
  size_t FSlidesLeftOut = 0;        // slide list entries past kMaxSlides
  bool FMastersCut = false;         // the master list went on past kMaxMasters distinct parts
  size_t FSlidesWithoutLayout = 0;  // slides whose layout was new once kMaxLayouts were loaded
  int64_t FXMLBytesLeft = kMaxXMLBytes;
  int64_t FXMLTagsLeft = kMaxXMLTags;
};
