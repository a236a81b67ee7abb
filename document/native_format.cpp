// The native layered file (.qlm): a version line, the canvas header, the flattened composite, then each
// layer of the chain with its record, pixel buffer, alpha and shadow planes and, for a text layer, its
// text. The writer writes the current version; the reader also takes the two older ones.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "document/dorndoc.h"
#include "document/file_types.h"
#include "document/native_file_start.h"
#include "platform/core/checked_file_reader.h"
#include "platform/core/file_writer.h"

namespace {

constexpr std::size_t kWriteChunk = 256 * 1024;

// Recorded as the raster writers record theirs: on the image object and for the save's message.
bool NativeWriteFailed(CDornDoc& doc, const SafeFileWriter& writer) {
    const std::string& reason = writer.Error();
    if (!reason.empty()) {
        if (doc.m_pImage) doc.m_pImage->SetLastError(reason.c_str());
        doc.RecordSaveFailure(reason);
    }
    return false;
}
// Text sizes above this are cut to it on reading; the rest of the block is skipped.
constexpr std::int32_t kMaxTextBytes = 700;
// Layer positions further out than this are not a picture the program made.
constexpr std::int32_t kMaxLayerOffset = 1 << 24;

// Collects small pieces and hands the writer large blocks.
class BlockSink {
  public:
    explicit BlockSink(SafeFileWriter& writer) : m_writer(writer) { m_buf.reserve(kWriteChunk); }
    bool Put(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        if (m_buf.size() + n <= kWriteChunk) {
            m_buf.insert(m_buf.end(), p, p + n);
            return true;
        }
        if (!Flush()) return false;
        if (n >= kWriteChunk) return m_writer.Write(p, n);
        m_buf.assign(p, p + n);
        return true;
    }
    bool Fill(std::uint8_t value, std::size_t n) {
        const std::vector<std::uint8_t> block(std::min(n, kWriteChunk), value);
        while (n > 0) {
            const std::size_t k = std::min(n, block.size());
            if (!Put(block.data(), k)) return false;
            n -= k;
        }
        return true;
    }
    bool Text(const char* text) { return Put(text, std::strlen(text)); }
    bool Number(std::int64_t v) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        return Put(digits, static_cast<std::size_t>(r.ptr - digits));
    }
    bool Block(const std::uint8_t* p, std::int64_t n) {
        if (n <= 0) return true;
        return p ? Put(p, static_cast<std::size_t>(n)) : Fill(0, static_cast<std::size_t>(n));
    }
    bool Flush() {
        if (m_buf.empty()) return true;
        const bool ok = m_writer.Write(m_buf.data(), m_buf.size());
        m_buf.clear();
        return ok;
    }

  private:
    SafeFileWriter& m_writer;
    std::vector<std::uint8_t> m_buf;
};

using FileSource = NativeFileSource;

bool IsCanvasDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24;
}

bool IsBlendMode(int mode) {
    return mode == 0 || (mode >= 2 && mode <= 9);
}

// Whether a layer of width x height at bpp keeps every buffer within kMaxBufferBytes (checked by
// division, so no product can overflow).
bool GeometryFits(int bpp, std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1 || width > kMaxBufferBytes || height > kMaxBufferBytes) return false;
    const std::int64_t row = DibRowBytes(bpp, width);
    return row <= kMaxBufferBytes / height && width <= kMaxBufferBytes / height;
}

}  // namespace

// ---- the file's beginning ------------------------------------------------------------------------

int NativeFileSource::Peek() {
    if (Remaining() <= 0) return -1;
    const int c = std::fgetc(m_file);
    if (c == EOF || std::ungetc(c, m_file) == EOF) return -1;
    return c;
}

void NativeFileSource::SkipSpace() {
    for (int c = Peek(); c == ' ' || (c >= '\t' && c <= '\r'); c = Peek()) Skip(1);
}

bool NativeFileSource::Int(std::int32_t& out) {
    SkipSpace();
    bool negative = false;
    int c = Peek();
    if (c == '-' || c == '+') {
        negative = c == '-';
        Skip(1);
        c = Peek();
    }
    std::int64_t v = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
        if (++digits > 10) return false;
        v = v * 10 + (c - '0');
        Skip(1);
        c = Peek();
    }
    if (digits == 0) return false;
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool HeaderIsSound(const LayerTable& t) {
    if (!IsCanvasDepth(t.nBpp) || !GeometryFits(t.nBpp, t.nWidth, t.nHeight)) return false;
    if (t.nImageType < 0 || t.nImageType > kFilePsd) return false;
    if (t.nBpp == 24 ? t.nPalColors != 0 : (t.nPalColors < 1 || t.nPalColors > (1 << t.nBpp))) return false;
    const std::int64_t data = DibRowBytes(t.nBpp, t.nWidth) * static_cast<std::int64_t>(t.nHeight);
    const std::int64_t plane = static_cast<std::int64_t>(t.nWidth) * t.nHeight;
    return data <= kMaxBufferBytes && plane <= kMaxBufferBytes && t.nDataSize == data;
}

NativeStartResult ReadNativeFileStart(NativeFileSource& in, NativeFileStart& out) {
    std::int32_t version = 0, head = 0;
    if (!in.Int(version) ||
        (version != kNativeVersion && version != kNativeVersion36 && version != kNativeVersion31))
        return NativeStartResult::kBadVersion;
    out.version = version;
    if (!in.Int(head)) return NativeStartResult::kDamaged;

    // The header follows the current layer's number directly, so a canvas name whose first byte is a
    // digit runs on from it. The number is at most two digits (a slot or -1); of the possible splits,
    // the one after which a sound header and its composite end where a layer line starts is taken.
    in.SkipSpace();
    bool negative = false;
    if (in.Peek() == '-' || in.Peek() == '+') {
        negative = in.Peek() == '-';
        in.Skip(1);
    }
    const std::int64_t digitsAt = in.Pos();
    char digits[3] = {};
    int run = 0;
    while (run < 3 && in.Peek() >= '0' && in.Peek() <= '9') {
        digits[run++] = static_cast<char>(in.Peek());
        in.Skip(1);
    }
    LayerTable& header = out.header;
    bool found = false;
    for (int k = std::min(run, 2); k >= 1 && !found; --k) {
        std::int32_t v = 0;
        std::from_chars(digits, digits + k, v);
        if (negative) v = -v;
        if (v < -1 || v >= kMaxLayers) continue;
        std::uint8_t bytes[kStoredCanvasHeaderSize];
        if (!in.Seek(digitsAt + k) || !in.Read(bytes, sizeof bytes)) continue;
        LayerTable probe;
        if (!LoadCanvasHeader(bytes, probe) || !HeaderIsSound(probe)) continue;
        const std::int64_t compositeAt = in.Pos();
        if (!in.Skip(probe.nDataSize)) continue;
        const int next = in.Peek();
        if (next != -1 && next != '\n' && next != ' ' && next != '\r' && next != '\t') continue;
        std::memcpy(header.szName, probe.szName, sizeof header.szName);
        header.nHeight = probe.nHeight;
        header.nWidth = probe.nWidth;
        header.nOrgX = probe.nOrgX;
        header.nOrgY = probe.nOrgY;
        header.nImageType = probe.nImageType;
        header.nPalColors = probe.nPalColors;
        header.nBpp = probe.nBpp;
        header.nDataSize = probe.nDataSize;
        header.nPlaneSize = probe.nPlaneSize;
        header.bPlaneChanged = probe.bPlaneChanged;
        header.nFileMark = probe.nFileMark;
        out.current = v;
        out.compositeAt = compositeAt;
        found = true;
    }
    if (!found || head < 0 || head >= kMaxLayers) return NativeStartResult::kDamaged;
    out.head = head;
    return NativeStartResult::kOk;
}

// ---- writing ----------------------------------------------------------------------------------------

bool CDornDoc::WriteNativeFile(const std::string& utf8Path) {
    const LayerTable& t = m_Layers;
    const std::int64_t dataSize = Plaxon::CanvasDataSize(t);
    if (!IsLayerInChain(m_nHeadLayer) || t.nDataSize != dataSize || dataSize <= 0) return false;
    // A header the reader would refuse (a 32-bit canvas, say) is never written: the save fails instead
    // of leaving a file the program cannot open.
    if (!HeaderIsSound(t)) return false;

    // The chain is checked before anything is written: a broken link fails the save, not the file.
    std::vector<int> chain;
    bool seen[kMaxLayers] = {};
    for (int i = m_nHeadLayer; i != -1; i = t.rec[i].nNext) {
        if (!IsValidLayerIndex(i) || seen[i]) return false;
        seen[i] = true;
        chain.push_back(i);
    }

    SafeFileWriter writer(utf8Path);
    if (!writer.Ok()) return NativeWriteFailed(*this, writer);
    BlockSink out(writer);
    bool ok = out.Text("\n") && out.Number(kNativeVersion) && out.Text(" ") && out.Number(m_nHeadLayer) &&
              out.Text(" ") && out.Number(m_nCurLayer);
    const auto header = StoreCanvasHeader(t);
    ok = ok && out.Put(header.data(), header.size());
    if (ok) {
        std::unique_ptr<std::uint8_t[], LayerBufferRelease> rows(
            AllocLayerBufferFilled(static_cast<std::size_t>(dataSize), 0xFF));
        if (!rows) return false;
        if (m_pComposite)
            Plaxon::ConvertCompositeRows(t, t.nBpp, rows.get(),
                                         reinterpret_cast<const std::uint32_t*>(m_pComposite));
        ok = out.Block(rows.get(), dataSize);
    }
    for (std::size_t k = 0; ok && k < chain.size(); ++k) {
        const int slot = chain[k];
        const LayerRecord& r = t.rec[slot];
        const bool text = r.nKind == kLayerText;
        const std::int32_t textBytes = text && r.pText ? std::max(r.nTextBytes, 0) : 0;
        const auto record = StoreLayerRecord(r);
        ok = out.Text("\n ") && out.Number(slot) && out.Text(" ") && out.Number(textBytes) &&
             out.Put(record.data(), record.size()) && out.Block(r.pBits, r.nBitsSize) &&
             out.Block(r.pTrans, r.nPlaneSize) && out.Block(r.pShadow, r.nPlaneSize);
        if (ok && text) ok = out.Block(r.pText, 2 * static_cast<std::int64_t>(textBytes));
    }
    if (ok && out.Flush() && writer.Commit()) return true;
    return NativeWriteFailed(*this, writer);
}

// ---- reading ----------------------------------------------------------------------------------------

void CDornDoc::DiscardAllLayers() {
    ReleaseTable(m_Layers);
    ReleaseTable(m_SnapA);
    m_nWorkPlaneSize = 0;
    for (LayerRecord& r : m_Layers.rec) r = LayerRecord{};
    for (LayerRecord& r : m_SnapA.rec) r = LayerRecord{};
    std::fill(std::begin(m_bCommittedByHistory), std::end(m_bCommittedByHistory), false);
    m_bOpeningListPending = false;  // the state it would have held is gone
    m_nHeadLayer = -1;
    m_nCurLayer = -1;
}

bool CDornDoc::ReadNativeFile(const std::string& utf8Path) {
    FileSource in(utf8Path);
    if (!in.Open()) return false;

    // A damaged file says so; it leaves no layer behind.
    auto damaged = [this]() {
        Host().MessageBox("해당 파일을 열 수 없습니다.");
        return false;
    };
    NativeFileStart start;
    switch (ReadNativeFileStart(in, start)) {
        case NativeStartResult::kBadVersion:
            Host().MessageBox("QLM 형식의 버전이 상이함");
            return false;
        case NativeStartResult::kDamaged:
            return damaged();
        case NativeStartResult::kOk:
            break;
    }
    const std::int32_t version = start.version, head = start.head, current = start.current;
    const LayerTable& header = start.header;

    // From here on the live table is rebuilt; any failure takes every layer read so far away again.
    DiscardAllLayers();
    FreeWorkImage();
    LayerTable& t = m_Layers;
    std::memcpy(t.szName, header.szName, sizeof t.szName);
    t.nHeight = header.nHeight;
    t.nWidth = header.nWidth;
    t.nOrgX = header.nOrgX;
    t.nOrgY = header.nOrgY;
    t.nImageType = header.nImageType;
    t.nPalColors = header.nPalColors;
    t.nBpp = header.nBpp;
    t.nDataSize = header.nDataSize;
    t.nPlaneSize = header.nPlaneSize;
    t.bPlaneChanged = header.bPlaneChanged;
    t.nFileMark = header.nFileMark;
    auto fail = [this, &damaged]() {
        DiscardAllLayers();
        return damaged();
    };
    if (t.nPalColors > 0) {
        // The format keeps no palette: an indexed canvas gets a grey ramp rather than none at all.
        t.pPalette = AllocPalette(static_cast<std::size_t>(t.nPalColors));
        if (!t.pPalette) return fail();
        for (int i = 0; i < t.nPalColors; ++i) {
            const auto g = static_cast<std::uint8_t>(t.nPalColors > 1 ? i * 255 / (t.nPalColors - 1) : 0);
            t.pPalette[i] = RGBQUAD{g, g, g, 0};
        }
    }

    const int recordSize = LayerRecordSizeForVersion(version);
    bool read[kMaxLayers] = {};
    int expected = head;
    int previous = -1;
    while (expected != -1) {
        std::int32_t slot = 0, textSize = 0;
        if (!in.Int(slot) || !in.Int(textSize)) return fail();
        // Each layer must be the one the chain names next: no slot outside it, none twice (no cycle).
        if (slot != expected || !IsValidLayerIndex(slot) || read[slot] || textSize < 0) return fail();
        read[slot] = true;
        std::int64_t textSkip = 0;
        if (textSize > kMaxTextBytes) {
            textSkip = 2 * (static_cast<std::int64_t>(textSize) - kMaxTextBytes);
            textSize = kMaxTextBytes;
        }

        std::uint8_t raw[400] = {};
        if (!in.Read(raw, recordSize)) return fail();
        LayerRecord stored;
        LoadLayerRecord(std::span<const std::uint8_t>(raw, kStoredLayerRecordSize), stored);
        if (version == kNativeVersion36) {
            // Those records end after the face name.
            stored.nLineSpacing10 = 10;
            stored.nWidthRatio = 100;
            stored.nAlign = 0;
        }
        if (stored.nKind > kLayerMeasure || !IsBlendMode(stored.nBlend)) return fail();
        if (stored.nNext != -1 && (!IsValidLayerIndex(stored.nNext) || read[stored.nNext])) return fail();
        if (stored.x < -kMaxLayerOffset || stored.x > kMaxLayerOffset || stored.y < -kMaxLayerOffset ||
            stored.y > kMaxLayerOffset)
            return fail();
        const bool text = stored.nKind == kLayerText;
        // The blocks that follow have the sizes the slot is re-created with; a record that says otherwise
        // would put every later read out of step.
        LayerRecord geometry;
        if (stored.nWidth < 1 || stored.nHeight < 1 ||
            !GeometryFits(t.nBpp, std::max(stored.nWidth, t.nWidth), std::max(stored.nHeight, t.nHeight)) ||
            !Plaxon::SetRecordGeometry(geometry, t.nBpp, std::max(stored.nWidth, t.nWidth),
                                       std::max(stored.nHeight, t.nHeight)))
            return fail();
        if (text) geometry.nBitsSize = geometry.nPlaneSize;
        if (stored.nBitsSize != geometry.nBitsSize || stored.nPlaneSize != geometry.nPlaneSize) return fail();
        const std::int64_t blocks = static_cast<std::int64_t>(geometry.nBitsSize) +
                                    2LL * geometry.nPlaneSize + (text ? 2LL * textSize + textSkip : 0);
        if (blocks > in.Remaining()) return fail();

        const std::int32_t fontSize = stored.nFontSize;
        const std::uint32_t textColour = stored.clrText;
        const std::int32_t textX = stored.nTextX, textY = stored.nTextY;
        char16_t face[50];
        std::memcpy(face, stored.szFace, sizeof face);

        LayerRecord& r = t.rec[slot];
        ClearLayerPointers(stored);
        r = stored;
        r.bUsed = 1;
        r.nPrev = static_cast<std::int16_t>(previous);
        r.nNext = -1;  // linked once the next layer is there
        if (previous == -1) {
            m_nHeadLayer = slot;
        } else {
            t.rec[previous].nNext = static_cast<std::int16_t>(slot);
        }

        NewLayerParams p;
        p.imageType = static_cast<std::uint8_t>(t.nImageType);
        p.bpp = t.nBpp;
        p.palColors = t.nPalColors;
        p.alphaFill = 0;
        p.slot = slot;
        p.x = stored.x;
        p.y = stored.y;
        p.width = stored.nWidth;
        p.height = stored.nHeight;
        p.paletteMode = 2;
        p.canvasWidth = t.nWidth;
        p.canvasHeight = t.nHeight;
        p.kind = stored.nKind;
        p.unfilled = 1;  // the three blocks are read into them whole
        // Only the last layer's work image is kept: the others would be made and dropped again.
        const std::uint8_t keepWork = m_bKeepWorkBuf;
        if (stored.nNext != -1) m_bKeepWorkBuf = 1;
        const bool made = CreateLayer(std::move(p));
        m_bKeepWorkBuf = keepWork;
        if (!made) return fail();
        MarkLayerWritten(r);
        if (!in.Read(r.pBits, r.nBitsSize) || !in.Read(r.pTrans, r.nPlaneSize) ||
            !in.Read(r.pShadow, r.nPlaneSize))
            return fail();

        if (text) {
            r.nTextBytes = textSize;
            const std::size_t n = 2 * static_cast<std::size_t>(textSize);
            r.pText = AllocLayerBufferFilled(n + 2, 0);
            MarkLayerWritten(r);
            if (!r.pText || !in.Read(r.pText, static_cast<std::int64_t>(n)) || !in.Skip(textSkip))
                return fail();
            r.nFontSize = fontSize;
            r.clrText = textColour;
            r.nTextX = textX;
            r.nTextY = textY;
            std::memcpy(r.szFace, face, sizeof face);
            if (version == kNativeVersion31) {
                r.nFontSize = std::clamp(r.nFontSize, 20, 40);
                r.nTextX = r.x;
                r.nTextY = r.y;
                r.nLineSpacing10 = 10;
                r.nWidthRatio = 100;
                r.nAlign = 0;
            }
        }
        // Snapshot A is not stored here: the opening's history push commits every layer to it.
        previous = slot;
        expected = stored.nNext;
    }
    // The current layer the file names must be one of its layers.
    if (current != -1 && !read[current]) return fail();
    m_nCurLayer = current;
    return true;
}
