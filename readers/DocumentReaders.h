// Start-up and shutdown of the document reader library. The program calls the start-up once
// before any other thread exists and the shutdown once after the last reader has finished, so
// that the tables the readers share are written only while nothing else can read them.
#pragma once

// Registers the converters and builds the tables that readers on several threads read.
void InitializeDocumentReaders();

// Frees what the readers built, on start-up or lazily, for the life of the program.
void FinalizeDocumentReaders();
