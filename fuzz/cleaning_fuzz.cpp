// Runs the whole cleaning pipeline over arbitrary text with options chosen by the input: the first
// bytes pick the option flags, the language and the target character system; the rest is UTF-16LE
// text (lone surrogates included).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cleaning/CleaningJob.h"
#include "cleaning/CleaningPipeline.h"
#include "cleaning/EbookMarkers.h"

namespace {

// Bit i of the input's leading bytes sets the member at index i of this table, so reordering or
// inserting entries changes which options every saved corpus input selects.
bool TCleaningJob::*const kFlags[] = {
    &TCleaningJob::radiobutton15ischecked, &TCleaningJob::radiobutton13ischecked,
    &TCleaningJob::radiobutton12ischecked, &TCleaningJob::radiobutton11ischecked,
    &TCleaningJob::radiobutton10ischecked, &TCleaningJob::radiobutton9ischecked,
    &TCleaningJob::radiobutton3ischecked,  &TCleaningJob::radiobutton2ischecked,
    &TCleaningJob::radiobutton1ischecked,  &TCleaningJob::checkbox31IsChecked,
    &TCleaningJob::checkbox38IsChecked,    &TCleaningJob::checkbox32IsChecked,
    &TCleaningJob::checkbox41ischecked,    &TCleaningJob::checkbox40ischecked,
    &TCleaningJob::checkbox30IsChecked,    &TCleaningJob::CheckBox36IsChecked,
    &TCleaningJob::CheckBox29IsChecked,    &TCleaningJob::CheckBox28IsChecked,
    &TCleaningJob::CheckBox1IsChecked,     &TCleaningJob::RadioButton5IsChecked,
    &TCleaningJob::RadioButton7IsChecked,  &TCleaningJob::RadioButton14IsChecked,
    &TCleaningJob::RadioButton4IsChecked,  &TCleaningJob::CheckBox6IsChecked,
    &TCleaningJob::checkbox47ischecked,    &TCleaningJob::CheckBox7IsChecked,
    &TCleaningJob::checkbox42ischecked,    &TCleaningJob::CheckBox27IsChecked,
    &TCleaningJob::CheckBox26IsChecked,    &TCleaningJob::checkbox39ischecked,
    &TCleaningJob::CheckBox35IsChecked,    &TCleaningJob::CheckBox5IsChecked,
    &TCleaningJob::CheckBox10IsChecked,    &TCleaningJob::CheckBox17IsChecked,
    &TCleaningJob::CheckBox22IsChecked,    &TCleaningJob::CheckBox13IsChecked,
    &TCleaningJob::CheckBox11IsChecked,    &TCleaningJob::checkbox33ischecked,
    &TCleaningJob::checkbox46ischecked,    &TCleaningJob::checkbox45ischecked,
    &TCleaningJob::checkbox44ischecked,    &TCleaningJob::checkbox43ischecked,
    &TCleaningJob::checkbox4ischecked,     &TCleaningJob::UseGutenbergCheckBox8IsChecked,
    &TCleaningJob::checkbox48ischecked,    &TCleaningJob::checkbox21ischecked,
    &TCleaningJob::checkbox20ischecked,    &TCleaningJob::CheckBox18IsChecked,
    &TCleaningJob::checkbox8ischecked,     &TCleaningJob::checkbox3ischecked,
    &TCleaningJob::checkbox12ischecked,    &TCleaningJob::checkbox15ischecked,
    &TCleaningJob::checkbox19ischecked,    &TCleaningJob::checkbox14ischecked,
    &TCleaningJob::CheckBox16IsChecked,    &TCleaningJob::CheckBox23IsChecked,
    &TCleaningJob::CheckBox9IsChecked,     &TCleaningJob::CheckBox24IsChecked,
};

// One bit per flag, rounded up to whole bytes: nine flags would take (9 + 7) / 8 = 2 bytes.
constexpr size_t kFlagBytes = (std::size(kFlags) + 7) / 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An input needs the flag bytes plus the language and script bytes; anything above 131072 bytes
  // is skipped, so the text stays under 65536 UTF-16 units.
  if (size < kFlagBytes + 2 || size > (1u << 17)) return 0;
  TCleaningJob job;
  // Low bit first: flag 10 reads bit 2 of byte 1.
  for (size_t i = 0; i < std::size(kFlags); ++i) job.*kFlags[i] = (data[i / 8] >> (i % 8)) & 1;
  // The byte after the flags, reduced to 0..6; the next one, to 0..4 for the script.
  job.languageset = data[kFlagBytes] % 7;
  job.scriptset = data[kFlagBytes + 1] % 5;
  job.waslistbox1 = DesignedEbookStartMarkers();
  job.waslistbox2 = DesignedEbookEndMarkers();
  const uint8_t* text = data + kFlagBytes + 2;
  // A trailing odd byte is dropped: 5 text bytes give 2 units.
  const size_t units = (size - kFlagBytes - 2) / 2;
  job.newtext.resize(units);
  // Little-endian pairs: bytes 0x41 0x00 give u'A'; unpaired surrogates pass through unchanged.
  for (size_t i = 0; i < units; ++i)
    job.newtext[i] = static_cast<char16_t>(text[2 * i] | (text[2 * i + 1] << 8));
  // File splitting and cut strings run only with entries: the text's first line, cut at "|",
  // gives both lists (an empty item is an empty entry, as an empty line of the entry box is).
  const size_t firstLineEnd = std::min(job.newtext.find_first_of(u"\r\n"), job.newtext.size());
  // The entry source is capped at 200 units of the first line.
  const UStringView firstLine =
      UStringView(job.newtext).substr(0, std::min<size_t>(firstLineEnd, 200));
  // The loop runs while start equals the line's size too, so an empty line gives one empty entry
  // and "a||b|" gives "a", "", "b", ""; at most 8 entries are taken.
  for (size_t start = 0; start <= firstLine.size() && job.wasmemo1.size() < 8;) {
    // A missing bar clamps to the line's end, so the last item runs to it and start then passes
    // the size, ending the loop.
    const size_t bar = std::min(firstLine.find(u'|', start), firstLine.size());
    job.wasmemo1.emplace_back(firstLine.substr(start, bar - start));
    start = bar + 1;
  }
  // Both entry lists get the same items.
  job.wasmemo2 = job.wasmemo1;
  RunCleaningSteps(job, nullptr);
  return 0;
}
