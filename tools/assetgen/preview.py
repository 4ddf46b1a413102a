"""Lays a skin's pictures out as the game window does, for a look at the result (not shipped)."""
import os
import sys

from PIL import Image

import look


def window(folder, palette):
    get = lambda n: Image.open(os.path.join(folder, n)).convert("RGB")
    W, H = look.WINDOW_W, look.WINDOW_H
    img = Image.new("RGB", (W, H), look.hexrgb(palette.colours["panel"]))
    img.paste(get("panel_top_left.bmp"), (0, 0))
    img.paste(get("panel_top_middle.bmp").resize((W - 186 - 466, 100)), (186, 0))
    img.paste(get("panel_top_right.bmp"), (W - 466, 0))
    img.paste(get("panel_buttons.bmp"), (0, 100))
    top = look.TOP_H
    fw = W - 46
    img.paste(get("bevel_lt.bmp"), (0, top)); img.paste(get("bevel_rt.bmp"), (W - 23, top))
    img.paste(get("bevel_top.bmp").resize((fw, 22)), (23, top))
    img.paste(get("bevel_left.bmp").resize((23, look.WORK_H)), (0, top + 22))
    img.paste(get("bevel_right.bmp").resize((23, look.WORK_H)), (W - 23, top + 22))
    img.paste(get("bevel_lb.bmp"), (0, H - 23)); img.paste(get("bevel_rb.bmp"), (W - 23, H - 23))
    img.paste(get("bevel_bottom.bmp").resize((fw, 23)), (23, H - 23))
    for i, name in enumerate(["settings", "myinfo", "about", "quit"]):
        img.paste(get(f"bt_{name}_{'active' if i == 1 else 'inactive'}.bmp"), (16 + 114 * i, 100))
    x = W - 466 + 80
    for name, w in (("back", 134), ("refresh", 96), ("next", 128)):
        img.paste(get(f"bt_{name}_{'pushed' if name == 'next' else 'inactive'}.bmp"), (x, 77)); x += w + 6
    for i, name in enumerate(["minimize", "maximize", "close"]):
        img.paste(get(f"bt_{name}_inactive.bmp"), (W - 60 + 19 * i, 2))
    img.paste(get("timer.bmp"), (W - 466 + 16, 30))
    img.paste(get("panel_title_left.bmp"), (300, top + 22))
    img.paste(get("panel_title_middle.bmp"), (314, top + 22))
    img.paste(get("panel_title_right.bmp"), (647, top + 22))
    img.paste(get("bt_send_inactive.bmp"), (W - 23 - 70 - 270, H - 23 - 28))
    img.paste(get("bt_send_disabled.bmp"), (W - 23 - 70 - 190, H - 23 - 28))
    img.paste(get("bt_send_mask.bmp"), (W - 23 - 70 - 110, H - 23 - 28))
    img.paste(get("logo.bmp"), (60, 300))
    return img


if __name__ == "__main__":
    # usage: preview.py ASSETS-DIR OUT-DIR
    assets, out = sys.argv[1], sys.argv[2]
    for p in look.SKINS:
        picture = window(os.path.join(assets, "skins", "src", p.name), p)
        picture.save(os.path.join(out, f"preview_{p.name}.png"))
