#!/usr/bin/env python3
"""Saves the top-left corner of an X display as PNG (through xwd), to photograph a window there.

Usage: capture-display.py <display> <output.png> <width> <height>
"""
import struct
import subprocess
import sys
import zlib


def capture(display, width, height):
    dump = subprocess.run(["xwd", "-root", "-silent", "-display", display], check=True, stdout=subprocess.PIPE).stdout
    fields = struct.unpack(">25I", dump[:100])
    header_size, pixmap_format, depth = fields[0], fields[2], fields[3]
    screen_width, screen_height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth != 24:
        raise SystemExit(f"unexpected display format: depth {depth}, {bits_per_pixel} bits per pixel")
    pixels = dump[header_size + 12 * colours:]
    width, height = min(width, screen_width), min(height, screen_height)
    # 8-bit red, green and blue in 3 or 4 bytes: BGR(X) in least-significant-byte-first order.
    size = bits_per_pixel // 8
    red, green, blue = (2, 1, 0) if byte_order == 0 else (size - 3, size - 2, size - 1)
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + size * width]
        row = bytearray(3 * width)
        row[0::3], row[1::3], row[2::3] = line[red::size], line[green::size], line[blue::size]
        rows.append(b"\0" + bytes(row))
    return width, height, b"".join(rows)


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    w, h, data = capture(sys.argv[1], int(sys.argv[3]), int(sys.argv[4]))
    write_png(sys.argv[2], w, h, data)
    print(f"wrote {sys.argv[2]} ({w} x {h})")
