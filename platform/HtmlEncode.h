// The HTML text encoder and the attribute encoder that the readers and the HTML tree use to put
// document text into markup. Text written through them reads back through the HTML parser
// unchanged, but for the characters HTML text cannot hold (HtEncodedTextAsRead); U+00A0 is written
// as "&nbsp;" because the workspace's walks recognise empty paragraphs by that exact inner HTML.
#pragma once

#include "platform/UString.h"

// U+0000 is left out by both encoders: HTML reads "&#0;" as U+FFFD and drops a literal U+0000 in
// text, so nothing written for it would read back as itself, and a replacement character would
// put noise into the corpus text where the document had none to show.

// Text between tags: "&", "<" and ">" as entities, U+00A0 as "&nbsp;", U+0001..U+0008 as decimal
// references, supplementary characters as "&#x" + six upper-case hex digits + ";", and characters
// above U+00FF that have an HTML 4 entity name, outside the Latin, Greek, Cyrillic, Armenian to
// Syriac and general punctuation ranges, as that name. Quotes, apostrophes, TAB, CR, LF and
// U+00A1..U+00FF stay as they are. A lone surrogate is kept as it is, and so is a supplementary
// noncharacter.
UString HtHTMLEncode(UStringView text);
void HtHTMLEncodeTo(UString& out, UStringView text);
// The length of HtHTMLEncode(text), nothing written.
size_t HtHTMLEncodedLength(UStringView text);

// An attribute value written between double quotes: "&", "<", ">" and '"' as entities, U+0001..
// U+0008 as decimal references; everything else unchanged.
UString HtAttrEncode(UStringView text);
void HtAttrEncodeTo(UString& out, UStringView text);
// The length of HtAttrEncode(text), nothing written.
size_t HtAttrEncodedLength(UStringView text);

// Whether the code point is a Unicode noncharacter (U+FDD0..U+FDEF, and the last two of every
// plane).
bool HtIsNoncharacter(char32_t c);

// The character an entity name that either encoder writes stands for ("amp", "lt", "gt",
// "quot", "nbsp" and the HTML 4 names above U+00FF), or 0 for any other name.
char16_t HtEncodedEntityChar(UStringView name);

// What the parser reads back of text written through either encoder: U+0000 is left out, CR LF
// and CR read as LF, and lone surrogates, noncharacters and the controls other than TAB, LF, FF
// and U+0001..U+0008 read as U+FFFD. A reader that hands text over directly, beside markup it
// writes of the same text, gives it so, and the two read alike.
UString HtEncodedTextAsRead(UStringView text);

// What the parser reads for the numeric character reference "&#code;" in text or an attribute:
// U+FFFD for zero, surrogates and codes past Unicode, the windows-1252 character for 0x80..0x9F
// (the five it leaves undefined stay as they are), the character itself otherwise, controls and
// noncharacters included. A reader that hands over directly what it writes as a reference gives
// it so. For codes below 2^31: the parser reads longer numbers otherwise.
void HtAppendReferenceAsRead(UString& out, char32_t code);
