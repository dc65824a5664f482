/*
 * Turns the bytes of a GIF into one indexed QImage as large as the logical screen.
 * DecodeFirstGifFrame walks the header and blocks through a Reader, whose position and failure
 * flag are the state its steps share, so fields must be read in file order. At the first image
 * block it joins the compressed sub-blocks, has Decompress turn them into colour indices, and
 * copies the rows to their places on the screen. A transparency setting counts only if its
 * extension comes before that image. Refused input ends in a null image.
 */
#include "gif.h"

#include <algorithm>
#include <array>
#include <span>
#include <cstdint>
#include <vector>

namespace platform::detail {
namespace {

// Larger pictures are refused: a few bytes may declare an image of gigabytes.
constexpr int kMaxSide = 8192;
// A screen of 8192 by 2048 is just allowed at 16777216 pixels, while 8192 by 8192 passes the side
// limit and fails this one.
constexpr long long kMaxPixels = 16LL * 1024 * 1024;

// Bounds-checked cursor over bytes it does not own: the QByteArray must outlive it. A failed read
// sets a flag that is not cleared again, so callers may read several fields and test Ok once.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : p_(reinterpret_cast<const std::uint8_t*>(data.constData())), end_(p_ + data.size()) {}
    bool Has(std::ptrdiff_t n) const { return end_ - p_ >= n; }
    std::uint8_t Byte() {
        if (Has(1)) return *p_++;
        ok_ = false;
        return 0;
    }
    // The low byte comes first in the file. It is read in a statement of its own because the
    // operands of | have no fixed order of evaluation; bytes 0x40 0x01 give 320.
    int Word() {
        const int low = Byte();
        return low | (Byte() << 8);
    }
    void Skip(std::ptrdiff_t n) {
        if (!Has(n)) ok_ = false;
        p_ += Has(n) ? n : end_ - p_;
    }
    void SkipSubBlocks() {
        for (std::uint8_t size; ok_ && (size = Byte()) != 0;) Skip(size);
    }
    // Appends the data sub-blocks that follow to `out`.
    void SubBlocks(std::vector<std::uint8_t>& out) {
        for (std::uint8_t size; ok_ && (size = Byte()) != 0;) {
            if (!Has(size)) {
                ok_ = false;
                return;
            }
            out.insert(out.end(), p_, p_ + size);
            p_ += size;
        }
    }
    bool Ok() const { return ok_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

// The result has 256 entries whatever count is declared, so a one-byte index is in range.
// Truncated data yields zeros, and the caller learns of it from Ok.
QList<QRgb> ReadPalette(Reader& in, int entries) {
    QList<QRgb> palette;
    palette.reserve(256);
    for (int i = 0; i < entries; ++i) {
        const int r = in.Byte(), g = in.Byte(), b = in.Byte();
        palette.append(qRgb(r, g, b));
    }
    while (palette.size() < 256) palette.append(qRgb(0, 0, 0));
    return palette;
}

// LZW decoding of one image's pixel indices; false on malformed data.
bool Decompress(const std::vector<std::uint8_t>& data, int minCodeSize, std::vector<std::uint8_t>& pixels) {
    if (minCodeSize < 2 || minCodeSize > 11) return false;
    const int clear = 1 << minCodeSize;
    const int stop = clear + 1;
    // Each table entry is a string stored as a link to its prefix, its last byte and its first
    // byte. A string is thus walked from its end, and the stack turns it round.
    std::array<std::uint16_t, 4096> prefix{};
    std::array<std::uint8_t, 4096> suffix{};
    std::array<std::uint8_t, 4096> first{};
    std::array<std::uint8_t, 4097> stack{};
    for (int i = 0; i < clear; ++i) {
        suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        first[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t written = 0;
    const std::size_t wanted = pixels.size();
    for (std::size_t i = 0; i < data.size() && written < wanted;) {
        while (bitCount < codeSize && i < data.size()) {
            bits |= std::uint32_t(data[i++]) << bitCount;
            bitCount += 8;
        }
        if (bitCount < codeSize) break;
        const int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == stop) break;
        int current = code;
        std::size_t depth = 0;
        // The first code after a clear has no predecessor to extend, so it must be a plain value
        // and defines no entry.
        if (previous < 0) {
            if (code >= clear) return false;
            pixels[written++] = static_cast<std::uint8_t>(code);
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096)) return false;
        if (code == next) {  // the code being defined: previous string + its first byte
            stack[depth++] = first[static_cast<std::size_t>(previous)];
            current = previous;
        }
        while (current >= clear) {
            stack[depth++] = suffix[static_cast<std::size_t>(current)];
            current = prefix[static_cast<std::size_t>(current)];
            if (depth >= 4096) return false;
        }
        stack[depth++] = static_cast<std::uint8_t>(current);
        while (depth > 0 && written < wanted) pixels[written++] = stack[--depth];
        // The new entry is the previous string plus the first byte of the current one, which the
        // walk left in current. With minCodeSize 2, take codes 4, 1, 6, 6: 1 writes one pixel; 6
        // equals next, writes 1 1 and is stored; the second 6 stores entry 7, next becomes 8 and
        // the width grows from 3 bits to 4.
        if (next < 4096) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = static_cast<std::uint8_t>(current);
            first[static_cast<std::size_t>(next)] = first[static_cast<std::size_t>(previous)];
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
    }
    return true;  // a short image leaves its remaining pixels at index 0, as decoders do
}

}  // namespace

QImage DecodeFirstGifFrame(const QByteArray& data) {
    if (!data.startsWith("GIF87a") && !data.startsWith("GIF89a")) return {};
    Reader in(data);
    in.Skip(6);
    const int screenWidth = in.Word();
    const int screenHeight = in.Word();
    const std::uint8_t flags = in.Byte();
    in.Skip(2);  // background colour, aspect ratio
    if (!in.Ok() || screenWidth <= 0 || screenHeight <= 0 || screenWidth > kMaxSide || screenHeight > kMaxSide ||
        (long long)screenWidth * screenHeight > kMaxPixels)
        return {};
    QList<QRgb> palette;
    if (flags & 0x80) palette = ReadPalette(in, 2 << (flags & 7));
    int transparent = -1;

    while (in.Ok()) {
        const std::uint8_t block = in.Byte();
        if (block == 0x21) {  // an extension
            const std::uint8_t label = in.Byte();
            if (label == 0xF9) {
                const std::uint8_t size = in.Byte();
                const std::uint8_t control = in.Byte();
                in.Skip(2);  // delay
                const std::uint8_t index = in.Byte();
                in.Skip(size - 4);
                transparent = (control & 1) ? index : -1;
                in.SkipSubBlocks();
            } else {
                in.SkipSubBlocks();
            }
        } else if (block == 0x2C) {  // the first image
            const int left = in.Word(), top = in.Word(), width = in.Word(), height = in.Word();
            const std::uint8_t imageFlags = in.Byte();
            // An image's own palette replaces the screen's. Without either, palette stays empty
            // and the image is refused below.
            if (imageFlags & 0x80) palette = ReadPalette(in, 2 << (imageFlags & 7));
            const int minCodeSize = in.Byte();
            std::vector<std::uint8_t> compressed;
            in.SubBlocks(compressed);
            if (!in.Ok() || palette.isEmpty() || width <= 0 || height <= 0 || width > screenWidth || height > screenHeight)
                return {};
            // Both sides are within the checked screen size here, so this allocation keeps to the
            // pixel limit.
            std::vector<std::uint8_t> indices(std::size_t(width) * std::size_t(height), 0);
            if (!Decompress(compressed, minCodeSize, indices)) return {};

            const bool covers = left == 0 && top == 0 && width == screenWidth && height == screenHeight;
            const bool interlaced = imageFlags & 0x40;
            QImage image(screenWidth, screenHeight, QImage::Format_Indexed8);
            if (image.isNull()) return {};
            int fill = transparent;
            if (!covers && fill < 0) {
                fill = 255;  // a spare entry stands for the uncovered screen
                transparent = 255;
            }
            if (transparent >= 0) palette[transparent] = qRgba(0, 0, 0, 0);
            image.setColorTable(palette);
            if (!covers) image.fill(uint(fill));
            // Row order of an interlaced image: four passes of (first row, step);
            // a plain image is one pass of (0, 1).
            static constexpr int kInterlaced[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
            static constexpr int kPlain[1][2] = {{0, 1}};
            // rows[i] is the picture row held by stored row i. An interlaced height of 10 gives 0,
            // 8, 4, 2, 6, 1, 3, 5, 7, 9.
            std::vector<int> rows;
            rows.reserve(std::size_t(height));
            const auto passes = interlaced ? std::span<const int[2]>(kInterlaced) : std::span<const int[2]>(kPlain);
            for (const auto& [start, step] : passes)
                for (int y = start; y < height; y += step) rows.push_back(y);
            // Columns past the right edge are cut; an image starting at or beyond that edge gives
            // zero or less, and no row is copied.
            const int visible = std::min(width, screenWidth - left);
            for (int i = 0; i < height; ++i) {
                const int y = top + rows[std::size_t(i)];
                if (y < 0 || y >= screenHeight || visible <= 0) continue;
                const std::uint8_t* source = indices.data() + std::size_t(i) * std::size_t(width);
                std::copy(source, source + visible, image.scanLine(y) + left);
            }
            return image;
        } else {
            return {};  // the trailer, or no GIF block: no image
        }
    }
    return {};
}

}  // namespace platform::detail
