#!/usr/bin/python3
# Writes the seed pages of scan_page_fuzz: each frame is its 14-byte header (see the target) and bytes.
import os
import struct

d = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scan_page_fuzz")
os.makedirs(d, exist_ok=True)


def frame(kind, last, depth, bpl, ppl, lines, payload):
    return (bytes([kind, last, depth]) + bpl.to_bytes(3, "little") + ppl.to_bytes(3, "little") +
            lines.to_bytes(3, "little") + struct.pack("<H", len(payload)) + payload)


seeds = {
    "grey8.bin": frame(0, 1, 1, 4, 4, 3, bytes(range(12))),
    "rgb16.bin": frame(1, 1, 2, 12, 2, 2, bytes(range(24))),
    "lineart.bin": frame(0, 1, 0, 1, 8, 4, b"\xaa\x55\xff\x00"),
    "threepass.bin": frame(2, 0, 1, 3, 3, 2, bytes(6)) + frame(3, 0, 1, 3, 3, 2, bytes([9] * 6)) +
                     frame(4, 1, 1, 3, 3, 2, bytes([200] * 6)),
    "hand.bin": frame(0, 1, 1, 2, 2, 0xFFFFFF, bytes(range(9))),
}
for name, data in seeds.items():
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)
