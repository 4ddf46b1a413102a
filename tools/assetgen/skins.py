"""Skin packages' raw files: OUT/skins/<Name>/ with the 61 bitmaps and logo.bmp, and <Name>.ini."""
import os
import sys

import look


def colour_file(palette):
    lines = ["[COLOURS]"] + [f"{k}={v}" for k, v in palette.colours.items()]
    return "\r\n".join(lines) + "\r\n"


def main(out_dir):
    for palette in look.SKINS:
        # The built-in look is drawn with the Classic pictures and the default secondary text colour.
        texts = [palette.colours["text2"]] + (["#6E6E6E"] if palette is look.CLASSIC else [])
        look.check_contrast(palette, texts)
        folder = os.path.join(out_dir, "skins", palette.name)
        os.makedirs(folder, exist_ok=True)
        names = []
        for name, picture in look.skin_pictures(palette):
            picture.save(os.path.join(folder, name), format="BMP")
            names.append(name)
        with open(os.path.join(folder, "entries.txt"), "w") as f:
            f.write("\n".join(names) + "\n")
        with open(os.path.join(out_dir, "skins", palette.name + ".ini"), "w", newline="") as f:
            f.write(colour_file(palette))


if __name__ == "__main__":
    main(sys.argv[1])
