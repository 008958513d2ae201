// What a reader tells about a document it read only in part, as its output carries it: the text
// of one `div` of this class, which holds no text of the document. The reader base writes it
// (THtOfficeDocument::AddNotice); item loading reads it back for every format.
#pragma once

#include "platform/UString.h"

inline constexpr UStringView kReaderNoticeClass = u"readernotice";

// The notice of a document whose output ran past its budget (TReaderLimits).
inline constexpr UStringView kOutputBudgetNotice =
    u"the document repeats more content than it holds: the rest was not read";
