// The notices readers write after their content about what they could not read.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

UString EpubNotice(const THtDocument& document) { return ReaderNotice(document, kEpubNoticeClass); }

UString ReaderNotice(const THtDocument& document, UStringView noticeClass) {
  UString notice;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (notice.empty() && n.FTag == u"div" && n.GetAttribute(u"class") == noticeClass)
      notice = n.TextContent();
    return notice.empty();
  });
  return notice;
}
