"""The client's look: title pictures, frame bevels, skinned-button glyphs, timer and logo.

One drawing per picture, parameterised by a palette. The same drawings make the skin packages'
bitmaps (BMP) and the built-in look that the client compiles in as Qt resources (PNG).
"""
from dataclasses import dataclass

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Sizes the game window's layout gives each picture (designed client size 890 x 634).
WINDOW_W, WINDOW_H, TOP_H = 890, 634, 115
FRAME_LEFT = FRAME_RIGHT = 23
FRAME_TOP, FRAME_BOTTOM = 22, 23
WORK_H = WINDOW_H - TOP_H - FRAME_TOP - FRAME_BOTTOM
BUTTONS = [  # name, size, label or glyph
    ("back", (134, 24), "Back"), ("refresh", (96, 24), "Refresh"), ("next", (128, 24), "Next"),
    ("settings", (115, 16), "Settings"), ("myinfo", (115, 16), "My info"),
    ("about", (115, 16), "About"), ("quit", (115, 16), "Quit"),
    ("minimize", (18, 15), "glyph:min"), ("maximize", (18, 15), "glyph:max"),
    ("close", (18, 15), "glyph:close"),
]
SEND = ("send", (70, 28), "Send")
STATES = ["active", "inactive", "pushed", "mask"]


@dataclass
class Palette:
    name: str
    title_top: tuple
    title_bottom: tuple
    strip_top: tuple
    strip_bottom: tuple
    frame: tuple
    frame_light: tuple
    frame_dark: tuple
    work: tuple            # window background inside the frame
    accent: tuple
    accent2: tuple
    face_top: tuple
    face_bottom: tuple
    face_text: tuple
    hover_text: tuple
    title_text: tuple
    # skin colour file values
    colours: dict
    # where the title area stops carrying the title texts (y = 76) and its gradient turns to title_bottom
    title_mid: tuple = None
    # the captions title behind the skin's text colour, and its shine
    banner: tuple = None
    banner_shine: float = 0.35
    # the recess in the left title part behind the connection clock
    clock_well: tuple = None
    # how far a button under the mouse lightens its face
    hover_lift: float = 0.3


def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    draw = ImageDraw.Draw(img)
    for y in range(h):
        draw.line([(0, y), (w - 1, y)], fill=mix(top, bottom, y / max(1, h - 1)))
    return img


def gradient2(size, top, middle, bottom, split):
    """top to middle over the rows above split, middle to bottom below it."""
    w, h = size
    img = Image.new("RGB", size)
    draw = ImageDraw.Draw(img)
    for y in range(h):
        if y < split:
            colour = mix(top, middle, y / max(1, split - 1))
        else:
            colour = mix(middle, bottom, (y - split) / max(1, h - 1 - split))
        draw.line([(0, y), (w - 1, y)], fill=colour)
    return img


# The title texts end above this row; the navigation dock starts below it.
TITLE_SPLIT = 76


def title_gradient(size, p):
    return gradient2(size, p.title_top, p.title_mid or p.title_top, p.title_bottom, TITLE_SPLIT)


def font(px, bold=True):
    return ImageFont.truetype(FONT if bold else FONT_REGULAR, px)


def centred_text(draw, box, text, px, fill, offset=(0, 0)):
    f = font(px)
    l, t, r, b = draw.textbbox((0, 0), text, font=f)
    x = box[0] + (box[2] - box[0] - (r - l)) / 2 - l + offset[0]
    y = box[1] + (box[3] - box[1] - (b - t)) / 2 - t + offset[1]
    draw.text((round(x), round(y)), text, font=f, fill=fill)


def supersampled(size, paint, scale=4, background=(0, 0, 0, 0)):
    """Paints at `scale` times the size and shrinks, for smooth curves."""
    big = Image.new("RGBA", (size[0] * scale, size[1] * scale), background)
    paint(ImageDraw.Draw(big), scale)
    return big.resize(size, Image.LANCZOS)


# ---------------------------------------------------------------- the program's mark


def mark(size, p):
    """The Wimblo mark: a speech bubble holding a picture frame with a sun and a hill."""
    def paint(d, s):
        w, h = size[0] * s, size[1] * s
        pad = 2 * s
        d.rounded_rectangle([pad, pad, w - pad, h * 0.78], radius=h * 0.16, fill=p.accent,
                            outline=p.frame_dark, width=max(1, s))
        d.polygon([(w * 0.22, h * 0.74), (w * 0.2, h - pad), (w * 0.42, h * 0.74)], fill=p.accent,
                  outline=p.frame_dark)
        d.rectangle([w * 0.22, h * 0.70, w * 0.42, h * 0.76], fill=p.accent)
        fx0, fy0, fx1, fy1 = w * 0.18, h * 0.14, w * 0.82, h * 0.64
        d.rectangle([fx0, fy0, fx1, fy1], fill=(250, 250, 245), outline=p.frame_dark, width=max(1, s))
        d.ellipse([w * 0.58, h * 0.2, w * 0.72, h * 0.2 + w * 0.14], fill=p.accent2)
        d.polygon([(fx0 + s, fy1 - s), (w * 0.38, h * 0.34), (w * 0.55, fy1 - s)], fill=(90, 160, 90))
        d.polygon([(w * 0.45, fy1 - s), (w * 0.62, h * 0.44), (fx1 - s, fy1 - s)], fill=(60, 130, 80))
    return supersampled(size, paint)


def paste_rgba(base, img, at):
    base.paste(img, at, img)
    return base


# ---------------------------------------------------------------- title area


def title_left(p):
    img = title_gradient((186, 100), p)
    paste_rgba(img, mark((64, 56), p), (12, 8))
    d = ImageDraw.Draw(img)
    # the connection clock (73 x 28 at 8, 68) draws its text in the title text colour on this recess
    d.rectangle([8, 68, 80, 95], fill=p.clock_well or p.title_top)
    d.text((82, 16), "Wimblo", font=font(22), fill=p.title_text)
    d.text((84, 44), "caption game", font=font(10, bold=False), fill=p.title_text)
    d.line([(0, 99), (185, 99)], fill=p.frame_dark)
    return img


def title_middle(p):
    # Stretched sideways by the window: only vertical detail, so it stretches cleanly.
    img = title_gradient((238, 100), p)
    d = ImageDraw.Draw(img)
    for y, t in ((TITLE_SPLIT + 2, 0.25), (TITLE_SPLIT + 6, 0.15)):
        d.line([(0, y), (237, y)], fill=mix(p.title_bottom, p.accent, t))
    d.line([(0, 99), (237, 99)], fill=p.frame_dark)
    return img


def title_right(p):
    img = title_gradient((466, 100), p).convert("RGBA")
    d = ImageDraw.Draw(img)
    for y, t in ((TITLE_SPLIT + 2, 0.25), (TITLE_SPLIT + 6, 0.15)):
        d.line([(0, y), (465, y)], fill=mix(p.title_bottom, p.accent, t))

    def bubbles(dd, s):
        for cx, cy, r, t in ((300, 30, 22, 0.35), (340, 18, 12, 0.5), (372, 36, 16, 0.3),
                             (250, 44, 9, 0.45), (405, 20, 8, 0.55)):
            dd.ellipse([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s],
                       fill=mix(p.title_top, p.accent, t / 2) + (200,))
    paste_rgba(img, supersampled((466, 100), bubbles), (0, 0))
    # the dock behind the navigation buttons (they sit at y = 77)
    d.rounded_rectangle([70, 72, 465, 99], radius=8, fill=mix(p.title_bottom, p.frame_dark, 0.25),
                        outline=p.frame_dark)
    d.line([(0, 99), (465, 99)], fill=p.frame_dark)
    return img.convert("RGB")


def panel_buttons(p):
    img = gradient((WINDOW_W, 15), p.strip_top, p.strip_bottom)
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (WINDOW_W - 1, 0)], fill=p.frame_light)
    d.line([(0, 14), (WINDOW_W - 1, 14)], fill=p.frame_dark)
    return img


# ---------------------------------------------------------------- frame around the work area


def bevel(p, which):
    """The frame is a band of `frame` colour with a rounded, shaded inner edge towards the work area."""
    inner_w = WINDOW_W - FRAME_LEFT - FRAME_RIGHT
    sizes = {"lt": (FRAME_LEFT, FRAME_TOP), "rt": (FRAME_RIGHT, FRAME_TOP),
             "lb": (FRAME_LEFT, FRAME_BOTTOM), "rb": (FRAME_RIGHT, FRAME_BOTTOM),
             "top": (inner_w, FRAME_TOP), "bottom": (inner_w, FRAME_BOTTOM),
             "left": (FRAME_LEFT, WORK_H), "right": (FRAME_RIGHT, WORK_H)}
    size = sizes[which]
    # Paint the frame as if the whole window were there, then cut out this piece.
    w, h = size
    r = 6  # the curve ends where the corner piece ends, so the stretched strips stay straight
    full_w = {"lt": w * 2 + 40, "rt": w * 2 + 40, "lb": w * 2 + 40, "rb": w * 2 + 40,
              "top": w + 2 * FRAME_LEFT, "bottom": w + 2 * FRAME_LEFT,
              "left": 2 * w + 40, "right": 2 * w + 40}[which]
    full_h = {"top": FRAME_TOP + 40 + FRAME_BOTTOM, "bottom": FRAME_TOP + 40 + FRAME_BOTTOM,
              "left": h + FRAME_TOP + FRAME_BOTTOM, "right": h + FRAME_TOP + FRAME_BOTTOM}.get(
        which, FRAME_TOP + FRAME_BOTTOM + 40)
    def paint(d, s):
        d.rectangle([0, 0, full_w * s, full_h * s], fill=p.frame)
        x0, y0 = (FRAME_LEFT - 6) * s, (FRAME_TOP - 6) * s
        x1, y1 = (full_w - FRAME_RIGHT + 6) * s, (full_h - FRAME_BOTTOM + 6) * s
        d.rounded_rectangle([x0 - 2 * s, y0 - 2 * s, x1 + 2 * s, y1 + 2 * s], radius=(r + 2) * s,
                            fill=p.frame_light)
        d.rounded_rectangle([x0, y0, x1 + 2 * s, y1 + 2 * s], radius=r * s, fill=p.frame_dark)
        d.rounded_rectangle([x0 + s, y0 + s, x1, y1], radius=r * s, fill=p.work)
        # two dots of accent at the corners, like rivets
        for cx, cy in ((FRAME_LEFT // 2 - 1, FRAME_TOP // 2 - 1),
                       (full_w - FRAME_RIGHT // 2, FRAME_TOP // 2 - 1),
                       (FRAME_LEFT // 2 - 1, full_h - FRAME_BOTTOM // 2),
                       (full_w - FRAME_RIGHT // 2, full_h - FRAME_BOTTOM // 2)):
            d.ellipse([(cx - 3) * s, (cy - 3) * s, (cx + 3) * s, (cy + 3) * s], fill=p.accent,
                      outline=p.frame_dark)
    full = supersampled((full_w, full_h), paint, 4, background=p.frame + (255,)).convert("RGB")
    box = {"lt": (0, 0), "rt": (full_w - w, 0), "lb": (0, full_h - h), "rb": (full_w - w, full_h - h),
           "top": (FRAME_LEFT, 0), "bottom": (FRAME_LEFT, full_h - h), "left": (0, FRAME_TOP),
           "right": (full_w - w, FRAME_TOP)}[which]
    return full.crop((box[0], box[1], box[0] + w, box[1] + h))


# ---------------------------------------------------------------- captions title and timer


def panel_title(p, part):
    size = {"left": (14, 26), "middle": (333, 26), "right": (14, 26)}[part]
    full_w = 361

    def paint(d, s):
        d.rounded_rectangle([0, 0, full_w * s - 1, 26 * s - 1], radius=12 * s, fill=p.frame_dark)
        banner = p.banner or p.accent
        d.rounded_rectangle([s, s, full_w * s - 1 - s, 25 * s - 1], radius=11 * s, fill=banner)
        d.rounded_rectangle([2 * s, 2 * s, full_w * s - 1 - 2 * s, 13 * s], radius=10 * s,
                            fill=mix(banner, (255, 255, 255), p.banner_shine))
    full = supersampled((full_w, 26), paint, 4, background=p.work + (255,)).convert("RGB")
    x = {"left": 0, "middle": 14, "right": full_w - 14}[part]
    return full.crop((x, 0, x + size[0], 26))


def timer(p):
    def paint(d, s):
        d.rounded_rectangle([0, 0, 50 * s - 1, 36 * s - 1], radius=7 * s, fill=p.frame_dark)
        d.rounded_rectangle([s, s, 50 * s - 1 - s, 35 * s - 1], radius=6 * s, fill=p.face_top)
        # a small clock face on the left, the digit window on the right
        d.ellipse([4 * s, 10 * s, 18 * s, 24 * s], fill=(250, 250, 245), outline=p.frame_dark,
                  width=s)
        d.line([11 * s, 17 * s, 11 * s, 12 * s], fill=p.frame_dark, width=s)
        d.line([11 * s, 17 * s, 15 * s, 17 * s], fill=p.frame_dark, width=s)
        d.rectangle([21 * s, 8 * s, 46 * s, 27 * s], fill=hexrgb("#B9B8B6"), outline=p.frame_dark,
                    width=s)
    return supersampled((50, 36), paint, 4, background=p.title_bottom + (255,)).convert("RGB")


# ---------------------------------------------------------------- skinned buttons


def button_shape(size):
    w, h = size
    return min(h // 2, 8) if w > 30 else 3


def button(p, size, label, state, base=None):
    """One glyph of a skinned button. The mask is black where the button is and white around it."""
    w, h = size
    radius = button_shape(size)
    if state == "mask":
        def paint_mask(d, s):
            d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=radius * s, fill=(0, 0, 0, 255))
        m = supersampled(size, paint_mask, 4, background=(255, 255, 255, 255)).convert("L")
        return m.point(lambda v: 0 if v < 128 else 255).convert("RGB")
    top, bottom, text = p.face_top, p.face_bottom, p.face_text
    offset = (0, 0)
    if state == "active":
        top, bottom = mix(p.face_top, (255, 255, 255), p.hover_lift), mix(p.face_bottom, p.accent, 0.35)
        text = p.hover_text
    elif state == "pushed":
        top, bottom = mix(p.face_bottom, p.frame_dark, 0.2), mix(p.face_top, p.frame_dark, 0.1)
        offset = (1, 1)
    elif state == "disabled":
        grey = mix(p.face_top, (128, 128, 128), 0.5)
        top, bottom, text = grey, mix(grey, p.face_bottom, 0.3), mix(grey, (255, 255, 255), 0.4)
    face = gradient(size, top, bottom)

    def paint(d, s):
        d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=radius * s, fill=p.frame_dark)
        d.rounded_rectangle([s, s, w * s - 1 - s, h * s - 1 - s], radius=max(1, radius - 1) * s,
                            fill=(0, 0, 0, 0))
    outline = supersampled(size, paint, 4, background=(0, 0, 0, 0))
    img = Image.new("RGB", size, base or p.title_bottom)
    inner = Image.new("L", size, 0)
    ImageDraw.Draw(inner).rounded_rectangle([1, 1, w - 2, h - 2], radius=max(1, radius - 1), fill=255)
    img.paste(face, (0, 0), inner)
    img.paste(outline, (0, 0), outline)
    d = ImageDraw.Draw(img)
    if label.startswith("glyph:"):
        glyph(d, size, label[6:], text, offset)
    else:
        centred_text(d, (0, 0, w, h), label, 12 if h >= 24 else 10, text, offset)
    return img


def glyph(d, size, kind, colour, offset):
    w, h = size
    ox, oy = offset
    if kind == "min":
        d.rectangle([5 + ox, h - 5 + oy, w - 6 + ox, h - 4 + oy], fill=colour)
    elif kind == "max":
        d.rectangle([5 + ox, 3 + oy, w - 6 + ox, h - 4 + oy], outline=colour)
        d.line([5 + ox, 4 + oy, w - 6 + ox, 4 + oy], fill=colour)
    else:
        d.line([5 + ox, 3 + oy, w - 6 + ox, h - 4 + oy], fill=colour, width=2)
        d.line([w - 6 + ox, 3 + oy, 5 + ox, h - 4 + oy], fill=colour, width=2)


def button_base(p, name):
    """The colour behind a button: the strip, the title area or the work area."""
    if name in ("settings", "myinfo", "about", "quit"):
        return mix(p.strip_top, p.strip_bottom, 0.5)
    if name == "send":
        return hexrgb(p.colours["panel"])
    if name in ("back", "refresh", "next"):
        return mix(p.title_bottom, p.frame_dark, 0.25)
    return p.title_top


# ---------------------------------------------------------------- the 61 skin entries + logo


def skin_pictures(p):
    """(entry name, picture) in the skin loader's order, then "logo.bmp"."""
    out = [("panel_top_left.bmp", title_left(p)), ("panel_top_middle.bmp", title_middle(p)),
           ("panel_top_right.bmp", title_right(p)), ("panel_buttons.bmp", panel_buttons(p))]
    for which in ("lt", "rt", "lb", "rb", "top", "bottom", "left", "right"):
        out.append((f"bevel_{which}.bmp", bevel(p, which)))
    for part in ("left", "middle", "right"):
        out.append((f"panel_title_{part}.bmp", panel_title(p, part)))
    out.append(("timer.bmp", timer(p)))
    for name, size, label in BUTTONS:
        for state in STATES:
            out.append((f"bt_{name}_{state}.bmp", button(p, size, label, state, button_base(p, name))))
    name, size, label = SEND
    for state in STATES + ["disabled"]:
        out.append((f"bt_{name}_{state}.bmp", button(p, size, label, state, button_base(p, name))))
    out.append(("logo.bmp", logo(p)))
    return out


def logo(p):
    img = gradient((80, 60), p.title_top, p.title_bottom)
    return paste_rgba(img, mark((80, 60), p), (0, 0))


# ---------------------------------------------------------------- contrast of the texts


def luminance(colour):
    def channel(v):
        c = v / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = colour[:3]
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


READABLE = 4.5


def check_contrast(p, title_texts):
    """Every text the pictures carry or sit under keeps READABLE contrast: the title texts (the client
    draws them in title_texts over the title area, rows 10 to 74, and the clock on its recess), the
    captions title in the skin's text colour, and the buttons' labels in each state but disabled."""
    problems = []

    def need(what, text, background):
        ratio = contrast(text, background)
        if ratio < READABLE:
            problems.append(f"{p.name}: {what}: {ratio:.2f}:1")

    title = title_gradient((1, 100), p)
    for text in title_texts:
        for y in range(10, 75):
            need(f"title text {text} at row {y}", hexrgb(text), title.getpixel((0, y)))
        need(f"clock text {text}", hexrgb(text), p.clock_well or p.title_top)
    banner = p.banner or p.accent
    for background in (banner, mix(banner, (255, 255, 255), p.banner_shine)):
        need("captions title", hexrgb(p.colours["text"]), background)
    faces = {"inactive": (p.face_top, p.face_bottom, p.face_text),
             "active": (mix(p.face_top, (255, 255, 255), p.hover_lift),
                        mix(p.face_bottom, p.accent, 0.35), p.hover_text),
             "pushed": (mix(p.face_bottom, p.frame_dark, 0.2), mix(p.face_top, p.frame_dark, 0.1),
                        p.face_text)}
    for state, (top, bottom, text) in faces.items():
        for background in (top, bottom):
            need(f"{state} button label", text, background)
    if problems:
        raise SystemExit("contrast below 4.5:1\n" + "\n".join(problems))


CLASSIC = Palette(
    name="Classic",
    title_top=(253, 253, 251), title_mid=(246, 245, 242), title_bottom=(214, 211, 203),
    clock_well=(250, 249, 247),
    strip_top=(120, 132, 156), strip_bottom=(78, 88, 110),
    frame=(196, 194, 190), frame_light=(236, 235, 232), frame_dark=(96, 98, 106),
    work=hexrgb("#EEEDED"), accent=hexrgb("#E4B424"), accent2=(232, 96, 52),
    face_top=(250, 249, 246), face_bottom=(214, 212, 206), face_text=(52, 56, 70),
    hover_text=(20, 24, 40), title_text=(70, 72, 84),
    # The default colours but two: the secondary text dark enough for the panel (group captions) and
    # the dark panel dark enough for the content-coloured text on it (the picture's placeholder).
    colours={"panel": "#D4D2D1", "dkpanel": "#5F6368", "content": "#EEEDED", "text": "#000000",
             "text2": "#555555", "winner": "#FFFFDD"})

MIDNIGHT = Palette(
    name="Midnight",
    title_top=(44, 52, 74), title_mid=(30, 35, 51), title_bottom=(20, 24, 36),
    clock_well=(16, 19, 28), banner=(16, 84, 92), banner_shine=0.1, hover_lift=0.1,
    strip_top=(30, 110, 120), strip_bottom=(14, 60, 70),
    frame=(34, 38, 52), frame_light=(70, 80, 104), frame_dark=(8, 10, 16),
    work=hexrgb("#1F2430"), accent=(63, 193, 201), accent2=(250, 200, 90),
    face_top=(62, 72, 98), face_bottom=(32, 38, 54), face_text=(214, 224, 240),
    hover_text=(255, 255, 255), title_text=(200, 220, 235),
    # The dark panel is the light one here: the picture's placeholder shows the (dark) content colour
    # on it.
    colours={"panel": "#2A3040", "dkpanel": "#8E9AB4", "content": "#1F2430", "text": "#E6E9F0",
             "text2": "#A8B4CC", "winner": "#3D3A1E"})

SKINS = [CLASSIC, MIDNIGHT]
