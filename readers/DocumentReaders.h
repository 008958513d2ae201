// Start-up and shutdown of the document reader library. The program, the command-line tools and
// the fuzz targets call the start-up once before any other thread exists and the shutdown once
// after the last reader has finished, so that the converter registry and the tables the readers
// share are written only while nothing else can read them. What one document's reading takes
// from its surroundings (the DATE text, installed fonts) is not set here: it travels with the
// document (THtOfficeDocument::Options).
#pragma once

// Registers the converters and the image converter, and builds the tables that readers on several
// threads read.
void InitializeDocumentReaders();

// Takes back what the start-up registered.
void FinalizeDocumentReaders();
