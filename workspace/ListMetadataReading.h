// The title and author of the files added to the list, read off the window's thread: a thread of
// its own reads them through the window's reader pool one file at a time, in the order they
// were asked for, so that they hold one place of the pool at most and a row's document or a list
// workbook read meanwhile never waits behind them. Each row's cells come back to the window's
// thread by the row's key, while the readings that asked for them have not been ended; ending
// them (a new list, the window closing) drops the files still to be read and stops the one being
// read at once, its process killed. The thread keeps the pool it was given past the window's end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "corpus/ListMetadata.h"
#include "worker/ReaderPool.h"

class TListMetadataReading {
 public:
  // The cells read for the list row of key `row`, on the window's thread; empty when the file
  // could not be read.
  using TDone = std::function<void(uint64_t row, TListMetadata cells)>;
  // The key of a list row and the file to read for it.
  using TRequest = std::pair<uint64_t, std::filesystem::path>;

  TListMetadataReading();
  // Ends the readings.
  ~TListMetadataReading();
  TListMetadataReading(const TListMetadataReading&) = delete;
  TListMetadataReading& operator=(const TListMetadataReading&) = delete;

  // Reads the files after those already asked for; `done` runs on the window's thread for each,
  // once, unless the readings were ended before then.
  void Add(std::shared_ptr<TReaderPool> readers, std::vector<TRequest> requests, TDone done);
  // Whether the cells of the row of key `row` are still to come.
  bool Pending(uint64_t row) const;
  // Whether no row's cells are still to come.
  bool Empty() const;
  // Drops the files still to be read and stops the one being read; nothing more comes back.
  void End();

 private:
  struct TShared;
  // Shared with the thread and with the results on their way back.
  std::shared_ptr<TShared> shared_;
};
