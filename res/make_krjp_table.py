#!/usr/bin/env python3
"""Writes data/KrStr2JpStr.txt: the Korean filter names and their Japanese names, one "Korean~Japanese|"
line each, as UTF-16LE with a byte-order mark and CR LF line ends."""
import os

ROWS = [
    ("임계치변환", "しきい値変換"),
    ("물체축소", "オブジェクト縮小"),
    ("물체확장", "オブジェクト拡張"),
    ("흐리게", "ぼかし"),
    ("부드럽게", "滑らかに"),
    ("강조", "強調"),
    ("윤곽선", "輪郭線"),
    ("엠보스", "エンボス"),
    ("찍어붙이기", "スタンプ"),
    ("색종이뿌리기", "紙吹雪"),
    ("선효과채색", "線効果彩色"),
    ("렌즈효과", "レンズ効果"),
    ("욕실효과", "浴室ガラス"),
    ("수채화", "水彩画"),
    ("한지효과", "和紙効果"),
    ("빗방울", "雨粒"),
    ("유리성에", "すりガラス"),
    ("잡영제거", "ノイズ除去"),
    ("경계강조", "エッジ強調"),
    ("영역확장", "領域拡張"),
    ("방울채색", "水玉彩色"),
    ("유화", "油絵"),
    ("달마시안", "ダルメシアン"),
]

text = "".join(f"{kr}~{jp}|\r\n" for kr, jp in ROWS)
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "KrStr2JpStr.txt")
with open(path, "wb") as f:
    f.write(b"\xff\xfe" + text.encode("utf-16-le"))
