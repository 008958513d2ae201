#include "cleaning/DialogueSplit.h"

#include <cstdint>

#include "cleaning/CleaningText.h"

namespace {

enum TQuoteBit : uint8_t {
  qbDouble = 1,
  qbSingle = 2,
  qbDoubleAngle = 4,   // 《 》
  qbCorner = 8,        // 「 」
  qbWhiteCorner = 16,  // 『 』
};

// Applies c to the quote state. Returns true when c is a quotation mark that changed the state
// (it is then consumed); an opener whose state is already open and a closer whose state is
// closed are ordinary characters. The question mark takes no part: as an opener of 《 》 it would
// turn the rest of every line after a question into dialogue.
bool ConsumeQuote(char16_t c, uint8_t& state) {
  auto open = [&](uint8_t bit) {
    if (state & bit) return false;
    state |= bit;
    return true;
  };
  auto close = [&](uint8_t bit) {
    if (!(state & bit)) return false;
    state &= static_cast<uint8_t>(~bit);
    return true;
  };
  switch (c) {
    case u'"': state ^= qbDouble; return true;
    case u'\u201C': return open(qbDouble);
    case u'\u201D': return close(qbDouble);
    case u'\u2018':
    case u'`': return open(qbSingle);
    case u'\u2019': return close(qbSingle);
    case u'\u300A': return open(qbDoubleAngle);
    case u'\u300B': return close(qbDoubleAngle);
    case u'\u300C': return open(qbCorner);
    case u'\u300D': return close(qbCorner);
    case u'\u300E': return open(qbWhiteCorner);
    case u'\u300F': return close(qbWhiteCorner);
    case u'\'': return close(qbSingle);
    default: return false;
  }
}

}  // namespace

void SplitDialogue(TCleaningJob& job) {
  const UString dialogueMarker = job.wasnewchapterstring + u"1";
  const UString narrativeMarker = job.wasnewchapterstring + u"2";
  // An empty marker field stands for a single space, as the option's snapshot gives it.
  const UString splitMarker =
      job.replacerfordialognarrative.empty() ? UString(u" ") : job.replacerfordialognarrative;
  // A whole book passes through here: the output lines go straight into one text rather than
  // through the line list, which holds nothing afterwards.
  job.wasoutputmemo.clear();
  UString out = TakeBuildBuffer(job);
  out.reserve(job.outtext.size() + job.outtext.size() / 2);
  UString dialogue;
  UString narrative;
  auto appendLine = [&](UStringView line) {
    out.append(line);
    out.append(u"\r\n");
  };
  ForEachLine(job.outtext, [&](UStringView line) {
    uint8_t state = 0;
    bool lastWentToDialogue = false;
    dialogue.clear();
    narrative.clear();
    for (char16_t c : line) {
      if (ConsumeQuote(c, state)) continue;
      const bool toDialogue = state != 0;
      if (toDialogue != lastWentToDialogue) (toDialogue ? dialogue : narrative).append(splitMarker);
      (toDialogue ? dialogue : narrative).push_back(c);
      lastWentToDialogue = toDialogue;
    }
    if (!dialogue.empty()) {
      appendLine(dialogueMarker);
      appendLine(dialogue);
    }
    if (!narrative.empty()) {
      appendLine(narrativeMarker);
      appendLine(narrative);
    }
  });
  PutBuiltText(job, std::move(out));
}
