// The steps that run late in the pipeline or need the ebook word lists: the chapter processor,
// dialogue splitting, file splitting and cut strings. The pipeline includes this one header for
// all of them.
#pragma once

#include "cleaning/ChapterProcessor.h"
#include "cleaning/DialogueSplit.h"
#include "cleaning/FileSplit.h"
