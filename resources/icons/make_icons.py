#!/usr/bin/env python3
"""Draws the program's icons as PNG files (standard library only): the 32x32 tool-bar and button icons and the
64x64 application icon.

Run from this folder: python3 make_icons.py
"""
import struct
import zlib

SIZE = 32


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas(size=SIZE):
    return [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]


def rect(img, x0, y0, x1, y1, color):
    size = len(img)
    for y in range(max(0, y0), min(size, y1 + 1)):
        for x in range(max(0, x0), min(size, x1 + 1)):
            img[y][x] = color


def disc(img, cx, cy, r, color, inner=-1.0):
    size = len(img)
    for y in range(size):
        for x in range(size):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if inner < d <= r:
                img[y][x] = color


GREEN = (46, 139, 87, 255)
RED = (200, 40, 40, 255)
BLUE = (40, 90, 180, 255)
GREY = (90, 90, 90, 255)
WHITE = (255, 255, 255, 255)
EXCEL_GREEN = (33, 115, 70, 255)


def connect():
    img = canvas()
    # Plug: body, two pins, cable.
    rect(img, 6, 11, 17, 20, GREEN)
    rect(img, 18, 12, 25, 13, GREY)
    rect(img, 18, 18, 25, 19, GREY)
    rect(img, 1, 15, 5, 16, GREEN)
    return img


def disconnect():
    img = canvas()
    # Stop sign: red disc with a white bar.
    disc(img, 16, 16, 14, RED)
    rect(img, 8, 14, 23, 17, WHITE)
    return img


def read_data():
    img = canvas()
    # Meter box with a downward arrow.
    rect(img, 4, 3, 27, 28, GREY)
    rect(img, 6, 5, 25, 26, WHITE)
    rect(img, 14, 8, 17, 18, BLUE)
    for i in range(6):
        rect(img, 10 + i, 18 + i, 21 - i, 18 + i, BLUE)
    return img


def authorize():
    img = canvas()
    # Key: ring, shaft and two teeth.
    disc(img, 9, 16, 7, BLUE, inner=3.0)
    rect(img, 15, 15, 29, 17, BLUE)
    rect(img, 23, 18, 24, 22, BLUE)
    rect(img, 27, 18, 28, 21, BLUE)
    return img


def update_com():
    img = canvas()
    # Refresh: a ring broken at the top right, with an arrow head at the break.
    disc(img, 16, 16, 12, BLUE, inner=8.0)
    rect(img, 17, 2, 30, 15, (0, 0, 0, 0))
    for i in range(7):
        rect(img, 18 + i, 9 - i // 2, 30 - i, 9 - i // 2, BLUE)
    rect(img, 24, 3, 25, 9, BLUE)
    return img


def excel_office():
    img = canvas()
    # A green sheet with a white cross, the sign of a spreadsheet.
    rect(img, 3, 3, 28, 28, EXCEL_GREEN)
    for i in range(14):
        rect(img, 9 + i, 9 + i, 10 + i, 9 + i, WHITE)
        rect(img, 22 - i, 9 + i, 23 - i, 9 + i, WHITE)
    return img


def application():
    img = canvas(64)
    # A meter: grey case, white display with a green bar graph, a blue radio wave above.
    rect(img, 10, 8, 53, 58, GREY)
    rect(img, 14, 22, 49, 40, WHITE)
    for i, h in enumerate((4, 8, 12, 15)):
        rect(img, 18 + i * 8, 37 - h, 22 + i * 8, 37, GREEN)
    disc(img, 32, 16, 5, BLUE)
    rect(img, 26, 46, 37, 52, WHITE)
    return img


if __name__ == "__main__":
    png("connect32.png", connect())
    png("disconnect32.png", disconnect())
    png("read_data32.png", read_data())
    png("authorize32.png", authorize())
    png("update_com32.png", update_com())
    png("excel_office32.png", excel_office())
    png("kestor64.png", application())
