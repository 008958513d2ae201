/*
 * Holds one process-wide hook; setting it and calling it both take the same mutex, so a call never
 * overlaps a replacement.
 */
#include "worker/WatchNotice.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_hookMutex;
TWatchNoticeHook g_hook;  // guarded by g_hookMutex

}  // namespace

void SetWatchNoticeHook(TWatchNoticeHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = std::move(hook);
}

void TellWatchNotice(const UString& sentence) {
  std::lock_guard lock(g_hookMutex);
  // An empty hook, whether none was installed or nullptr was set, is skipped.
  if (g_hook) g_hook(sentence);
}
