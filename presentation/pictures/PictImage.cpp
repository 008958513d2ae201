/*
 * Skips the PICT file header when the picture was loaded from a file. It hands the rest of the
 * stream and the picture settings to TPictPicture, then replaces the output with its SVG.
 */
#include "presentation/pictures/PictImage.h"

#include "drawing/pictures/PictPicture.h"
#include "platform/Stream.h"

void TPictImage::Load() {
  if (!FullFileName.empty()) Stream->Seek(kPictFileHeaderSize, TSeekOrigin::Current);
  TPictPicture picture;
  picture.DestRect = DestRect;
  picture.Style = Style;
  picture.Images = Images;
  picture.Strict = Strict;
  const UString svg = picture.Convert(Stream->ReadRemaining());
  Output->Clear();
  Output->Append(svg);
}
