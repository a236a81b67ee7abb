// LZW coding of the GIF codec: the decoder with its line placement (interlacing) and the encoder with
// its hashed string table and 254-byte data packets.
#include <cstring>

#include "engine/gif_codec.h"
#include "engine/gif_tables.h"

// ---- decoder --------------------------------------------------------------------------------------

void PlaxonGif::InitDecoder(int codeSize) {
    // With codeSize 8, codes start 9 bits wide, 256 clears the table, 257 ends the data, the first
    // string gets 258, and the width grows once the table reaches 512.
    nCodeSize = codeSize + 1;
    nClearCode = 1 << codeSize;
    nEndCode = nClearCode + 1;
    nFirstFree = nClearCode + 2;
    nNextFree = nFirstFree;
    nTableLimit = 1 << nCodeSize;
    nBitsLeft = 0;
    nBitBuffer = 0;
    nBlockCount = 0;
    bDataEnded = false;
    std::memset(pTables->stack, 0, sizeof(pTables->stack));
    std::memset(pTables->suffix, 0, sizeof(pTables->suffix));
    std::memset(pTables->prefix, 0, sizeof(pTables->prefix));
}

// Codes are packed low bits first and may straddle bytes and packets, so unused bits stay in
// nBitBuffer between calls. At width 9, the bytes 0x00 0x03 give 0x0300: the code is 256 and seven
// bits remain. A failed read gives -1 and the zero-length packet gives kEndOfData; both are
// negative, so callers can test for them before using the code.
int PlaxonGif::NextCode(PlaxonStream& stream) {
    while (nBitsLeft < nCodeSize) {
        if (bDataEnded) return kEndOfData;
        if (nBlockCount == 0) {
            const int size = GetByte(stream);
            if (size < 0) return -1;
            if (size == 0) {
                bDataEnded = true;
                return kEndOfData;
            }
            nBlockCount = size;
        }
        const int b = GetByte(stream);
        if (b < 0) return -1;
        --nBlockCount;
        // Fewer than 12 bits are waiting here, so adding a byte leaves at most 19 in the 32-bit
        // buffer.
        nBitBuffer |= static_cast<std::uint32_t>(b) << nBitsLeft;
        nBitsLeft += 8;
    }
    const int code = static_cast<int>(nBitBuffer & ((1u << nCodeSize) - 1));
    nBitBuffer >>= nCodeSize;
    nBitsLeft -= nCodeSize;
    return code;
}

int PlaxonGif::OutLine(std::uint8_t* line, int length) {
    // A line beyond the last one (or after the last interlace pass) has no row: -1 ends the decoding.
    if (bLinesDone || nCurLine < 0 || nCurLine >= nImageHeight) return -1;
    const int bpp = Bpp();
    if (bpp < 8) {
        // Pack in place, one byte a pixel into 1- or 4-bit pixels; indices beyond the depth are masked.
        if (bpp == 4) {
            // The output index never passes the input index, so packing in place overwrites only
            // pixels already read. An odd last pixel gets a zero low half.
            for (int i = 0, o = 0; i < length; i += 2, ++o) {
                const int hi = line[i] & 0x0F;
                const int lo = i + 1 < length ? line[i + 1] & 0x0F : 0;
                line[o] = static_cast<std::uint8_t>((hi << 4) | lo);
            }
            length = (length + 1) / 2;
        } else {
            // The leftmost pixel takes the highest bit and missing ones count as 0: the five
            // pixels 1, 0, 1, 1, 0 become 0xB0.
            for (int i = 0, o = 0; i < length; i += 8, ++o) {
                int v = 0;
                for (int k = 0; k < 8; ++k) {
                    v <<= 1;
                    if (i + k < length) v |= line[i + k] & 1;
                }
                line[o] = static_cast<std::uint8_t>(v);
            }
            length = (length + 7) / 8;
        }
    }
    std::uint8_t* dst = Cursor.SeekRow(nImageHeight - 1 - nCurLine);
    if (!dst) return -1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), Info.nRowBytes);
    std::memcpy(dst, line, n);

    nCurLine += nLineStep;
    if (!bInterlaced) {
        if (nCurLine >= nImageHeight) bLinesDone = true;
        return 0;
    }
    static constexpr int kStep[4] = {8, 8, 4, 2};
    static constexpr int kFirst[4] = {0, 4, 2, 1};
    while (nCurLine >= nImageHeight) {
        if (++nPass > 3) {
            bLinesDone = true;
            break;
        }
        nLineStep = kStep[nPass];
        nCurLine = kFirst[nPass];
    }
    return 0;
}

// Returns 0 once the image ends or its rows are full, otherwise a negative code. Each code is
// expanded backwards onto the stack, then popped through emit, which gathers pixels into a line
// and hands full lines to OutLine.
int PlaxonGif::DecodeLzw(PlaxonStream& stream, int lineLength) {
    const int size = GetByte(stream);
    if (size < 0) return -1;
    if (size < 2 || size > 9) return kBadCodeSize;
    InitDecoder(size);

    Tables& t = *pTables;
    t.line.assign(static_cast<std::size_t>(lineLength) + 8, 0);
    std::uint8_t* line = t.line.data();
    int fill = 0;
    int oldCode = -1;
    int firstByte = 0;

    // False once the last row is written: what follows has no row to go to.
    auto emit = [&](int value) {
        line[fill++] = static_cast<std::uint8_t>(value);
        if (fill == lineLength) {
            fill = 0;
            if (OutLine(line, lineLength) < 0) return false;
        }
        return !bLinesDone;
    };

    for (;;) {
        int code = NextCode(stream);
        ++nCodesDecoded;
        if (code < 0) {
            // Without an end code: the data's terminator ends the image; a failed read is an error.
            if (code == kEndOfData) break;
            return code;
        }
        if (code == nEndCode) break;
        if (code == nClearCode) {
            nCodeSize = size + 1;
            nTableLimit = 1 << nCodeSize;
            nNextFree = nFirstFree;
            oldCode = -1;
            continue;
        }
        // The first code after a clear has no predecessor, so it adds no table entry. Only plain
        // pixel values are defined at this point; a higher code is taken as 0.
        if (oldCode < 0) {
            if (code >= nNextFree) code = 0;
            oldCode = code;
            firstByte = code & 0xFF;
            if (!emit(firstByte)) return 0;
            continue;
        }
        const int inCode = code;
        int sp = 0;
        // The code may name the very entry this step is about to add: the previous string plus its
        // own first byte. That byte is pushed first because the stack is emptied in reverse. With
        // size 2, codes 4, 1, 6, 5 decode to the pixels 1, 1, 1.
        if (code >= nNextFree) {
            t.stack[sp++] = static_cast<std::uint8_t>(firstByte);
            code = oldCode;
        }
        // Table entries always point at lower codes, so the walk ends; the stack holds a whole string.
        while (code >= nFirstFree && sp < kMaxCodes) {
            t.stack[sp++] = t.suffix[code];
            code = t.prefix[code];
        }
        firstByte = code & 0xFF;
        // The walk stops at kMaxCodes bytes at the latest, and the stack has one more place for
        // this one.
        t.stack[sp++] = static_cast<std::uint8_t>(firstByte);
        // The new entry is the previous string plus the first byte of this one. When the table is
        // full at 12 bits nothing is added, and decoding goes on with the existing strings until a
        // clear code.
        if (nNextFree < nTableLimit) {
            t.suffix[nNextFree] = static_cast<std::uint8_t>(firstByte);
            t.prefix[nNextFree] = static_cast<std::uint16_t>(oldCode);
            ++nNextFree;
        }
        if (nNextFree >= nTableLimit && nCodeSize < 12) {
            nTableLimit <<= 1;
            ++nCodeSize;
        }
        oldCode = inCode;
        while (sp > 0) {
            if (!emit(t.stack[--sp])) return 0;
        }
    }
    // Data that stops in the middle of a line still gets its partial line written.
    if (fill > 0 && !bLinesDone) OutLine(line, fill);
    return 0;
}

// ---- encoder --------------------------------------------------------------------------------------

int PlaxonGif::NextPixel() {
    if (nPixelsLeft <= 0) return -1;
    --nPixelsLeft;
    // The writer walks inside the picture: 8-bit rows are read as they are, other depths unpacked.
    const int index = DibHeader.biBitCount == 8 && DibHeader.biClrUsed
                          ? pImageBits[static_cast<std::size_t>(nCurY) * Info.nRowBytes + nCurX]
                          : GetPixelIndex(nCurX, nCurY);
    if (++nCurX >= Width()) {
        nCurX = 0;
        --nCurY;
    }
    return index;
}

void PlaxonGif::ClearHash(int size) {
    // Keys are never negative, so -1 can mark a free slot.
    for (int i = 0; i < size; ++i) pTables->hash[i] = -1;
}

void PlaxonGif::FlushPacket() {
    // An empty packet must not be written: its length byte of 0 would read as the end of the data.
    if (nPacketCount <= 0) return;
    PutByte(nPacketCount);
    Put(Packet, static_cast<std::size_t>(nPacketCount));
    nPacketCount = 0;
}

// Appends the code above the pending bits, at most seven, and sends out whole bytes. Width changes
// come after the code is stored, so they apply from the next code on, and a clear code still goes
// out in the old width.
void PlaxonGif::OutputCode(int code) {
    nCurAccum &= (1u << nCurBits) - 1;
    nCurAccum |= static_cast<std::uint32_t>(code) << nCurBits;
    nCurBits += nBits;
    while (nCurBits >= 8) {
        Packet[nPacketCount++] = static_cast<std::uint8_t>(nCurAccum & 0xFF);
        if (nPacketCount >= 254) FlushPacket();
        nCurAccum >>= 8;
        nCurBits -= 8;
    }
    // nFreeEnt does not yet count the entry that follows this code, which matches the decoder,
    // whose table runs one entry behind. From 9 bits, both sides switch to 10 after the 255th code
    // following a clear.
    if (nFreeEnt > nMaxCode || bClearFlag) {
        if (bClearFlag) {
            // After a clear both the width and its largest code start over.
            nBits = nInitBits;
            nMaxCode = (1 << nBits) - 1;
            bClearFlag = false;
        } else {
            ++nBits;
            // nFreeEnt never exceeds kMaxCodes, so this limit keeps the width at 12.
            nMaxCode = nBits == 12 ? kMaxCodes : (1 << nBits) - 1;
        }
    }
    if (code == nWEndCode) {
        // The last bits go out as a final byte padded with zeros.
        while (nCurBits > 0) {
            Packet[nPacketCount++] = static_cast<std::uint8_t>(nCurAccum & 0xFF);
            if (nPacketCount >= 254) FlushPacket();
            nCurAccum >>= 8;
            nCurBits -= 8;
        }
        FlushPacket();
        if (pOut->Flush() != 0 || pOut->Error()) bWriteFailed = true;
    }
}

void PlaxonGif::CompressLzw(int initialBits) {
    nInitBits = initialBits;
    nBits = initialBits;
    nMaxCode = (1 << nBits) - 1;
    // initialBits is one more than the pixel code size: 9 gives clear code 256, end code 257 and
    // first free code 258.
    nWClearCode = 1 << (initialBits - 1);
    nWEndCode = nWClearCode + 1;
    nFreeEnt = nWClearCode + 2;
    bClearFlag = false;
    nCurAccum = 0;
    nCurBits = 0;
    nPacketCount = 0;

    nCurX = 0;
    nCurY = Height() - 1;
    nPixelsLeft = static_cast<std::int64_t>(Width()) * Height();

    Tables& t = *pTables;
    int ent = NextPixel();
    ClearHash(kHashSize);
    OutputCode(nWClearCode);
    int c;
    while ((c = NextPixel()) >= 0) {
        // The key joins the next pixel with the code of the string so far, which fills the low 12
        // bits. For c 5 and ent 300 the key is 20780 and the first slot tried is 80 ^ 300 = 380.
        const std::int32_t key = (static_cast<std::int32_t>(c) << 12) + ent;
        int i = (c << 4) ^ ent;
        if (t.hash[i] == key) {
            ent = t.codes[i];
            continue;
        }
        if (t.hash[i] >= 0) {
            // On a collision the search steps back by a fixed distance that depends on the first
            // slot, wrapping below 0. Slot 0 would give a step of kHashSize and stay where it is,
            // so it uses 1.
            const int disp = i == 0 ? 1 : kHashSize - i;
            bool found = false;
            do {
                i -= disp;
                if (i < 0) i += kHashSize;
                if (t.hash[i] == key) {
                    found = true;
                    break;
                }
            } while (t.hash[i] > 0);
            if (found) {
                ent = t.codes[i];
                continue;
            }
        }
        // The string cannot be extended by c: its code is written, the longer string is stored in
        // the slot where the search ended, and matching restarts from c.
        OutputCode(ent);
        if (nFreeEnt < kMaxCodes) {
            t.codes[i] = static_cast<std::uint16_t>(nFreeEnt++);
            t.hash[i] = key;
        } else {
            // With no codes left, the hash, nFreeEnt and the width must restart together with the
            // clear code, or the decoder's table would no longer match.
            ClearHash(kHashSize);
            nFreeEnt = nWClearCode + 2;
            bClearFlag = true;
            OutputCode(nWClearCode);
        }
        ent = c;
    }
    OutputCode(ent);
    OutputCode(nWEndCode);
}
