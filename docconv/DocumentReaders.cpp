#include "docconv/DocumentReaders.h"

// The converter registry and the readers' shared tables are added together with the readers;
// until then there is nothing to build or free, and the program's entry already calls both at
// the places where they must run.
void InitializeDocumentReaders() {}

void FinalizeDocumentReaders() {}
