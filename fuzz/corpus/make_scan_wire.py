#!/usr/bin/python3
# Writes the seed streams of scan_wire_fuzz: what the scanner process sends for a device list, a scan
# with progress and a page, and a failed scan (see platform/core/scan_wire.h).
import os
import struct

d = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scan_wire_fuzz")
os.makedirs(d, exist_ok=True)


def message(tag, payload):
    return tag.encode() + struct.pack("<I", len(payload)) + payload


def text(s):
    b = s.encode()
    return struct.pack("<I", len(b)) + b


def device(name, vendor, model, kind, sources):
    return message("D", text(name) + text(vendor) + text(model) + text(kind) + struct.pack("<I", len(sources)) +
                   b"".join(text(s) for s in sources))


dib = struct.pack("<IiiHH", 40, 1, 1, 1, 24) + bytes(24) + bytes([1, 2, 3, 0])
seeds = {
    "list.bin": device("test:0", "Noname", "frontend-tester", "virtual device", ["Flatbed", "Automatic Document Feeder"]) +
                device("test:1", "", "", "", []) + message("R", b""),
    "scan.bin": message("P", b"\x00") + message("P", b"\x32") + message("P", b"\x64") + message("G", dib) +
                message("R", b""),
    "failed.bin": message("P", b"\x0a") + message("R", b"Error during device I/O"),
}
for name, data in seeds.items():
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)
