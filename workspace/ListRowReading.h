// A list row's document read off the window's thread: a pool task reads it through the window's
// reader pool, and its result comes back to the window's thread only while that reading is
// still the one in progress. Ending the reading (Next, the window closing) kills its process at
// once (TReadingStop) and drops whatever the task would still give; so does starting another.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

#include "corpus/ItemLoading.h"
#include "worker/ReaderPool.h"

class TListRowReading {
 public:
  // What the reading gave, or what it raised (`failure`, then `result` is empty).
  using TDone = std::function<void(TLoadResult result, std::exception_ptr failure)>;

  TListRowReading();
  // Ends the reading in progress.
  ~TListRowReading();
  TListRowReading(const TListRowReading&) = delete;
  TListRowReading& operator=(const TListRowReading&) = delete;

  // Reads `path` (LoadItemThroughPool) for the list row of key `row`; `done` runs on the window's
  // thread, once, when the reading ends, unless it was ended or another started before then.
  void Start(std::shared_ptr<TReaderPool> readers, std::filesystem::path path, TLoadOptions options,
             uint64_t row, TDone done);
  // Ends the reading in progress: its process is killed, and its result goes nowhere.
  // Gives the key of the row it was reading; 0 when none was read.
  uint64_t End();
  // The key of the row being read; 0 when none is.
  uint64_t Row() const { return state_->Row; }

 private:
  struct TState {
    uint64_t Number = 0;  // of the reading in progress, or of the last one
    uint64_t Row = 0;
    std::shared_ptr<TReadingStop> Stop;
    TDone Done;
  };
  // Shared with the results on their way back, which find it gone once the owner is.
  std::shared_ptr<TState> state_;
};
