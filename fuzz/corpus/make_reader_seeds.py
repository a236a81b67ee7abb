#!/usr/bin/python3
"""Writes the seed files of the fuzz targets for the program's own small readers, each laid out field
by field as the program writes it:

sco_fuzz             measurement documents (UTF-16 numbers, canvas header, layers, the item list)
settings_fuzz        "Veltmar_370.ini" with its default values, and "FirstShow.ini"
krjp_fuzz            the Korean-to-Japanese name table in code page 949 and in UTF-16
unicode_text_fuzz    text files: UTF-16 with a byte-order mark, code page 949, mixed line ends
recent_files_fuzz    the settings file holding the recent-file list
history_fuzz         a step's layer file and the opened state's list file of a 4 x 3 picture (the first
                     byte chooses the file and whether the CRC-32 is added)
clipboard_mask_fuzz  the length of a mask block, the block, then a packed bitmap

Run from this folder: ./make_reader_seeds.py
"""
import os
import struct


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def u16(s):
    return s.encode("utf-16-le")


def text(s, units):
    b = u16(s)[: 2 * (units - 1)]
    return b + b"\0" * (2 * units - len(b))


def row_bytes(bpp, w):
    return ((bpp * w + 31) // 32) * 4


def canvas_header(name, w, h, mark):
    b = text(name, 100) + struct.pack("<10i", h, w, 0, 0, 1, 0, 24, row_bytes(24, w) * h, w * h, 0)
    return b + b"\0" * 8 + b"\0\0\0\0" + struct.pack("<i", mark)


def layer_record(name, kind, prev, nxt, w, h, text_bytes=0):
    row = w if kind == 2 else row_bytes(24, w)
    r = struct.pack("<ii", 1, 0) + text(name, 100)
    r += struct.pack("<BBhhhBB", kind, 0, prev, nxt, -1, 0, 3) + struct.pack("<I", 0x102030) + b"\0\0"
    r += struct.pack("<iIB", 0, 0x405060, 0) + b"\0\0\0"
    r += struct.pack("<12i", 1, 0, 0, h, w, w * h, row * h, row, text_bytes, 1, 2, 12)
    r += text("굴림", 50) + struct.pack("<3i", 12, 90, 1)
    assert len(r) == 396
    return r, row * h, w * h


# ---- measurement documents --------------------------------------------------------------------------

def sco(items):
    w, h = 4, 2
    out = u16("\n 0 0") + canvas_header("측정", w, h, 11)
    rec, bits, plane = layer_record("배경영상", 1, -1, -1, w, h)
    out += u16("\n 0 ") + rec + bytes((i * 5) & 255 for i in range(bits)) + b"\xff" * plane + b"\0" * plane
    return out + u16("\n NumOf_MicObjs %d" % len(items)) + b"".join(u16("\n" + it) for it in items)


write("sco_fuzz", "empty.sco", sco([]))
write("sco_fuzz", "line.sco", sco(["             선분 2 0 0 1 0 3 1"]))
write("sco_fuzz", "text.sco", sco(["             글자 3 0 2 0 1 2 1 0 0\nab", "             선분 2 0 0 3 1 3 1"]))

# ---- settings files ---------------------------------------------------------------------------------

face = "굴림"
settings = ("FG0 BG16777215 TX0 pFG0 pBG16777215\nFG: 0 X0 Y0\nBG: 0 X0 Y0\nTX: 0 X0 Y0\n"
            "FontSize 20 %d 0\n\nFontStrikeOut 0\nFontUnderLine 0\n1 0\nGGap10 GClr8421504 Cur1"
            " Pnt0 0 16777215\nFog 0\nTranspRep 3\nFolder: 0\nUD 0\nRS 0\nWS 0 0 0\n" % len(face))
write("settings_fuzz", "defaults.ini", settings.replace("\n", "\r\n").encode() + u16(face) + b"\r\n")
write("settings_fuzz", "changed.ini",
      settings.replace("FontSize 20", "FontSize 36").replace("UD 0", "UD 1").replace("\n", "\r\n").encode()
      + u16(face) + b"\r\n" + u16("Bold"))
write("settings_fuzz", "firstshow.ini", b"0 update 1")
write("settings_fuzz", "firstshow_lf.ini", b"1 update 0\r\n")

# ---- the name table ---------------------------------------------------------------------------------

rows = ["사과~りんご|", "배~なし|", "포도~ぶどう", "~|", "긴이름" * 20 + "~" + "長い" * 50 + "|"]
write("krjp_fuzz", "cp949.txt", "\r\n".join(r for r in rows if all(ord(c) < 0x3040 for c in r)).encode("cp949"))
write("krjp_fuzz", "utf16.txt", b"\xff\xfe" + u16("\r\n".join(rows)))
write("krjp_fuzz", "utf16be.txt", b"\xfe\xff" + "\n".join(rows[:3]).encode("utf-16-be"))

# ---- text files -------------------------------------------------------------------------------------

write("unicode_text_fuzz", "utf16.txt", b"\xff\xfe" + u16("첫 줄\r\n둘째 줄\n셋째\r넷째"))
write("unicode_text_fuzz", "cp949.txt", "가나다\r\nabc\n\n라마".encode("cp949"))
write("unicode_text_fuzz", "long_line.txt", b"x" * 700 + b"\r\n" + b"y" * 10)
write("unicode_text_fuzz", "odd_utf16.txt", b"\xff\xfe" + u16("ab\r\n") + b"c")

# ---- the recent-file list ---------------------------------------------------------------------------

recent = "[Recent%20File%20List]\n" + "".join("File%d=/home/user/picture%d.jpg\n" % (i, i) for i in range(1, 10))
write("recent_files_fuzz", "full.ini", recent.encode())
write("recent_files_fuzz", "twice.ini", b"[Recent%20File%20List]\nFile1=/a.qlm\nFile2=/a.qlm\nFile5=\n")
write("recent_files_fuzz", "other_groups.ini", b"[General]\nx=1\n\n[Recent%20File%20List]\nFile3=\"/b c.bmp\"\n")

# ---- history files ----------------------------------------------------------------------------------

w, h = 4, 3
bits = row_bytes(24, w) * h
layer_file = b"\x01" * bits + b"\xff" * (w * h) + b"\0" * (w * h) + b"\x01" * (w * h)
write("history_fuzz", "layer_with_crc.bin", b"\x02" + layer_file)
write("history_fuzz", "layer_raw.bin", b"\x00" + layer_file)
rec, rbits, plane = layer_record("배경영상", 1, -1, -1, w, h)
list_file = canvas_header("", w, h, 0) + u16("396 %d %d" % (rbits, plane)) + rec
list_file += b"\xff" * rbits + b"\xff" * plane + b"\0" * plane
write("history_fuzz", "list_with_crc.bin", b"\x03" + list_file)
write("history_fuzz", "list_raw.bin", b"\x01" + list_file)

# ---- private clipboard formats ----------------------------------------------------------------------

def dib(w, h, bpp, marker):
    colours = 1 << bpp if bpp <= 8 else 0
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, 0, row_bytes(bpp, w) * h, marker, 2835, colours, 0)
    pal = b"".join(struct.pack("<BBBB", i * 80 & 255, i * 40 & 255, i * 20 & 255, 0) for i in range(colours))
    return head + pal + bytes((i * 11) & 255 for i in range(row_bytes(bpp, w) * h))


def clip(mask_w, mask_h, picture):
    block = struct.pack("<II", mask_w, mask_h) + bytes((i % 3) for i in range(mask_w * mask_h)) if mask_w else b""
    return struct.pack("<I", len(block)) + block + picture


write("clipboard_mask_fuzz", "mask_24bit.bin", clip(3, 2, dib(3, 2, 24, -3)))
write("clipboard_mask_fuzz", "no_mask_8bit.bin", clip(0, 0, dib(4, 3, 8, 0)))
write("clipboard_mask_fuzz", "layer_alpha_32bit.bin", clip(2, 2, dib(2, 2, 32, -2)))
write("clipboard_mask_fuzz", "mask_mismatch.bin", clip(5, 1, dib(3, 2, 24, -3)))
