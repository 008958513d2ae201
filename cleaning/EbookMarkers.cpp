/*
 * Supplies the two fixed marker lists, the start lines and the end lines. Each is built once, on
 * its function's first call, and handed out by const reference, so every caller shares the same
 * list.
 */
#include "cleaning/EbookMarkers.h"

const TStringList& DesignedEbookStartMarkers() {
  // A function-local static is initialised on the first call only, and the language makes that
  // safe when calls race; later calls return the same object.
  static const TStringList markers = {
      u"*** START OF THIS PROJECT GUTENBERG EBOOK",
      u"***START OF THE PROJECT GUTENBERG EBOOK",
      u"*** START OF THE PROJECT GUTENBERG EBOOK",
      u"*END THE SMALL PRINT! FOR PUBLIC DOMAIN ETEXTS*Ver.10/04/01*END*",
      u"*END THE SMALL PRINT! FOR PUBLIC DOMAIN ETEXTS*Ver.06/12/01*END*",
      u"*** START OF THE PROJECT GUTENBERG ETEXT",
      u"*END THE SMALL PRINT! FOR PUBLIC DOMAIN ETEXTS*Ver.04.29.93*END*",
      u"*END THE SMALL PRINT! FOR PUBLIC DOMAIN ETEXTS*Ver.12.12.00*END*",
      u"*END*THE SMALL PRINT! FOR PUBLIC DOMAIN ETEXTS*Ver.04.29.93*END*",
      u"*END THE SMALL PRINT! FOR PUBLIC DOMAIN ETEXTS*Ver.04.07.00*END*",
  };
  return markers;
}

const TStringList& DesignedEbookEndMarkers() {
  // Entries are kept exactly as written, including the trailing space of one, so each must match
  // the text unit for unit.
  static const TStringList markers = {
      u"End of Project Gutenberg's",
      u"End of Project Gutenberg`s",
      u"***END OF THE PROJECT GUTENBERG EBOOK",
      u"End of the Project Gutenberg EBook",
      u"End of the Project Gutenberg Etext",
      u"*** END OF THE PROJECT GUTENBERG EBOOK",
      u"The Project Gutenberg Etext ",
      u"End of Project Gutenberg Etext",
      u"End of the Project Gutenberg eText",
      u"*** END OF THIS PROJECT GUTENBERG EBOOK",
  };
  return markers;
}
