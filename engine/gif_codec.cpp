// GIF framing: signature, colour tables, extensions, frame walking and the writer's fixed layout. The
// LZW coder itself is in gif_lzw.cpp.
#include "engine/gif_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/gif_tables.h"

namespace {

// Reads one chosen frame of a GIF and writes an image as a single-frame GIF. Decode reads the
// header and global table, lets CountFrames walk all blocks and rewind, then walks again, keeping
// the graphic control values until the next image and decoding only the wanted one through
// ReadImage. All reading goes through one buffer whose logical position is nBufferStart + nBufPos,
// so the stream itself is usually further ahead. Encode sets pOut and writes the blocks in fixed
// order, while bWriteFailed collects any failure for one check at the end.
constexpr const char* kTextTruncated = "Corrupted or truncated GIF file";
constexpr const char* kTextCodeSize = "Bad LZW code size in GIF file";
constexpr const char* kTextEmptyFrame = "GIF frame has zero width or height";
constexpr const char* kTextWriteError = "Write Error in GIF file";

// GIF stores words low byte first: the bytes 2C 01 give 0x2C + 1 * 256 = 300.
int LittleWord(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

}  // namespace

// The allocation may fail without throwing, which leaves pTables null. Decode and Encode both test
// for that before they use the tables.
PlaxonGif::PlaxonGif() : Plaxon(kFormatGif), pTables(new (std::nothrow) Tables) {}

// Defined here because Tables is only declared in the header, and unique_ptr needs the complete
// type to delete it.
PlaxonGif::~PlaxonGif() = default;

void PlaxonGif::SetComment(const char* text) {
    if (!text) text = "";
    // 255 is the longest text one sub-block can hold, as its length is a single byte, and it
    // leaves room for the closing zero in szComment.
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
    std::memcpy(szComment, text, n);
    szComment[n] = 0;
}

// ---- buffered input -------------------------------------------------------------------------------

bool PlaxonGif::RefillBuffer(PlaxonStream& stream) {
    // Moving the start by the old count before clearing it keeps InputPosition right: 16384 bytes
    // used from start 0 make the next start 16384.
    nBufferStart += nBufCount;
    nBufPos = 0;
    nBufCount = 0;
    if (bInputFailed) return false;
    const std::size_t got = stream.Read(pTables->input, 1, kInputBufferSize);
    nBufCount = static_cast<int>(got);
    // A full read puts this mark at index kInputBufferSize, so the buffer needs one byte more than
    // that.
    pTables->input[nBufCount] = 255;
    // Once set, later refills fail at once without touching the stream, until RewindTo or a new
    // Decode clears it. Decode also uses it to tell ended input from a merely odd extension.
    if (got == 0) bInputFailed = true;
    return got > 0;
}

// Drops the buffered bytes as well as moving the stream, otherwise GetByte would go on serving
// data from the old position. Clearing bInputFailed lets reading resume after a walk that ran into
// the end.
void PlaxonGif::RewindTo(PlaxonStream& stream, std::int64_t position) {
    stream.Seek(position, 0);
    nBufferStart = position;
    nBufPos = 0;
    nBufCount = 0;
    bInputFailed = false;
}

// Returns an int so that the data byte 255 stays distinct from -1, the end of input.
int PlaxonGif::GetByte(PlaxonStream& stream) {
    if (nBufPos >= nBufCount && !RefillBuffer(stream)) return -1;
    return pTables->input[nBufPos++];
}

bool PlaxonGif::ReadBytes(PlaxonStream& stream, std::uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const int b = GetByte(stream);
        if (b < 0) return false;
        out[i] = static_cast<std::uint8_t>(b);
    }
    return true;
}

// Skips by reading through the buffer rather than seeking, so a skip past the end is noticed. With
// 10 bytes buffered and 25 to skip, it takes 10, refills, then takes 15.
bool PlaxonGif::SkipBytes(PlaxonStream& stream, std::int64_t n) {
    while (n > 0) {
        if (nBufPos >= nBufCount && !RefillBuffer(stream)) return false;
        const int step = static_cast<int>(std::min<std::int64_t>(n, nBufCount - nBufPos));
        nBufPos += step;
        n -= step;
    }
    return true;
}

// Must start on a length byte. Each length is followed by that many data bytes, and a length of 0
// ends the chain.
bool PlaxonGif::SkipSubBlocks(PlaxonStream& stream) {
    for (;;) {
        const int size = GetByte(stream);
        if (size < 0) return false;
        if (size == 0) return true;
        if (!SkipBytes(stream, size)) return false;
    }
}

// ---- reader ---------------------------------------------------------------------------------------

bool PlaxonGif::ReadExtension(PlaxonStream& stream) {
    // The 0x21 introducer is already consumed, so the label comes next. False means either ended
    // input or an unexpected layout, and Decode gives up only on the first.
    const int label = GetByte(stream);
    if (label < 0) return false;
    // A sub-block holds at most 255 bytes, so 256 is enough for any length byte read below.
    std::uint8_t block[256];
    int size = GetByte(stream);
    if (size < 0) return false;
    if (size == 0) return true;  // an extension without data
    if (!ReadBytes(stream, block, size)) return false;
    bool complete = true;
    switch (label) {
        case 0xF9:
            if (size == 4) {
                nGcePacked = block[0];
                nGceDelay = static_cast<std::uint16_t>(LittleWord(block + 1));
                nGceTransparent = block[3];
                // Bits 2 to 4 hold the disposal method: a packed byte of 0x09 gives method 2, and
                // its lowest bit says the transparent index is valid.
                nDisposal = static_cast<std::uint8_t>((nGcePacked >> 2) & 7);
                bGcePending = true;
            } else {
                complete = false;
            }
            break;
        case 0xFE:
            // Only the first sub-block of a comment is kept, and a later comment extension
            // replaces it.
            std::memcpy(szComment, block, static_cast<std::size_t>(size));
            szComment[size] = 0;
            break;
        case 0xFF:
            if (size != 11) {
                complete = false;
                break;
            }
            // The 11-byte identifier is read but not compared. The loop count is taken from a
            // following sub-block of exactly 3 bytes, in its last two.
            size = GetByte(stream);
            if (size < 0) return false;
            // This zero was the terminator itself, so SkipSubBlocks must not run, or it would eat
            // into the next block.
            if (size == 0) return true;
            if (!ReadBytes(stream, block, size)) return false;
            if (size == 3) {
                nLoopCount = LittleWord(block + 1);
            } else {
                complete = false;
            }
            break;
        default:
            break;
    }
    // Whatever the label, the rest of its sub-blocks are stepped over so the next block starts cleanly.
    return SkipSubBlocks(stream) && complete;
}

// Expects the 0x2C introducer to be consumed. With decode false it only moves past the frame, and
// the global table may then be null.
bool PlaxonGif::ReadImage(PlaxonStream& stream, bool decode, const std::uint8_t* globalTable,
                          int globalCount) {
    std::uint8_t desc[9];
    if (!ReadBytes(stream, desc, 9)) {
        SetLastError(kTextTruncated);
        return false;
    }
    const int width = LittleWord(desc + 4);
    const int height = LittleWord(desc + 6);
    const int packed = desc[8];
    std::uint8_t localTable[768];
    int localCount = 0;
    if (packed & 0x80) {
        // The low three bits give the table size: 3 means 1 << 4 = 16 colours, or 48 bytes. The
        // largest value, 7, gives 256 colours and exactly fills localTable. The table is read even
        // for a skipped frame, since the data begins after it.
        localCount = 1 << ((packed & 7) + 1);
        if (!ReadBytes(stream, localTable, localCount * 3)) {
            SetLastError(kTextTruncated);
            return false;
        }
    }
    if (!decode) {
        // Stepping over a frame: its code size byte and its data sub-blocks.
        if (GetByte(stream) < 0 || !SkipSubBlocks(stream)) {
            SetLastError(kTextTruncated);
            return false;
        }
        return true;
    }
    if (width == 0 || height == 0) {
        SetLastError(kTextEmptyFrame);
        return false;
    }
    // The code size comes first: a bad one, or a frame larger than its data can describe (each code of
    // at least code size + 1 bits gives at most 4096 pixels), is refused before its image is allocated.
    const int codeSize = GetByte(stream);
    if (codeSize < 0) {
        SetLastError(kTextTruncated);
        return false;
    }
    if (codeSize < 2 || codeSize > 9) {
        SetLastError(kTextCodeSize);
        return false;
    }
    // GetByte has just taken this byte from the current buffer, so nBufPos is at least 1 and
    // stepping back stays inside it.
    --nBufPos;  // the decoder reads the code size again from the buffer
    if (nStreamSize >= 0) {
        const std::int64_t dataBytes = std::max<std::int64_t>(0, nStreamSize - InputPosition());
        // With 100 bytes left and code size 8 the limit is 800 / 9 = 88 codes, so 88 * 4096 + 4096
        // = 364544 pixels: 600 x 600 passes and 700 x 700 is refused. The product is taken in 64
        // bits. A stream of unknown size skips this test.
        if (static_cast<std::int64_t>(width) * height >
            dataBytes * 8 / (codeSize + 1) * kMaxCodes + kMaxCodes) {
            SetLastError(kTextTruncated);
            return false;
        }
    }
    // A frame's own table takes precedence over the global one. With neither, count is 0 and a
    // grey palette is made at 8 bits.
    const std::uint8_t* table = localCount ? localTable : globalTable;
    const int count = localCount ? localCount : globalCount;
    // Table sizes are rounded up to the depths used here: 2 colours give 1 bit, 4 to 16 give 4
    // bits, and 32 or more give 8 bits.
    const int depth = count == 0 ? 8 : count <= 2 ? 1 : count <= 16 ? 4 : 8;
    if (!Create(width, height, depth, kFormatGif)) return false;  // Create gives the text

    if (count) {
        std::uint8_t r[256], g[256], b[256];
        // Entries beyond the file's table stay white, which matters when a transparent frame sets
        // all 256 of them.
        std::memset(r, 255, sizeof(r));
        std::memset(g, 255, sizeof(g));
        std::memset(b, 255, sizeof(b));
        bool hasWhite = false;
        for (int i = 0; i < count; ++i) {
            r[i] = table[i * 3];
            g[i] = table[i * 3 + 1];
            b[i] = table[i * 3 + 2];
            if (r[i] == 255 && g[i] == 255 && b[i] == 255) hasWhite = true;
        }
        const bool transparent = Info.nBkgndIndex != -1;
        if (transparent && !hasWhite) r[255] = g[255] = b[255] = 255;
        SetPaletteChannels(transparent ? 256 : count, r, g, b);
    } else {
        MakeGreyPalette();
    }

    // The cursor is attached only now because Create has just made the image whose rows it will
    // place.
    Cursor.Attach(this);
    bInterlaced = (packed & 0x40) != 0;
    nCurLine = 0;
    // An interlaced frame starts with every eighth row (0, 8, 16 and so on), while a plain one
    // goes row by row.
    nLineStep = bInterlaced ? 8 : 1;
    nPass = 0;
    nImageHeight = height;
    bLinesDone = false;
    const int result = DecodeLzw(stream, width);
    if (result == kBadCodeSize) {
        SetLastError(kTextCodeSize);
        return false;
    }
    // Step over what the decoder left of the data (after an early end code or the last row): the rest
    // of the current sub-block, then the sub-blocks up to the terminator.
    if (result < 0 || (!bDataEnded && (!SkipBytes(stream, nBlockCount) || !SkipSubBlocks(stream)))) {
        SetLastError(kTextTruncated);
        return false;
    }
    return true;
}

// Starts at the first block after the header and global table, and returns there so that Decode
// can make its own pass. A truncated file ends the count without failing.
int PlaxonGif::CountFrames(PlaxonStream& stream) {
    const std::int64_t start = InputPosition();
    int frames = 0;
    for (;;) {
        const int block = GetByte(stream);
        if (block < 0 || block == 0x3B) break;
        if (block == 0x21) {
            // Only stepped over: extension values belong to the frame that is read, not to this walk.
            if (GetByte(stream) < 0 || !SkipSubBlocks(stream)) break;
        } else if (block == 0x2C) {
            // A frame counts once it starts; reading it then reports any truncation.
            ++frames;
            if (!ReadImage(stream, false, nullptr, 0)) break;
        }
    }
    // Stepping over a broken frame may have left a text, which would be misleading if the wanted
    // frame comes earlier and decodes well.
    SetLastError("");
    RewindTo(stream, start);
    return frames;
}

bool PlaxonGif::Decode(PlaxonStream& stream) {
    if (!stream.pHandle || !pTables) return false;
    nBufferStart = stream.Tell();
    if (nBufferStart < 0) nBufferStart = 0;
    nStreamSize = stream.Size();
    // The object may have decoded before, so leftover buffer state is cleared before the first
    // byte is read.
    nBufPos = nBufCount = 0;
    bInputFailed = false;

    std::uint8_t header[13];
    // Only the first four characters are compared, so both 87a and 89a pass. Failing here sets no
    // text.
    if (!ReadBytes(stream, header, 13) || std::memcmp(header, "GIF8", 4) != 0) return false;
    std::uint8_t globalTable[768];
    int globalCount = 0;
    if (header[10] & 0x80) {
        globalCount = 1 << ((header[10] & 7) + 1);
        if (!ReadBytes(stream, globalTable, globalCount * 3)) {
            SetLastError(kTextTruncated);
            return false;
        }
    }

    Info.nFrameCount = CountFrames(stream);
    // Frames count from 0, so a file with 3 frames accepts 0 to 2. A file without frames is
    // refused here as well.
    if (Info.nFrame < 0 || Info.nFrame >= Info.nFrameCount) return false;

    int index = 0;
    for (;;) {
        const int block = GetByte(stream);
        if (block < 0 || block == 0x3B) break;
        if (block == 0x21) {
            // An extension with an unexpected layout has been stepped over already and is
            // tolerated. Only input that ended inside it stops the decode.
            if (!ReadExtension(stream) && bInputFailed) {
                SetLastError(kTextTruncated);
                return false;
            }
        } else if (block == 0x2C) {
            const bool wanted = index == Info.nFrame;
            if (wanted) {
                // The graphic control block applies to the next image only.
                Info.nBkgndIndex = bGcePending && (nGcePacked & 1) ? nGceTransparent : -1;
                Info.nFrameDelay = bGcePending ? nGceDelay : 0;
                // Without a control block, a disposal method read for an earlier frame would
                // otherwise stick to this one.
                if (!bGcePending) nDisposal = 0;
            }
            // Cleared for skipped frames too, so their delay and transparency don't carry over to
            // the wanted frame.
            bGcePending = false;
            if (!ReadImage(stream, wanted, globalTable, globalCount)) return false;
            if (wanted) {
                // Leave the stream just after this frame's data.
                stream.Seek(InputPosition(), 0);
                return true;
            }
            ++index;
        }
        // Any other byte is passed over.
    }
    SetLastError(kTextTruncated);
    return false;
}

// ---- writer ---------------------------------------------------------------------------------------

void PlaxonGif::Put(const void* data, std::size_t n) {
    if (n == 0) return;
    // A failure is only noted and later writes still run; Encode turns the flag into its result at
    // the end.
    if (pOut->Write(data, 1, n) != n) bWriteFailed = true;
}

void PlaxonGif::PutByte(int c) {
    const std::uint8_t b = static_cast<std::uint8_t>(c);
    Put(&b, 1);
}

// Low byte first, the reverse of LittleWord: 300 goes out as 2C 01.
void PlaxonGif::PutWord(int v) {
    PutByte(v & 0xFF);
    PutByte((v >> 8) & 0xFF);
}

void PlaxonGif::WriteHeader() {
    const int bpp = Bpp();
    Put("GIF87a", 6);
    PutWord(Width());
    PutWord(Height());
    // PutByte keeps only the low 8 bits, so adding 7 acts like subtracting 1 in the top three. For
    // 8 bits per pixel, 15 << 5 is 0x1E0, and the byte becomes 0xE7; for 1 bit it is 0x80. The low
    // three bits give the table size that the loop below must match.
    PutByte(((bpp + 7) << 5) | (bpp - 1) | 0x80);
    PutByte(0);
    PutByte(0);
    const int entries = 1 << bpp;
    std::uint8_t table[768];
    for (int i = 0; i < entries; ++i) {
        const QuadColor q = GetPaletteColor(i);
        table[i * 3] = static_cast<std::uint8_t>(QuadRed(q));
        table[i * 3 + 1] = static_cast<std::uint8_t>(QuadGreen(q));
        table[i * 3 + 2] = static_cast<std::uint8_t>(QuadBlue(q));
    }
    Put(table, static_cast<std::size_t>(entries) * 3);
}

void PlaxonGif::WriteGraphicControl() {
    // The method sits in bits 2 to 4 and the transparency flag in bit 0: method 2 with a
    // transparent index gives 8 | 1 = 9. Without one, the index byte becomes 255 but the clear
    // flag makes readers ignore it.
    nGcePacked = static_cast<std::uint8_t>(((nDisposal << 2) & 0x1F) | (Info.nBkgndIndex != -1 ? 1 : 0));
    nGceDelay = static_cast<std::uint16_t>(Info.nFrameDelay);
    nGceTransparent = static_cast<std::uint8_t>(Info.nBkgndIndex);
    const std::uint8_t block[8] = {0x21,
                                   0xF9,
                                   4,
                                   nGcePacked,
                                   static_cast<std::uint8_t>(nGceDelay & 0xFF),
                                   static_cast<std::uint8_t>(nGceDelay >> 8),
                                   nGceTransparent,
                                   0};
    Put(block, sizeof(block));
}

void PlaxonGif::WriteImage() {
    PutByte(0x2C);
    PutWord(Info.nXOffset);
    PutWord(Info.nYOffset);
    PutWord(Width());
    PutWord(Height());
    // Zero means no local colour table and no interlacing, so the global table applies and rows go
    // from top to bottom.
    PutByte(0);
    // GIF has no code size below 2, so a 1-bit image is written with 2. The first codes are one
    // bit wider, to make room for the clear and end codes: 3 bits here, 9 for an 8-bit image.
    const int codeSize = std::max(Bpp(), 2);
    PutByte(codeSize);
    CompressLzw(codeSize + 1);
    PutByte(0);
}

void PlaxonGif::WriteComment() {
    const std::size_t n = std::strlen(szComment);
    if (n == 0) return;
    PutByte(0x21);
    PutByte(0xFE);
    // The length fits one byte because SetComment and ReadExtension both keep at most 255
    // characters.
    PutByte(static_cast<int>(n));
    Put(szComment, n);
    PutByte(0);
}

bool PlaxonGif::Encode(PlaxonStream& stream) {
    // A memory stream gets its block with the first write; a file stream needs its file.
    if ((stream.nMode == PlaxonStream::kFile && !stream.pHandle) || !pTables || !HasImage()) return false;
    const int bpp = Bpp();
    // Checked before anything is written, so a refused depth leaves the stream untouched.
    if (bpp > 8 || (bpp != 1 && bpp != 4 && bpp != 8)) return false;
    // The writer methods reach the stream through pOut, so it must be set before WriteHeader and
    // is valid only during this call.
    pOut = &stream;
    bWriteFailed = false;
    WriteHeader();
    WriteGraphicControl();
    WriteImage();
    WriteComment();
    PutByte(0x3B);
    // Bytes still buffered can fail as late as this, so the result is decided only after the
    // flush.
    if (stream.Flush() != 0 || stream.Error()) bWriteFailed = true;
    pOut = nullptr;
    if (bWriteFailed) {
        SetLastError(kTextWriteError);
        return false;
    }
    return true;
}
