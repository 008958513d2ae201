// Handling of single line breaks: keep them, remove them (joining hard-wrapped lines), replace them
// by a space, or double them so that every line becomes a paragraph. In automatic mode the choice
// is made from the line counts of the text and from how its lines end. A paragraph break (an empty
// line) always survives, and so does a new-text marker line.
#pragma once

#include "cleaning/CleaningJob.h"
#include "platform/UString.h"

// The line-break mode: the four flags of the job, of which the automatic decision may set one.
struct TLineBreakMode {
  bool RadioButton4IsChecked = false;   // do not change
  bool RadioButton5IsChecked = false;   // remove single line breaks
  bool RadioButton7IsChecked = false;   // remove and add a space
  bool RadioButton14IsChecked = false;  // handle automatically
  // None set: double single line breaks.
};

// The placeholder that carries paragraph breaks through the joins.
inline constexpr UStringView kParagraphPlaceholder = u"!|!|!";

// Changes `mode` when the automatic decision picks one. A line that is the new-text marker `marker`
// (with or without a group number) is never joined to the lines around it, so that the save still
// finds it as a line of its own.
void HandleSingleLineBreaks(UString& text, TLineBreakMode& mode, UStringView marker);
