// The GIF format object of the codec entry points: reads one frame of a GIF87a/GIF89a file and writes
// a 1-, 4- or 8-bit image as a single-frame file, both with their own LZW coder.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"
#include "engine/row_cursor.h"

class PlaxonGif : public Plaxon {
  public:
    PlaxonGif();
    ~PlaxonGif() override;

    // Reads the frame named by Info.nFrame (0 = first) and sets nFrameCount, nBkgndIndex (the frame's
    // transparent index or -1) and nFrameDelay. False on a bad signature or frame number (no text), or
    // on a truncated file, a bad LZW code size, a zero-size or over-large frame (with a text).
    bool Decode(PlaxonStream& stream);
    // Writes the image (1, 4 or 8 bits per pixel). False without a text above 8 bits or without an
    // image; false with "Write Error in GIF file" when the stream refuses bytes.
    bool Encode(PlaxonStream& stream);

    // The comment written after the image (at most 255 bytes are kept) and the one last read.
    void SetComment(const char* text);
    const char* Comment() const { return szComment; }
    // Disposal method of the graphic control block written (0..7), and the one last read.
    void SetDisposal(int method) { nDisposal = static_cast<std::uint8_t>(method & 7); }
    int Disposal() const { return nDisposal; }
    // Loop count of an application extension read from the file (-1 when none).
    int LoopCount() const { return nLoopCount; }

    // ---- reader parts ------------------------------------------------------------------------------
    int CountFrames(PlaxonStream& stream);
    bool ReadExtension(PlaxonStream& stream);
    int GetByte(PlaxonStream& stream);  // next byte, or -1 at the end of the stream
    void InitDecoder(int codeSize);
    int NextCode(PlaxonStream& stream);  // next code, kEndOfData after the data's terminator, or -1
    // Decodes until the end code, the data's terminator or the last row of the image; 0 or negative.
    int DecodeLzw(PlaxonStream& stream, int lineLength);
    // Writes one line at the current row; -1 when the image has no row left for it.
    int OutLine(std::uint8_t* line, int length);
    // Codes read by the decoder since this object was made (the work done, for tests).
    std::int64_t CodesDecoded() const { return nCodesDecoded; }

    // ---- writer parts ------------------------------------------------------------------------------
    void WriteHeader();
    void WriteGraphicControl();
    void WriteImage();
    void CompressLzw(int initialBits);
    void OutputCode(int code);
    int NextPixel();
    void ClearHash(int size);
    void FlushPacket();
    void WriteComment();

    static constexpr int kEndOfData = -2;
    static constexpr int kBadCodeSize = -20;
    static constexpr int kInputBufferSize = 16384;
    static constexpr int kHashSize = 5003;
    static constexpr int kMaxCodes = 4096;

  private:
    struct Tables;  // the large LZW tables, on the heap

    // Buffered input (logical position = nBufferStart + nBufPos).
    bool RefillBuffer(PlaxonStream& stream);
    void RewindTo(PlaxonStream& stream, std::int64_t position);
    std::int64_t InputPosition() const { return nBufferStart + nBufPos; }
    bool ReadBytes(PlaxonStream& stream, std::uint8_t* out, int n);
    bool SkipSubBlocks(PlaxonStream& stream);
    bool SkipBytes(PlaxonStream& stream, std::int64_t n);
    bool ReadImage(PlaxonStream& stream, bool decode, const std::uint8_t* globalTable, int globalCount);
    void Put(const void* data, std::size_t n);
    void PutByte(int c);
    void PutWord(int v);

    std::unique_ptr<Tables> pTables;

    // Graphic control block as read or written.
    std::uint8_t nGcePacked = 0;
    std::uint16_t nGceDelay = 0;
    std::uint8_t nGceTransparent = 0;
    bool bGcePending = false;

    // Writer pixel cursor and bit accumulator.
    int nCurX = 0;
    int nCurY = 0;
    std::int64_t nPixelsLeft = 0;
    int nCurBits = 0;
    std::uint32_t nCurAccum = 0;

    // Reader row placement and interlace state.
    RowCursor Cursor;
    bool bInterlaced = false;
    int nCurLine = 0;
    int nLineStep = 8;
    int nPass = 0;
    int nImageHeight = 0;
    bool bLinesDone = false;

    // Reader input buffer.
    int nBufPos = 0;
    int nBufCount = 0;
    std::int64_t nBufferStart = 0;
    std::int64_t nStreamSize = -1;  // bytes in the stream, -1 when unknown
    bool bInputFailed = false;

    // Reader LZW state.
    int nCodeSize = 0;
    int nClearCode = 0;
    int nEndCode = 0;
    int nFirstFree = 0;
    int nTableLimit = 0;
    int nNextFree = 0;
    int nBitsLeft = 0;
    std::uint32_t nBitBuffer = 0;
    int nBlockCount = 0;      // bytes left in the current data sub-block
    bool bDataEnded = false;  // the sub-block terminator was read
    std::int64_t nCodesDecoded = 0;

    // Writer LZW state.
    int nBits = 0;
    int nMaxCode = 0;
    int nFreeEnt = 0;
    bool bClearFlag = false;
    int nInitBits = 0;
    int nWClearCode = 0;
    int nWEndCode = 0;
    PlaxonStream* pOut = nullptr;
    std::uint8_t Packet[256] = {};
    int nPacketCount = 0;
    bool bWriteFailed = false;

    char szComment[256] = {};
    int nLoopCount = -1;
    std::uint8_t nDisposal = 0;
};
