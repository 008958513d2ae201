#include "workspace/ListMetadataReading.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

struct TListMetadataReading::TShared {
  std::mutex Mutex;
  // Under the mutex: the files still to be read, whether the thread runs, the stop of the file
  // being read, and the number of the readings, which ending them counts up.
  std::deque<TRequest> Queue;
  bool Reading = false;
  std::shared_ptr<TReadingStop> Stop;
  uint64_t Number = 0;
  std::shared_ptr<TReaderPool> Readers;
  // On the window's thread only: the rows whose cells are still to come, and where they go.
  std::unordered_set<uint64_t> Pending;
  TDone Done;
};

TListMetadataReading::TListMetadataReading() : shared_(std::make_shared<TShared>()) {}

TListMetadataReading::~TListMetadataReading() { End(); }

void TListMetadataReading::Add(std::shared_ptr<TReaderPool> readers, std::vector<TRequest> requests,
                               TDone done) {
  if (requests.empty()) return;
  for (const TRequest& request : requests) shared_->Pending.insert(request.first);
  shared_->Done = std::move(done);
  std::lock_guard lock(shared_->Mutex);
  shared_->Readers = std::move(readers);
  for (TRequest& request : requests) shared_->Queue.push_back(std::move(request));
  if (std::exchange(shared_->Reading, true)) return;
  std::thread([shared = shared_] {
    for (;;) {
      TRequest request;
      std::shared_ptr<TReadingStop> stop;
      std::shared_ptr<TReaderPool> readers;
      uint64_t number = 0;
      {
        std::lock_guard lock(shared->Mutex);
        if (shared->Queue.empty()) {
          shared->Reading = false;
          return;
        }
        request = std::move(shared->Queue.front());
        shared->Queue.pop_front();
        shared->Stop = stop = std::make_shared<TReadingStop>();
        readers = shared->Readers;
        number = shared->Number;
      }
      TListMetadata cells;
      try {
        cells = readers->ListMetadata(request.second, stop.get());
      } catch (...) {
        cells = {};  // a file that cannot be read gives empty cells, as the pool's answer does
      }
      std::lock_guard lock(shared->Mutex);
      shared->Stop.reset();
      // Posted under the mutex: once the readings are ended (the window going, before the
      // application), nothing more is posted.
      if (number != shared->Number) continue;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [shared, number, row = request.first, cells = std::move(cells)]() mutable {
            // The number changes on this thread only: it is read here without the mutex.
            if (number != shared->Number || !shared->Pending.erase(row)) return;
            if (shared->Done) shared->Done(row, std::move(cells));
          },
          Qt::QueuedConnection);
    }
  }).detach();
}

bool TListMetadataReading::Pending(uint64_t row) const { return shared_->Pending.count(row) > 0; }

bool TListMetadataReading::Empty() const { return shared_->Pending.empty(); }

void TListMetadataReading::End() {
  shared_->Pending.clear();
  shared_->Done = nullptr;
  std::lock_guard lock(shared_->Mutex);
  ++shared_->Number;
  shared_->Queue.clear();
  if (shared_->Stop) shared_->Stop->Stop();
}
