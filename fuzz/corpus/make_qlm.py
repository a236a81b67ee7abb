#!/usr/bin/python3
"""Writes the seed files of qlm_fuzz: small native layered files of versions 362, 36 and 31, laid out
field by field (version line, 256-byte canvas header, composite, then per layer its line, record,
pixels, alpha, shadow and text). Run from this folder: ./make_qlm.py
"""
import struct


def text(s, units):
    b = s.encode("utf-16-le")[: 2 * (units - 1)]
    return b + b"\0" * (2 * units - len(b))


def header(name, w, h):
    row = ((24 * w + 31) // 32) * 4
    b = text(name, 100) + struct.pack("<10i", h, w, 0, 0, 1, 0, 24, row * h, w * h, 0)
    return b + b"\0" * 8 + b"\0\0\0\0" + struct.pack("<i", 0)


def record(name, kind, blend, prev, nxt, w, h, x=0, y=0, trans=0, text_bytes=0, font=0, face=""):
    row = w if kind == 2 else ((24 * w + 31) // 32) * 4
    bits = row * h
    r = struct.pack("<ii", 1, 0) + text(name, 100)
    r += struct.pack("<BBhhhBB", kind, blend, prev, nxt, -1, 0, 3) + struct.pack("<I", 0x102030) + b"\0\0"
    r += struct.pack("<iIB", 0, 0x405060, trans) + b"\0\0\0"
    r += struct.pack("<12i", 1, x, y, h, w, w * h, bits, row, text_bytes, 1, 2, font)
    r += text(face, 50) + struct.pack("<3i", 12, 90, 1)
    assert len(r) == 396
    return r, bits, w * h


def layer(version, slot, rec, bits, plane, kind, text_bytes=0, tb=b""):
    r = rec[:384] if version == 36 else rec + (b"\xee" if version == 31 else b"")
    out = b"\n %d %d" % (slot, text_bytes) + r + bytes((i * 7) & 255 for i in range(bits))
    out += bytes([255] * plane) + bytes((i * 3) & 255 for i in range(plane))
    if kind == 2:
        out += tb
    return out


def build(version, name, current=0):
    w, h = 5, 3
    out = b"\n%d %d %d" % (version, 0, current) + header(name, w, h)
    out += b"\xff" * (((24 * w + 31) // 32) * 4 * h)
    r0 = record("배경영상", 1, 0, -1, 2, w, h)
    out += layer(version, 0, *r0, 1)
    tb = "가나".encode("utf-16-le") + b"\0" * 4
    r2 = record("글", 2, 0, 0, 1, w, h, text_bytes=4, font=12, face="굴림")
    out += layer(version, 2, *r2, 2, 4, tb)
    r1 = record("위", 0, 3, 2, -1, w + 2, h + 1, x=-1, y=-1, trans=80)
    out += layer(version, 1, *r1, 0)
    return out


for version in (362, 36, 31):
    open("qlm_fuzz/v%d.qlm" % version, "wb").write(build(version, "테스트"))
open("qlm_fuzz/digit_name.qlm", "wb").write(build(362, "3D", current=1))
