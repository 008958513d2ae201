// Reads arbitrary bytes as the body of an OfficeArt drawing container, as a tree (Word) and flat
// (PowerPoint), and writes every shape as HTML through an owner that answers pictures and text
// boxes, within the output budget of a fuzzed input; the input's part after "\n--\n", when there
// is one, is read as a BLIP store entry (its 36-byte body, then the picture record) and becomes
// the owner's picture 0.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/OfficeDocument.h"
#include "fuzz/PackageParts.h"
#include "fuzz/ReaderFuzz.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"

namespace {

class TFuzzOwner : public TOfficeObject {
 public:
  TOfficeArtPicture Picture;
  UString GetFontName(int32_t index) override { return index == 1 ? u"A\"<b>" : u"Arial"; }
  uint32_t GetSchemeColor(int32_t value) override {
    return static_cast<uint32_t>(value) * 2654435761u;
  }
  const TOfficeArtPicture* GetPicture(int32_t index) override {
    return index == 0 ? &Picture : nullptr;
  }
  std::shared_ptr<const TOfficeText> GetTextBoxText(int32_t id) override {
    auto text = std::make_shared<TOfficeText>();
    text->Text = u"box\r" + IntToStrU(id);
    text->ParagraphRuns.resize(1);
    text->ParagraphRuns[0].Count = 4;
    return text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      CutFuzzParts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  const std::vector<uint8_t> drawing = FuzzBytes(parts[0]);
  TFuzzOwner owner;
  if (parts.size() > 1) {
    const std::vector<uint8_t> blip = FuzzBytes(parts[1]);
    if (blip.size() >= kOfficeArtFBSESize) {
      TMemoryViewStream stream(blip.data(), blip.size());
      stream.Seek(kOfficeArtFBSESize);
      ReadBlip(std::span<const uint8_t>(blip).first(kOfficeArtFBSESize), stream, owner.Picture,
               true);
    }
  }
  for (bool flat : {false, true}) {
    TFuzzOutputScope budget(size);
    try {
      TMemoryViewStream stream(drawing.data(), drawing.size());
      TOfficeArtShapes shapes;
      ReadOfficeArtDrawing(stream, static_cast<int64_t>(drawing.size()), &owner, !flat, shapes,
                           flat);
      // Written as a slide writes its shapes. A shape's markup is made before it is written: one
      // far past the budget was made without being charged.
      TFastString out;
      int32_t counter = 0;
      for (const auto& shape : shapes) {
        const UString html = shape->AsHTML(&owner, counter, u"position: absolute;");
        CheckOutputBudget(html.size(), size);
        out.Append(html);
      }
    } catch (const EHtException&) {
    } catch (const EOutputSpent&) {
      // The drawing wrote its budget: the shapes after it are not written.
    } catch (const EWorkSpent&) {
      // Or it spent its work.
    }
  }
  return 0;
}
