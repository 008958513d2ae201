/*
 * Turns the packed operands of a colour operator into an opaque colour for each kind of PDF colour
 * space; CreatePDFColorSpace picks the class from a name or an array definition. Device spaces
 * move bytes around, while CMYK, DeviceN and many tint results end in CMYKToRGB, a blend of
 * sixteen corner colours weighted by the components. An Indexed space converts its whole lookup
 * table through its base space once, in its constructor, so its ConvertColor is a palette read.
 * Separation and DeviceN evaluate the tint function set up by LoadFunction: a compiled PostScript
 * calculator, a sampled stream or a dictionary's C1 entry. Several spaces cache their last input
 * and result, treating a result of 0 as empty.
 */
#include "pdf/PDFColorSpace.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "drawing/fonts/PostScript.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFObjects.h"
#include "platform/Numbers.h"

namespace {

// Red, green and blue of the sixteen corners of the CMYK cube, indexed by c·8 + m·4 + y·2 + k.
constexpr float kCMYKCorners[16][3] = {{1, 1, 1},
                                       {0.1373f, 0.1216f, 0.1255f},
                                       {1, 0.949f, 0},
                                       {0.1098f, 0.102f, 0},
                                       {0.9255f, 0, 0.549f},
                                       {0.1412f, 0, 0},
                                       {0.9294f, 0.1098f, 0.1412f},
                                       {0.1333f, 0, 0},
                                       {0, 0.6784f, 0.9373f},
                                       {0, 0.0588f, 0.1412f},
                                       {0, 0.651f, 0.3137f},
                                       {0, 0.0745f, 0},
                                       {0.1804f, 0.1922f, 0.5725f},
                                       {0, 0, 0.0078f},
                                       {0.2118f, 0.2119f, 0.2235f},
                                       {0, 0, 0}};

// Keeps the low eight bits of the rounded value, so 256 gives 0; ClampByte limits instead.
uint32_t ToByte(double value) { return uint32_t(RoundHalfEven(value)) & 0xFF; }

uint32_t ClampByte(double value) {
  // The negated test also sends NaN to 0.
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return uint32_t(RoundHalfEven(value));
}

double Number(TPDFObject* object) { return object && object->IsNumber() ? object->GetNumber() : 0; }

void ReadNumbers(TPDFArray* array, double* out, size_t count) {
  if (!array) return;
  // Reads at most count items. Slots past the array's end keep what they held, so absent entries
  // keep their defaults.
  for (size_t i = 0; i < count && i < array->Count(); ++i) out[i] = Number(array->GetItem(i));
}

std::string NameOf(TPDFObject* object) {
  return object && object->IsName() ? object->GetText() : std::string();
}

}  // namespace

uint32_t CMYKToRGB(uint32_t packed) {
  const double v[4] = {(packed & 0xFF) / 255.0, ((packed >> 8) & 0xFF) / 255.0,
                       ((packed >> 16) & 0xFF) / 255.0, ((packed >> 24) & 0xFF) / 255.0};
  double rgb[3] = {0, 0, 0};
  // Multilinear interpolation: each corner's weight is the product, over the four components, of v
  // or 1 - v as the corner's bits choose, and the weights sum to 1. Pure cyan, v = {1, 0, 0, 0},
  // gives corner 8 weight 1 and every other corner 0.
  for (int corner = 0; corner < 16; ++corner) {
    double weight = 1;
    // i = 0 is cyan and tests bit 3, so the corner index is c·8 + m·4 + y·2 + k, as the table is
    // laid out.
    for (int i = 0; i < 4; ++i) weight *= (corner >> (3 - i)) & 1 ? v[i] : 1 - v[i];
    if (weight == 0) continue;
    for (int j = 0; j < 3; ++j) rgb[j] += weight * kCMYKCorners[corner][j];
  }
  uint32_t out = 0xFF000000;
  for (int j = 0; j < 3; ++j) {
    const double x = std::clamp(rgb[j], 0.0, 1.0);
    // j = 0 goes to bits 16..23; the scaled value is truncated, not rounded.
    out |= (uint32_t(x * 255) & 0xFF) << (16 - 8 * j);
  }
  return out;
}

uint32_t TPDFDeviceGrayColorSpace::ConvertColor(uint32_t packed) {
  // Multiplying by 0x010101 copies the gray byte into all three channels: 0x80 gives 0xFF808080.
  return 0xFF000000 + (packed & 0xFF) * 0x010101;
}

uint32_t TPDFDeviceRGBColorSpace::ConvertColor(uint32_t packed) {
  // Swaps bytes 0 and 2, so component 1 lands in bits 16..23; bytes 1 and 3 stay where they are.
  return (packed & 0xFF00FF00) | ((packed & 0xFF) << 16) | ((packed >> 16) & 0xFF);
}

uint32_t TPDFDeviceCMYKColorSpace::ConvertColor(uint32_t packed) {
  // Each computed result has 0xFF in its top byte, so lastResult_ is 0 only before the first call.
  if (lastResult_ != 0 && packed == lastInput_) return lastResult_;
  lastInput_ = packed;
  lastResult_ = CMYKToRGB(packed);
  return lastResult_;
}

TPDFCalRGBColorSpace::TPDFCalRGBColorSpace(TPDFDocument* document, TPDFObject* definition)
    : TPDFColorSpace(document) {
  TPDFDictionary* dict = definition ? definition->AsDictionary() : nullptr;
  if (!dict) return;
  ReadNumbers(dict->GetArray("WhitePoint"), WhitePoint.data(), 4);
  ReadNumbers(dict->GetArray("BlackPoint"), BlackPoint.data(), 4);
  if (TPDFObject* gamma = dict->GetItem("Gamma")) {
    if (gamma->IsNumber()) Gamma[0] = gamma->GetNumber();
    else ReadNumbers(gamma->AsArray(), Gamma.data(), 4);
  }
  // A matrix with fewer than nine entries is ignored and the identity kept.
  if (TPDFArray* matrix = dict->GetArray("Matrix"); matrix && matrix->Count() >= 9)
    ReadNumbers(matrix, Matrix.data(), 9);
}

uint32_t TPDFCalRGBColorSpace::ConvertColor(uint32_t packed) {
  double a = std::pow((packed & 0xFF) / 255.0, Gamma[0]);
  double b = std::pow(((packed >> 8) & 0xFF) / 255.0, Gamma[1]);
  double c = std::pow(((packed >> 16) & 0xFF) / 255.0, Gamma[2]);
  double X, Y, Z;
  // With the identity matrix, the components are treated as sRGB-encoded. They are linearised with
  // the sRGB curve, turned into XYZ with the sRGB coefficients, and placed between the black and
  // white points; a zero span, as when neither point is given, gives 0.
  const bool identity = Matrix == std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto range = [](double v, double black, double white) {
    const double span = white - black;
    return std::clamp(span != 0 ? (v - black) / span : 0.0, 0.0, 1.0);
  };
  if (identity) {
    auto linear = [](double x) {
      return x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
    };
    a = linear(a), b = linear(b), c = linear(c);
    X = range(0.4124 * c + 0.3576 * b + 0.1805 * a, BlackPoint[0], WhitePoint[0]);
    Y = range(0.2126 * c + 0.7152 * b + 0.0722 * a, BlackPoint[1], WhitePoint[1]);
    Z = range(0.0193 * c + 0.1192 * b + 0.9505 * a, BlackPoint[2], WhitePoint[2]);
  } else {
    const auto& M = Matrix;
    // Otherwise the matrix maps the gamma-adjusted components straight to XYZ, with no black- or
    // white-point scaling.
    X = M[0] * c + M[3] * b + M[6] * a;
    Y = M[1] * c + M[4] * b + M[7] * a;
    Z = M[2] * c + M[5] * b + M[8] * a;
  }
  double R, G, B;
  // The white point's Z picks one of two XYZ-to-RGB matrices.
  if (WhitePoint[2] >= 1) {
    R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    B = 0.0557 * X - 0.204 * Y + 1.057 * Z;
  } else {
    R = 3.1339 * X - 1.617 * Y - 0.4906 * Z;
    G = -0.9785 * X + 1.916 * Y + 0.0333 * Z;
    B = 0.072 * X - 0.229 * Y + 1.4057 * Z;
  }
  auto encode = [](double x) {
    x = std::clamp(x, 0.0, 1.0);
    // Applies the sRGB transfer curve, then rounds to the nearest byte by adding 0.5.
    x = x > 0.0031308 ? 1.055 * std::pow(x, 1 / 2.4) - 0.055 : 12.92 * x;
    x = std::clamp(x, 0.0, 1.0);
    return uint32_t(x * 255 + 0.5) & 0xFF;
  };
  return 0xFF000000 | (encode(B) << 16) | (encode(G) << 8) | encode(R);
}

uint32_t TPDFCalGrayColorSpace::ConvertColor(uint32_t packed) {
  // Y is interpolated along the gamma curve between the black and white points' Y. 116·∛Y − 16 is
  // CIE lightness (0..100), scaled by 2.5, so Y = 1 gives 250 and a colour of 0xFFFAFAFA.
  const double y =
      BlackPoint[1] + (WhitePoint[1] - BlackPoint[1]) * std::pow((packed & 0xFF) / 255.0, Gamma[0]);
  int64_t v = RoundHalfEven(2.5 * (116 * std::cbrt(std::max(y, 0.0)) - 16));
  // Y = 0 gives -40, raised to 0 here.
  if (v < 0) v = 0;
  return 0xFF000000 + PackRGB(uint32_t(v), uint32_t(v), uint32_t(v));
}

TPDFICCColorSpace::TPDFICCColorSpace(TPDFDocument* document, TPDFObject* stream)
    : TPDFColorSpace(document) {
  TPDFDictionary* dict = stream ? stream->DictionaryOf() : nullptr;
  // N is clamped to 1..4 and defaults to 3, as it also does without a stream.
  if (dict) N = int(std::clamp<int64_t>(dict->GetInteger("N", 3), 1, 4));
}

uint32_t TPDFICCColorSpace::ConvertColor(uint32_t packed) {
  // N = 2 falls through to DeviceRGB. A temporary device space is made on each call.
  if (N == 1) return TPDFDeviceGrayColorSpace(Document).ConvertColor(packed);
  if (N == 4) return CMYKToRGB(packed);
  return TPDFDeviceRGBColorSpace(Document).ConvertColor(packed);
}

TPDFIndexedColorSpace::TPDFIndexedColorSpace(TPDFDocument* document, TPDFObject* definition)
    : TPDFColorSpace(document) {
  TPDFArray* array = definition ? definition->AsArray() : nullptr;
  std::unique_ptr<TPDFColorSpace> base =
      CreatePDFColorSpace(document, array ? array->GetItem(1) : nullptr, 0);
  const int n = base->InComponentCount();
  TPDFBytes lookup;
  if (TPDFObject* table = array ? array->GetItem(3) : nullptr) {
    if (table->AsStream() || table->IsString()) lookup = table->GetBytes();
  }
  // Whole entries only, at most 256: a three-component base with 30 bytes gives 10 entries.
  const size_t entries = n > 0 ? std::min<size_t>(lookup.size() / size_t(n), 256) : 0;
  Palette.assign(entries, 0);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* p = lookup.data() + i * size_t(n);
    // Three components are packed directly without passing through the base space. Component
    // counts other than 1, 3 and 4 leave the entry 0.
    if (n == 3) Palette[i] = 0xFF000000 | PackRGB(p[0], p[1], p[2]);
    else if (n == 1) Palette[i] = base->ConvertColor(0xFF000000 + p[0] * 0x010101u);
    else if (n == 4) Palette[i] = base->ConvertColor(PackComponents(p[0], p[1], p[2], p[3]));
  }
  const uint32_t first = Palette.empty() ? 0 : Palette[0];
  // Padding to 256 with entry 0 keeps ConvertColor's byte index in range for any input.
  Palette.resize(256, first);
}

// ---- Tint functions

TPDFTintColorSpace::TPDFTintColorSpace(TPDFDocument* document) : TPDFColorSpace(document) {}
TPDFTintColorSpace::~TPDFTintColorSpace() = default;

void TPDFTintColorSpace::LoadFunction(TPDFObject* function) {
  // function_ is kept even when it is not a stream, since Evaluate reads a dictionary function's
  // C1 entry.
  function_ = function;
  TPDFStreamObject* stream = function ? function->AsStream() : nullptr;
  if (!stream) return;
  TPDFDictionary* dict = stream->DictionaryOf();
  if (TPDFArray* range = dict->GetArray("Range")) outputCount_ = int(range->Count() / 2);
  if (TPDFArray* domain = dict->GetArray("Domain")) inputCount_ = int(domain->Count() / 2);
  if (dict->GetString("FunctionType") == "4") {
    // A space set again compiles its function again: a program decoded before is charged again.
    const TPDFBytes* program =
        Document ? Document->ReusedStreamBytes(*stream) : &stream->DecodedBytes();
    // A type 4 stream without a compiled calculator yields 0 in Evaluate, because only type 0
    // streams are sampled there.
    if (program) calculator_ = TPSProcessor::CompileFunction(*program);
  }
}

uint32_t TPDFTintColorSpace::Evaluate(double x1, double x2, double x3, double x4) {
  const std::array<double, 4> inputs{x1, x2, x3, x4};
  // One-entry cache. A result of 0 is never served from it, so inputs giving 0 are evaluated each
  // time.
  if (lastResult_ != 0 && inputs == lastInputs_) return lastResult_;
  lastInputs_ = inputs;
  uint32_t result = 0;
  TPDFStreamObject* stream = function_ ? function_->AsStream() : nullptr;
  if (stream && calculator_) {
    // The input count comes from the Domain, else the Range, kept in 1..4. Inputs are scaled from
    // 0..255 to 0..1.
    int count = inputCount_ > 0 ? inputCount_ : outputCount_;
    count = std::clamp(count, 1, 4);
    double in[4];
    for (int i = 0; i < count; ++i) in[i] = inputs[size_t(i)] / 255;
    std::vector<double> out = calculator_->Evaluate(std::span<const double>(in, size_t(count)));
    auto v = [](double x) { return ClampByte(255 * x); };
    // One output is gray, three are RGB, and four or more are CMYK from the last four; zero or two
    // outputs give 0.
    if (out.size() == 1) {
      result = 0xFF000000 + v(out[0]) * 0x010101;
    } else if (out.size() == 3) {
      result = 0xFF000000 | PackRGB(v(out[0]), v(out[1]), v(out[2]));
    } else if (out.size() >= 4) {
      const size_t n = out.size();
      result =
          CMYKToRGB(PackComponents(v(out[n - 4]), v(out[n - 3]), v(out[n - 2]), v(out[n - 1])));
    }
  } else if (stream) {
    if (stream->DictionaryOf()->GetString("FunctionType") == "0")
      result = EvaluateSampled(inputs.data());
  } else if (TPDFDictionary* dict = function_ ? function_->AsDictionary() : nullptr) {
    // The first input, still in 0..255, scales each C1 entry: C1 [0 0 0 1] with t = 128 gives
    // black 128 before CMYKToRGB.
    const double t = x1;
    if (TPDFArray* c1 = dict->GetArray("C1")) {
      if (c1->Count() == 4) {
        result = CMYKToRGB(
            PackComponents(ToByte(Number(c1->GetItem(0)) * t), ToByte(Number(c1->GetItem(1)) * t),
                           ToByte(Number(c1->GetItem(2)) * t), ToByte(Number(c1->GetItem(3)) * t)));
      } else if (c1->Count() == 3) {
        result = 0xFF000000 |
                 PackRGB(ToByte(Number(c1->GetItem(0)) * t), ToByte(Number(c1->GetItem(1)) * t),
                         ToByte(Number(c1->GetItem(2)) * t));
      }
    }
  }
  lastResult_ = result;
  return result;
}

// Multilinear interpolation over the grid cell around the inputs; one byte per sample. At most
// eight inputs (256 corners); sample indexes outside the data count as absent.
uint32_t TPDFTintColorSpace::EvaluateSampled(const double* inputs) {
  TPDFStreamObject* stream = function_->AsStream();
  TPDFDictionary* dict = stream->DictionaryOf();
  TPDFArray* sizes = dict->GetArray("Size");
  if (!sizes) return 0;
  const size_t m = sizes->Count();
  if (m == 0 || m > 8) return 0;
  const size_t outputs = size_t(std::max(outputCount_, 1));
  const TPDFBytes& samples = stream->DecodedBytes();
  double pos[8], frac[8];
  int64_t base[8], size[8];
  for (size_t i = 0; i < m; ++i) {
    // Sizes are kept in 1..2^20, so every stride is at least 1.
    size[i] = std::clamp<int64_t>(RoundHalfEven(Number(sizes->GetItem(i))), 1, 1 << 20);
    const double x = i < 4 ? std::clamp(inputs[i], 0.0, 255.0) : 0.0;
    // Only the first four inputs exist, so later dimensions sit at 0. With size 5 and input 127.5,
    // pos is 2.0: base 2, frac 0.
    pos[i] = x / 255 * double(size[i] - 1);
    base[i] = int64_t(pos[i]);
    frac[i] = pos[i] - double(base[i]);
  }
  double sums[3] = {0, 0, 0};
  // There are 2^m corners, and bit i of corner picks the lower or upper sample along dimension i.
  for (size_t corner = 0; corner < (size_t(1) << m); ++corner) {
    double weight = 1;
    uint64_t index = 0, stride = 1;
    for (size_t i = 0; i < m; ++i) {
      const int side = (corner >> i) & 1;
      weight *= side ? frac[i] : 1 - frac[i];
      // Row-major with dimension 0 fastest. The upper side is held at size - 1, so input 255 (frac
      // 0) stays inside the grid.
      index += uint64_t(std::min<int64_t>(base[i] + side, size[i] - 1)) * stride;
      stride *= uint64_t(size[i]);
    }
    if (!(weight > 0)) continue;
    const uint64_t at = index * outputs;
    // Only the first three outputs are summed, one byte per sample. Samples past the data add
    // nothing, lowering the sums.
    for (size_t j = 0; j < 3 && j < outputs; ++j)
      if (at + j < samples.size()) sums[j] += weight * samples[at + j];
  }
  return 0xFF000000 | PackRGB(ClampByte(sums[0]), ClampByte(sums[1]), ClampByte(sums[2]));
}

TPDFSeparationColorSpace::TPDFSeparationColorSpace(TPDFDocument* document, TPDFObject* definition)
    : TPDFTintColorSpace(document) {
  TPDFArray* array = definition ? definition->AsArray() : nullptr;
  if (!array) return;
  // Item 1 is the colorant name and item 3 the tint function.
  Colorant = NameOf(array->GetItem(1));
  LoadFunction(array->GetItem(3));
}

uint32_t TPDFSeparationColorSpace::ConvertColor(uint32_t packed) {
  // lastInput_ starts at 0xFFFFFF with lastResult_ 0, so the first call always evaluates. Without
  // a function, the packed value is returned as it is.
  if (packed == lastInput_ && lastResult_ != 0) return lastResult_;
  const uint32_t result = HasFunction() ? Evaluate(packed & 0xFF, (packed >> 8) & 0xFF,
                                                   (packed >> 16) & 0xFF, (packed >> 24) & 0xFF)
                                        : packed;
  lastInput_ = packed;
  lastResult_ = result;
  return result;
}

TPDFDeviceNColorSpace::TPDFDeviceNColorSpace(TPDFDocument* document, TPDFObject* definition)
    : TPDFTintColorSpace(document) {
  TPDFArray* array = definition ? definition->AsArray() : nullptr;
  TPDFObject* second = array ? array->GetItem(1) : nullptr;
  TPDFArray* names = second ? second->AsArray() : nullptr;
  if (names) {
    for (size_t i = 0; i < names->Count(); ++i) {
      std::string name = NameOf(names->GetItem(i));
      // Names are compared lower-cased. Magenta, yellow and black go to bytes 1, 2 and 3; any
      // other name, cyan included, goes to byte 0.
      for (char& c : name) c = char(std::tolower(uint8_t(c)));
      Shifts.push_back(name == "magenta" ? 8 : name == "yellow" ? 16 : name == "black" ? 24 : 0);
      Colorants.push_back(std::move(name));
    }
  }
  if (array && array->Count() > 3) LoadFunction(array->GetItem(3));
}

uint32_t TPDFDeviceNColorSpace::ConvertColor(uint32_t packed) {
  if (HasFunction())
    return Evaluate(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF,
                    (packed >> 24) & 0xFF);
  uint32_t combined = 0;
  // Without a function, each of the first four components moves to its colorant's byte, and
  // components sharing byte 0 are OR'd. [Black] with 0x80 gives 0x80000000, black 128 for
  // CMYKToRGB.
  for (size_t i = 0; i < Shifts.size() && i < 4; ++i)
    combined |= ((packed >> (8 * i)) & 0xFF) << Shifts[i];
  return CMYKToRGB(combined);
}

std::unique_ptr<TPDFColorSpace> CreatePDFColorSpace(TPDFDocument* document, TPDFObject* definition,
                                                    int kind) {
  // ICCBased by name alone gets the default N of 3, and any unknown name becomes DeviceRGB.
  auto device = [document](std::string_view name) -> std::unique_ptr<TPDFColorSpace> {
    if (name == "DeviceGray") return std::make_unique<TPDFDeviceGrayColorSpace>(document);
    if (name == "DeviceCMYK") return std::make_unique<TPDFDeviceCMYKColorSpace>(document);
    if (name == "Pattern") return std::make_unique<TPDFPatternColorSpace>(document);
    if (name == "ICCBased") return std::make_unique<TPDFICCColorSpace>(document, nullptr);
    return std::make_unique<TPDFDeviceRGBColorSpace>(document);
  };
  if (!definition) {
    switch (kind) {
      case 2: return device("DeviceGray");
      case 3: return device("DeviceCMYK");
      case 4: return device("Pattern");
      default: return device("DeviceRGB");
    }
  }
  if (TPDFArray* array = definition->AsArray()) {
    // The family is item 0's name. An empty array reads as an unknown family and so becomes
    // DeviceRGB.
    const std::string family = array->Count() ? NameOf(array->GetItem(0)) : std::string();
    TPDFObject* second = array->GetItem(1);
    if (family == "ICCBased") return std::make_unique<TPDFICCColorSpace>(document, second);
    if (family == "Separation") return std::make_unique<TPDFSeparationColorSpace>(document, array);
    if (family == "Indexed") {
      // An Indexed space whose base is Indexed again is not a valid space: read it as DeviceRGB
      // rather than following a chain the file may make endless.
      if (second && second->AsArray() && second->AsArray()->Count() &&
          NameOf(second->AsArray()->GetItem(0)) == "Indexed")
        return device("DeviceRGB");
      return std::make_unique<TPDFIndexedColorSpace>(document, array);
    }
    if (family == "Pattern") return device("Pattern");
    if (family == "CalRGB") return std::make_unique<TPDFCalRGBColorSpace>(document, second);
    if (family == "CalGray") return std::make_unique<TPDFCalGrayColorSpace>(document, second);
    // DeviceN needs its colorant names as an array; otherwise it falls to DeviceRGB below.
    if (family == "DeviceN" && second && second->AsArray())
      return std::make_unique<TPDFDeviceNColorSpace>(document, array);
    if (family == "DeviceGray" || family == "DeviceCMYK" || family == "DeviceRGB")
      return device(family);
    return device("DeviceRGB");
  }
  // A bare name goes through the same device choice, so a name such as CalRGB without its
  // dictionary becomes DeviceRGB.
  if (definition->IsName()) return device(definition->GetText());
  return device("DeviceRGB");
}
