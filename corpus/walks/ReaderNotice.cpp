// The notices readers write about what they could not read.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

UString ReaderNotice(const THtDocument& document) {
  UString notice;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (notice.empty() && IsReaderNotice(n)) notice = n.TextContent();
    return notice.empty();
  });
  return notice;
}
