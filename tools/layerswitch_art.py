#!/usr/bin/env python3
"""Draws LayerSwitch's pictures: the airport plan behind the boxes and the program's icon.

    python3 tools/layerswitch_art.py [output folder]   (default: src/layerswitch)

Writes background.gif (GIF87a, 640 x 437, 256-colour palette) and LayerSwitch.ico (32 x 32
and 16 x 16, 16 colours). Only the standard library is used, so the GIF's LZW encoder is
here too. The output is the same on every run: the noise comes from a fixed seed.
"""
import random
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 640, 437

# Every base colour comes in SHADES brightness steps, so the plan can carry a little texture
# and the palette still has exactly 256 entries.
SHADES = 8
MID_SHADE = 4
BASES = {
    "grass": (96, 138, 72),
    "field": (150, 160, 84),
    "tree": (44, 84, 40),
    "water": (70, 120, 170),
    "runway": (62, 64, 68),
    "taxiway": (88, 90, 94),
    "apron": (84, 88, 96),
    "apron_edge": (120, 124, 130),
    "white": (240, 240, 236),
    "yellow": (222, 190, 40),
    "terminal": (196, 188, 170),
    "terminal_edge": (110, 100, 88),
    "glass": (120, 170, 200),
    "plane": (226, 228, 232),
    "plane_tail": (180, 40, 40),
    "road": (128, 128, 124),
    "street": (150, 146, 138),
    "roof_red": (150, 70, 52),
    "roof_brown": (112, 84, 60),
    "roof_grey": (92, 92, 98),
    "roof_dark": (60, 56, 64),
    "park": (70, 112, 60),
    "panel": (52, 60, 70),
    "title": (250, 250, 246),
    "shadow": (30, 34, 30),
    "sand": (190, 176, 130),
    "black": (12, 12, 12),
    "red_light": (230, 60, 50),
    "green_light": (70, 200, 90),
    "blue_light": (60, 110, 220),
    "fence": (160, 160, 150),
    "spare": (128, 128, 128),
}
NAMES = list(BASES)
assert len(NAMES) * SHADES == 256


def palette():
    colours = []
    for name in NAMES:
        r, g, b = BASES[name]
        for shade in range(SHADES):
            factor = 0.84 + 0.04 * shade  # 0.84 .. 1.12, step 4 is the colour itself
            colours.append(tuple(min(255, round(c * factor)) for c in (r, g, b)))
    return colours


class Plan:
    def __init__(self, width, height, seed=1):
        self.width, self.height = width, height
        self.pixels = bytearray(width * height)
        self.random = random.Random(seed)

    def index(self, name, shade=MID_SHADE):
        return NAMES.index(name) * SHADES + shade

    def rect(self, x0, y0, x1, y1, name, texture=0):
        """Fills x0 <= x < x1, y0 <= y < y1; texture spreads the shades around the middle."""
        base = NAMES.index(name) * SHADES
        for y in range(max(0, y0), min(self.height, y1)):
            row = y * self.width
            for x in range(max(0, x0), min(self.width, x1)):
                shade = MID_SHADE
                if texture:
                    shade += self.random.randint(-texture, texture)
                    shade = max(0, min(SHADES - 1, shade))
                self.pixels[row + x] = base + shade

    def frame(self, x0, y0, x1, y1, name, thickness=1):
        self.rect(x0, y0, x1, y0 + thickness, name)
        self.rect(x0, y1 - thickness, x1, y1, name)
        self.rect(x0, y0, x0 + thickness, y1, name)
        self.rect(x1 - thickness, y0, x1, y1, name)

    def disc(self, cx, cy, radius, name, texture=0):
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.rect(x, y, x + 1, y + 1, name, texture)


# A 5 x 7 capital font for the few words on the plan.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}


def text(plan, x, y, words, name, scale=1, shadow=None):
    for ch in words:
        glyph = GLYPHS[ch]
        for row, bits in enumerate(glyph):
            for col, bit in enumerate(bits):
                if bit == "1":
                    px, py = x + col * scale, y + row * scale
                    if shadow:
                        plan.rect(px + 1, py + 1, px + scale + 1, py + scale + 1, shadow)
                    plan.rect(px, py, px + scale, py + scale, name)
        x += 6 * scale


def aircraft(plan, cx, cy, nose_up):
    """A parked airliner seen from above, 30 px long, nose towards the terminal or away."""
    direction = -1 if nose_up else 1
    plan.rect(cx - 2, cy - 15, cx + 2, cy + 15, "plane")  # fuselage
    wing_y = cy - 2 * direction
    for i in range(12):  # swept wings
        y = wing_y + (i // 3) * direction
        plan.rect(cx - 2 - i, y, cx - 1 - i, y + 2, "plane")
        plan.rect(cx + 1 + i, y, cx + 2 + i, y + 2, "plane")
    tail_y = cy + 13 * direction
    plan.rect(cx - 6, tail_y - 1, cx + 6, tail_y + 1, "plane")
    plan.rect(cx - 1, tail_y - 2, cx + 1, tail_y + 2, "plane_tail")
    plan.rect(cx - 1, cy - 15 * direction - (1 if nose_up else 0), cx + 1,
              cy - 15 * direction + (0 if nose_up else 1), "glass")


def stand_line(plan, x, y0, y1):
    plan.rect(x, y0, x + 1, y1, "yellow")


def draw_plan():
    plan = Plan(WIDTH, HEIGHT)
    plan.rect(0, 0, WIDTH, HEIGHT, "grass", texture=2)

    # Fields and woods around the airport.
    for x0, y0, x1, y1 in [(0, 0, 150, 58), (480, 0, 640, 58), (0, 350, 210, 437),
                           (230, 360, 420, 437)]:
        plan.rect(x0, y0, x1, y1, "field", texture=2)
        for y in range(y0 + 6, y1, 9):  # furrows
            plan.rect(x0, y, x1, y + 1, "field", texture=0)
    for _ in range(260):
        x, y = plan.random.randrange(WIDTH), plan.random.randrange(HEIGHT)
        if 40 <= y <= 345 and 20 <= x <= 630:
            continue  # nothing grows on the airfield or in town
        plan.disc(x, y, plan.random.randint(2, 4), "tree", texture=2)

    # A river along the bottom, under the button's corner.
    for x in range(WIDTH):
        centre = 392 + int(10 * ((x / 90.0) % 2 - 1) ** 2) - x // 40
        plan.rect(x, centre - 6, x + 1, centre + 7, "water", texture=1)

    # Runway 09/27 with its markings.
    plan.rect(36, 68, 604, 102, "runway", texture=1)
    plan.frame(36, 68, 604, 102, "white")
    for x in range(86, 545, 28):
        plan.rect(x, 84, x + 14, 86, "white")
    for end in (42, 580):
        for y in range(72, 100, 4):
            plan.rect(end, y, end + 18, y + 2, "white")
    text(plan, 66, 80, "09", "white")
    text(plan, 562, 80, "27", "white")
    for x in range(36, 605, 16):  # edge lights
        plan.rect(x, 66, x + 1, 67, "white")
        plan.rect(x, 103, x + 1, 104, "white")

    # Parallel taxiway and its links to the runway and to the apron.
    plan.rect(60, 128, 590, 140, "taxiway", texture=1)
    plan.rect(60, 133, 590, 134, "yellow")
    for x in (80, 210, 340, 470, 570):
        plan.rect(x - 5, 102, x + 6, 128, "taxiway", texture=1)
        plan.rect(x, 102, x + 1, 134, "yellow")
        plan.rect(x - 5, 119, x + 6, 120, "red_light")
    for x in (140, 310):
        plan.rect(x - 6, 140, x + 7, 172, "taxiway", texture=1)
        plan.rect(x, 134, x + 1, 172, "yellow")

    # Apron north: stands with aircraft nose in towards the terminal.
    plan.rect(96, 172, 356, 258, "apron", texture=1)
    plan.frame(96, 172, 356, 258, "apron_edge")
    for x in range(120, 345, 50):
        stand_line(plan, x, 176, 248)
        aircraft(plan, x + 22 if x > 190 else x + 22, 232 if x > 270 else 196, nose_up=False)
    plan.rect(100, 207, 352, 208, "yellow")  # service road line

    # Terminal between the aprons, with its glass piers.
    plan.rect(96, 258, 356, 276, "terminal", texture=1)
    plan.frame(96, 258, 356, 276, "terminal_edge")
    for x in range(110, 350, 40):
        plan.rect(x, 262, x + 20, 272, "glass")
    # Apron south, facing the landside road.
    plan.rect(96, 276, 356, 344, "apron", texture=1)
    plan.frame(96, 276, 356, 344, "apron_edge")
    for x in (120, 330):
        stand_line(plan, x, 280, 340)
        aircraft(plan, x, 318, nose_up=True)
    plan.rect(100, 311, 352, 312, "yellow")

    # The control tower beside the terminal.
    plan.rect(360, 246, 376, 262, "terminal_edge")
    plan.disc(368, 254, 5, "glass")

    # Landside road from the terminal into town, with a car park.
    plan.rect(356, 300, 446, 310, "road", texture=1)
    for x in range(360, 444, 10):
        plan.rect(x, 305, x + 5, 306, "white")
    plan.rect(360, 316, 420, 344, "road", texture=1)
    for x in range(364, 420, 7):
        plan.rect(x, 318, x + 1, 342, "white")
    plan.rect(376, 150, 386, 300, "road", texture=1)  # airport perimeter road

    # The city: street grid and blocks of houses.
    plan.rect(440, 150, 630, 346, "street", texture=1)
    roofs = ["roof_red", "roof_brown", "roof_grey", "roof_dark"]
    for by in range(154, 342, 32):
        for bx in range(444, 626, 38):
            plan.rect(bx, by, bx + 32, by + 26, "roof_dark", texture=1)
            for hy in range(by + 2, by + 24, 8):
                for hx in range(bx + 2, bx + 30, 10):
                    roof = plan.random.choice(roofs)
                    plan.rect(hx, hy, hx + 8, hy + 6, roof, texture=1)
    # The market square under the box and the word "City": dark paving, so the white
    # label reads well.
    plan.rect(468, 196, 592, 226, "roof_dark", texture=1)
    plan.frame(468, 196, 592, 226, "street")
    plan.rect(520, 280, 560, 306, "park", texture=2)  # a town park
    plan.disc(540, 293, 6, "water")

    # Panel behind the button, and the plan's title and north arrow.
    plan.rect(486, 392, 640, 437, "panel", texture=1)
    plan.frame(486, 392, 640, 437, "apron_edge")
    text(plan, 14, 16, "VELMAR-OSTHOF", "title", scale=2, shadow="shadow")
    text(plan, 14, 38, "AIRPORT PLAN", "title", scale=1, shadow="shadow")
    plan.rect(612, 14, 614, 44, "title")
    for i in range(6):
        plan.rect(613 - i, 14 + i, 614 + i, 15 + i, "title")
    text(plan, 624, 34, "N", "title", shadow="shadow")
    return plan


def lzw_encode(pixels, min_code_size=8):
    """GIF's variable-width LZW: codes packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    max_codes = 4096
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def width_for(next_code):
        # The decoder trails the encoder by one table entry.
        return max(min_code_size + 1, min(12, (next_code - 1).bit_length()))

    table = {}
    next_code = end + 1
    emit(clear, min_code_size + 1)
    prefix = pixels[0]
    for pixel in pixels[1:]:
        key = (prefix, pixel)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix, width_for(next_code))
        table[key] = next_code
        next_code += 1
        if next_code == max_codes:
            emit(clear, width_for(next_code))
            table = {}
            next_code = end + 1
        prefix = pixel
    emit(prefix, width_for(next_code))
    emit(end, width_for(next_code + 1))
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif87a(width, height, colours, pixels):
    header = b"GIF87a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)  # 256-colour table
    table = b"".join(bytes(c) for c in colours)
    descriptor = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data = lzw_encode(pixels)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return header + table + descriptor + bytes([8]) + blocks + b"\x00;"


# The icon: three stacked layers over a runway, in the 16 standard colours.
ICON_COLOURS = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK_GREEN, GREY, LIGHT_GREY, YELLOW, BLUE, GREEN, WHITE = 0, 2, 8, 7, 11, 12, 10, 15


def icon_image(size):
    """Pixels (colour or None for transparent), top row first."""
    grid = [[None] * size for _ in range(size)]
    s = size / 32.0

    def layer(top, fill):
        # A flat rhombus seen at an angle: one layer of the scenery.
        half_w, half_h = int(13 * s), int(5 * s)
        cx, cy = size // 2, int(top * s) + half_h
        for y in range(cy - half_h, cy + half_h + 1):
            span = half_w - abs(y - cy) * half_w // max(1, half_h)
            for x in range(cx - span, cx + span + 1):
                edge = x in (cx - span, cx + span) or y in (cy - half_h, cy + half_h)
                grid[y][x] = BLACK if edge else fill

    layer(19, GREY)      # bottom: the ground with a runway
    layer(12, GREEN)
    layer(5, BLUE)       # top
    cy = int(5 * s) + int(5 * s)
    for x in range(size // 2 - int(7 * s), size // 2 + int(7 * s) + 1):
        if grid[cy][x] not in (None, BLACK):
            grid[cy][x] = YELLOW
    return grid


def ico(images):
    """An .ico with 4-bit images: colour rows then the transparency mask, bottom row first."""
    entries, bodies = [], []
    offset = 6 + 16 * len(images)
    for grid in images:
        size = len(grid)
        row_colour = ((size * 4 + 31) // 32) * 4
        row_mask = ((size + 31) // 32) * 4
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                           (row_colour + row_mask) * size, 0, 0, 16, 0)
        colours = b"".join(bytes((b, g, r, 0)) for r, g, b in ICON_COLOURS)
        xor, mask = bytearray(), bytearray()
        for row in reversed(grid):
            line = bytearray(row_colour)
            bits = bytearray(row_mask)
            for x, colour in enumerate(row):
                value = 0 if colour is None else colour
                line[x // 2] |= value << (4 if x % 2 == 0 else 0)
                if colour is None:
                    bits[x // 8] |= 0x80 >> (x % 8)
            xor += line
            mask += bits
        body = info + colours + xor + mask
        entries.append(struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(body), offset))
        bodies.append(body)
        offset += len(body)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(bodies)


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "src" / "layerswitch"
    plan = draw_plan()
    (folder / "background.gif").write_bytes(gif87a(WIDTH, HEIGHT, palette(), bytes(plan.pixels)))
    (folder / "LayerSwitch.ico").write_bytes(ico([icon_image(32), icon_image(16)]))


if __name__ == "__main__":
    main()
