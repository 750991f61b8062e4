#!/usr/bin/env python3
"""Checks that a screenshot of zavel's window shows every lit pixel of a graphics page.

Usage: window_pixels_check.py PAGE.png WINDOW.xwd

PAGE.png is the page as the headless presenter snaps it (the page's own pixels); WINDOW.xwd is
xwd's dump of the window showing the same page. The page fills the largest 4:3 rectangle of the
window, centred. Every lit pixel of the page must show in the window pixel nearest to its centre
(brightness of at least 40 of 255): a page scaled by dropping columns or rows fails here.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    width = height = colour_type = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour_type in (0, 2), "unexpected PNG format"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour_type == 2 else 1
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([max(line[x * channels:(x + 1) * channels]) for x in range(width)])
        previous = line
    return width, height, rows


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, _, width, height, _, byte_order = fields[:8]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolours = fields[19]
    assert bits_per_pixel == 32, "expected a 32-bit dump, got %d bits" % bits_per_pixel
    pixels = data[header_size + 12 * ncolours:]
    order = "<I" if byte_order == 0 else ">I"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return ((value & mask) >> shift) * 255 // (mask >> shift)

    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            (value,) = struct.unpack_from(order, pixels, y * bytes_per_line + 4 * x)
            row.append(max(channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask)))
        rows.append(row)
    return width, height, rows


def main():
    page_w, page_h, page = read_png(sys.argv[1])
    win_w, win_h, window = read_xwd(sys.argv[2])
    if win_w * 3 >= win_h * 4:
        target_h = win_h
        target_w = win_h * 4 // 3
    else:
        target_w = win_w
        target_h = win_w * 3 // 4
    left, top = (win_w - target_w) // 2, (win_h - target_h) // 2
    lit = missing = 0
    for y in range(page_h):
        for x in range(page_w):
            if page[y][x] == 0:
                continue
            lit += 1
            wx = left + min(target_w - 1, int((x + 0.5) * target_w / page_w))
            wy = top + min(target_h - 1, int((y + 0.5) * target_h / page_h))
            if window[wy][wx] < 40:
                missing += 1
                if missing <= 5:
                    print("page pixel (%d, %d) is dark at window pixel (%d, %d)" % (x, y, wx, wy))
    print("%d x %d page in a %d x %d window: %d lit pixels, %d not shown" % (page_w, page_h, win_w, win_h, lit,
                                                                          missing))
    if lit == 0:
        print("FAIL: the page has no lit pixels")
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
