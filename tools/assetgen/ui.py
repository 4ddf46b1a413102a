"""The built-in look as PNG files plus the Qt resource file that lists them (OUT/ui/)."""
import math
import os
import sys

from PIL import Image, ImageDraw

import look
from look import CLASSIC as P, mix, supersampled


def star(d, cx, cy, r_out, r_in, fill, outline, s):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = r_out if i % 2 == 0 else r_in
        pts.append(((cx + r * math.cos(a)) * s, (cy + r * math.sin(a)) * s))
    d.polygon(pts, fill=fill, outline=outline)


def rank(index):
    """Rank pictures 16 x 16: sprout, bronze, silver and gold stars, crown, trophy."""
    def paint(d, s):
        dark = (60, 50, 30)
        if index == 0:
            d.line([8 * s, 15 * s, 8 * s, 7 * s], fill=(60, 120, 40), width=2 * s)
            d.ellipse([2 * s, 3 * s, 8 * s, 9 * s], fill=(110, 190, 70), outline=(50, 110, 40))
            d.ellipse([8 * s, 1 * s, 14 * s, 7 * s], fill=(130, 210, 80), outline=(50, 110, 40))
        elif index in (1, 2, 3):
            colour = [(205, 127, 50), (200, 204, 212), (240, 190, 40)][index - 1]
            if index >= 2:
                d.ellipse([0, 0, 16 * s - 1, 16 * s - 1], outline=mix(colour, dark, 0.4), width=s)
            star(d, 8, 8.5, 7, 3, colour, mix(colour, dark, 0.5), s)
        elif index == 4:
            gold, edge = (240, 190, 40), (130, 90, 20)
            d.polygon([(1 * s, 5 * s), (4 * s, 9 * s), (8 * s, 3 * s), (12 * s, 9 * s), (15 * s, 5 * s),
                       (14 * s, 13 * s), (2 * s, 13 * s)], fill=gold, outline=edge)
            for x in (1, 8, 15):
                d.ellipse([(x - 1.5) * s, 2 * s, (x + 1.5) * s, 5 * s], fill=(220, 40, 60))
            d.rectangle([2 * s, 13 * s, 14 * s, 15 * s], fill=edge)
        else:
            gold, edge = (250, 200, 50), (140, 90, 10)
            d.pieslice([3 * s, -4 * s, 13 * s, 10 * s], 0, 180, fill=gold, outline=edge)
            d.arc([0, 1 * s, 5 * s, 7 * s], 90, 270, fill=edge, width=s)
            d.arc([11 * s, 1 * s, 16 * s, 7 * s], 270, 90, fill=edge, width=s)
            d.rectangle([7 * s, 10 * s, 9 * s, 13 * s], fill=edge)
            d.rectangle([4 * s, 13 * s, 12 * s, 15 * s], fill=(200, 30, 40), outline=edge)
    return supersampled((16, 16), paint)


def van():
    """The update page's hopping picture (102 x 40): a little delivery van bringing the new version."""
    def paint(d, s):
        body, edge = P.accent, (90, 70, 20)
        d.rounded_rectangle([2 * s, 4 * s, 70 * s, 32 * s], radius=4 * s, fill=body, outline=edge,
                            width=s)
        d.polygon([(70 * s, 12 * s), (88 * s, 12 * s), (99 * s, 22 * s), (99 * s, 32 * s),
                   (70 * s, 32 * s)], fill=mix(body, (255, 255, 255), 0.2), outline=edge)
        d.polygon([(74 * s, 15 * s), (86 * s, 15 * s), (94 * s, 22 * s), (74 * s, 22 * s)],
                  fill=(170, 215, 240), outline=edge)
        look.centred_text(d, (2 * s, 4 * s, 70 * s, 32 * s), "NEW!", 14 * s, (120, 40, 20))
        for cx in (20, 82):
            d.ellipse([(cx - 7) * s, 26 * s, (cx + 7) * s, 40 * s - 1], fill=(40, 40, 46))
            d.ellipse([(cx - 3) * s, 30 * s, (cx + 3) * s, 36 * s], fill=(190, 190, 196))
    return supersampled((102, 40), paint)


def small(kind):
    """The three 21 x 20 pictures the update animation reveals one by one."""
    def paint(d, s):
        if kind == "download":
            d.ellipse([0, 0, 21 * s - 1, 20 * s - 1], fill=(60, 140, 220), outline=(20, 60, 120))
            d.polygon([(7 * s, 4 * s), (14 * s, 4 * s), (14 * s, 10 * s), (17 * s, 10 * s), (10.5 * s, 16 * s),
                       (4 * s, 10 * s), (7 * s, 10 * s)], fill=(255, 255, 255))
        elif kind == "star":
            star(d, 10.5, 10.5, 9.5, 4, P.accent, (120, 90, 20), s)
        else:
            d.ellipse([0, 0, 21 * s - 1, 20 * s - 1], fill=(70, 170, 80), outline=(30, 90, 40))
            d.line([5 * s, 10 * s, 9 * s, 14 * s, 16 * s, 5 * s], fill=(255, 255, 255), width=3 * s)
    return supersampled((21, 20), paint)


def warning():
    def paint(d, s):
        d.polygon([(24 * s, 2 * s), (46 * s, 44 * s), (2 * s, 44 * s)], fill=P.accent, outline=(90, 60, 10))
        d.rectangle([22 * s, 14 * s, 26 * s, 32 * s], fill=(40, 30, 10))
        d.ellipse([22 * s, 35 * s, 26 * s, 39 * s], fill=(40, 30, 10))
    return supersampled((48, 48), paint)


def road():
    def paint(d, s):
        d.rectangle([0, 4 * s, 400 * s, 12 * s], fill=(110, 110, 116))
        for x in range(6, 400, 24):
            d.rectangle([x * s, 7 * s, (x + 12) * s, 9 * s], fill=(245, 245, 240))
    return supersampled((400, 12), paint)


def paperclip():
    def paint(d, s):
        c = (90, 96, 110)
        d.rounded_rectangle([4 * s, 1 * s, 12 * s, 15 * s], radius=4 * s, outline=c, width=s)
        d.rounded_rectangle([6 * s, 3 * s, 10 * s, 12 * s], radius=2 * s, outline=c, width=s)
    return supersampled((16, 16), paint)


def logon_title():
    img = look.gradient((456, 64), P.title_top, P.title_bottom)
    look.paste_rgba(img, look.mark((64, 56), P), (10, 4))
    d = ImageDraw.Draw(img)
    d.text((86, 8), "Wimblo", font=look.font(26), fill=P.title_text)
    d.text((88, 40), "Multiplayer Game", font=look.font(12, bold=False), fill=P.title_text)
    d.line([(0, 63), (455, 63)], fill=P.frame_dark)
    return img


def pictures():
    out = []
    for name, picture in look.skin_pictures(P):
        stem = name[:-4]
        out.append((("program" if stem == "logo" else stem) + ".png", picture))
    for size in (16, 32, 64, 256):
        out.append((f"icon_{size}.png", look.mark((size, size), P)))
    for i in range(6):
        out.append((f"rank_{i}.png", rank(i)))
    out += [("update_image1.png", small("check")), ("update_image2.png", van()),
            ("update_image3.png", warning()), ("update_image4.png", road()),
            ("update_image5.png", small("star")), ("update_image6.png", small("download")),
            ("paperclip.png", paperclip()), ("logon_title.png", logon_title())]
    return out


def main(out_dir):
    folder = os.path.join(out_dir, "ui")
    os.makedirs(folder, exist_ok=True)
    names = []
    for name, picture in pictures():
        picture.save(os.path.join(folder, name), format="PNG", optimize=True)
        names.append(name)
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/ui">']
    lines += [f"    <file>{n}</file>" for n in sorted(names)]
    lines += ["</qresource>", "</RCC>"]
    with open(os.path.join(folder, "ui.qrc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
