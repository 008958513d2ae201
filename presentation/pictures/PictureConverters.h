// Installs this library's picture converters (metafiles and PICT pictures to SVG) behind the
// entry points of the reader base, which cannot depend on this library. The reader library's
// start-up calls it once, before readers run on other threads.
#pragma once

void InstallPictureConverters();
// Takes them out again; the entry points then give the empty string.
void UninstallPictureConverters();
