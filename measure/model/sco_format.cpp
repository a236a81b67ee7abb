// The measurement document (.sco): UTF-16LE text parts (no byte-order mark, "\n" is U+000A) mixed with
// raw blocks, with no padding: head and current layer, the canvas header, each layer of the chain with
// its record and three planes, then the item count and one line per item.
#include "measure/model/sco_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "document/dorndoc.h"
#include "platform/core/checked_file_reader.h"
#include "platform/core/file_writer.h"

namespace {

constexpr std::int32_t kScoFileMark = 11;
constexpr std::size_t kFileMarkOffset = 252;
constexpr int kKindField = 15;
// Item texts longer than this are not something the program wrote.
constexpr std::int32_t kMaxItemText = 1 << 20;

class ScoSink {
  public:
    explicit ScoSink(SafeFileWriter& w) : m_w(w) {}
    bool Raw(const void* p, std::int64_t n) {
        if (n <= 0) return true;
        if (!p) {
            const std::vector<std::uint8_t> zero(static_cast<std::size_t>(std::min<std::int64_t>(n, 65536)),
                                                 0);
            while (n > 0) {
                const auto k = std::min<std::int64_t>(n, static_cast<std::int64_t>(zero.size()));
                if (!m_w.Write(zero.data(), static_cast<std::size_t>(k))) return false;
                n -= k;
            }
            return true;
        }
        return m_w.Write(p, static_cast<std::size_t>(n));
    }
    bool Text(std::u16string_view s) {
        std::vector<std::uint8_t> b;
        b.reserve(s.size() * 2);
        for (char16_t c : s) {
            b.push_back(static_cast<std::uint8_t>(c & 0xFF));
            b.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return Raw(b.data(), static_cast<std::int64_t>(b.size()));
    }
    bool Number(std::int64_t v) {
        char d[24];
        const auto r = std::to_chars(d, d + sizeof d, v);
        std::u16string s(d, r.ptr);
        return Text(s);
    }

  private:
    SafeFileWriter& m_w;
};

// A checked reader of 16-bit units and raw blocks; every read says whether it got all it asked for.
class ScoSource : public CheckedFileReader {
  public:
    using CheckedFileReader::CheckedFileReader;
    // The next unit without taking it; -1 at the end.
    int Peek() {
        std::uint8_t b[2];
        const std::int64_t at = m_pos;
        if (!Read(b, 2)) return -1;
        Seek(at);
        return b[0] | (b[1] << 8);
    }
    bool Take(char16_t& c) {
        std::uint8_t b[2];
        if (!Read(b, 2)) return false;
        c = static_cast<char16_t>(b[0] | (b[1] << 8));
        return true;
    }
    static bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void SkipSpace() {
        while (IsSpace(Peek())) Seek(m_pos + 2);
    }
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    bool Int(std::int32_t& out) {
        SkipSpace();
        bool negative = false;
        int c = Peek();
        if (c == '-' || c == '+') {
            negative = c == '-';
            Seek(m_pos + 2);
            c = Peek();
        }
        std::int64_t v = 0;
        int digits = 0;
        while (IsDigit(c)) {
            if (++digits > 10) return false;
            v = v * 10 + (c - '0');
            Seek(m_pos + 2);
            c = Peek();
        }
        if (digits == 0) return false;
        if (negative) v = -v;
        if (v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    // A run of non-space units after white space, of at most `limit` units.
    bool Word(std::u16string& out, std::size_t limit) {
        SkipSpace();
        out.clear();
        for (int c = Peek(); c != -1 && !IsSpace(c); c = Peek()) {
            if (out.size() >= limit) return false;
            out.push_back(static_cast<char16_t>(c));
            Seek(m_pos + 2);
        }
        return !out.empty();
    }
};

// The wait cursor while a file is read or written.
class ScoWaitCursor {
  public:
    explicit ScoWaitCursor(DocumentHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
    ~ScoWaitCursor() { m_host.EndWaitCursor(); }
    ScoWaitCursor(const ScoWaitCursor&) = delete;
    ScoWaitCursor& operator=(const ScoWaitCursor&) = delete;

  private:
    DocumentHost& m_host;
};

bool IsCurveKind(MeasureKind k) {
    return k == MeasureKind::kCurve || k == MeasureKind::kCurveArea;
}

// The points an item of kind `k` is made from; polylines, polygons and curves check their own minimum.
std::size_t FixedPointCount(MeasureKind k) {
    switch (k) {
        case MeasureKind::kPointMark:
            return 1;
        case MeasureKind::kLine:
        case MeasureKind::kCircle:
            return 2;
        case MeasureKind::kAngle:
        case MeasureKind::kText:
            return 3;
        case MeasureKind::kRectangle:
            return 4;
        default:
            return 0;
    }
}

// A stored header the program could have written.
bool HeaderIsSound(const LayerTable& t) {
    if (t.nBpp != 1 && t.nBpp != 4 && t.nBpp != 8 && t.nBpp != 24) return false;
    if (t.nWidth < 1 || t.nHeight < 1 || t.nImageType < 0 || t.nFileMark == 0) return false;
    if (t.nBpp == 24 ? t.nPalColors != 0 : (t.nPalColors < 1 || t.nPalColors > (1 << t.nBpp))) return false;
    // Bounded by division before any product is formed: a row of 31-bit width times a 31-bit height
    // overflows even 64 bits.
    const std::int64_t row = DibRowBytes(t.nBpp, t.nWidth);
    return row <= kMaxBufferBytes / t.nHeight && t.nWidth <= kMaxBufferBytes / t.nHeight;
}

}  // namespace

bool WriteScoFile(CDornDoc& doc, const std::string& utf8Path) {
    const LayerTable& t = doc.m_Layers;
    std::vector<int> chain;
    bool seen[kMaxLayers] = {};
    for (int i = doc.m_nHeadLayer; i != -1; i = t.rec[i].nNext) {
        if (!CDornDoc::IsValidLayerIndex(i) || seen[i]) return false;  // a broken chain fails the save
        seen[i] = true;
        chain.push_back(i);
    }
    const ScoWaitCursor wait(doc.Host());
    SafeFileWriter writer(utf8Path);
    if (!writer.Ok()) {
        doc.RecordSaveFailure(writer.Error());
        return false;
    }
    ScoSink out(writer);
    // The mark goes into the stored copy only; the live header keeps its own.
    auto header = StoreCanvasHeader(t);
    for (int k = 0; k < 4; ++k)
        header[kFileMarkOffset + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(kScoFileMark >> (8 * k));
    bool ok = out.Text(u"\n ") && out.Number(doc.m_nHeadLayer) && out.Text(u" ") &&
              out.Number(doc.m_nCurLayer) && out.Raw(header.data(), static_cast<std::int64_t>(header.size()));
    for (std::size_t k = 0; ok && k < chain.size(); ++k) {
        const LayerRecord& r = t.rec[chain[k]];
        const auto record = StoreLayerRecord(r);
        ok = out.Text(u"\n ") && out.Number(chain[k]) && out.Text(u" ") &&
             out.Raw(record.data(), static_cast<std::int64_t>(record.size())) &&
             out.Raw(r.pBits, r.nBitsSize) && out.Raw(r.pTrans, r.nPlaneSize) &&
             out.Raw(r.pShadow, r.nPlaneSize);
    }
    const int count = std::clamp<int>(doc.m_nMeasureItems, 0, kMaxMeasureItems);
    ok = ok && out.Text(u"\n NumOf_MicObjs ") && out.Number(count);
    for (int row = 0; ok && row < count; ++row) {
        const MeasureItem item = doc.m_pMeasureItems[static_cast<std::size_t>(row)];
        const bool curve = IsCurveKind(item.Kind());
        const std::size_t n = std::min<std::size_t>(
            curve ? std::min({item.pCurveAnchor.size(), item.pCurveHandle1.size(), item.pCurveHandle2.size()})
                  : item.pPoints.size(),
            kMaxMeasureNodes);
        std::u16string kind = item.strKind.substr(0, kKindField);
        kind.insert(0, static_cast<std::size_t>(kKindField) - kind.size(), u' ');
        ok = out.Text(u"\n") && out.Text(kind) && out.Text(u" ") &&
             out.Number(static_cast<std::int64_t>(n)) && out.Text(u" ") && out.Number(item.nMarkNo) &&
             out.Text(u" ") && out.Number(static_cast<std::int64_t>(item.strText.size()));
        const auto pair = [&](PointI p) {
            return out.Text(u" ") && out.Number(p.x) && out.Text(u" ") && out.Number(p.y);
        };
        for (std::size_t i = 0; ok && i < n; ++i)
            ok = curve ? pair(item.pCurveAnchor[i]) && pair(item.pCurveHandle1[i]) &&
                             pair(item.pCurveHandle2[i])
                       : pair(item.pPoints[i]);
        if (ok && item.Kind() == MeasureKind::kText) ok = out.Text(u"\n") && out.Text(item.strText);
    }
    if (ok && writer.Commit()) return true;
    doc.RecordSaveFailure(writer.Error());
    return false;
}

bool ReadScoFile(CDornDoc& doc, const std::string& utf8Path) {
    ScoSource in(utf8Path);
    if (!in.Open()) return false;
    const ScoWaitCursor wait(doc.Host());
    std::int32_t head = 0, current = -1;
    if (!in.Int(head) || !CDornDoc::IsValidLayerIndex(head)) return false;

    // The header follows the current layer's number directly, so a canvas name starting with a digit
    // runs on from it. The number is a slot or -1 (at most two digits); the split after which a sound
    // header carrying the mark follows is taken.
    in.SkipSpace();
    bool negative = false;
    if (in.Peek() == '-') {
        negative = true;
        in.Seek(in.Pos() + 2);
    }
    const std::int64_t digitsAt = in.Pos();
    int digits[2] = {};
    int run = 0;
    while (run < 2 && ScoSource::IsDigit(in.Peek())) {
        digits[run++] = in.Peek() - '0';
        in.Seek(in.Pos() + 2);
    }
    LayerTable header;
    bool found = false;
    for (int k = run; k >= 1 && !found; --k) {
        const int v = (k == 2 ? digits[0] * 10 + digits[1] : digits[0]) * (negative ? -1 : 1);
        if (v < -1 || v >= kMaxLayers) continue;
        std::uint8_t bytes[kStoredCanvasHeaderSize];
        if (!in.Seek(digitsAt + 2 * k) || !in.Read(bytes, sizeof bytes)) continue;
        LayerTable probe;
        // A mark of 0 announces records of an older layout this reader does not take.
        if (!LoadCanvasHeader(bytes, probe) || !HeaderIsSound(probe)) continue;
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
        current = v;
        found = true;
    }
    if (!found) return false;

    doc.FreeWorkImage();
    LayerTable& t = doc.m_Layers;
    CDornDoc::ReleaseTable(t);
    for (LayerRecord& r : t.rec) r = LayerRecord{};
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
    doc.m_nHeadLayer = -1;
    doc.m_nCurLayer = -1;
    if (t.nPalColors > 0) {
        // The format keeps no palette: an indexed canvas gets a grey ramp rather than none.
        t.pPalette = AllocPalette(static_cast<std::size_t>(t.nPalColors));
        if (!t.pPalette) return false;
        for (int i = 0; i < t.nPalColors; ++i) {
            const auto g = static_cast<std::uint8_t>(t.nPalColors > 1 ? i * 255 / (t.nPalColors - 1) : 0);
            t.pPalette[i] = RGBQUAD{g, g, g, 0};
        }
    }

    bool read[kMaxLayers] = {};
    std::vector<int> chain;
    int expected = head, previous = -1;
    while (expected != -1) {
        std::int32_t slot = -1;
        // Each layer must be the one the chain names next: none outside it, none twice (no cycle).
        if (!in.Int(slot) || slot != expected || !CDornDoc::IsValidLayerIndex(slot) || read[slot])
            return false;
        if (in.Peek() != ' ') return false;
        in.Seek(in.Pos() + 2);
        std::uint8_t raw[kStoredLayerRecordSize];
        if (!in.Read(raw, sizeof raw)) return false;
        LayerRecord stored;
        if (!LoadLayerRecord(raw, stored)) return false;
        CDornDoc::ClearLayerPointers(stored);
        if (stored.nKind > kLayerMeasure || stored.nWidth < 1 || stored.nHeight < 1) return false;
        if (stored.nNext != -1 && (!CDornDoc::IsValidLayerIndex(stored.nNext) || read[stored.nNext]))
            return false;
        // What the slot will be allocated with must be in the file, so a few bytes cannot ask for gigabytes.
        const std::int64_t w = std::max(stored.nWidth, t.nWidth), h = std::max(stored.nHeight, t.nHeight);
        if (stored.nBitsSize < 0 || stored.nPlaneSize < 0 || w > kMaxBufferBytes / h ||
            w * h > in.Remaining() ||
            static_cast<std::int64_t>(stored.nBitsSize) + 2LL * stored.nPlaneSize > in.Remaining())
            return false;
        read[slot] = true;
        LayerRecord& r = t.rec[slot];
        r = stored;
        r.bUsed = 1;
        r.nPrev = static_cast<std::int16_t>(previous);
        r.nNext = -1;
        if (previous == -1) {
            doc.m_nHeadLayer = slot;
        } else {
            t.rec[previous].nNext = static_cast<std::int16_t>(slot);
        }
        CDornDoc::NewLayerParams p;
        p.imageType = static_cast<std::uint8_t>(t.nImageType);
        p.bpp = t.nBpp;
        p.palColors = t.nPalColors;
        p.slot = slot;
        p.x = stored.x;
        p.y = stored.y;
        p.width = stored.nWidth;
        p.height = stored.nHeight;
        p.paletteMode = 2;
        p.canvasWidth = t.nWidth;
        p.canvasHeight = t.nHeight;
        p.kind = stored.nKind;
        p.painted = stored.bPainted != 0 ? 1 : 0;
        if (!doc.CreateLayer(std::move(p)) || !r.pBits) return false;
        // The blocks are as large as the record says; a slot re-created otherwise would put later reads out
        // of step or past its buffers.
        if (r.nBitsSize != stored.nBitsSize || r.nPlaneSize != stored.nPlaneSize) return false;
        MarkLayerWritten(r);
        if (!in.Read(r.pBits, r.nBitsSize) || !in.Read(r.pTrans, r.nPlaneSize) ||
            !in.Read(r.pShadow, r.nPlaneSize))
            return false;
        if (r.nKind == kLayerMeasure) {
            // Items are drawn again from their points below.
            std::memset(r.pTrans, 0, static_cast<std::size_t>(r.nPlaneSize));
            std::memset(r.pBits, 255, static_cast<std::size_t>(r.nBitsSize));
        }
        doc.StoreCommittedSnapshot(slot);
        chain.push_back(slot);
        previous = slot;
        expected = stored.nNext;
    }
    if (current != -1 && !read[current]) return false;
    doc.m_nCurLayer = current;
    if (doc.FinishOpen(doc.m_nHeadLayer) == 0) return false;
    for (int slot : chain) doc.StoreCommittedSnapshot(slot);

    std::u16string word;
    std::int32_t count = 0;
    if (!in.Word(word, 16) || word != u"NumOf_MicObjs" || !in.Int(count)) return false;
    if (count < 0 || count > kMaxMeasureItems) return false;
    doc.m_nMeasureItems = 0;
    doc.m_nMeasureRedoTop = 0;
    doc.m_nSelItem = -1;
    if (count > 0 && !doc.ActivateMeasureLayer()) return false;
    const int layer = doc.m_nCurLayer;
    std::int32_t nextMark = 1;
    std::vector<PointI> pts;
    for (int row = 0; row < count; ++row) {
        std::int32_t n = 0, markNo = 0, length = 0;
        if (!in.Word(word, kKindField) || !in.Int(n) || !in.Int(markNo) || !in.Int(length)) return false;
        const MeasureKind kind = MeasureKindFromName(word);
        if (kind == MeasureKind::kUnknown || n < 0 || n > kMaxMeasureNodes || length < 0 ||
            length > kMaxItemText || n < static_cast<std::int32_t>(FixedPointCount(kind)))
            return false;
        const bool curve = IsCurveKind(kind);
        pts.assign(static_cast<std::size_t>(n) * (curve ? 3 : 1), PointI{});
        for (PointI& q : pts)
            if (!in.Int(q.x) || !in.Int(q.y)) return false;
        std::u16string text;
        if (kind == MeasureKind::kText) {
            // Exactly one line feed, then the text's code units: its own spaces and line feeds belong to it.
            char16_t c = 0;
            if (!in.Take(c) || c != u'\n' || 2LL * length > in.Remaining()) return false;
            text.resize(static_cast<std::size_t>(length));
            for (char16_t& u : text)
                if (!in.Take(u)) return false;
        }
        for (int i = 0; i < n; ++i) {
            if (curve) {
                doc.m_ptCurve[i] = CurveNode{pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]};
            } else {
                doc.m_ptMeasurePath[i] = pts[static_cast<std::size_t>(i)];
            }
        }
        doc.m_nMeasurePoints = n;
        doc.m_ToolState[CDornDoc::kToolStateMarkNo] = markNo + 1;
        if (kind == MeasureKind::kPointMark) nextMark = std::max(nextMark, markNo + 1);
        LayerRecord& m = t.rec[layer];
        const bool planes = t.pVecTouched && t.pVecCount && t.nVecPlaneBytes == m.nPlaneSize;
        if (planes) std::memset(t.pVecTouched, 0, static_cast<std::size_t>(m.nPlaneSize));
        if (!doc.AddMeasureItem(MeasureKindName(kind), 0, 0, 0, 0, 0, text)) {
            doc.m_nMeasurePoints = 0;
            return false;
        }
        doc.RecomputeMeasureItem(row, false);
        if (planes)
            for (std::int32_t i = 0; i < m.nPlaneSize; ++i)
                if (t.pVecTouched[i] && m.pTrans[i] != 0 && t.pVecCount[i] < 255) ++t.pVecCount[i];
    }
    doc.m_nMeasurePoints = 0;
    // Numbering continues after the largest point mark read, whatever kind the last item is.
    doc.m_ToolState[CDornDoc::kToolStateMarkNo] = nextMark;
    if (count > 0 && current != -1 && read[current]) doc.SelectLayer(current);
    if (CDornDoc::IsValidLayerIndex(doc.m_nCurLayer)) doc.StoreCommittedSnapshot(doc.m_nCurLayer);
    // The open recorded its state before the items were drawn; the opened state holds them, so it is
    // recorded again (undoing back to it must not blank the measurement layer under its items).
    if (count > 0) doc.PushUndo("Opening....", kUndoPixels, -1);
    if (t.pSelMask && t.nSelW > 0 && t.nSelH > 0)
        std::memset(t.pSelMask, 1, static_cast<std::size_t>(static_cast<std::int64_t>(t.nSelW) * t.nSelH));
    return true;
}
