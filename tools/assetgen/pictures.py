"""Round pictures for the reference server: twelve small scenes worth a caption (OUT/pictures/)."""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

W, H, S = 480, 360, 2   # drawn at twice the size, then shrunk


class Canvas:
    def __init__(self, top, bottom):
        self.img = Image.new("RGB", (W * S, H * S))
        self.d = ImageDraw.Draw(self.img)
        for y in range(H * S):
            t = y / (H * S - 1)
            self.d.line([(0, y), (W * S, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))

    def _box(self, box):
        return [v * S for v in box]

    def ellipse(self, box, fill, outline=None, width=1):
        self.d.ellipse(self._box(box), fill=fill, outline=outline, width=width * S)

    def rect(self, box, fill, outline=None, width=1, radius=0):
        if radius:
            self.d.rounded_rectangle(self._box(box), radius=radius * S, fill=fill, outline=outline,
                                     width=width * S)
        else:
            self.d.rectangle(self._box(box), fill=fill, outline=outline, width=width * S)

    def poly(self, points, fill, outline=None):
        self.d.polygon([(x * S, y * S) for x, y in points], fill=fill, outline=outline)

    def line(self, points, fill, width=2):
        self.d.line([(x * S, y * S) for x, y in points], fill=fill, width=width * S, joint="curve")

    def arc(self, box, start, end, fill, width=2):
        self.d.arc(self._box(box), start, end, fill=fill, width=width * S)

    def circle(self, cx, cy, r, fill, outline=None, width=1):
        self.ellipse([cx - r, cy - r, cx + r, cy + r], fill, outline, width)

    def result(self):
        return self.img.resize((W, H), Image.LANCZOS)


INK = (40, 36, 40)


def ground(c, y, colour, rng, bumps=True):
    pts = [(0, H)]
    for x in range(0, W + 20, 20):
        pts.append((x, y + (rng.uniform(-6, 6) if bumps else 0)))
    pts.append((W, H))
    c.poly(pts, colour)


def cloud(c, x, y, k=1.0):
    for dx, dy, r in ((0, 0, 22), (24, -10, 26), (50, 0, 20), (26, 8, 22)):
        c.circle(x + dx * k, y + dy * k, r * k, (250, 250, 252))


def sun(c, x, y, r=30):
    for i in range(12):
        a = i * math.pi / 6
        c.line([(x + math.cos(a) * (r + 6), y + math.sin(a) * (r + 6)),
                (x + math.cos(a) * (r + 18), y + math.sin(a) * (r + 18))], (250, 200, 60), 4)
    c.circle(x, y, r, (255, 214, 70))


def eyes(c, x, y, gap=10, r=5, look=(1, 0)):
    for ex in (x - gap, x + gap):
        c.circle(ex, y, r, (255, 255, 255), INK)
        c.circle(ex + look[0] * r * 0.4, y + look[1] * r * 0.4, r * 0.5, INK)


def beach(rng):
    c = Canvas((120, 190, 240), (250, 210, 170))
    sun(c, 390, 80)
    c.rect([0, 220, W, 260], (40, 120, 190))
    for x in range(0, W, 30):
        c.arc([x, 225, x + 30, 240], 200, 340, (200, 230, 250), 2)
    ground(c, 255, (240, 215, 150), rng, bumps=False)
    c.line([(120, 300), (130, 220), (150, 150)], (130, 90, 50), 10)
    for a in (-150, -110, -60, -20, 20):
        r = math.radians(a)
        c.line([(150, 150), (150 + 70 * math.cos(r), 150 + 40 * math.sin(r) + 25)], (50, 150, 60), 8)
    c.rect([300, 290, 380, 300], (220, 60, 60), radius=4)   # a towel
    c.circle(340, 284, 10, (250, 220, 180))                  # someone sunbathing under a hat
    c.ellipse([322, 270, 358, 282], (240, 200, 60))
    return c


def mountain_lake(rng):
    c = Canvas((150, 200, 240), (230, 240, 250))
    c.poly([(0, 240), (120, 90), (230, 240)], (120, 130, 150))
    c.poly([(90, 128), (120, 90), (150, 128), (130, 120), (112, 132)], (250, 250, 255))
    c.poly([(150, 240), (300, 60), (460, 240)], (100, 110, 135))
    c.poly([(262, 106), (300, 60), (338, 106), (316, 98), (296, 112), (280, 100)], (250, 250, 255))
    c.rect([0, 240, W, H], (60, 120, 170))
    for y in range(250, H, 14):
        c.line([(rng.uniform(0, 300), y), (rng.uniform(320, 480), y)], (110, 170, 210), 1)
    c.rect([330, 200, 400, 245], (150, 90, 50))
    c.poly([(320, 205), (365, 170), (410, 205)], (170, 50, 40))
    c.rect([356, 220, 372, 245], (80, 50, 30))
    c.rect([380, 168, 388, 190], (90, 90, 90))
    for i in range(4):
        c.circle(386 + i * 6, 160 - i * 12, 5 + i * 2, (220, 220, 225))
    for x in range(20, 320, 40):
        c.poly([(x, 245), (x + 12, 205), (x + 24, 245)], (40, 100, 60))
    return c


def robot_city(rng):
    c = Canvas((255, 170, 120), (120, 80, 150))
    for i, x in enumerate(range(0, W, 60)):
        h = rng.integers(90, 220)
        c.rect([x, H - h - 40, x + 52, H], (70 + i * 5, 60, 100))
        for wy in range(int(H - h - 30), H - 50, 22):
            for wx in (x + 8, x + 30):
                if rng.random() < 0.6:
                    c.rect([wx, wy, wx + 12, wy + 12], (255, 230, 120))
    c.rect([0, H - 40, W, H], (60, 60, 70))
    # the robot
    c.rect([200, 170, 280, 270], (190, 200, 210), INK, 2, radius=10)
    c.rect([210, 110, 270, 165], (200, 210, 220), INK, 2, radius=8)
    c.line([(240, 110), (240, 92)], INK, 3)
    c.circle(240, 88, 6, (240, 60, 60))
    eyes(c, 240, 135, 14, 8, (0, 0))
    c.arc([222, 140, 258, 158], 20, 160, INK, 3)
    c.line([(200, 190), (160, 150), (150, 110)], (160, 170, 180), 10)   # waving arm
    c.circle(150, 104, 10, (160, 170, 180), INK)
    c.line([(280, 190), (310, 240)], (160, 170, 180), 10)
    c.rect([212, 270, 232, 320], (150, 160, 170), INK)
    c.rect([248, 270, 268, 320], (150, 160, 170), INK)
    c.rect([224, 190, 256, 220], (90, 200, 230), INK, 2)
    return c


def cat_fishbowl(rng):
    c = Canvas((250, 235, 210), (230, 210, 180))
    c.rect([0, 250, W, H], (150, 100, 60))
    c.ellipse([270, 140, 400, 260], (190, 225, 250), (90, 120, 150), 3)
    c.rect([280, 190, 390, 250], (120, 180, 230))
    c.ellipse([310, 195, 350, 220], (250, 140, 40))
    c.poly([(350, 207), (368, 195), (368, 220)], (250, 140, 40))
    c.circle(320, 203, 3, INK)
    # the cat, staring
    c.ellipse([60, 170, 210, 290], (120, 120, 130), INK, 2)
    c.circle(180, 160, 50, (130, 130, 140), INK, 2)
    c.poly([(140, 130), (148, 90), (170, 118)], (130, 130, 140), INK)
    c.poly([(190, 115), (215, 88), (222, 128)], (130, 130, 140), INK)
    eyes(c, 185, 155, 16, 10, (1, 0.2))
    c.poly([(200, 172), (210, 172), (205, 178)], (240, 140, 160))
    for dy in (-4, 4):
        c.line([(215, 176 + dy), (255, 170 + dy * 2)], INK, 1)
    c.line([(70, 270), (30, 250), (20, 200)], (120, 120, 130), 12)
    return c


def snowman_rain(rng):
    c = Canvas((110, 120, 140), (170, 180, 190))
    for x in range(40, W, 110):
        cloud(c, x, 50, 1.2)
    for _ in range(160):
        x, y = rng.uniform(0, W), rng.uniform(60, H)
        c.line([(x, y), (x - 4, y + 14)], (200, 210, 230), 1)
    ground(c, 290, (235, 240, 245), rng)
    c.circle(240, 250, 55, (250, 250, 255), (150, 160, 170), 2)
    c.circle(240, 170, 38, (250, 250, 255), (150, 160, 170), 2)
    c.circle(240, 112, 28, (250, 250, 255), (150, 160, 170), 2)
    eyes(c, 240, 106, 10, 4, (0, 0))
    c.poly([(240, 114), (270, 118), (240, 122)], (250, 130, 40))
    c.arc([226, 116, 254, 134], 200, 340, INK, 2)      # a frown
    c.line([(258, 80), (300, 40)], (70, 50, 40), 3)    # holding a tiny umbrella, too small
    c.poly([(284, 48), (300, 30), (318, 46), (300, 42)], (220, 50, 60))
    c.line([(205, 165), (160, 140)], (100, 70, 40), 4)
    c.line([(275, 165), (290, 90), (258, 80)], (100, 70, 40), 4)
    return c


def rocket_backyard(rng):
    c = Canvas((20, 30, 70), (90, 70, 130))
    for _ in range(60):
        c.circle(rng.uniform(0, W), rng.uniform(0, 220), rng.uniform(0.6, 1.8), (255, 255, 230))
    c.circle(80, 70, 26, (240, 240, 220))
    ground(c, 290, (50, 90, 50), rng)
    c.rect([20, 250, 470, 258], (120, 90, 60))
    for x in range(24, 470, 18):
        c.rect([x, 230, x + 8, 290], (140, 110, 70))
    c.poly([(250, 40), (280, 100), (280, 220), (220, 220), (220, 100)], (235, 235, 240), INK)
    c.circle(250, 130, 14, (120, 200, 240), INK, 2)
    c.poly([(220, 180), (195, 230), (220, 220)], (220, 60, 60), INK)
    c.poly([(280, 180), (305, 230), (280, 220)], (220, 60, 60), INK)
    for i, colour in enumerate([(255, 240, 120), (255, 170, 60), (240, 90, 40)]):
        c.poly([(228 + i * 4, 222), (250, 300 - i * 18), (272 - i * 4, 222)], colour)
    c.circle(380, 300, 14, (250, 220, 190))            # a surprised neighbour
    eyes(c, 380, 296, 5, 3, (-1, -1))
    c.circle(380, 306, 3, INK)
    c.rect([368, 314, 392, 350], (80, 120, 200))
    return c


def penguin_surf(rng):
    c = Canvas((100, 190, 240), (190, 230, 250))
    sun(c, 80, 70, 26)
    c.rect([0, 200, W, H], (30, 110, 180))
    pts = [(0, 260)] + [(x, 240 - 90 * math.exp(-((x - 330) / 80) ** 2) + 8 * math.sin(x / 17))
                        for x in range(0, W + 10, 10)] + [(W, H), (0, H)]
    c.poly(pts, (40, 140, 200))
    for x in range(260, 420, 12):
        c.circle(x, 150 + 40 * ((x - 340) / 80) ** 2 + rng.uniform(-3, 3), 6, (240, 250, 255))
    c.poly([(150, 260), (290, 238), (300, 246), (160, 270)], (250, 200, 60), INK)
    c.ellipse([200, 160, 250, 245], (30, 30, 40))
    c.ellipse([210, 178, 242, 240], (250, 250, 250))
    c.circle(225, 160, 20, (30, 30, 40))
    eyes(c, 225, 156, 7, 4, (1, 0))
    c.poly([(232, 164), (250, 168), (232, 172)], (250, 150, 40))
    c.line([(205, 190), (178, 170)], (30, 30, 40), 7)
    c.line([(245, 190), (275, 175)], (30, 30, 40), 7)
    c.rect([210, 148, 242, 154], (240, 70, 90))         # sunglasses? a headband.
    return c


def giant_sunflower(rng):
    c = Canvas((140, 200, 250), (220, 240, 250))
    cloud(c, 60, 60)
    ground(c, 280, (90, 170, 70), rng)
    c.rect([60, 200, 200, 285], (240, 230, 210), INK, 2)
    c.poly([(50, 205), (130, 150), (210, 205)], (180, 70, 50), INK)
    c.rect([115, 240, 140, 285], (120, 80, 50), INK)
    c.rect([75, 215, 100, 238], (170, 215, 240), INK)
    c.line([(330, 300), (325, 200), (335, 90)], (60, 140, 50), 10)
    c.ellipse([330, 180, 380, 205], (70, 160, 60))
    for i in range(16):
        a = i * math.pi / 8
        c.ellipse([335 + 48 * math.cos(a) - 16, 70 + 48 * math.sin(a) - 16,
                   335 + 48 * math.cos(a) + 16, 70 + 48 * math.sin(a) + 16], (255, 210, 40))
    c.circle(335, 70, 34, (120, 70, 30))
    for _ in range(40):
        a, r = rng.uniform(0, 2 * math.pi), rng.uniform(0, 30)
        c.circle(335 + r * math.cos(a), 70 + r * math.sin(a), 2, (80, 45, 20))
    c.circle(160, 300, 8, (250, 220, 190))               # a gardener looking up
    c.line([(160, 308), (160, 335)], INK, 3)
    return c


def dino_bus_stop(rng):
    c = Canvas((200, 220, 240), (240, 240, 235))
    c.rect([0, 290, W, H], (120, 120, 125))
    c.rect([0, 280, W, 292], (190, 190, 185))
    c.rect([40, 140, 46, 290], (90, 90, 100))
    c.circle(43, 130, 16, (40, 120, 200), INK)
    c.rect([60, 190, 200, 196], (120, 120, 130))
    c.rect([64, 196, 70, 280], (120, 120, 130))
    c.rect([190, 196, 196, 280], (120, 120, 130))
    c.rect([80, 230, 180, 240], (150, 100, 60))
    # the dinosaur with a briefcase, checking the time
    c.ellipse([240, 160, 390, 270], (90, 170, 90), INK, 2)
    c.poly([(380, 220), (460, 250), (380, 250)], (90, 170, 90), INK)
    c.line([(280, 180), (260, 110)], (90, 170, 90), 30)
    c.ellipse([220, 70, 300, 120], (90, 170, 90), INK, 2)
    eyes(c, 268, 88, 0, 6, (-1, 0))
    c.line([(226, 104), (250, 106)], INK, 2)
    c.rect([270, 260, 290, 290], (80, 150, 80), INK)
    c.rect([340, 260, 360, 290], (80, 150, 80), INK)
    c.rect([238, 200, 268, 222], (110, 70, 40), INK, radius=3)
    c.line([(270, 170), (250, 200)], (80, 150, 80), 6)
    return c


def ufo_cow(rng):
    c = Canvas((15, 20, 50), (50, 40, 90))
    for _ in range(80):
        c.circle(rng.uniform(0, W), rng.uniform(0, H - 100), rng.uniform(0.5, 1.6), (255, 255, 240))
    ground(c, 300, (30, 70, 40), rng)
    c.poly([(210, 95), (270, 95), (330, 300), (150, 300)], (170, 250, 180, 80))
    c.ellipse([160, 70, 320, 110], (170, 180, 200), INK, 2)
    c.ellipse([205, 45, 275, 90], (140, 230, 240), INK, 2)
    for x in (185, 215, 245, 275, 300):
        c.circle(x, 96, 4, (255, 230, 80))
    c.ellipse([200, 190, 280, 230], (250, 250, 250), INK, 2)       # the cow, floating up calmly
    c.ellipse([215, 198, 240, 214], (40, 40, 40))
    c.circle(285, 196, 14, (250, 250, 250), INK, 2)
    c.ellipse([288, 200, 304, 212], (250, 180, 190))
    for x in (210, 228, 252, 270):
        c.line([(x, 228), (x, 248)], INK, 4)
    c.circle(281, 192, 2, INK)
    return c


def birthday_cake(rng):
    c = Canvas((250, 220, 230), (240, 190, 210))
    c.rect([0, 280, W, H], (170, 120, 90))
    c.ellipse([110, 250, 370, 300], (240, 240, 245))
    c.rect([130, 170, 350, 270], (250, 230, 200), INK, 2)
    c.rect([130, 170, 350, 190], (240, 120, 160))
    for x in range(140, 350, 20):
        c.circle(x, 192, 8, (240, 120, 160))
    c.rect([170, 110, 310, 170], (250, 240, 215), INK, 2)
    for _ in range(34):                                   # far too many candles
        x, h = rng.uniform(176, 304), rng.uniform(20, 45)
        colour = [(80, 160, 240), (240, 200, 60), (120, 200, 120), (230, 90, 90)][int(rng.integers(4))]
        c.rect([x - 2, 110 - h, x + 2, 112], colour)
        c.ellipse([x - 4, 98 - h, x + 4, 112 - h], (255, 190, 50))
    c.ellipse([150, 10, 340, 60], (255, 220, 150, 120))
    c.circle(410, 260, 10, (250, 220, 190))               # a guest with a fire extinguisher
    c.rect([400, 272, 420, 320], (220, 40, 40), INK, radius=5)
    return c


def knight_dragon(rng):
    c = Canvas((170, 210, 240), (240, 230, 200))
    c.rect([300, 120, 460, 290], (160, 160, 170), INK, 2)
    for x in range(300, 460, 32):
        c.rect([x, 104, x + 18, 122], (160, 160, 170), INK, 2)
    c.rect([360, 220, 400, 290], (80, 60, 50))
    ground(c, 285, (110, 170, 80), rng)
    # the knight, armed to the teeth
    c.rect([110, 180, 160, 260], (190, 195, 205), INK, 2, radius=6)
    c.circle(135, 160, 24, (190, 195, 205), INK, 2)
    c.rect([120, 155, 150, 161], INK)
    c.poly([(135, 136), (150, 110), (140, 138)], (220, 50, 60))
    c.line([(160, 200), (230, 120)], (220, 220, 230), 5)
    c.ellipse([88, 190, 124, 240], (60, 90, 180), INK, 2)
    c.rect([115, 260, 130, 290], (170, 175, 185), INK)
    c.rect([140, 260, 155, 290], (170, 175, 185), INK)
    # the dragon: tiny
    c.ellipse([240, 268, 262, 284], (120, 190, 90), INK, 1)
    c.circle(265, 268, 7, (120, 190, 90), INK, 1)
    c.poly([(248, 270), (244, 258), (254, 268)], (90, 160, 70))
    c.circle(267, 266, 1.5, INK)
    c.poly([(272, 268), (286, 262), (284, 272)], (255, 160, 40))
    return c


SCENES = [("beach", beach), ("mountain_lake", mountain_lake), ("robot_city", robot_city),
          ("cat_fishbowl", cat_fishbowl), ("snowman_rain", snowman_rain),
          ("rocket_backyard", rocket_backyard), ("penguin_surf", penguin_surf),
          ("giant_sunflower", giant_sunflower), ("dino_bus_stop", dino_bus_stop),
          ("ufo_cow", ufo_cow), ("birthday_cake", birthday_cake), ("knight_dragon", knight_dragon)]


def main(out_dir):
    folder = os.path.join(out_dir, "pictures")
    os.makedirs(folder, exist_ok=True)
    for i, (name, draw) in enumerate(SCENES):
        picture = draw(np.random.default_rng(500 + i)).result()
        # Alternate the formats, so the server and the client meet both.
        if i % 3 == 2:
            picture.save(os.path.join(folder, f"{i + 1:02d}_{name}.png"), format="PNG", optimize=True)
        else:
            picture.save(os.path.join(folder, f"{i + 1:02d}_{name}.jpg"), format="JPEG", quality=85)


if __name__ == "__main__":
    main(sys.argv[1])
