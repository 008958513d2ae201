// Runs arbitrary bytes through the PostScript interpreter: as a whole program, and as a calculator
// function evaluated on a few inputs, as the colour spaces do. The first byte chooses the number
// of inputs. Only the interpreter's exceptions may come out; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawing/fonts/PostScript.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> program(data + 1, size - 1);
  try {
    TPSProcessor processor(program);
    processor.LoadFont();
  } catch (const EHtException&) {
  }
  try {
    auto function = TPSProcessor::CompileFunction(program);
    std::vector<double> inputs;
    for (int i = 0; i < data[0] % 5; ++i) inputs.push_back(0.25 * i);
    function->Evaluate(inputs);
    function->Evaluate(inputs);
  } catch (const EHtException&) {
  }
  return 0;
}
