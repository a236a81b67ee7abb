/*
 * Turns a scanner's byte stream into one bitmap. BeginFrame checks a frame's format and prepares
 * the page, Append cuts the incoming bytes into rows, and TakeRow converts each row to 8-bit RGB
 * in m_rgb, which PackDib finally copies out. Red, green and blue passes share m_rgb, each filling
 * its own channel, so the buffer is kept from one pass to the next. Bytes that arrive without a
 * successful BeginFrame are ignored.
 */
#include "platform/core/scan_page.h"

#include <algorithm>
#include <cstring>

namespace {

int Channels(ScanFrameKind k) {
    return k == ScanFrameKind::Rgb ? 3 : 1;
}

bool IsPass(ScanFrameKind k) {
    return k == ScanFrameKind::Red || k == ScanFrameKind::Green || k == ScanFrameKind::Blue;
}

// Call it only for a pass kind: anything other than red or green gives 2.
int PassChannel(ScanFrameKind k) {
    return k == ScanFrameKind::Red ? 0 : k == ScanFrameKind::Green ? 1 : 2;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// The index counts samples, not pixels: in an RGB row the green of pixel 2 is index 7.
std::uint8_t ScanSample(const std::uint8_t* row, int index, int depth, bool greyLineart) {
    if (depth == 1) {
        // The leftmost sample is the highest bit: index 10 is byte 1 shifted right by 5.
        const bool set = (row[index / 8] >> (7 - index % 8)) & 1;
        // Line art marks ink; a one-bit colour sample marks a lit channel.
        return greyLineart ? (set ? 0 : 255) : (set ? 255 : 0);
    }
    if (depth == 16) {
        // memcpy, because the row may start at an address not aligned for 16-bit reads.
        std::uint16_t v;
        std::memcpy(&v, row + static_cast<std::size_t>(index) * 2, 2);
        return static_cast<std::uint8_t>(v >> 8);
    }
    return row[index];
}

bool ScanPageAssembler::BeginFrame(const ScanFrameFormat& f, std::string* error) {
    // Clearing m_bStarted makes Append drop the refused frame's bytes and keeps a later pass from
    // continuing this page.
    auto fail = [&](const char* text) {
        if (error) *error = text;
        m_bStarted = false;
        return false;
    };
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return fail("unsupported sample depth");
    if (f.pixelsPerLine < 1 || (f.lines < 1 && f.lines != -1)) return fail("empty page");
    // Bits rounded up to whole bytes: 10 RGB pixels at depth 1 are 30 bits, so 4 bytes.
    const std::int64_t need =
        (static_cast<std::int64_t>(f.pixelsPerLine) * Channels(f.kind) * f.depth + 7) / 8;
    if (f.bytesPerLine < need) return fail("line shorter than its pixels");
    const std::int64_t rowRgb = static_cast<std::int64_t>(f.pixelsPerLine) * 3;
    // The row is tested before the product, which keeps rowRgb * lines within 64 bits. With lines
    // at -1 only the row can be tested here; TakeRow applies the ceiling as the page grows.
    if (f.bytesPerLine > kMaxScanPageBytes || rowRgb > kMaxScanPageBytes ||
        (f.lines > 0 && rowRgb * f.lines > kMaxScanPageBytes))
        return fail("page too large");

    // A later pass continues the page the first pass began; anything else starts a new page.
    const bool continuing = IsPass(f.kind) && m_bStarted && IsPass(m_format.kind) && !m_format.lastFrame;
    if (continuing) {
        if (f.pixelsPerLine != m_nWidth || f.lines != m_nPlannedLines)
            return fail("passes of different sizes");
        // m_nRows still holds the previous pass's count, so this must come before it is reset
        // below. Passes of 100, 98 and 99 rows give 100, then 98 here, and PackDib ends with
        // min(98, 99) = 98.
        m_nPageRows = m_nPageRows < 0 ? m_nRows : std::min(m_nPageRows, m_nRows);
    } else {
        m_nWidth = f.pixelsPerLine;
        m_nPlannedLines = f.lines;
        m_nPageRows = -1;
        m_nPassMask = 0;
        m_rgb.assign(f.lines > 0 ? static_cast<std::size_t>(rowRgb * f.lines) : 0, 0);
    }
    // The mask reaches 7 only when all three colours have begun; a repeated colour adds nothing.
    if (IsPass(f.kind)) m_nPassMask |= 1 << PassChannel(f.kind);
    m_format = f;
    m_bStarted = true;
    m_nRows = 0;
    m_partial.clear();
    m_partial.reserve(static_cast<std::size_t>(f.bytesPerLine));
    return true;
}

void ScanPageAssembler::TakeRow(const std::uint8_t* row) {
    const std::size_t rowRgb = static_cast<std::size_t>(m_nWidth) * 3;
    const std::size_t at = static_cast<std::size_t>(m_nRows) * rowRgb;
    // Surplus rows return before m_nRows is raised, so they count neither as received nor towards
    // the percentage.
    if (m_format.lines > 0 && m_nRows >= m_format.lines) return;
    if (at + rowRgb > m_rgb.size()) {
        // Rows of unknown count grow the page, up to the ceiling.
        if (static_cast<std::int64_t>(at + rowRgb) > kMaxScanPageBytes) return;
        m_rgb.resize(at + rowRgb, 0);
    }
    std::uint8_t* out = m_rgb.data() + at;
    const int depth = m_format.depth;
    switch (m_format.kind) {
        case ScanFrameKind::Grey:
            for (int x = 0; x < m_nWidth; ++x) {
                const std::uint8_t v = ScanSample(row, x, depth, true);
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
            }
            break;
        case ScanFrameKind::Rgb:
            for (int x = 0; x < 3 * m_nWidth; ++x) out[x] = ScanSample(row, x, depth, false);
            break;
        default: {
            const int c = PassChannel(m_format.kind);
            // Only channel c is written; the other two keep what earlier passes stored.
            for (int x = 0; x < m_nWidth; ++x) out[3 * x + c] = ScanSample(row, x, depth, false);
        }
    }
    ++m_nRows;
}

// Reads may split rows anywhere. With 300 bytes a line and two reads of 500, the first gives one
// row and leaves 200 bytes; the second completes that row with 100, gives another and leaves 100.
void ScanPageAssembler::Append(std::span<const std::uint8_t> bytes) {
    if (!m_bStarted) return;
    const std::size_t bpl = static_cast<std::size_t>(m_format.bytesPerLine);
    std::size_t i = 0;
    // Finish a row begun by an earlier read, then take whole rows straight from the buffer.
    if (!m_partial.empty()) {
        const std::size_t take = std::min(bpl - m_partial.size(), bytes.size());
        m_partial.insert(m_partial.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        i = take;
        // Still short of a row: return now, as the assign at the end would wipe the bytes
        // collected so far.
        if (m_partial.size() < bpl) return;
        TakeRow(m_partial.data());
        m_partial.clear();
    }
    for (; i + bpl <= bytes.size(); i += bpl) TakeRow(bytes.data() + i);
    m_partial.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end());
}

int ScanPageAssembler::RowsReceived() const {
    return m_nRows;
}

int ScanPageAssembler::Percent() const {
    if (!m_bStarted || m_format.lines <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(100, std::int64_t{m_nRows} * 100 / m_format.lines));
}

std::vector<std::uint8_t> ScanPageAssembler::PackDib() const {
    if (!m_bStarted && m_rgb.empty()) return {};
    int rows = m_nRows;
    if (IsPass(m_format.kind)) {
        // Only a page whose three passes came is whole; its rows are those every pass delivered.
        if (m_nPassMask != 7 || !m_format.lastFrame || m_nPageRows < 0) return {};
        rows = std::min(m_nPageRows, m_nRows);
    }
    if (rows <= 0 || m_nWidth <= 0) return {};
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
    const std::size_t rowBytes = (static_cast<std::size_t>(m_nWidth) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> dib(40 + rowBytes * static_cast<std::size_t>(rows), 0);
    std::uint8_t* h = dib.data();
    // A 40-byte BITMAPINFOHEADER: one plane, 24 bits a pixel, and a positive height, which means
    // bottom-up rows. The buffer starts zeroed, so the fields not set stay 0.
    PutU32(h, 40);
    PutU32(h + 4, static_cast<std::uint32_t>(m_nWidth));
    PutU32(h + 8, static_cast<std::uint32_t>(rows));
    h[12] = 1;
    h[14] = 24;
    PutU32(h + 20, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)));
    for (int y = 0; y < rows; ++y) {
        // Bitmap rows run from the bottom; the scanner's first line is the top.
        const std::uint8_t* in = m_rgb.data() + static_cast<std::size_t>(rows - 1 - y) * m_nWidth * 3;
        std::uint8_t* out = dib.data() + 40 + static_cast<std::size_t>(y) * rowBytes;
        // Bitmaps store blue first, so red and blue change places.
        for (int x = 0; x < m_nWidth; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return dib;
}
