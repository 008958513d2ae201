// Prints the HTML the PPTX reader writes for a deck (UTF-8), for the scripts that look at its
// shape outlines beside another renderer's.
// Usage: pptx_html FILE.pptx
#include <iostream>

#include "platform/Exceptions.h"
#include "presentation/pptx/PPTXDocument.h"
#include "readers/DocumentReaders.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pptx_html FILE.pptx\n";
    return 2;
  }
  InitializeDocumentReaders();
  int status = 0;
  try {
    TPPTXDocument document;
    document.LoadFromFile(argv[1]);
    std::cout << Utf16ToUtf8(document.GetHTML());
  } catch (const EHtException& e) {
    std::cerr << argv[1] << ": " << Utf16ToUtf8(e.Message()) << "\n";
    status = 1;
  }
  FinalizeDocumentReaders();
  return status;
}
