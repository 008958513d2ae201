// The reader library's start-up and shutdown moved to readers/, which sees every reader; this
// name stays for the program until it includes the new header.
#pragma once

#include "readers/DocumentReaders.h"
