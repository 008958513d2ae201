// Reader of PowerPoint 97-2003 presentations (a compound file with the streams "Current User" and
// "PowerPoint Document"). The load follows the edit chain from the current user's last edit to
// the first, collecting the persist directories (the newest edit's entries win), reads the
// document container's slide list and then each slide's drawing: the text of every shape, taken
// from its client text box (its own text atoms, or a reference to a text of the slide list), in
// the drawing's order. The HTML is one `div class="slide part"` per slide, each shape's text a
// `div` of paragraphs, written straight into the document's output; the reader's notice says what
// was left out (in front of the slides, or after them when they are handed over one by one). Read
// for a walk, each slide hands the walk input the elements and text its markup would parse into,
// without writing the markup (WriteWalkInput).
//
// Every offset, length and count read from the file is checked against its stream or its
// container; the edit chain stops at a repeated offset, and drawings nest at most 64 groups deep.
// A broken structure raises EHtOfficeException; an encrypted presentation raises
// EHtOfficeFileEncrypted.
//
// Work follows the file, not the number of times its parts are named. The slides' containers are
// read while what they take together stays within the stream (a slide list naming one slide
// again and again reads it a bounded number of times), and so are the slide-list texts the shapes
// copy; the rest of the slides is then not read. A master shape is written once for the colours
// of the slides that show it and copied onto each of them, an embedded object converted once;
// what the slides copy again of these is bounded by the stream's size, and past that the slides
// show them no more. Either way the notice says so.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/OfficeBinaryDocument.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "officebin/ppt/PowerPointEnvironment.h"
#include "platform/StyleIndexer.h"

class TPowerPointDocument;

class TPowerPointSlide : public TOfficeObject {
 public:
  explicit TPowerPointSlide(TPowerPointDocument& document) : Document(document) {}

  TPowerPointDocument& Document;
  // The SlidePersistAtom: persistIdRef, flags, cTexts, slideId.
  uint32_t PersistIdRef = 0;
  uint32_t SlideId = 0;
  uint32_t MasterIdRef = 0;
  // The texts the slide list holds for this slide, in order, with their formatting.
  std::vector<std::shared_ptr<TOfficeText>> Texts;
  // The drawing's shapes in file order, groups before their members (each knows its group).
  TOfficeArtShapes Shapes;
  // The text styles that apply on this slide, by text type and indent level.
  TStyleTypeLevelArray ParagraphLevels;
  TStyleTypeLevelArray CharacterLevels;
  // The master shapes this slide's shapes replace (their hspMaster values), sorted.
  std::vector<uint32_t> ReplacedMasterShapes;
  // The slide master named by MasterIdRef, null when none.
  TPowerPointSlide* Master = nullptr;
  // The SlideAtom's fMasterObjects: the slide shows its master's shapes.
  bool MasterObjects = true;
  bool Read = false;
  // The slide's colour scheme (red, green, blue, unused byte), when it has one.
  bool HasColorScheme = false;
  std::array<uint32_t, 8> SchemeColors{};

  // The slide, its master, that master's master and so on, ending before a repeated member and
  // after kMaxPPTMasterChain members.
  std::vector<TPowerPointSlide*> MasterChain();

  UString GetHTML() override;
  // The slide's div at the end of `out`: the master's shapes it shows, then its own.
  void WriteHTML(TFastString& out);
  // The slide's div as its parse reads to a walk (TOfficeArtShape::WriteWalk); the master's shapes
  // written once for every slide that shows them alike.
  void WriteWalk(TWalkInput& input);
  // Lets go of the slide's shapes, texts and styles once it is written for the last time; the
  // slide then writes as an empty one.
  void Release();
  THtOfficeDocument& GetDocument() override;
  UString GetFontName(int32_t index) override;
  // A colour whose high byte is a scheme index (0 to 7) as the scheme colour with alpha 0xFF,
  // looked up on the slide or, without a scheme of its own, up its master chain; other values
  // come back unchanged. The chain is walked at the first colour asked for, when the
  // presentation has been read, and its answer kept for the slide's other colours.
  uint32_t GetSchemeColor(int32_t value) override;
  // The member of the master chain whose colour scheme the slide's colours come from; null when
  // none has one.
  const TPowerPointSlide* SchemeSource();
  UString GetOLEObjectHTML(int32_t id, int32_t width, int32_t height) override;
  // Picture `index` of the document's store; the last one for an index outside it.
  const TOfficeArtPicture* GetPicture(int32_t index) override;
  bool GetImages() override;
  void MakeTransparent(std::vector<uint8_t>& data, UString& ext,
                       uint32_t transparentColor) override;
  // The slide list's text `id` (a shape's OutlineTextRefAtom), null when there is none.
  std::shared_ptr<const TOfficeText> GetTextBoxText(int32_t id) override;

 private:
  // Hands the shapes the slide shows to `master` (the master's, less those the slide replaces) and
  // then to `own`, in the order they are written: backgrounds first.
  template <class M, class O>
  void ForEachShownShape(M&& master, O&& own);
  // The member of the master chain whose scheme the slide's colours come from (null for none),
  // once looked up.
  const TPowerPointSlide* scheme_ = nullptr;
  bool schemeLooked_ = false;
};

class TPowerPointDocument : public THtOfficeBinaryDocument {
 public:
  std::vector<std::unique_ptr<TPowerPointSlide>> Masters;
  std::vector<std::unique_ptr<TPowerPointSlide>> Slides;
  // The stream offset of each persist id, as the newest edit (and within it the first run) gives
  // it.
  std::unordered_map<uint32_t, uint32_t> PersistDirectory;
  // The slide size in master units (1/576 inch).
  int32_t SlideSizeX = 0;
  int32_t SlideSizeY = 0;
  TPPTTextInfoContainer TextInfo;
  std::vector<TPPTExObject> ExObjects;

  void Load() override;
  UString GetHTML() override;
  UString HTMLWithStyle() override;
  UString TakeHTMLWithStyle() override;
  // A slide a piece, then the notice; without the style sheet. Each slide is let go once handed
  // over.
  void WriteHTMLParts(const THtPartEvent& part) override;
  // A slide a part as the parse of its markup reads (TPowerPointSlide::WriteWalk), then the
  // notices; no markup is written (with pictures on, the shapes are read as their markup).
  void WriteWalkInput(TWalkInput& input) override;
  UString GetCSS() override;
  int32_t GetPartCount() override { return static_cast<int32_t>(Slides.size()); }
  TOfficeObject& GetPart(int32_t index) override;

  // Counts the characters shapes take from slide-list texts; false, and the slides from the one
  // being read on are left unread, once the shapes together would take more than the file holds.
  bool ReferenceText(size_t chars);

  // Writes master shape `shape` as `slide` shows it: written the first time for the colours
  // `slide` takes, then copied, each time charged to the budget of shared drawings by SharedSize.
  // To `out` as markup, or to `input` as that markup parses (written once when it is kept): both
  // roads charge the same and leave out the same shapes. False when it was left out.
  bool WriteMasterShape(TFastString* out, TWalkInput* input, TOfficeArtShape& shape,
                        TPowerPointSlide& slide);
  // What the shapes written for a walk wrote directly and as markup parsed.
  TOfficeArtWalkCounts& WalkCounts() { return walkCounts_; }
  const TOfficeArtWalkCounts& WalkCounts() const { return walkCounts_; }

  // What was left out, as the notice after the slides says it; "" when everything was read.
  UString Notice() const;

  // The classes of the shapes' declarations, written once into the style sheet however many
  // elements share them.
  TStyleIndexer& ShapeClasses() { return shapeClasses_; }

  // The stream offset of persist object `id`; false when no run holds it.
  bool LookupPersist(uint32_t id, uint32_t& offset) const;

  // Font `index` of the environment's collection, "Arial" outside it.
  UString GetFontName(int32_t index) override;
  // The entries of the BLIP stores, in store order, every drawing group's together.
  size_t PictureCount() const { return pictures_.size(); }
  // Picture `index` of the BLIP stores, null outside them. A picture is read (and inflated) the
  // first time it is asked for, and charged to PictureStoreLeft then: pictures no shape shows are
  // never read. One that does not fit what is left, or any asked for once the budget is spent,
  // stays empty.
  const TOfficeArtPicture* GetPicture(int32_t index) override;
  // The SVG of the presentation picture of embedded object `id`; "" when there is no such
  // object or it holds no picture. A damaged object gives "". An object is converted once; each
  // showing is charged to the budget of shared drawings, and gives "" once that is spent.
  UString EmbeddedObjectHTML(int32_t id);

  // What the pictures of the BLIP stores may still take, in every drawing group together; a
  // caller may lower it before loading. Only pictures read are charged.
  size_t PictureStoreLeft = kMaxPPTPictureStore;
  // The budget of shared drawings: this many characters for every byte of the slide stream, and
  // at least MinSharedDrawing; a caller may lower them before writing.
  size_t SharedDrawingPerByte = kPPTSharedDrawingPerByte;
  size_t MinSharedDrawing = kMinPPTSharedDrawing;

 private:
  void ReadEditChain(uint32_t offsetToCurrentEdit, uint32_t& docPersistIdRef,
                     uint32_t& cryptPersistIdRef);
  void ReadPersistDirectory(uint32_t offset);
  void ReadEnvironment(const ppt_records::TRecord& environment);
  void ReadBlipStore(const ppt_records::TRecord& drawingGroup);
  // Gives the slide's shapes the formatting they inherit from master shapes and text styles.
  void StyleShapes(TPowerPointSlide& slide);
  void ReadSlideList(size_t body, size_t end, std::vector<std::unique_ptr<TPowerPointSlide>>& list);
  void ReadSlide(TPowerPointSlide& slide, const ppt_records::TRecord& container);
  void ReadDrawing(TPowerPointSlide& slide, size_t body, size_t end);
  std::span<const uint8_t> Main() const;
  // An entry of the BLIP stores: where its record lies in the main stream, and its picture once
  // read.
  struct TStoreEntry {
    size_t Body = 0;
    size_t End = 0;
    bool Read = false;
    TOfficeArtPicture Picture;
  };
  std::vector<TStoreEntry> pictures_;
  // The stream "Pictures" the entries with a delay offset name, when the file has one.
  std::unique_ptr<TMemoryStream> delayed_;
  bool delayedOpened_ = false;
  // Whether bitmaps are decoded, as the document's picture option was at the load.
  bool decodeBitmaps_ = false;
  // foDelay -> the entry whose picture was read from there: entries that name one picture of
  // the delay stream share what it was read as, each copy charged.
  std::map<uint32_t, size_t> delayedRead_;
  // Reads the picture of entry `index` within what the budget leaves.
  void ReadStorePicture(size_t index);
  // The first two masters of each slide id, in list order: the second stands in when a master
  // names itself.
  std::unordered_map<uint32_t, std::array<TPowerPointSlide*, 2>> mastersById_;
  // Bytes of slide and master containers read so far, each read charged again.
  size_t containerBytes_ = 0;
  // Characters shapes took from slide-list texts so far.
  size_t referencedChars_ = 0;
  // Set when a budget of reading runs out: the slide being read and the ones after it are not
  // read. The number of slides left unread.
  bool readingStopped_ = false;
  size_t unreadSlides_ = 0;
  // Characters the slides took of master shapes and embedded objects, the drawings they share,
  // and the first slide (1-based) that showed none of them any more; 0 while the budget lasted.
  size_t sharedChars_ = 0;
  size_t sharedSpentAt_ = 0;
  // The slide being written (1-based), for the notice.
  size_t writingSlide_ = 0;
  bool slidesWritten_ = false;
  // Master shapes as written for the colours of a chain member (null: no scheme), once written.
  // A shape that numbers picture patterns is not kept (each showing numbers its own); what is
  // kept was charged when it was written, so it never passes the budget of shared drawings.
  struct TWrittenShape {
    bool Kept = false;
    size_t Chars = 0;         // what each showing is charged (SharedSize)
    UString HTML;             // the markup, written for the HTML
    TRecordedWalkInput Walk;  // what its parse reads, written for a walk
  };
  std::map<std::pair<const TOfficeArtShape*, const TPowerPointSlide*>, TWrittenShape> masterShapes_;
  TStyleIndexer shapeClasses_;
  TOfficeArtWalkCounts walkCounts_;
  // Embedded objects converted so far, by the offset of their storage record: objects of
  // several ids that name one storage share it.
  std::map<uint32_t, UString> storageHTML_;
  // Where in ExObjects each object id first stands, for the objects indexed so far.
  std::unordered_map<int32_t, size_t> exObjectIndex_;
  size_t exObjectsIndexed_ = 0;
  // The compound file of the compressed object being converted, inflated.
  TInflateBuffer objectStorage_;
  // Whether the slides may take `chars` more characters of the drawings they share; charges
  // them when they may, and notes the slide where the budget ran out when not.
  bool ChargeShared(size_t chars);
  // What each showing of master shape `shape` on `slide` costs the budget of shared drawings: the
  // size of its markup with its own style classes, the same whether the slides are written as
  // markup or for a walk. Measured after it was written for the slide: nothing is charged again.
  size_t SharedSize(TOfficeArtShape& shape, TPowerPointSlide& slide);
  // Writes the slides and the notices into Output, once; with `part`, Output is handed to it after
  // each slide, and the notices after the slides.
  void WriteSlides(const THtPartEvent& part = {});
  // Once: `write` each slide in turn (it answers whether the slide was written whole; the slides
  // after one that was not are left out), then adds the notice. False when the slides were
  // written before.
  template <class W>
  bool WriteEachSlide(W&& write);
  // Reads the slide's container when the container budget allows; false when reading stopped.
  bool ReadSlideWithinBudget(TPowerPointSlide& slide);
  // The offset of the storage record of the object with that id; false when there is none.
  bool EmbeddedStorageOf(int32_t id, uint32_t& offset);
  UString ConvertEmbeddedStorage(uint32_t offset);
};
