// Escaping of text that goes into XML the program writes (corpus files, metadata attributes): the
// five predefined entities only. HTML output has its own encoder, which also knows named
// entities such as "&nbsp;".
#pragma once

#include "platform/UString.h"

// "&", "<", ">", '"' and "'" become "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;"; every other
// character is copied unchanged.
UString XMLEscape(UStringView text);
