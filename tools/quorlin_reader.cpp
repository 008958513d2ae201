// quorlin-reader: the reader program. The window and quorlin-convert start it once per pool as the
// template (worker/ReaderPool.h), which confines itself and reads nothing; for each request the
// pool orders a process of it over descriptor 3, a reading, which reads that one request — a
// document, list metadata, a downloaded PDF, a list workbook, a captured page, a site map — as the
// program would in process, answers with what that gives and ends (RunReading, AnswerRequest). It
// forbids itself the network and other programs before it reads anything. Not meant to be run by
// hand.
#include "platform/FreedMemory.h"
#include "worker/service/ReaderService.h"

int main() {
  KeepFreedMemoryForTheRun();
  return RunTemplate({LoadItemInReading});
}
