// Who, besides standard error, is told that the readings' memory and stalls cannot be watched on
// this machine (/proc cannot be read: worker/Worker.h, TReadingWatch). The tools say it on
// standard error only; the window installs a hook at its start that hands the sentence over to
// its own thread and shows it there. The watch tells it once a process, on the thread of the
// reading that found it.
#pragma once

#include <functional>

#include "platform/UString.h"

// Called with the sentence (without the program's name in front). It runs on a reading's thread,
// under the lock that installs it, so it must only hand the sentence on, never wait.
using TWatchNoticeHook = std::function<void(const UString& sentence)>;

// Installs `hook` in place of the one before (nullptr: none). Once it returns, the hook it
// replaced is not running and is not called again.
void SetWatchNoticeHook(TWatchNoticeHook hook);

// Calls the hook installed, if any, with `sentence`.
void TellWatchNotice(const UString& sentence);
