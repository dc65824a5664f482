// The still pictures of the windows: the first frame of a GIF.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include "gif.h"

using platform::detail::DecodeFirstGifFrame;

namespace {
// Decodes GIF data with DecodeFirstGifFrame and compares the picture with what Qt's own reader
// gives, then feeds the decoder cut, altered and oversized data. Bytes reads a whole file, from
// the Qt resources (":/...") or from disk. An open that fails is recorded as a test failure, but
// the test goes on with whatever readAll returns.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}
}  // namespace

TEST(GifPicture, EveryBackgroundDecodesAsQtsOwnReaderDoes) {
    for (const char* name : {"registration", "multiplication", "quadratic", "results"}) {
        const QString path = QStringLiteral(":/pictures/%1.gif").arg(QLatin1String(name));
        // Both pictures go through the same conversion, so that the pixel values are compared in
        // one format.
        const QImage ours = DecodeFirstGifFrame(Bytes(path)).convertToFormat(QImage::Format_ARGB32);
        const QImage qts = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(ours.isNull()) << name;
        EXPECT_EQ(ours.size(), qts.size()) << name;
        // Stops after three differing pixels in a picture, so that a wholly wrong one does not
        // flood the log.
        int differing = 0;
        for (int y = 0; y < qts.height() && differing < 3; ++y)
            for (int x = 0; x < qts.width() && differing < 3; ++x) {
                const QRgb a = ours.pixel(x, y), b = qts.pixel(x, y);
                // A fully transparent pixel is the same whatever its colour.
                if (a != b && !(qAlpha(a) == 0 && qAlpha(b) == 0)) {
                    ++differing;
                    ADD_FAILURE() << name << " at " << x << "," << y << ": " << std::hex << a << " against " << b;
                }
            }
    }
}

TEST(GifPicture, TheQuadraticPictureKeepsItsTransparentColour) {
    const QImage picture = DecodeFirstGifFrame(Bytes(QStringLiteral(":/pictures/quadratic.gif")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);  // a rounded corner
    EXPECT_EQ(qAlpha(picture.pixel(512, 384)), 255);
}

TEST(GifPicture, DamagedDataGivesNoPictureOrAPartialOneAndNeverCrashes) {
    const QByteArray whole = Bytes(QStringLiteral(":/pictures/registration.gif"));
    // The cuts fall inside the signature (5), right after the 13 bytes of signature and screen
    // descriptor, and further on. The results are discarded: it only counts that the calls return.
    for (qsizetype length : {qsizetype(0), qsizetype(5), qsizetype(13), qsizetype(100), qsizetype(800), whole.size() / 2, whole.size() - 1})
        (void)DecodeFirstGifFrame(whole.left(length));
    QByteArray flipped = whole;
    // The damage adds up, as each pass keeps the bytes changed before it. Starting at 13 leaves
    // the header whole, so the decoder gets past it to the altered data.
    for (qsizetype i = 13; i < flipped.size(); i += 97) {
        flipped[i] = char(flipped[i] ^ 0x5A);
        (void)DecodeFirstGifFrame(flipped);
    }
    EXPECT_TRUE(DecodeFirstGifFrame("not a picture").isNull());
    EXPECT_TRUE(DecodeFirstGifFrame(whole.left(13)).isNull());
}

// Found by fuzzing: a few bytes that declare a frame of 11,308 x 11,308
// pixels once made the decoder ask for gigabytes.
TEST(GifPicture, AFileDeclaringAHugeImageIsRefusedAtOnce) {
    const QByteArray bytes = Bytes(QStringLiteral(SCHOOL_QUIZ_TEST_DATA_DIR "/gif-huge-frame.bin"));
    // Without this check a missing file would also give a null picture and the test would pass for
    // the wrong reason.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(DecodeFirstGifFrame(bytes).isNull());
    QByteArray screen = bytes.left(13);
    // Bytes 6 and 7 hold the screen width, low byte first. The rest of the file is joined on
    // unchanged.
    screen[6] = char(0xFF);  // a logical screen of 65,535 pixels wide
    screen[7] = char(0xFF);
    EXPECT_TRUE(DecodeFirstGifFrame(screen + bytes.mid(13)).isNull());
}
