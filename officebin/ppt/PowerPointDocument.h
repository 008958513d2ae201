// Reader of PowerPoint 97-2003 presentations (a compound file with the streams "Current User" and
// "PowerPoint Document"). The load follows the edit chain from the current user's last edit to
// the first, collecting the persist directories (the newest edit's entries win), reads the
// document container's slide list and then each slide's drawing: the text of every shape, taken
// from its client text box (its own text atoms, or a reference to a text of the slide list), in
// the drawing's order. The HTML is one `div class="slide part"` per slide, each shape's text a
// `div` of paragraphs.
//
// Every offset, length and count read from the file is checked against its stream or its
// container; the edit chain stops at a repeated offset, and drawings nest at most 64 groups deep.
// A broken structure raises EHtOfficeException; an encrypted presentation raises
// EHtOfficeFileEncrypted.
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
  // The slide's markup, as GetHTML gives it, written into `out`.
  void WriteHTML(TFastString& out);
  THtOfficeDocument& GetDocument() override;
  UString GetFontName(int32_t index) override;
  // A colour whose high byte is a scheme index (0 to 7) as the scheme colour with alpha 0xFF,
  // looked up on the slide or, without a scheme of its own, up its master chain; other values
  // come back unchanged. The chain is walked at the first colour asked for, when the
  // presentation has been read, and its answer kept for the slide's other colours.
  uint32_t GetSchemeColor(int32_t value) override;
  UString GetOLEObjectHTML(int32_t id, int32_t width, int32_t height) override;
  // Picture `index` of the document's store; the last one for an index outside it.
  const TOfficeArtPicture* GetPicture(int32_t index) override;
  bool GetImages() override;
  void MakeTransparent(std::vector<uint8_t>& data, UString& ext,
                       uint32_t transparentColor) override;
  // The slide list's text `id` (a shape's OutlineTextRefAtom), null when there is none.
  std::shared_ptr<const TOfficeText> GetTextBoxText(int32_t id) override;

 private:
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
  // The pictures of the drawing group's BLIP store, in store order.
  std::vector<TOfficeArtPicture> Pictures;

  void Load() override;
  UString GetHTML() override;
  UString GetCSS() override;
  int32_t GetPartCount() override { return static_cast<int32_t>(Slides.size()); }
  TOfficeObject& GetPart(int32_t index) override;

  // Counts the characters of master shapes a slide writes again; raises when the presentation's
  // slides together repeat far more master text than the file holds.
  void RepeatMasterText(size_t chars);

  // Counts the characters shapes take from slide-list texts; raises when the shapes together
  // take far more than the file holds.
  void ReferenceText(size_t chars);

  // The stream offset of persist object `id`; false when no run holds it.
  bool LookupPersist(uint32_t id, uint32_t& offset) const;

  // Font `index` of the environment's collection, "Arial" outside it.
  UString GetFontName(int32_t index) override;
  // Picture `index` of the BLIP store, null outside it.
  const TOfficeArtPicture* GetPicture(int32_t index) override;
  // The SVG of the presentation picture of embedded object `id`; "" when there is no such
  // object or it holds no picture. A damaged object gives "", and so does an object asked for
  // again once the objects handed out hold far more than the file.
  UString EmbeddedObjectHTML(int32_t id);

  // What the pictures of the BLIP stores may still take, in every drawing group together; a
  // caller may lower it before loading.
  size_t PictureStoreLeft = kMaxPPTPictureStore;

 private:
  void ReadEditChain(uint32_t offsetToCurrentEdit, uint32_t& docPersistIdRef,
                     uint32_t& cryptPersistIdRef);
  void ReadPersistDirectory(uint32_t offset);
  void ReadEnvironment(const ppt_records::TRecord& environment);
  void ReadBlipStore(const ppt_records::TRecord& drawingGroup);
  // Gives the slide's shapes the formatting they inherit from master shapes and text styles.
  void StyleShapes(TPowerPointSlide& slide);
  void ReadSlideList(size_t body, size_t end, std::vector<std::unique_ptr<TPowerPointSlide>>& list);
  void ReadSlide(TPowerPointSlide& slide);
  void ReadDrawing(TPowerPointSlide& slide, size_t body, size_t end);
  std::span<const uint8_t> Main() const;
  // The first two masters of each slide id, in list order: the second stands in when a master
  // names itself.
  std::unordered_map<uint32_t, std::array<TPowerPointSlide*, 2>> mastersById_;
  // Characters shapes took from slide-list texts so far.
  size_t referencedChars_ = 0;
  size_t repeatedMasterChars_ = 0;
  // Embedded objects converted so far, and the characters handed out of them.
  std::map<int32_t, UString> objectHTML_;
  size_t objectChars_ = 0;
  // Where in ExObjects each object id first stands, for the objects indexed so far.
  std::unordered_map<int32_t, size_t> exObjectIndex_;
  size_t exObjectsIndexed_ = 0;
  UString ConvertEmbeddedObject(int32_t id);
};
