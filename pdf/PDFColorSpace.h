// Colour spaces of PDF content streams: a colour operator's operands are packed into one 32-bit
// value (component 1 in the lowest byte, each scaled to 0..255) and the space turns that value into
// an opaque 0xAARRGGBB colour. ICC profiles are not interpreted: an ICCBased space converts as the
// device space with the same number of components. Separation and DeviceN spaces run their tint
// function (sampled, exponential or PostScript calculator).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPDFDocument;
class TPDFObject;
class TPSProcessor;

inline uint32_t PackRGBBytes(uint32_t a, uint32_t b, uint32_t c) {
  return (a & 0xFF) | ((b & 0xFF) << 8) | ((c & 0xFF) << 16);
}
inline uint32_t PackComponents(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (a & 0xFF) | ((b & 0xFF) << 8) | ((c & 0xFF) << 16) | ((d & 0xFF) << 24);
}
// Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
inline uint32_t PackRGB(uint32_t r, uint32_t g, uint32_t b) {
  return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Cyan in bits 0 to 7, then magenta, yellow and black; an opaque colour.
uint32_t CMYKToRGB(uint32_t packed);

// The colour spaces' common base.
class TColorSpaceBase {
 public:
  virtual ~TColorSpaceBase() = default;
  virtual uint32_t ConvertColor(uint32_t packed) { return packed; }
  virtual int InComponentCount() const { return 3; }
  virtual int OutComponentCount() const { return 3; }
  virtual bool IsIdentity() const { return true; }
};

class TPDFColorSpace : public TColorSpaceBase {
 public:
  explicit TPDFColorSpace(TPDFDocument* document) : Document(document) {}
  TPDFDocument* Document;
};

class TPDFDeviceGrayColorSpace : public TPDFColorSpace {
 public:
  using TPDFColorSpace::TPDFColorSpace;
  uint32_t ConvertColor(uint32_t packed) override;
  int InComponentCount() const override { return 1; }
  int OutComponentCount() const override { return 1; }
};

class TPDFDeviceRGBColorSpace : public TPDFColorSpace {
 public:
  using TPDFColorSpace::TPDFColorSpace;
  uint32_t ConvertColor(uint32_t packed) override;
};

class TPDFDeviceCMYKColorSpace : public TPDFColorSpace {
 public:
  using TPDFColorSpace::TPDFColorSpace;
  uint32_t ConvertColor(uint32_t packed) override;
  int InComponentCount() const override { return 4; }
  bool IsIdentity() const override { return false; }

 private:
  uint32_t lastInput_ = 0, lastResult_ = 0;
};

class TPDFCalRGBColorSpace : public TPDFColorSpace {
 public:
  TPDFCalRGBColorSpace(TPDFDocument* document, TPDFObject* definition);
  uint32_t ConvertColor(uint32_t packed) override;
  bool IsIdentity() const override { return false; }
  std::array<double, 4> WhitePoint{}, BlackPoint{}, Gamma{1, 1, 1, 0};
  std::array<double, 9> Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class TPDFCalGrayColorSpace : public TPDFCalRGBColorSpace {
 public:
  using TPDFCalRGBColorSpace::TPDFCalRGBColorSpace;
  uint32_t ConvertColor(uint32_t packed) override;
  int InComponentCount() const override { return 1; }
};

class TPDFICCColorSpace : public TPDFColorSpace {
 public:
  TPDFICCColorSpace(TPDFDocument* document, TPDFObject* stream);
  uint32_t ConvertColor(uint32_t packed) override;
  int InComponentCount() const override { return N; }
  int OutComponentCount() const override { return N; }
  int N = 3;
};

class TPDFIndexedColorSpace : public TPDFColorSpace {
 public:
  TPDFIndexedColorSpace(TPDFDocument* document, TPDFObject* definition);
  uint32_t ConvertColor(uint32_t packed) override { return Palette[packed & 0xFF]; }
  int InComponentCount() const override { return 1; }
  bool IsIdentity() const override { return false; }
  std::vector<uint32_t> Palette;
};

class TPDFPatternColorSpace : public TPDFColorSpace {
 public:
  using TPDFColorSpace::TPDFColorSpace;
  uint32_t ConvertColor(uint32_t) override { return 0; }
  int InComponentCount() const override { return 1; }
};

// Separation and DeviceN: the tint function and its one-entry cache.
class TPDFTintColorSpace : public TPDFColorSpace {
 public:
  explicit TPDFTintColorSpace(TPDFDocument* document);
  ~TPDFTintColorSpace() override;
  void LoadFunction(TPDFObject* function);
  // Inputs in 0..255.
  uint32_t Evaluate(double x1, double x2, double x3, double x4);
  bool HasFunction() const { return function_ != nullptr; }
  bool IsIdentity() const override { return false; }

 private:
  uint32_t EvaluateSampled(const double* inputs);
  TPDFObject* function_ = nullptr;
  std::unique_ptr<TPSProcessor> calculator_;
  int inputCount_ = 0;
  int outputCount_ = 0;
  std::array<double, 4> lastInputs_{};
  uint32_t lastResult_ = 0;
};

class TPDFSeparationColorSpace : public TPDFTintColorSpace {
 public:
  TPDFSeparationColorSpace(TPDFDocument* document, TPDFObject* definition);
  uint32_t ConvertColor(uint32_t packed) override;
  int InComponentCount() const override { return 1; }
  std::string Colorant;

 private:
  uint32_t lastInput_ = 0xFFFFFF, lastResult_ = 0;
};

class TPDFDeviceNColorSpace : public TPDFTintColorSpace {
 public:
  TPDFDeviceNColorSpace(TPDFDocument* document, TPDFObject* definition);
  uint32_t ConvertColor(uint32_t packed) override;
  int InComponentCount() const override { return int(Colorants.size()); }
  std::vector<std::string> Colorants;
  std::vector<int> Shifts;
};

// The colour space of a definition (a resolved name or array, or null); `kind` says which device
// space a missing definition means: 1 DeviceRGB, 2 DeviceGray, 3 DeviceCMYK, 4 Pattern. Anything
// unknown is DeviceRGB. Damaged definitions never raise: they give the space they can.
std::unique_ptr<TPDFColorSpace> CreatePDFColorSpace(TPDFDocument* document, TPDFObject* definition,
                                                    int kind);
