// quorlin-reader: the reader worker. The window and quorlin-convert start it (worker/ReaderPool.h)
// and hand it what comes from outside to read — documents, list metadata, downloaded PDFs, list
// workbooks, captured pages, site maps — one request after another over descriptor 3; it reads
// each as the program would in process and answers with what that gives. It forbids itself the
// network and other programs before it reads anything. Not meant to be run by hand.
#include "platform/FreedMemory.h"
#include "worker/service/ReaderService.h"

int main() {
  KeepFreedMemoryForTheRun();
  return RunReaderWorker({LoadItemInWorker});
}
