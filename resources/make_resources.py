#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Makes the design pictures and the icon. Run with Debian's python3 (python3-pil, python3-skimage).

figure.gif   design picture A: a full-length standing figure, drawn here.
portrait.jpg design picture B: head and shoulders, cropped from scikit-image's astronaut photograph
             (NASA, public domain).
kelmora.ico  the icon: a glossy blue apple, drawn here, at 128, 64, 48, 32 and 16 pixels.
"""
import math
import os
import struct

from PIL import Image, ImageDraw, ImageFilter
import skimage.data

HERE = os.path.dirname(os.path.abspath(__file__))


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    for y in range(h):
        draw.line([(0, y), (w, y)], fill=lerp(top, bottom, y / max(h - 1, 1)))
    return image


def standing_figure():
    """A person standing on a path, drawn at 4x and reduced to 140 x 226."""
    s = 4
    w, h = 140 * s, 226 * s
    image = vertical_gradient((w, h), (150, 190, 230), (235, 240, 245))
    draw = ImageDraw.Draw(image)
    ground = int(h * 0.80)
    draw.rectangle([0, ground, w, h], fill=(120, 150, 95))
    draw.polygon([(w * 0.30, h), (w * 0.45, ground), (w * 0.55, ground), (w * 0.70, h)], fill=(196, 180, 150))
    cx = w / 2
    skin, hair = (232, 190, 160), (70, 45, 30)
    coat, trousers, shoes = (150, 40, 45), (45, 50, 70), (30, 25, 25)
    draw.ellipse([cx - 23 * s, ground + 2 * s, cx + 23 * s, ground + 8 * s], fill=(90, 115, 75))  # shadow
    draw.rectangle([cx - 13 * s, 120 * s, cx - 3 * s, 176 * s], fill=trousers)  # legs
    draw.rectangle([cx + 3 * s, 120 * s, cx + 13 * s, 176 * s], fill=trousers)
    draw.rounded_rectangle([cx - 16 * s, 174 * s, cx - 2 * s, 181 * s], 3 * s, fill=shoes)
    draw.rounded_rectangle([cx + 2 * s, 174 * s, cx + 16 * s, 181 * s], 3 * s, fill=shoes)
    draw.polygon([(cx - 20 * s, 56 * s), (cx + 20 * s, 56 * s), (cx + 24 * s, 128 * s), (cx - 24 * s, 128 * s)], fill=coat)
    draw.polygon([(cx - 20 * s, 58 * s), (cx - 29 * s, 112 * s), (cx - 22 * s, 114 * s), (cx - 15 * s, 70 * s)], fill=coat)
    draw.polygon([(cx + 20 * s, 58 * s), (cx + 29 * s, 112 * s), (cx + 22 * s, 114 * s), (cx + 15 * s, 70 * s)], fill=coat)
    draw.ellipse([cx - 30 * s, 110 * s, cx - 21 * s, 120 * s], fill=skin)  # hands
    draw.ellipse([cx + 21 * s, 110 * s, cx + 30 * s, 120 * s], fill=skin)
    draw.polygon([(cx - 5 * s, 56 * s), (cx + 5 * s, 56 * s), (cx, 72 * s)], fill=(240, 240, 235))  # collar
    draw.rectangle([cx - 5 * s, 46 * s, cx + 5 * s, 57 * s], fill=skin)  # neck
    draw.ellipse([cx - 14 * s, 18 * s, cx + 14 * s, 50 * s], fill=skin)  # head
    draw.chord([cx - 15 * s, 15 * s, cx + 15 * s, 42 * s], 180, 360, fill=hair)
    for side in (-1, 1):
        draw.ellipse([cx + side * 6 * s - 2 * s, 31 * s, cx + side * 6 * s + 2 * s, 35 * s], fill=(40, 30, 30))
    draw.arc([cx - 6 * s, 36 * s, cx + 6 * s, 44 * s], 20, 160, fill=(150, 70, 70), width=s)
    for i in range(6):  # buttons
        draw.ellipse([cx - 1.5 * s, (75 + 9 * i) * s, cx + 1.5 * s, (78 + 9 * i) * s], fill=(230, 200, 120))
    image = image.filter(ImageFilter.GaussianBlur(0.6 * s)).resize((140, 226), Image.LANCZOS)
    return image


def save_gif(image, path):
    """GIF 89a, one frame, a 256-entry global palette whose entry 255 is transparent and unused."""
    indexed = image.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    palette = indexed.getpalette()[: 255 * 3]
    palette += [0] * (255 * 3 - len(palette)) + [255, 0, 255]
    indexed.putpalette(palette)
    assert max(indexed.getdata()) < 255
    indexed.save(path, format="GIF", transparency=255, optimize=False)


def portrait():
    photo = Image.fromarray(skimage.data.astronaut())
    crop = photo.crop((92, 0, 92 + 228, 363))  # 142:226 aspect, head and shoulders
    return crop.resize((142, 226), Image.LANCZOS)


def apple(size):
    """A glossy blue apple on transparency, drawn at 8x and reduced."""
    s = 8
    n = size * s
    image = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    body = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(body)
    d.ellipse([0.06 * n, 0.22 * n, 0.60 * n, 0.92 * n], fill=255)
    d.ellipse([0.40 * n, 0.22 * n, 0.94 * n, 0.92 * n], fill=255)
    d.ellipse([0.20 * n, 0.50 * n, 0.80 * n, 0.97 * n], fill=255)
    d.ellipse([0.44 * n, 0.16 * n, 0.56 * n, 0.32 * n], fill=0)  # the dip at the stem
    shade = Image.new("RGBA", (n, n))
    pixels = shade.load()
    for y in range(n):
        for x in range(n):
            dx, dy = (x - 0.38 * n) / n, (y - 0.40 * n) / n
            t = min(1.0, math.hypot(dx, dy) * 1.6)
            pixels[x, y] = lerp((90, 170, 255), (10, 40, 140), t) + (255,)
    image.paste(shade, (0, 0), body)
    gloss = Image.new("L", (n, n), 0)
    ImageDraw.Draw(gloss).ellipse([0.18 * n, 0.28 * n, 0.46 * n, 0.52 * n], fill=150)
    gloss = gloss.filter(ImageFilter.GaussianBlur(0.04 * n))
    image.paste(Image.new("RGBA", (n, n), (255, 255, 255, 255)), (0, 0),
                Image.fromarray(__import__("numpy").minimum(__import__("numpy").array(gloss), __import__("numpy").array(body))))
    d = ImageDraw.Draw(image)
    d.line([(0.50 * n, 0.26 * n), (0.54 * n, 0.06 * n)], fill=(70, 50, 40, 255), width=max(int(0.045 * n), 1))
    d.ellipse([0.56 * n, 0.04 * n, 0.82 * n, 0.16 * n], fill=(40, 110, 200, 255))  # leaf
    return image.resize((size, size), Image.LANCZOS)


def icon_entry(image):
    """A 32-bit DIB with alpha, bottom-up, then a 1-bit AND mask (set = transparent)."""
    w, h = image.size
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0)
    rgba = image.load()
    colours = bytearray()
    mask = bytearray()
    mask_stride = (w + 31) // 32 * 4
    for y in range(h - 1, -1, -1):
        row = bytearray(mask_stride)
        for x in range(w):
            r, g, b, a = rgba[x, y]
            colours += bytes((b, g, r, a))
            if a < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + colours + mask


def save_icon(path, sizes=(128, 64, 48, 32, 16)):
    entries = [icon_entry(apple(size)) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in zip(sizes, entries):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


def main():
    save_gif(standing_figure(), os.path.join(HERE, "figure.gif"))
    portrait().save(os.path.join(HERE, "portrait.jpg"), format="JPEG", quality=88, dpi=(96, 96),
                    optimize=False, progressive=False, subsampling=2)
    size = save_icon(os.path.join(HERE, "kelmora.ico"))
    assert size == 99678, size
    for size_px in (128, 64, 48, 32, 16):
        apple(size_px).save(os.path.join(HERE, "icons", f"kelmora-{size_px}.png"))


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    main()
