/*
 * Tests the PostScript interpreter used for fonts. Each test feeds program text to a TPSProcessor,
 * runs it, and then inspects the operand stack, the system dictionary, or the message of the
 * EHtException it throws. RunProgram renders the stack through Show so that a whole result
 * compares as one string, and ErrorOf turns a run into its error message. TPSLimits bound depth,
 * operation count and object size. CompileFunction turns a procedure into a calculator function
 * that can be evaluated again and again, and the eexec test builds its encrypted input with the
 * local Encrypt and Hex helpers.
 */
#include "drawing/fonts/PostScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace postscript_test {

namespace {

// Views the string's bytes without copying, so the string must outlive every use of the span.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Numbers and names come out as written, literal names with a leading slash, and strings in
// parentheses. Procedures and arrays show only their element count, so {3} is a three-element
// procedure. An array's count comes from its ArrayStorage when it has one, otherwise from its own
// Items; dictionaries and marks show as fixed words and any other kind as "?".
std::string Show(const IPSStackItem& item) {
  switch (item->Kind) {
    case psNumber: return item->AsText();
    case psLiteralName: return "/" + item->Text;
    case psExecName: return item->Text;
    case psString: return "(" + item->AsText() + ")";
    case psProcedure: return "{" + std::to_string(item->Items.size()) + "}";
    case psArray: {
      const TPSArray* storage = item->ArrayStorage();
      return "[" + std::to_string(storage ? storage->Items.size() : item->Items.size()) + "]";
    }
    case psDictionary: return "<<>>";
    case psMark: return "mark";
    default: return "?";
  }
}

// Runs a program and shows the stack, lowest first, separated by spaces.
std::string RunProgram(const std::string& program) {
  TPSProcessor processor(Bytes(program));
  processor.Run();
  std::string out;
  // An empty stack gives an empty string, which is how programs that leave nothing are expected.
  for (const IPSStackItem& item : processor.Stack.Items())
    out += (out.empty() ? "" : " ") + Show(item);
  return out;
}

// Returns the message of the first EHtException, or "no error" if the run finishes. Other
// exception types pass through, and limits default to TPSLimits' own defaults.
std::string ErrorOf(const std::string& program, TPSLimits limits = {}) {
  try {
    TPSProcessor processor(Bytes(program), limits);
    processor.Run();
  } catch (const EHtException& e) {
    return e.what();
  }
  return "no error";
}

TEST(PostScriptTest, ProgramsLeaveTheirResults) {
  // For example, "/a /b /c 3 1 roll" rotates the top three items up by one, so /c drops to the
  // bottom and the result is "/c /a /b"; a count of 0 or -2 leaves the stack unchanged. Booleans
  // show as the literal names /true and /false.
  const struct {
    const char* program;
    const char* stack;
  } cases[] = {
      {"3 4 add", "7"},
      {"2 dup mul", "4"},  // the same object twice, squared in place
      {"10 2.5 sub 2 mul", "15"},
      {"/a /b /c 3 1 roll", "/c /a /b"},
      {"/a /b /c 3 -1 roll", "/b /c /a"},
      {"/a /b /c 0 1 roll", "/a /b /c"},
      {"/a /b /c -2 1 roll", "/a /b /c"},
      {"5 6 2 copy", "5 6 5 6"},
      {"5 1 copy", "5 5"},
      {"/x 5 def x", ""},  // a value without elements does nothing when its name runs
      {"/f {2 mul} def 3 f", "6"},
      {"/a /b /c 2 index", "/a /b /c /a"},
      {"/a /b exch", "/b /a"},
      {"mark 1 2 cleartomark 3", "3"},
      {"1 2 pop", "1"},
      {"true not false not 0 not", "/false /true -1"},
      {"(12.6) cvi (12.6) cvr 2.5 cvi", "13 12.6 2"},
      {"12 cvlit /n cvn", "/12 /n"},
      {"StandardEncoding", "/StandardEncoding"},
      {"/A#42", "/AB"},
      {"(a\\(b\\)c\\101\\n) <414 2>", "(a(b)cA\n) (AB)"},
      {"<41 4>", "(A@)"},
      {"1.5e2 -.5 3.14159265 12345678901", "150 -0.5 3.1416 1234567890 1"},
      {"true {1} {2} ifelse false {3} if", "1"},
      // Procedures inside a running procedure are operands of the operator that follows them.
      {"/choose {{(yes)} {(no)} ifelse} def true choose false choose", "(yes) (no)"},
      {"0 0 1 4 {add} for", "10"},
      {"0 4 -1 1 {add} for", "10"},
      {"0 1 0 5 {add} for", "0"},  // an increment of 0 ends the loop at once
      {"[1 2 3] 1 get", "2"},
      {"(AB) 1 get", "66"},
      {"3 array dup 1 /x put 1 get", "/x"},
      {"2 dict dup /k 7 put dup /k get exch dup /k known exch /q known", "7 /true /false"},
      {"{ 1 exch sub }", "{3}"},
      {"<< /a 1 >> null 1 R", "/a 1 1"},  // dictionary brackets and PDF keywords are skipped
      {"FontDirectory /F known", "/false"},
      {"/F 1 dict definefont pop /F findfont FontDirectory /F known", "<<>> /true"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunProgram(c.program), c.stack) << c.program;
}

// The loop puts /.notdef at each of 256 indices; "1 index" copies the array from beneath the
// counter so that put takes the array, the index and the value. The def must land in SystemDict
// and leave the stack empty.
TEST(PostScriptTest, EncodingArrayFilledByALoop) {
  const std::string program = "/Enc 256 array 0 1 255 {1 index exch /.notdef put} for def";
  TPSProcessor processor(Bytes(program));
  processor.Run();
  IPSStackItem enc = processor.SystemDict->Get("Enc");
  ASSERT_TRUE(enc && enc->ArrayStorage());
  ASSERT_EQ(enc->ArrayStorage()->Items.size(), 256u);
  for (const auto& item : enc->ArrayStorage()->Items) EXPECT_EQ(item->AsText(), ".notdef");
  EXPECT_EQ(processor.Stack.Count(), 0u);
}

// The small limits stop the two-billion-step loop quickly. Messages are compared as the processor
// writes them, character for character.
TEST(PostScriptTest, ErrorsCarryTheirMessages) {
  TPSLimits small;
  small.MaxOperations = 100000;
  const struct {
    const char* program;
    const char* message;
    TPSLimits limits;
  } cases[] = {
      {"1 2 gt", "Unknown command gt", {}},
      {"pop", "Pop from empty PS stack", {}},
      {"1 2 5 index", "PS stack index out of bounds", {}},
      {"]", "Array end without start", {}},
      {"}", "Proc end witjout start", {}},
      {"(a) cvi", "no error", {}},
      {"/n cvi", "CVI on incorrect type", {}},
      {"(s) not", "Not on inorrect type", {}},
      {"5 exec", "Execution of non-proc", {}},
      {"/F findfont", "Font F not found in FontDict", {}},
      {"5 1 get", "Get from incorrect type", {}},
      {"1 (a) copy", "copy: item types mismatch", {}},
      {"1 1 dict 2 exch /a exch put", "no error", {}},
      {"1 dict /missing get", "Key missing not found in dictionary", {}},
      {"(ab) 5 get", "PS string index out of bounds", {}},
      {"[1] 3 get", "PS array index out of bounds", {}},
      // Bounds a hostile program runs into.
      {"/f {f} def f", "PostScript procedures nested too deep", {}},
      {"0 1 2000000000 {pop} for", "PostScript program runs too long", small},
      {"/l {0 1 100 {pop l} for} def l", "PostScript procedures nested too deep", {}},
      {"100000 array", "PostScript object too large: 100000", {}},
      {"-1 string", "PostScript object too large: -1", {}},
      {"1 array 70000 /x put", "PS array index out of bounds", {}},
      {"/s 0 def 0 1 200000 {pop 1} for", "PS stack overflow", {}},
      {"1 dict begin 1 dict begin 1 dict begin", "PS dictionary stack overflow",
       TPSLimits{100000, 3, 100, 65535, 1000000}},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.program, c.limits), c.message) << c.program;
}

// Both classes are also caught as EHtException by ErrorOf, since the same programs yield messages
// there.
TEST(PostScriptTest, ErrorClasses) {
  EXPECT_THROW(RunProgram("pop"), EHtFontException);
  EXPECT_THROW(RunProgram("gt"), EPSException);
  EXPECT_THROW(RunProgram("/f {f} def f"), EPSException);
}

// Builds an array that holds itself, a dictionary that holds itself under /self, and a second
// self-holding array.
TEST(PostScriptTest, SelfContainingObjectsAreFreed) {
  // A leak checker sees the cycles if the processor did not break them.
  EXPECT_EQ(
      RunProgram("1 array dup 0 2 index put 1 dict dup /self 2 index put [1] dup 0 2 index put"),
      "[1] <<>> [1]");
}

TEST(PostScriptTest, DeeplyNestedObjectsAreFreed) {
  // Freeing a chain of arrays one inside the other must not recurse once per level.
  EXPECT_EQ(RunProgram("1 array 0 1 100000 {pop 1 array dup 0 4 -1 roll put} for pop 1"), "1");
  // 30,000 nested bracket pairs build a deep array chain, which pop discards at once.
  EXPECT_EQ(RunProgram(std::string(30000, '[') + std::string(30000, ']') + " pop"), "");
  // Links 60,001 dictionaries through /next; the outermost stays on the stack and is freed with
  // the processor.
  EXPECT_EQ(RunProgram("1 dict 0 1 60000 {pop 1 dict dup /next 4 -1 roll put} for"), "<<>>");
}

// Evaluate pushes the inputs, runs the procedure and returns the resulting stack: 0.25 gives 1 -
// 0.25 = 0.75.
TEST(PostScriptTest, CalculatorFunction) {
  const std::string program = "{ 1 exch sub }";
  auto function = TPSProcessor::CompileFunction(Bytes(program));
  const double input[] = {0.25};
  EXPECT_EQ(function->Evaluate(input), std::vector<double>{0.75});
  const double again[] = {1};
  EXPECT_EQ(function->Evaluate(again), std::vector<double>{0});  // the procedure is unchanged

  // With 2 and 5, "2 copy" gives 2 5 2 5, mul gives 2 5 10, "3 1 roll" gives 10 2 5, and add gives
  // 10 7.
  const std::string two = "{ 2 copy mul 3 1 roll add }";
  const double pair[] = {2, 5};
  EXPECT_EQ(TPSProcessor::CompileFunction(Bytes(two))->Evaluate(pair),
            (std::vector<double>{10, 7}));

  // gt is unknown to the processor, so the error surfaces only when Evaluate runs the procedure.
  EXPECT_THROW(TPSProcessor::CompileFunction(Bytes(std::string("{ 0.5 gt }")))->Evaluate(input),
               EPSException);
  // Text that is not a procedure fails when it is compiled, not when it is evaluated.
  EXPECT_THROW(TPSProcessor::CompileFunction(Bytes(std::string("5"))), EPSException);
  // A hundred million loop steps run past the default operation limit, so Evaluate throws.
  auto endless = TPSProcessor::CompileFunction(Bytes(std::string("{ 0 1 100000000 {pop} for }")));
  EXPECT_THROW(endless->Evaluate(input), EPSException);
}

// Encrypts with the published Type 1 scheme. The four leading bytes are chosen, as font makers do,
// so that the cipher text starts with no white space and is not all hexadecimal digits.
std::string Encrypt(const std::string& plain, uint16_t key) {
  // Tries lead bytes 0, 1, 2 and so on, re-encrypting from the key each time. Each cipher byte is
  // the plain byte XOR the high byte of r, and r then advances from that cipher byte. The first
  // result whose four leading cipher bytes pass the test is returned.
  for (int lead = 0;; ++lead) {
    std::string out;
    uint16_t r = key;
    for (char ch : std::string(4, static_cast<char>(lead)) + plain) {
      const uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ (r >> 8));
      r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
      out.push_back(static_cast<char>(c));
    }
    const std::string head = out.substr(0, 4);
    if (head.find_first_of(" \t\r\n") == std::string::npos &&
        head.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return out;
  }
}

// Writes two lowercase digits per byte and a newline after every 32 bytes, which is 64 digits per
// line.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += digits[static_cast<uint8_t>(bytes[i]) >> 4];
    out += digits[static_cast<uint8_t>(bytes[i]) & 15];
    if (i % 32 == 31) out += '\n';
  }
  return out;
}

// Encrypts with the key 55665, the key the processor must use to read the section back. The test
// is run once with binary cipher text and once with hex.
TEST(PostScriptTest, EexecSectionRunsThenTheCleartextAfterItsTrailer) {
  const std::string secret = "/Secret 42 def /Inside (yes) def\n";
  // Eight blank lines followed by eight lines of 64 zeros form the trailer that ends the encrypted
  // section; the clear text resumes after it.
  const std::string zeros = std::string(8, '\n') + [] {
    std::string z;
    for (int line = 0; line < 8; ++line) z += std::string(64, '0') + "\n";
    return z;
  }();
  for (const bool hex : {false, true}) {
    const std::string program = "mark currentfile eexec\r" +
                                (hex ? Hex(Encrypt(secret, 55665)) : Encrypt(secret, 55665)) +
                                zeros + "cleartomark /After 1 def";
    TPSProcessor processor(Bytes(program));
    processor.Run();
    // Secret is defined only if the section was decrypted and run, and After only if reading
    // continued past the trailer.
    EXPECT_EQ(processor.SystemDict->GetNumber("Secret", 0), 42) << hex;
    EXPECT_TRUE(processor.SystemDict->Get("After")) << hex;
    EXPECT_EQ(processor.Stack.Count(), 0u) << hex;  // the cleartomark after the zeros ran
  }
}

}  // namespace

}  // namespace postscript_test
