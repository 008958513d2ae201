/*
 * Runs one document reading at a time on the global thread pool and hands its result back on the
 * application's thread. Start ends any reading in progress, counts Number up, and stores the row,
 * a new stop and the callback in the shared state. The pool task carries that number and a weak
 * pointer to the state. A posted result is used only if the state still exists, its Number still
 * matches and Row is not zero.
 */
#include "workspace/ListRowReading.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <utility>

TListRowReading::TListRowReading() : state_(std::make_shared<TState>()) {}

TListRowReading::~TListRowReading() { End(); }

void TListRowReading::Start(std::shared_ptr<TReaderPool> readers, std::filesystem::path path,
                            TLoadOptions options, uint64_t row, TDone done) {
  End();
  TState& state = *state_;
  // Counted up before the task exists, so a late result from an earlier reading no longer matches:
  // the first Start gives 1, the second 2, and a result carrying 1 is dropped.
  const uint64_t number = ++state.Number;
  state.Row = row;
  state.Stop = std::make_shared<TReadingStop>();
  state.Done = std::move(done);
  // The result comes back through the application, which outlives the window; the state is
  // looked at there, on the window's thread, where its owner ends.
  std::weak_ptr<TState> owner = state_;
  QThreadPool::globalInstance()->start([owner, number, readers = std::move(readers),
                                        stop = state.Stop, path = std::move(path),
                                        options = std::move(options)] {
    auto result = std::make_shared<TLoadResult>();
    std::exception_ptr failure;
    try {
      *result = LoadItemThroughPool(*readers, path, options, stop.get());
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, number, result, failure] {
          // A reading ended, or followed by another, speaks for nothing.
          const std::shared_ptr<TState> state = owner.lock();
          // End leaves Number as it is, so only the zeroed Row shows that this reading was ended.
          if (!state || state->Number != number || state->Row == 0) return;
          state->Row = 0;
          state->Stop.reset();
          // Taken out before the call, with Row already 0, so the callback may call Start; the End
          // inside it then returns at once.
          const TDone done = std::exchange(state->Done, nullptr);
          done(std::move(*result), failure);
        },
        Qt::QueuedConnection);
  });
}

uint64_t TListRowReading::End() {
  TState& state = *state_;
  const uint64_t row = std::exchange(state.Row, 0);
  if (row == 0) return 0;
  // Stop is set whenever Row is not zero, because Start sets both and delivery clears both.
  state.Stop->Stop();
  state.Stop.reset();
  state.Done = nullptr;
  return row;
}
