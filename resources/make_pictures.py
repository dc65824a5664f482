#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the window backgrounds and the application icon of school-quiz.

Run from the repository root:

    /usr/bin/python3 resources/make_pictures.py [--preview DIR]

Outputs:
    resources/pictures/registration.gif    344 x 187
    resources/pictures/multiplication.gif 1024 x 768
    resources/pictures/results.gif        1024 x 768
    resources/pictures/quadratic.gif      1024 x 768 (with a transparent colour)
    resources/icon/school-quiz.png        256 x 256 RGBA
    resources/icon/school-quiz-48.png      48 x 48 RGBA
    resources/icon/school-quiz-16.rgba, -32, -48, -64   the window's own
                                           small sizes as raw RGBA bytes, row
                                           by row (16, 32 and 48 px as in the
                                           .ico)
    resources/icon/school-quiz.ico        16, 32, 48 and 256 px

Every background is a still GIF89a picture: a global colour table and four
identical full-size frames, each one behind a Graphic Control Extension with
a zero delay, and no looping (NETSCAPE2.0) block.  Pillow's own GIF writer
merges identical frames and adds loop blocks, so the container and its LZW
coder are written here by hand; Pillow only draws and picks the palette.

The output is deterministic: running the script again gives the same bytes.
"""

import argparse
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURES_DIR = os.path.join(HERE, "pictures")
ICON_DIR = os.path.join(HERE, "icon")

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
SANS_BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
COND_BOLD = os.path.join(FONT_DIR, "DejaVuSansCondensed-Bold.ttf")
COND_BOLD_OBLIQUE = os.path.join(FONT_DIR, "DejaVuSansCondensed-BoldOblique.ttf")

FRAME_COUNT = 4

# Exercise-book colours.
PAPER = (252, 252, 246)
GRID = (196, 218, 240)
GRID_CALM = (208, 226, 244)
MARGIN_RED = (232, 150, 150)
INK_BLUE = (30, 58, 140)
PEN_BLUE = (40, 80, 170)
PENCIL_RED = (196, 52, 44)
PENCIL_GREEN = (40, 130, 80)
FRAME_BLUE = (46, 96, 190)
WINDOW_GREY = (240, 240, 240)


# ---------------------------------------------------------------------------
# Drawing helpers
# ---------------------------------------------------------------------------

def font(path, size):
    return ImageFont.truetype(path, size)


def squared_paper(width, height, cell_w=18, cell_h=None, x0=0, y0=0,
                  paper=PAPER, grid=GRID):
    """A sheet of squared exercise-book paper."""
    if cell_h is None:
        cell_h = cell_w
    im = Image.new("RGB", (width, height), paper)
    d = ImageDraw.Draw(im)
    x = x0 % cell_w
    while x < width:
        d.line([(x, 0), (x, height - 1)], fill=grid)
        x += cell_w
    y = y0 % cell_h
    while y < height:
        d.line([(0, y), (width - 1, y)], fill=grid)
        y += cell_h
    return im


def fitted_font(path, text, max_w, max_h, start=120):
    """The largest size of a font at which text fits into max_w x max_h."""
    size = start
    while size > 6:
        f = font(path, size)
        l, t, r, b = f.getbbox(text)
        if r - l <= max_w and b - t <= max_h:
            return f
        size -= 1
    return font(path, 6)


def text_centered(draw, cx, top, text, fnt, fill):
    """Draws text horizontally centred on cx, with its ink starting at top."""
    l, t, r, b = fnt.getbbox(text)
    draw.text((cx - (l + r) / 2, top - t), text, font=fnt, fill=fill)
    return (int(cx - (r - l) / 2), top, int(cx + (r - l) / 2), top + b - t)


# ---------------------------------------------------------------------------
# GIF container and LZW coder
# ---------------------------------------------------------------------------

def lzw_encode(pixels, min_code_size=8):
    """GIF flavoured LZW: variable code width from min_code_size + 1 up to
    12 bits, a clear code first and again whenever the table is full."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buf = 0
    bit_len = 0

    width = min_code_size + 1
    next_code = end + 1
    table = {}

    def put(code, nbits):
        nonlocal bit_buf, bit_len
        bit_buf |= code << bit_len
        bit_len += nbits
        while bit_len >= 8:
            out.append(bit_buf & 0xFF)
            bit_buf >>= 8
            bit_len -= 8

    put(clear, width)
    it = iter(pixels)
    try:
        prefix = next(it)
    except StopIteration:
        put(end, width)
        return bytes(out + (bytes([bit_buf]) if bit_len else b""))

    for px in it:
        key = (prefix << 8) | px
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        put(prefix, width)
        table[key] = next_code
        next_code += 1
        if next_code > (1 << width) and width < 12:
            width += 1
        if next_code == 4096:
            put(clear, width)
            table.clear()
            width = min_code_size + 1
            next_code = end + 1
        prefix = px
    put(prefix, width)
    # The decoder may widen its codes after the last data code as well.
    next_code += 1
    if next_code > (1 << width) and width < 12:
        width += 1
    put(end, width)
    if bit_len:
        out.append(bit_buf & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def still_gif(indices, size, palette, transparent=None):
    """A GIF89a file with FRAME_COUNT identical full-size frames.

    indices: bytes, one palette index per pixel, row by row;
    palette: list of 256 (r, g, b) tuples;
    transparent: palette index that is to be see-through, or None.
    """
    w, h = size
    assert len(indices) == w * h
    assert len(palette) == 256
    out = bytearray(b"GIF89a")
    # Logical screen: global colour table of 256 entries, 8 bits per colour.
    out += struct.pack("<HHBBB", w, h, 0x80 | (7 << 4) | 7, 0, 0)
    for rgb in palette:
        out += bytes(rgb)

    # Disposal "leave in place"; transparency flag when asked for.
    packed = (1 << 2) | (1 if transparent is not None else 0)
    gce = struct.pack("<BBBBHBB", 0x21, 0xF9, 4, packed, 0,
                      transparent if transparent is not None else 0, 0)
    descriptor = struct.pack("<BHHHHB", 0x2C, 0, 0, w, h, 0)
    data = bytes([8]) + sub_blocks(lzw_encode(indices, 8))
    for _ in range(FRAME_COUNT):
        out += gce + descriptor + data
    out.append(0x3B)
    return bytes(out)


def to_palette(rgb, transparent_mask=None):
    """Quantizes a drawing to at most 256 colours without dithering.

    With a mask (mode "1" or "L", non-zero = see-through) the last palette
    entry is kept for the transparent colour.
    Returns (indices, palette, transparent_index).
    """
    colours = 255 if transparent_mask is not None else 256
    exact = rgb.getcolors(maxcolors=colours)
    if exact is not None:
        # Few enough colours: keep them exactly, in a fixed order.
        pal = sorted(c for _, c in exact)
        lut = {c: i for i, c in enumerate(pal)}
        idx = bytes(lut[p] for p in rgb.getdata())
    else:
        q = rgb.quantize(colors=colours, method=Image.Quantize.MEDIANCUT,
                         dither=Image.Dither.NONE)
        flat = q.getpalette()[:colours * 3]
        pal = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
        idx = q.tobytes()
    pal = list(pal) + [(0, 0, 0)] * (256 - len(pal))
    transparent = None
    if transparent_mask is not None:
        transparent = 255
        pal[255] = WINDOW_GREY
        mask = transparent_mask.convert("L").tobytes()
        idx = bytes(transparent if m else i for i, m in zip(idx, mask))
    return idx, pal, transparent


def expected_rgba(idx, pal, size, transparent):
    flat = []
    for i in idx:
        r, g, b = pal[i]
        flat.append((r, g, b, 0 if i == transparent else 255))
    im = Image.new("RGBA", size)
    im.putdata(flat)
    return im


# ---------------------------------------------------------------------------
# Checks of the written files
# ---------------------------------------------------------------------------

def check_gif_structure(data, size, transparent):
    """Walks the blocks of a GIF file and checks the still-picture layout."""
    w, h = size
    assert data[:6] == b"GIF89a", "not GIF89a"
    assert b"NETSCAPE" not in data and b"ANIMEXTS" not in data, "loop block"
    sw, sh, flags, _, _ = struct.unpack_from("<HHBBB", data, 6)
    assert (sw, sh) == (w, h), "logical screen size"
    assert flags & 0x80, "no global colour table"
    pos = 13 + 3 * (2 << (flags & 7))
    frames = 0
    gce_before = False
    while True:
        kind = data[pos]
        if kind == 0x3B:
            assert pos == len(data) - 1, "data after trailer"
            break
        if kind == 0x21:
            label = data[pos + 1]
            assert label != 0xFF, "application extension present"
            if label == 0xF9:
                assert data[pos + 2] == 4
                packed, delay, tindex = struct.unpack_from("<BHB", data, pos + 3)
                assert delay == 0, "non-zero delay"
                if transparent is None:
                    assert not packed & 1, "unexpected transparency"
                else:
                    assert packed & 1 and tindex == transparent, "transparency"
                gce_before = True
            pos += 2
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
        elif kind == 0x2C:
            assert gce_before, "frame without Graphic Control Extension"
            gce_before = False
            x, y, fw, fh, fflags = struct.unpack_from("<HHHHB", data, pos + 1)
            assert (x, y, fw, fh) == (0, 0, w, h), "frame is not full-size"
            assert not fflags & 0x80, "local colour table"
            pos += 10 + 1  # descriptor + LZW minimum code size
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
            frames += 1
        else:
            raise AssertionError("unknown block 0x%02x at %d" % (kind, pos))
    assert frames == FRAME_COUNT, "frame count %d" % frames


def check_gif_decoding(path, expected):
    """Decodes every frame with Pillow and compares it with the drawing."""
    exp_alpha = expected.getchannel("A")
    exp_rgb = Image.new("RGB", expected.size, (0, 0, 0))
    exp_rgb.paste(expected.convert("RGB"), mask=exp_alpha)
    with Image.open(path) as im:
        assert im.format == "GIF"
        assert im.n_frames == FRAME_COUNT, "n_frames %d" % im.n_frames
        assert "loop" not in im.info, "loop in info"
        for n in range(FRAME_COUNT):
            im.seek(n)
            assert "loop" not in im.info, "loop in info"
            got = im.convert("RGBA")
            assert got.size == expected.size
            alpha = got.getchannel("A")
            assert alpha.tobytes() == exp_alpha.tobytes(), "alpha, frame %d" % n
            got_rgb = Image.new("RGB", got.size, (0, 0, 0))
            got_rgb.paste(got.convert("RGB"), mask=alpha)
            assert got_rgb.tobytes() == exp_rgb.tobytes(), "pixels, frame %d" % n


# ---------------------------------------------------------------------------
# The pictures
# ---------------------------------------------------------------------------

def draw_registration():
    """Sign-in window: calm squared paper under the labels and edit fields."""
    return squared_paper(344, 187, cell_w=16, grid=GRID_CALM)


def dot_group(im, left, top, rows, cols, cell, colour, shape):
    """rows x cols marks, one in every grid cell, starting at (left, top),
    drawn four times larger and scaled down for smooth edges."""
    k = 4
    layer = Image.new("RGBA", (cols * cell * k, rows * cell * k), colour + (0,))
    d = ImageDraw.Draw(layer)
    pad = max(3, cell // 5) * k
    for r in range(rows):
        for c in range(cols):
            box = [c * cell * k + pad, r * cell * k + pad,
                   (c + 1) * cell * k - pad - 1, (r + 1) * cell * k - pad - 1]
            if shape == "dot":
                d.ellipse(box, fill=colour + (255,))
            else:
                d.rounded_rectangle(box, radius=k, fill=colour + (255,))
    layer = layer.resize((cols * cell, rows * cell), Image.Resampling.LANCZOS)
    im.paste(layer, (left, top), layer)


def draw_multiplication():
    cell = 18
    im = squared_paper(1024, 768, cell_w=cell)
    d = ImageDraw.Draw(im)
    # Margin line on the left, clear of the labels at x = 30.
    d.line([(20, 0), (20, 767)], fill=MARGIN_RED, width=2)

    title = "Тест на умножение"
    f = fitted_font(SANS_BOLD, title, 660, 56)
    l, t, r, b = f.getbbox(title)
    # The capitals stand on a base line at y = 100, above the area that
    # starts at y = 104; only the descender of "у" goes below, far right.
    base_line = 100
    d.text((512 - (l + r) / 2, base_line), title, font=f, fill=INK_BLUE,
           anchor="ls")

    # Three worked examples in the free band under the answer field.
    examples = [
        (3, 4, "3 × 4 = 12", PENCIL_RED, "dot"),
        (2, 5, "2 × 5 = 10", PENCIL_GREEN, "square"),
        (4, 3, "4 × 3 = 12", PEN_BLUE, "dot"),
    ]
    caption_font = font(COND_BOLD_OBLIQUE, 26)
    centres = [414, 630, 846]          # columns of x 300..950
    top_row = 22                        # grid row 22 -> y 396
    for (rows, cols, caption, colour, shape), cx in zip(examples, centres):
        col0 = round(cx / cell - cols / 2)
        left = col0 * cell
        # Groups of different height share a common bottom line.
        top = (top_row + 4 - rows) * cell
        dot_group(im, left, top, rows, cols, cell, colour, shape)
        # A light pencil outline around the group.
        d.rectangle([left - 1, top - 1, left + cols * cell + 1,
                     top + rows * cell + 1], outline=colour, width=1)
        text_centered(d, left + cols * cell / 2, (top_row + 4) * cell + 16,
                      caption, caption_font, colour)
    return im


def draw_results():
    im = squared_paper(1024, 768, cell_w=18)
    d = ImageDraw.Draw(im)
    # A blue frame, inside the visible 1015 x 746 part of the picture.
    d.rectangle([8, 8, 1006, 737], outline=FRAME_BLUE, width=7)
    d.rectangle([19, 19, 995, 726], outline=FRAME_BLUE, width=1)

    title = "Результат теста"
    f = fitted_font(SANS_BOLD, title, 440, 60)
    text_centered(d, 510, 66, title, f, FRAME_BLUE)
    return im


def draw_quadratic():
    """Stretched over a window of about 1011 x 574: cells are drawn taller
    than wide so that they look square on the screen, and the corners are
    left transparent."""
    w, h = 1024, 768
    sx, sy = 1011 / w, 574 / h          # how the window scales the picture
    cell_w = 18
    cell_h = round(cell_w * sx / sy)     # 24 px here, about 18 on screen
    im = squared_paper(w, h, cell_w=cell_w, cell_h=cell_h)

    # Heading in the top-right corner, drawn at screen proportions and then
    # stretched the other way so it reads normally once scaled down.
    title = "Квадратные уравнения"
    f = font(COND_BOLD, 26)
    l, t, r, b = f.getbbox(title)
    pad = 2
    layer = Image.new("RGBA", (r - l + 2 * pad, b - t + 2 * pad), (0, 0, 0, 0))
    ImageDraw.Draw(layer).text((pad - l, pad - t), title, font=f,
                               fill=INK_BLUE + (255,))
    layer = layer.resize((round(layer.width / sx), round(layer.height / sy)),
                         Image.Resampling.LANCZOS)
    right, top = 990, 10
    im.paste(layer, (right - layer.width, top), layer)

    # Rounded corners, as ellipses that become circles on the screen.
    rx = 32
    ry = round(rx * sx / sy)
    mask = Image.new("L", (w, h), 0)
    px = mask.load()
    for y in range(h):
        if ry <= y < h - ry:
            continue
        cy = ry - 0.5 if y < ry else h - ry - 0.5
        for x in list(range(rx)) + list(range(w - rx, w)):
            cx = rx - 0.5 if x < rx else w - rx - 0.5
            if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 > 1.0:
                px[x, y] = 255
    return im, mask


# ---------------------------------------------------------------------------
# The icon
# ---------------------------------------------------------------------------

def icon_art(size, detailed):
    """An exercise book with "2×2" (large sizes) or a big "×" (small sizes).

    Drawn four times larger and scaled down for smooth edges."""
    k = 4
    s = size * k
    u = s / 64.0                         # one unit of a 64-unit design grid
    im = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)

    def box(x0, y0, x1, y1):
        return [round(x0 * u), round(y0 * u), round(x1 * u) - 1, round(y1 * u) - 1]

    tiny = size <= 16
    # Cover (shows as the spine on the left and a thin edge elsewhere).
    cover = (2, 2, 62, 62) if tiny else (6, 3, 60, 61)
    d.rounded_rectangle(box(*cover), radius=round(6 * u),
                        fill=(36, 84, 170, 255))
    # Page.
    page = (14, 6, 58, 58) if tiny else (15, 6, 57, 58)
    d.rounded_rectangle(box(*page), radius=round(3 * u),
                        fill=(255, 255, 250, 255))
    if detailed:
        # Squares on the page.
        x0, y0, x1, y1 = box(15, 6, 57, 58)
        step = 4 * u
        line = max(1, round(0.35 * u))
        x = x0 + step
        while x < x1 - 1:
            d.line([(round(x), y0 + round(u)), (round(x), y1 - round(u))],
                   fill=(176, 204, 236, 255), width=line)
            x += step
        y = y0 + step
        while y < y1 - 1:
            d.line([(x0 + round(u), round(y)), (x1 - round(u), round(y))],
                   fill=(176, 204, 236, 255), width=line)
            y += step
        # Margin.
        mx = round(52 * u)
        d.line([(mx, y0 + round(u)), (mx, y1 - round(u))],
               fill=(226, 110, 110, 255), width=max(1, round(0.6 * u)))
    # Rings of the binding.
    for cy in () if tiny else (14, 26, 38, 50):
        d.ellipse(box(8.5, cy - 2.5, 13.5, cy + 2.5), fill=(235, 240, 250, 255))
    if detailed:
        f = fitted_font(SANS_BOLD, "2×2", round(33 * u), round(17 * u),
                        start=round(30 * u))
        text_centered(d, 33 * u, 15 * u, "2×2", f, (30, 58, 140, 255))
        f2 = fitted_font(SANS_BOLD, "=4", round(22 * u), round(14 * u),
                         start=round(24 * u))
        text_centered(d, 33 * u, 38 * u, "=4", f2, (200, 50, 44, 255))
    else:
        # A bold "×" across the page.
        w = round((9 if tiny else 7) * u)
        red = (205, 45, 40, 255)
        x0, x1 = (21, 51) if tiny else (23, 49)
        y0, y1 = (17, 47) if tiny else (18, 46)
        d.line([(round(x0 * u), round(y0 * u)), (round(x1 * u), round(y1 * u))],
               fill=red, width=w)
        d.line([(round(x1 * u), round(y0 * u)), (round(x0 * u), round(y1 * u))],
               fill=red, width=w)
    return im.resize((size, size), Image.Resampling.LANCZOS)


# ---------------------------------------------------------------------------

def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as fh:
        fh.write(data)


def make_gif(name, rgb, mask=None):
    idx, pal, transparent = to_palette(rgb, mask)
    data = still_gif(idx, rgb.size, pal, transparent)
    path = os.path.join(PICTURES_DIR, name)
    write_bytes(path, data)
    check_gif_structure(data, rgb.size, transparent)
    expected = expected_rgba(idx, pal, rgb.size, transparent)
    check_gif_decoding(path, expected)
    used = len(set(idx))
    print("%-40s %4d x %-4d %8d bytes, %3d colours%s" % (
        os.path.relpath(path), rgb.width, rgb.height, len(data), used,
        ", transparent index %d (%d px)" % (transparent, idx.count(transparent))
        if transparent is not None else ""))
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", metavar="DIR",
                        help="also save PNG previews of the first frames here")
    args = parser.parse_args()

    gifs = [
        make_gif("registration.gif", draw_registration()),
        make_gif("multiplication.gif", draw_multiplication()),
        make_gif("results.gif", draw_results()),
        make_gif("quadratic.gif", *draw_quadratic()),
    ]

    big = icon_art(256, detailed=True)
    images = {16: icon_art(16, False), 32: icon_art(32, False),
              48: icon_art(48, True), 256: big}
    os.makedirs(ICON_DIR, exist_ok=True)
    png = os.path.join(ICON_DIR, "school-quiz.png")
    png48 = os.path.join(ICON_DIR, "school-quiz-48.png")
    ico = os.path.join(ICON_DIR, "school-quiz.ico")
    big.save(png, optimize=True)
    images[48].save(png48, optimize=True)
    # The window icon at the sizes the window system is offered as each
    # window is created: raw pixels, which need no decoder.
    small = []
    for size, image in ((16, images[16]), (32, images[32]), (48, images[48]), (64, icon_art(64, True))):
        small.append(os.path.join(ICON_DIR, "school-quiz-%d.rgba" % size))
        assert image.mode == "RGBA" and image.size == (size, size)
        write_bytes(small[-1], image.tobytes())
    big.save(ico, sizes=[(n, n) for n in (16, 32, 48, 256)],
             append_images=[images[16], images[32], images[48]])
    with Image.open(ico) as im:
        assert sorted(im.info["sizes"]) == [(16, 16), (32, 32), (48, 48),
                                            (256, 256)], im.info["sizes"]
    for path in [png, png48, ico] + small:
        print("%-40s %8d bytes" % (os.path.relpath(path), os.path.getsize(path)))

    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for path in gifs:
            with Image.open(path) as im:
                im.seek(0)
                out = os.path.join(args.preview,
                                   os.path.basename(path)[:-4] + ".png")
                shown = Image.new("RGBA", im.size, (250, 190, 110, 255))
                shown.alpha_composite(im.convert("RGBA"))
                shown.save(out)
        for n, im in images.items():
            im.save(os.path.join(args.preview, "icon-%d.png" % n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
