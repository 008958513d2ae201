// OfficeArt records, the drawing format the Word and PowerPoint binary readers share: the 8-byte
// record header, shape property tables (with their complex data), the pictures of a BLIP store,
// and the capped zlib inflation those pictures and PowerPoint's embedded objects need. Shapes
// themselves are in OfficeArtShape.h.
//
// Everything here reads untrusted bytes: a record's body is cut to the container that holds it,
// complex property data to the record that holds it, and an inflated picture to a fixed cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "docconv/base/OfficeArtPicture.h"
#include "platform/ByteBuffer.h"
#include "platform/Stream.h"

// Record types of the drawing containers, shapes and pictures.
namespace OfficeArtRecord {
inline constexpr uint16_t DggContainer = 0xF000;
inline constexpr uint16_t BStoreContainer = 0xF001;
inline constexpr uint16_t DgContainer = 0xF002;
inline constexpr uint16_t SpgrContainer = 0xF003;
inline constexpr uint16_t SpContainer = 0xF004;
inline constexpr uint16_t FBSE = 0xF007;
inline constexpr uint16_t FDG = 0xF008;
inline constexpr uint16_t FSPGR = 0xF009;
inline constexpr uint16_t FSP = 0xF00A;
inline constexpr uint16_t FOPT = 0xF00B;
inline constexpr uint16_t ClientTextbox = 0xF00D;
inline constexpr uint16_t ChildAnchor = 0xF00F;
inline constexpr uint16_t ClientAnchor = 0xF010;
inline constexpr uint16_t ClientData = 0xF011;
inline constexpr uint16_t BlipEMF = 0xF01A;
inline constexpr uint16_t BlipWMF = 0xF01B;
inline constexpr uint16_t BlipPICT = 0xF01C;
inline constexpr uint16_t BlipJPEG = 0xF01D;
inline constexpr uint16_t BlipPNG = 0xF01E;
inline constexpr uint16_t BlipDIB = 0xF01F;
inline constexpr uint16_t BlipJPEGCMYK = 0xF02A;
inline constexpr uint16_t SecondaryFOPT = 0xF121;
inline constexpr uint16_t TertiaryFOPT = 0xF122;
}  // namespace OfficeArtRecord

// Shape property ids (flag bits cleared).
namespace OfficeArtProp {
inline constexpr uint16_t rotation = 0x0004;
inline constexpr uint16_t lTxid = 0x0080;
inline constexpr uint16_t dxTextLeft = 0x0081;
inline constexpr uint16_t dxTextRight = 0x0083;
inline constexpr uint16_t WrapText = 0x0085;
inline constexpr uint16_t anchorText = 0x0087;
inline constexpr uint16_t txflTextFlow = 0x0088;
inline constexpr uint16_t gtextUNICODE = 0x00C0;
inline constexpr uint16_t cropFromTop = 0x0100;
inline constexpr uint16_t cropFromBottom = 0x0101;
inline constexpr uint16_t cropFromLeft = 0x0102;
inline constexpr uint16_t cropFromRight = 0x0103;
inline constexpr uint16_t pib = 0x0104;
inline constexpr uint16_t pictureTransparent = 0x0107;
inline constexpr uint16_t geoLeft = 0x0140;
inline constexpr uint16_t geoTop = 0x0141;
inline constexpr uint16_t geoRight = 0x0142;
inline constexpr uint16_t geoBottom = 0x0143;
inline constexpr uint16_t pVertices = 0x0145;
inline constexpr uint16_t pSegmentInfo = 0x0146;
inline constexpr uint16_t adjustValue = 0x0147;  // adjust2Value .. adjust8Value follow
inline constexpr uint16_t pInscribe = 0x0157;
inline constexpr uint16_t GeometryBooleans = 0x017F;
inline constexpr uint16_t fillType = 0x0180;
inline constexpr uint16_t fillColor = 0x0181;
inline constexpr uint16_t fillOpacity = 0x0182;
inline constexpr uint16_t fillBackColor = 0x0183;
inline constexpr uint16_t fillBlip = 0x0186;
inline constexpr uint16_t fillAngle = 0x018B;
inline constexpr uint16_t fillFocus = 0x018C;
inline constexpr uint16_t fillRectRight = 0x0193;
inline constexpr uint16_t fillRectBottom = 0x0194;
inline constexpr uint16_t fillShadeColors = 0x0197;
inline constexpr uint16_t FillStyleBooleans = 0x01BF;
inline constexpr uint16_t lineColor = 0x01C0;
inline constexpr uint16_t lineBackColor = 0x01C2;
inline constexpr uint16_t lineWidth = 0x01CB;
inline constexpr uint16_t lineStyle = 0x01CD;
inline constexpr uint16_t lineDashing = 0x01CE;
inline constexpr uint16_t LineStyleBooleans = 0x01FF;
inline constexpr uint16_t shadowColor = 0x0201;
inline constexpr uint16_t shadowOpacity = 0x0204;
inline constexpr uint16_t shadowOffsetX = 0x0205;
inline constexpr uint16_t shadowOffsetY = 0x0206;
inline constexpr uint16_t ShadowStyleBooleans = 0x023F;
inline constexpr uint16_t hspMaster = 0x0301;
inline constexpr uint16_t posV = 0x0391;
inline constexpr uint16_t posRelV = 0x0392;
inline constexpr uint16_t GroupShapeBooleans = 0x03BF;
}  // namespace OfficeArtProp

// Shape types (the MSOSPT numbers an FSP record's instance holds) the writers treat apart.
namespace OfficeArtShapeType {
inline constexpr int32_t msosptNotPrimitive = 0;
inline constexpr int32_t msosptRectangle = 1;
inline constexpr int32_t msosptRoundRectangle = 2;
inline constexpr int32_t msosptEllipse = 3;
inline constexpr int32_t msosptPictureFrame = 75;
inline constexpr int32_t msosptTextBox = 202;
}  // namespace OfficeArtShapeType

// Values of the fillType property (MSOFILLTYPE) the writers treat apart.
namespace OfficeArtFillType {
inline constexpr int32_t msofillPattern = 1;
inline constexpr int32_t msofillShadeScale = 7;
}  // namespace OfficeArtFillType

// A record header and where its body lies in the stream it was read from.
struct TOfficeArtRecord {
  uint16_t VerInstance = 0;
  uint16_t RecType = 0;
  uint32_t RecLen = 0;
  int64_t Body = 0;  // stream position just after the header
  int64_t End = 0;   // Body + RecLen, cut to the end of the enclosing container
  uint16_t Version() const { return VerInstance & 0x000F; }
  uint16_t Instance() const { return VerInstance >> 4; }
};

// Reads the header at the stream's position, leaving the stream at the body. False, with the
// stream left where it was, when the 8 bytes do not fit before `limit` (the enclosing
// container's end) or the stream.
bool ReadOfficeArtRecord(TReadStream& stream, int64_t limit, TOfficeArtRecord& record);

// One entry of a shape's property table.
struct TOfficeArtProperty {
  uint16_t Id = 0;  // the property id with its fBid and fComplex bits cleared
  int32_t Value = 0;
  std::vector<uint8_t> ComplexData;  // empty for a simple property
};

// The properties of one shape, every table (primary, secondary, tertiary) appended in file order.
using TOfficeArtProperties = std::vector<TOfficeArtProperty>;

// Appends the properties of the table whose header is `record`, the stream positioned at its
// body, and leaves the stream at the record's end. Complex data is taken in the order of the
// complex entries after the fixed parts; a length (or an array's element count) that reaches
// past the record is cut to the record.
void ReadOfficeArtProperties(TOfficeArtProperties& properties, TReadStream& stream,
                             const TOfficeArtRecord& record);

// The LAST entry with that id (so a later table overrides an earlier one), or null.
const TOfficeArtProperty* FindOfficeArtProperty(const TOfficeArtProperties& properties,
                                                uint16_t id);

// A signed 16.16 fixed-point value as a number: 0x00018000 is 1.5, 0xFFFFC000 is -0.25.
double FixedToFloat(int32_t value);

// What an inflated picture or embedded object may grow to.
inline constexpr size_t kMaxOfficeArtInflatedSize = size_t{64} << 20;

// Inflates a zlib stream into `out`, growing it step by step and never beyond `maxSize`. True
// when the stream ends within the cap (its checksum is not checked); otherwise `out` holds what
// was inflated before the fault or the cap.
bool InflateZlibCapped(std::span<const uint8_t> input, size_t maxSize, std::vector<uint8_t>& out);

using TInflateBuffer = TByteBuffer;

// InflateZlibCapped into a buffer whose memory is not cleared as it grows.
bool InflateZlibCapped(std::span<const uint8_t> input, size_t maxSize, TInflateBuffer& out);

class TZlibInflater;

// A stream over what a zlib stream inflates to, inflated only as far as reads reach: the bytes
// past the furthest one read are never inflated. Its size is `size` (the size the file claims,
// capped), whatever the data inflates to; a read past the point where the data ends or fails
// within it comes back short, as at the end of a truncated file. The inflated bytes go to
// `buffer`, which the caller keeps alive and may reuse for the next stream.
class TInflatingStream final : public TReadStream {
 public:
  TInflatingStream(std::span<const uint8_t> input, size_t size, TInflateBuffer& buffer);
  ~TInflatingStream() override;
  TInflatingStream(const TInflatingStream&) = delete;
  TInflatingStream& operator=(const TInflatingStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin = TSeekOrigin::Begin) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return size_; }

 private:
  std::unique_ptr<TZlibInflater> inflater_;
  TInflateBuffer& out_;
  int64_t size_;
  int64_t position_ = 0;
};

// The size of an OfficeArtFBSE body (a BLIP store entry) that ReadBlip takes.
inline constexpr size_t kOfficeArtFBSESize = 36;

// Reads the picture of one BLIP store entry. `fbse` is the entry's 36-byte body; the stream is
// positioned just after that body (the picture follows in the same stream, foDelay 0xFFFFFFFF)
// or at foDelay of the delay stream. Metafiles (EMF, WMF, PICT) are inflated when compressed;
// JPEG and PNG are kept as their bytes. A DIB becomes PNG when `decodeBitmaps` is set and kept
// as its bytes (Kind "DIB") otherwise. A record of another type, or one too damaged to read,
// leaves the picture empty. Nothing is raised for the picture's content. A metafile inflates to
// `maxInflated` bytes at the most (and never past kMaxOfficeArtInflatedSize).
void ReadBlip(std::span<const uint8_t> fbse, TReadStream& stream, TOfficeArtPicture& picture,
              bool decodeBitmaps, size_t maxInflated = kMaxOfficeArtInflatedSize);
