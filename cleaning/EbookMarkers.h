// The designed start and end markers of ebook texts: the lines that open the body of a book and the
// lines that begin its closing licence. They fill the two hidden marker lists of the window, which
// the cleaning snapshot copies; the ebook header and licence cut matches them case-sensitively.
#pragma once

#include "cleaning/CleaningJob.h"

const TStringList& DesignedEbookStartMarkers();
const TStringList& DesignedEbookEndMarkers();
