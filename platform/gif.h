#pragma once
// The first frame of a GIF picture, decoded as a still picture.

#include <QByteArray>
#include <QImage>

namespace platform::detail {

// Decodes the first image of a GIF file, placed on its logical screen (pixels
// outside the image are transparent).  Returns a null image when the data is
// not a GIF this decoder reads; the caller then falls back to Qt's reader.
QImage DecodeFirstGifFrame(const QByteArray& data);

}  // namespace platform::detail
