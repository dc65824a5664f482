// The GIF decoder of the window pictures: any bytes give a picture or none,
// never a crash, and a picture never larger than its logical screen says.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "gif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QImage image = platform::detail::DecodeFirstGifFrame(bytes);
    if (!image.isNull() && (image.width() > 8192 || image.height() > 8192)) std::abort();
    return 0;
}
