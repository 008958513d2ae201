// Command codes of the deferred dispatcher and the tag values that the window's timers carry.
// Buttons store a command code and the dispatcher runs it later on the UI thread; timers are
// deferred calls whose integer tag says which job they do. Settings files never store these.
#pragma once

#include "corpus/IntakeKind.h"

// Codes 1..45 name an action; the two- and three-digit codes run one of them for another sender.
enum TCommandCode : int {
  cmdNone = 0,
  cmdAddAllFromSitemap = 1,
  cmdOpenFiles = 2,
  cmdClearLog = 3,
  cmdSaveListWorkbook = 4,
  cmdSaveLogToCorpus = 5,
  cmdSaveLogAs = 51,
  cmdPasteClipboard = 6,
  cmdPollClipboard = 61,
  cmdPreviewClipboard = 62,
  cmdToggleFullScreenLeft = 7,
  cmdToggleFullScreenRight = 71,
  cmdClearSitemapData = 8,
  cmdChooseOutputFolder = 9,
  cmdNextChapterBreak = 10,
  cmdImportFolder = 11,
  cmdLoadSettings = 12,
  cmdLoadDefaultSettings = 121,
  cmdDeleteUncheckedSkipItems = 13,
  cmdSaveSettings = 14,
  cmdSwitchLeftTab = 15,
  cmdSwitchRightTab = 16,
  cmdEnableAutoSave = 161,
  cmdSaveNow = 162,
  cmdClearList = 17,
  cmdCreateCorpus = 18,
  cmdCreateCategory = 19,
  cmdUseTheseSettings = 20,
  cmdCorpusOptions = 21,
  cmdCategoryOptions = 22,
  cmdZipCorpus = 23,
  cmdZipCategory = 24,
  cmdDeleteCorpus = 25,
  cmdDeleteCategory = 26,
  cmdOpenSitemapPage = 27,
  cmdDownloadSitemap = 28,
  cmdClearSitemapUrls = 29,
  cmdRefreshCorpusLists = 30,
  cmdDeleteFilteredItems = 31,
  cmdStopRetrying = 32,
  cmdResetCounts = 33,
  cmdToggleSkipItems = 34,
  cmdFindSitemap = 35,
  cmdStartSitemapSearch = 36,
  cmdRedo = 37,
  cmdUndo = 38,
  cmdBrowserBack = 39,
  cmdBrowserReloadStop = 40,
  cmdBrowserForward = 41,
  cmdBrowserGo = 42,
  cmdPreviousChapterBreak = 43,
  cmdFindInPreview = 44,
  cmdSkipItem = 45,
};

// Job of the intake timer (AddtolistTimer): kept apart from the command code so that a pending
// command never starts an intake and a cut never turns into a command.
enum TAddToListJob : int { alAddQueuedFiles = 0, alCutAbove = -1, alCutBelow = -2 };

enum TSaveKind : int { dsSingle = 0, dsBatch = 1, dsClipboard = 2 };

enum TDownloadKind : int {
  dlFirstSitemapCandidate = 0,
  dlLastSitemapCandidate = 8,
  dlCurrentXmlPage = 9,
  dlSitemapParsed = 99,
  dlChosenSitemap = 100,
};

enum TPageHtmlTarget : int { pxForCleaning = 0, pxForSkipList = 1 };

// Jobs of StartupSelectcorpusFolderTimer1; the positive values are refused save requests and
// are kept as the pending request of "Use these settings and continue".
enum TStartupFolderJob : int {
  sfCorpusChanged = -1,
  sfStartup = 0,
  sfAutoSaveRequested = 1,
  sfSaveNowRequested = 3,
  sfSaveBlocked = 4,
};
