// The history of a document: 20 records, the opened state first, and the temporary files that hold the
// pixels of each step.
//
// Every record holds the whole state of the document apart from pixels: the canvas header and palette,
// the stored fields of all 40 slots (names, blend, visibility, opacity, position, sizes, links), the head
// and the current layer, and for every slot the level of the layer file holding its pixels at that
// state. A push writes a file for every layer whose pixels changed since the record before (found by
// comparing with snapshot A, which always holds that state), so moving to any record rebuilds exactly the
// state it was made in, whatever command made it. Level 0, the opened state, lives in the layer list
// file ("WrIniLrList_Head_<doc>.qlmtmp"), read back checked against record 0; it is written from
// snapshot A when first needed, so an opening costs no copy of the picture on disk.
#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "platform/core/codepage.h"
#include "platform/core/progress.h"

namespace {

constexpr std::string_view kOpening = "Opening....";
constexpr const char* kWriteError = "작업내역 임시파일을 저장하지 못했습니다. 디스크 공간을 확인하십시오.";
constexpr const char* kReadError = "작업내역 임시파일을 읽지 못했습니다. 이 단계로 되돌릴 수 없습니다.";
constexpr int kOutlineMs = 400;
constexpr int kMaxTextBytes = 700;

struct Part {
    const void* data;
    std::size_t size;
};

// The CRC-32 of zlib (the same polynomial and values), of a block of any size, from libdeflate, which
// computes it several times faster.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    return libdeflate_crc32(crc, data, size);
}

// Files from this size on report how far they are written: their write is long enough to be seen.
constexpr std::uint64_t kReportedFileBytes = std::uint64_t{8} << 20;
// How often the progress bar is told again while snapshot A's copy outlasts the file's write.
constexpr int kCopyReportMs = 100;

// Writes a whole file under a temporary name and renames it into place; false (and no file under
// `path`) on any failure. The parts are followed by the CRC-32 of all of them (4 bytes, little-endian),
// so a damaged or cut file is never read back as a state. Each block is checked just before it is
// written, while it is still in the cache. A large file reports to `progress` (when given) each time
// the written share's percent rises; the caller must be on the thread the sink belongs to.
bool WriteHistoryFile(const std::string& path, const std::vector<Part>& parts,
                      ProgressSink* progress = nullptr) {
    constexpr std::size_t kBlock = 1u << 20;
    std::uint64_t total = 0;
    for (const Part& p : parts) total += p.size;
    if (total < kReportedFileBytes) progress = nullptr;
    int reported = -1;
    auto report = [&](std::uint64_t done) {
        if (!progress) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == reported) return;
        reported = percent;
        progress->SetProgress(percent);
    };
    report(0);
    const std::string tmp = path + ".part";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::remove(path.c_str());
        return false;
    }
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::uint64_t written = 0;
    auto& hook = CDornDoc::HistoryWriteFailureHook();
    auto put = [&](const std::uint8_t* bytes, std::size_t left) {
        while (left > 0) {
            if (hook && !hook(written)) return false;
            const ssize_t n = ::write(fd, bytes, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes += n;
            left -= static_cast<std::size_t>(n);
            written += static_cast<std::uint64_t>(n);
        }
        return true;
    };
    bool ok = true;
    for (const Part& p : parts) {
        const auto* bytes = static_cast<const std::uint8_t*>(p.data);
        for (std::size_t done = 0; ok && done < p.size; done += kBlock) {
            const std::size_t n = std::min(kBlock, p.size - done);
            crc = Crc32(crc, bytes + done, n);
            ok = put(bytes + done, n);
            if (ok) report(written);
        }
        if (!ok) break;
    }
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                     static_cast<std::uint8_t>(crc >> 16),
                                     static_cast<std::uint8_t>(crc >> 24)};
    ok = ok && put(trailer, sizeof trailer);
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(tmp.c_str());
        std::remove(path.c_str());
    }
    return ok;
}

// The layer files of document `doc` at levels first..last in `folder` ("UD_<doc>_<level>_<slot>.qlmtmp",
// every slot), found by reading the folder once instead of trying every name: most levels and slots
// never had a file.
std::vector<std::string> LayerFilesOfLevels(const std::string& folder, int doc, int first, int last) {
    std::vector<std::string> doomed;
    if (folder.empty() || first > last) return doomed;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return doomed;
    const std::string prefix = "UD_" + std::to_string(doc) + "_";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix)) continue;
        const char* p = name.data() + prefix.size();
        const char* end = name.data() + name.size();
        int level = -1, slot = -1;
        auto [afterLevel, e1] = std::from_chars(p, end, level);
        if (e1 != std::errc() || afterLevel == end || *afterLevel != '_') continue;
        auto [afterSlot, e2] = std::from_chars(afterLevel + 1, end, slot);
        if (e2 != std::errc() || level < first || level > last || slot < 0 || slot >= kMaxLayers) continue;
        // Only the names this document makes (no leading zeros, no other endings).
        const std::string own = prefix + std::to_string(level) + "_" + std::to_string(slot) + ".qlmtmp";
        if (name == own) doomed.push_back(folder + "/" + own);
    }
    ::closedir(dir);
    return doomed;
}

// Removes the layer files of document `doc` at levels first..last from `folder`.
void RemoveLayerFilesOfLevels(const std::string& folder, int doc, int first, int last) {
    for (const std::string& path : LayerFilesOfLevels(folder, doc, first, last)) std::remove(path.c_str());
}

bool ReadExactly(int fd, std::uint8_t* dst, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, dst, std::min<std::size_t>(size, 1u << 24));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dst += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads a history file front to back, keeping the CRC-32 of what it read; Finish reads what is left and
// checks the trailer. Nothing read may be used unless Finish says the file is whole.
class HistoryFileReader {
  public:
    // `size`: the file's size from fstat, trailer included. `checked`: the file's check was already
    // found right, so skipped bytes need not be read and Finish only checks the length.
    HistoryFileReader(int fd, std::int64_t size, bool checked = false)
        : m_fd(fd),
          m_left(size - 4),
          m_crc(static_cast<std::uint32_t>(crc32(0, nullptr, 0))),
          m_checked(checked) {}
    bool Read(std::uint8_t* dst, std::int64_t n) {
        if (n < 0 || n > m_left || !ReadExactly(m_fd, dst, static_cast<std::size_t>(n))) return false;
        if (!m_checked) m_crc = Crc32(m_crc, dst, static_cast<std::size_t>(n));
        m_left -= n;
        return true;
    }
    bool Skip(std::int64_t n) {
        if (m_checked) {
            if (n < 0 || n > m_left || ::lseek(m_fd, n, SEEK_CUR) < 0) return false;
            m_left -= n;
            return true;
        }
        std::uint8_t chunk[65536];
        while (n > 0) {
            const std::int64_t step = std::min<std::int64_t>(n, sizeof chunk);
            if (!Read(chunk, step)) return false;
            n -= step;
        }
        return true;
    }
    bool Finish() {
        if (m_checked) return m_left >= 0;
        std::uint8_t trailer[4];
        if (m_left < 0 || !Skip(m_left) || !ReadExactly(m_fd, trailer, 4)) return false;
        const std::uint32_t stored = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) |
                                     (static_cast<std::uint32_t>(trailer[3]) << 24);
        return stored == m_crc;
    }

  private:
    int m_fd;
    std::int64_t m_left;
    std::uint32_t m_crc;
    bool m_checked;
};

std::int64_t MaskBytesOf(const LayerTable& t) {
    if (!t.pSelMask || t.nSelW <= 0 || t.nSelH <= 0) return 0;
    return static_cast<std::int64_t>(t.nSelW) * t.nSelH;
}

// The text a layer file holds: a text layer's 2 x nTextBytes bytes.
std::int64_t FileTextBytes(const LayerRecord& r) {
    return r.nKind == kLayerText && r.nTextBytes > 0 ? 2 * static_cast<std::int64_t>(r.nTextBytes) : 0;
}

bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::int64_t n) {
    if (n <= 0) return true;
    if (!a || !b) return a == b;
    return std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
}

void CopyStoredFieldsKeepingBuffers(const LayerRecord& from, LayerRecord& to) {
    std::uint8_t* bits = to.pBits;
    std::uint8_t* trans = to.pTrans;
    std::uint8_t* shadow = to.pShadow;
    std::uint8_t* text = to.pText;
    to = from;
    to.pBits = bits;
    to.pTrans = trans;
    to.pShadow = shadow;
    to.pText = text;
}

// The chain of a record: head then nNext, every member used, at most 40 steps. Empty when broken.
std::vector<int> RecordChain(const UndoRecord& r) {
    std::vector<int> chain;
    bool seen[kMaxLayers] = {};
    for (int i = r.nHead; i != -1;) {
        if (!CDornDoc::IsValidLayerIndex(i) || seen[i] || !r.Slots[i].bUsed) return {};
        seen[i] = true;
        chain.push_back(i);
        i = r.Slots[i].nNext;
    }
    return chain;
}

}  // namespace

std::function<bool(std::uint64_t)>& CDornDoc::HistoryWriteFailureHook() {
    static std::function<bool(std::uint64_t)> hook;
    return hook;
}

// ---- file names -------------------------------------------------------------------------------------

std::string CDornDoc::HistoryFolder() const {
    if (m_strHistoryFolder.empty()) return InstanceTempFolder();
    return MakePrivateFolder(m_strHistoryFolder) ? m_strHistoryFolder : std::string();
}

std::string CDornDoc::UndoTempName(int level, int slot) const {
    return HistoryFolder() + "/UD_" + std::to_string(m_Layers.nDocNo) + "_" + std::to_string(level) + "_" +
           std::to_string(slot) + ".qlmtmp";
}

std::string CDornDoc::LayerListName(int which) const {
    return HistoryFolder() + (which == 0 ? "/WrIniLrList_Head_" : "/RedIniLrList_Head_") +
           std::to_string(m_Layers.nDocNo) + ".qlmtmp";
}

void CDornDoc::RemoveHistoryFiles() {
    if (m_nUndoPos < 0 && m_nUndoTop == 0 && m_Undo[0].nCurLayer == -1) return;  // never pushed
    const std::string folder = HistoryFolder();
    if (folder.empty()) return;
    std::vector<std::string> doomed = LayerFilesOfLevels(folder, m_Layers.nDocNo, 0, kUndoRecords - 1);
    doomed.push_back(LayerListName(0));
    doomed.push_back(LayerListName(1));
    // The system frees a removed file's pages and blocks before the removal returns, tens of milliseconds
    // for a picture's layer: the files go over a few cores.
    const int count = static_cast<int>(doomed.size());
#pragma omp parallel for schedule(dynamic) num_threads(4) if (count > 2)
    for (int i = 0; i < count; ++i) std::remove(doomed[static_cast<std::size_t>(i)].c_str());
}

// ---- layer files ------------------------------------------------------------------------------------

bool CDornDoc::WriteLayerUndoFile(int level, int slot, ProgressSink* progress) {
    if (!IsValidLayerIndex(slot) || level < 0 || level >= kUndoRecords) return false;
    const LayerRecord& r = m_Layers.rec[slot];
    if (!r.pTrans || !r.pShadow || (r.nKind != kLayerText && !r.pBits)) return false;
    std::vector<Part> parts;
    if (r.nKind != kLayerText) parts.push_back({r.pBits, static_cast<std::size_t>(r.nBitsSize)});
    parts.push_back({r.pTrans, static_cast<std::size_t>(r.nPlaneSize)});
    parts.push_back({r.pShadow, static_cast<std::size_t>(r.nPlaneSize)});
    parts.push_back({m_Layers.pSelMask, static_cast<std::size_t>(MaskBytesOf(m_Layers))});
    std::vector<std::uint8_t> blankText;
    const std::int64_t text = FileTextBytes(r);
    if (text > 0) {
        if (r.pText) {
            parts.push_back({r.pText, static_cast<std::size_t>(text)});
        } else {
            blankText.assign(static_cast<std::size_t>(text), 0);
            parts.push_back({blankText.data(), blankText.size()});
        }
    }
    if (HistoryFolder().empty()) return false;
    return WriteHistoryFile(UndoTempName(level, slot), parts, progress);
}

bool CDornDoc::LoadSlotFromFiles(const UndoRecord& rec, int slot, LayerRecord& out,
                                 std::string& error) const {
    const LayerRecord& src = rec.Slots[slot];
    const int level = rec.FileLevel[slot];
    if (level == 0) return LoadSlotFromList(0, rec, slot, out, error);
    const std::string path = level >= 0 ? UndoTempName(level, slot) : std::string("(none)");
    error = path;
    if (level < 0) return false;
    const std::int64_t bits = src.nBitsSize;
    const std::int64_t plane = src.nPlaneSize;
    const std::int64_t mask = rec.FileMaskBytes[slot];
    const std::int64_t text = FileTextBytes(src);
    if (bits <= 0 || plane <= 0 || bits > kMaxBufferBytes || plane > kMaxBufferBytes || mask < 0 ||
        text < 0 || src.nTextBytes > kMaxTextBytes * 2)
        return false;
    const std::int64_t expected = (src.nKind != kLayerText ? bits : 0) + 2 * plane + mask + text;

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != expected + 4) {
        ::close(fd);
        return false;
    }
    HistoryFileReader in(fd, st.st_size);
    LayerRecord loaded = src;
    CDornDoc::ClearLayerPointers(loaded);
    loaded.pBits = src.nKind == kLayerText ? AllocLayerBufferFilled(static_cast<std::size_t>(bits), 0xFF)
                                           : AllocLayerBuffer(static_cast<std::size_t>(bits));
    loaded.pTrans = AllocLayerBuffer(static_cast<std::size_t>(plane));
    loaded.pShadow = AllocLayerBuffer(static_cast<std::size_t>(plane));
    if (text > 0) loaded.pText = AllocLayerBuffer(static_cast<std::size_t>(text));
    bool ok = loaded.pBits && loaded.pTrans && loaded.pShadow && (text == 0 || loaded.pText);
    if (ok && src.nKind != kLayerText) ok = in.Read(loaded.pBits, bits);
    ok = ok && in.Read(loaded.pTrans, plane);
    ok = ok && in.Read(loaded.pShadow, plane);
    if (ok && mask > 0) ok = in.Skip(mask);
    if (ok && text > 0) ok = in.Read(loaded.pText, text);
    ok = ok && in.Finish();
    ::close(fd);
    if (!ok) {
        CDornDoc::FreeLayerBuffers(loaded);
        return false;
    }
    out = loaded;
    return true;
}

// ---- the layer list files ---------------------------------------------------------------------------

bool CDornDoc::WriteInitialLayerList(int which) {
    const LayerTable& t = m_Layers;
    const std::size_t entries = t.pPalette ? static_cast<std::size_t>(std::clamp(t.nPalColors, 0, 256)) : 0;
    return WriteLayerList(LayerListName(which), StoreCanvasHeader(t), t.nPalColors, t.pPalette, entries,
                          m_nHeadLayer, t.rec, t.rec);
}

bool CDornDoc::WriteLayerList(const std::string& path,
                              std::array<std::uint8_t, kStoredCanvasHeaderSize> header, int palColors,
                              const RGBQUAD* palette, std::size_t paletteEntries, int head,
                              const LayerRecord* fields, const LayerRecord* buffers) {
    if (HistoryFolder().empty()) return false;
    std::fill(header.begin() + 236, header.begin() + 248, 0);  // nWorkSize and the two work pointers
    std::vector<Part> parts;
    parts.push_back({header.data(), header.size()});
    std::vector<RGBQUAD> zeroPalette;
    if (palColors > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min(palColors, 256));
        if (palette && paletteEntries >= n) {
            parts.push_back({palette, n * sizeof(RGBQUAD)});
        } else {
            zeroPalette.assign(n, RGBQUAD{});
            if (palette) std::copy_n(palette, std::min(paletteEntries, n), zeroPalette.data());
            parts.push_back({zeroPalette.data(), n * sizeof(RGBQUAD)});
        }
    }
    // Numbers and records, kept until written (moving a vector keeps its block, so the parts stay valid).
    std::vector<std::vector<std::uint8_t>> owned;
    int i = head;
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = fields[i].nNext) {
        const LayerRecord& r = fields[i];
        const LayerRecord& b = buffers[i];
        if (b.nBitsSize != r.nBitsSize || b.nPlaneSize != r.nPlaneSize || b.nTextBytes != r.nTextBytes)
            return false;
        const std::string numbers = "396 " + std::to_string(r.nBitsSize) + " " + std::to_string(r.nPlaneSize);
        std::vector<std::uint8_t> utf16;
        for (char c : numbers) {
            utf16.push_back(static_cast<std::uint8_t>(c));
            utf16.push_back(0);
        }
        owned.push_back(std::move(utf16));
        parts.push_back({owned.back().data(), owned.back().size()});
        const auto stored = StoreLayerRecord(r);
        owned.emplace_back(stored.begin(), stored.end());
        parts.push_back({owned.back().data(), owned.back().size()});
        parts.push_back({b.pBits, b.pBits ? static_cast<std::size_t>(r.nBitsSize) : 0});
        parts.push_back({b.pTrans, b.pTrans ? static_cast<std::size_t>(r.nPlaneSize) : 0});
        parts.push_back({b.pShadow, b.pShadow ? static_cast<std::size_t>(r.nPlaneSize) : 0});
        if (r.nTextBytes > 0 && b.pText)
            parts.push_back({b.pText, 2 * static_cast<std::size_t>(r.nTextBytes)});
    }
    return WriteHistoryFile(path, parts);
}

bool CDornDoc::FlushOpeningList() {
    if (!m_bOpeningListPending) return true;
    m_bOpeningListPending = false;
    const bool ok = WriteOpeningListFile();
    OpeningListWritten(ok);
    return ok;
}

bool CDornDoc::WriteOpeningListFile() {
    const UndoRecord& r = m_Undo[0];
    return WriteLayerList(LayerListName(0), r.CanvasHeader, r.nPalColors, r.Palette.data(), r.Palette.size(),
                          r.nHead, r.Slots, m_SnapA.rec);
}

void CDornDoc::OpeningListWritten(bool ok) {
    if (ok) return;
    // The states that take a layer from the list can no longer be brought back.
    for (int level = 0; level <= m_nUndoTop && level < kUndoRecords; ++level)
        for (std::int8_t& f : m_Undo[level].FileLevel)
            if (f == 0) f = -1;
    ReportHistoryError(true, LayerListName(0));
}

namespace {

// Reads "396 <bits> <plane>" in UTF-16LE code units. The third number ends at the first unit that is
// not a digit, which is already the start of the stored record: it is handed back in `first`.
bool ReadListNumbers(HistoryFileReader& in, std::int64_t (&numbers)[3], std::uint8_t (&first)[2]) {
    for (int k = 0; k < 3; ++k) {
        std::int64_t value = 0;
        int digits = 0;
        for (;;) {
            std::uint8_t unit[2];
            if (!in.Read(unit, 2)) return false;
            const bool digit = unit[1] == 0 && unit[0] >= '0' && unit[0] <= '9';
            if (digit) {
                if (++digits > 10) return false;
                value = value * 10 + (unit[0] - '0');
                continue;
            }
            if (digits == 0) return false;
            if (k < 2) {
                if (unit[0] != ' ' || unit[1] != 0) return false;
            } else {
                first[0] = unit[0];
                first[1] = unit[1];
            }
            break;
        }
        numbers[k] = value;
    }
    return true;
}

}  // namespace

bool CDornDoc::LoadSlotFromList(int which, const UndoRecord& rec, int slot, LayerRecord& out,
                                std::string& error) const {
    const std::string path = LayerListName(which);
    error = path;
    // The list was written with record 0: its header, chain and stored records are checked against
    // that record; the slot then takes the fields of the state wanted.
    if (which != 0) return false;
    const UndoRecord& writer = m_Undo[0];
    const std::vector<int> chain = RecordChain(writer);
    const LayerRecord& target = rec.Slots[slot];
    const LayerRecord& written = writer.Slots[slot];
    if (target.nBitsSize != written.nBitsSize || target.nPlaneSize != written.nPlaneSize ||
        target.nTextBytes != written.nTextBytes || target.nKind != written.nKind)
        return false;
    if (std::find(chain.begin(), chain.end(), slot) == chain.end()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The whole list is checked once (a step reads it for every layer it takes from it); the reading
    // below then seeks over what it does not need.
    const std::array<std::int64_t, 5> id = {
        static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size), st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    if (ok && id != m_listCheckedId) {
        HistoryFileReader whole(fd, st.st_size);
        ok = whole.Finish() && ::lseek(fd, 0, SEEK_SET) == 0;
        m_listCheckedId = ok ? id : std::array<std::int64_t, 5>{};
    }
    HistoryFileReader in(fd, ok ? st.st_size : 0, true);
    // The header must be the record's own; the palette is skipped.
    std::uint8_t header[kStoredCanvasHeaderSize];
    ok = ok && in.Read(header, sizeof header);
    std::array<std::uint8_t, kStoredCanvasHeaderSize> expected = writer.CanvasHeader;
    std::fill(expected.begin() + 236, expected.begin() + 248, 0);
    ok = ok && std::equal(expected.begin(), expected.end(), header);
    LayerTable canvas;
    ok = ok && LoadCanvasHeader(std::span<const std::uint8_t>(header, sizeof header), canvas);
    ok = ok && canvas.nPalColors >= 0 && canvas.nPalColors <= 256;
    if (ok && canvas.nPalColors > 0) ok = in.Skip(4 * canvas.nPalColors);
    for (int s : chain) {
        if (!ok) break;
        const LayerRecord& want = writer.Slots[s];
        std::int64_t numbers[3] = {};
        std::uint8_t stored[kStoredLayerRecordSize];
        std::uint8_t first[2] = {};
        ok = ReadListNumbers(in, numbers, first) &&
             numbers[0] == static_cast<std::int64_t>(kStoredLayerRecordSize) &&
             numbers[1] == want.nBitsSize && numbers[2] == want.nPlaneSize && want.nBitsSize > 0 &&
             want.nPlaneSize > 0 && want.nTextBytes >= 0 && want.nTextBytes <= 2 * kMaxTextBytes;
        stored[0] = first[0];
        stored[1] = first[1];
        ok = ok && in.Read(stored + 2, sizeof stored - 2);
        // The stored record must be the one the history holds for that slot.
        const auto wantStored = StoreLayerRecord(want);
        ok = ok && std::equal(wantStored.begin(), wantStored.end(), stored);
        if (!ok) break;
        const std::int64_t text = want.nTextBytes > 0 ? 2 * static_cast<std::int64_t>(want.nTextBytes) : 0;
        if (s != slot) {
            ok = in.Skip(want.nBitsSize + 2 * static_cast<std::int64_t>(want.nPlaneSize) + text);
            continue;
        }
        LayerRecord loaded = target;
        ClearLayerPointers(loaded);
        loaded.pBits = AllocLayerBuffer(static_cast<std::size_t>(want.nBitsSize));
        loaded.pTrans = AllocLayerBuffer(static_cast<std::size_t>(want.nPlaneSize));
        loaded.pShadow = AllocLayerBuffer(static_cast<std::size_t>(want.nPlaneSize));
        if (text > 0) loaded.pText = AllocLayerBuffer(static_cast<std::size_t>(text));
        ok = loaded.pBits && loaded.pTrans && loaded.pShadow && (text == 0 || loaded.pText) &&
             in.Read(loaded.pBits, want.nBitsSize) && in.Read(loaded.pTrans, want.nPlaneSize) &&
             in.Read(loaded.pShadow, want.nPlaneSize) && (text == 0 || in.Read(loaded.pText, text)) &&
             in.Finish();
        ::close(fd);
        if (!ok) {
            FreeLayerBuffers(loaded);
            return false;
        }
        out = loaded;
        return true;
    }
    ::close(fd);
    return false;
}

bool CDornDoc::ReadInitialLayerList(int which) {
    // Only the opened state is read back from its list; the redo list is kept as written.
    if (which != 0 || m_nUndoPos < 0) return false;
    return UndoStep(0);
}

// ---- snapshot A and the record ------------------------------------------------------------------------

namespace {

std::array<const std::uint8_t*, 4> BuffersOf(const LayerRecord& r) {
    return {r.pBits, r.pTrans, r.pShadow, r.pText};
}

}  // namespace

bool CDornDoc::UnwrittenSinceCommit(int slot) const {
    const CommittedBuffers& c = m_CommittedBuffers[slot];
    const auto live = BuffersOf(m_Layers.rec[slot]);
    const auto snap = BuffersOf(m_SnapA.rec[slot]);
    for (int k = 0; k < 4; ++k)
        if (live[k] != c.live[k] || snap[k] != c.snap[k] || LayerBufferWritten(live[k]) ||
            LayerBufferWritten(snap[k]))
            return false;
    return true;
}

void CDornDoc::NoteCommitted(int slot) {
    // Called once the slot's buffers equal snapshot A's: later writes to either side set the marks again.
    const auto live = BuffersOf(m_Layers.rec[slot]);
    const auto snap = BuffersOf(m_SnapA.rec[slot]);
    for (int k = 0; k < 4; ++k) {
        m_CommittedBuffers[slot].live[k] = live[k];
        m_CommittedBuffers[slot].snap[k] = snap[k];
        ClearLayerBufferWritten(live[k]);
        ClearLayerBufferWritten(snap[k]);
    }
}

bool CDornDoc::LayerMatchesSnapshotA(int slot) const {
    const LayerRecord& live = m_Layers.rec[slot];
    const LayerRecord& snap = m_SnapA.rec[slot];
    if (!m_bCommittedByHistory[slot]) return false;
    if (live.nBitsSize != snap.nBitsSize || live.nPlaneSize != snap.nPlaneSize || live.nKind != snap.nKind ||
        live.nTextBytes != snap.nTextBytes || (live.pText == nullptr) != (snap.pText == nullptr))
        return false;
    const bool unwritten = UnwrittenSinceCommit(slot);
#ifdef NDEBUG
    if (unwritten) return true;
#endif
    const bool same =
        SameBytes(live.pBits, snap.pBits, live.nBitsSize) &&
        SameBytes(live.pTrans, snap.pTrans, live.nPlaneSize) &&
        SameBytes(live.pShadow, snap.pShadow, live.nPlaneSize) &&
        SameBytes(live.pText, snap.pText, live.pText ? 2 * static_cast<std::int64_t>(live.nTextBytes) : 0);
    if (unwritten && !same) {
        // A writer changed the layer without marking it: in a release build this change would be lost
        // from the history. Debug builds check every unmarked layer so that the tests find such writers.
        std::fprintf(stderr, "history: layer %d changed without a write mark (MarkLayerWritten)\n", slot);
        std::abort();
    }
    return same;
}

void CDornDoc::CommitSlotToSnapshotA(int slot, int knownSame) {
    m_bHistoryStoring = true;
    if (knownSame == 1 || (knownSame == -1 && LayerMatchesSnapshotA(slot))) {
        // Same pixels: only the fields (links, flags, attributes) need refreshing.
        CopyStoredFieldsKeepingBuffers(m_Layers.rec[slot], m_SnapA.rec[slot]);
        m_bCommittedByHistory[slot] = true;
    } else {
        m_bCommittedByHistory[slot] = CopyLayerIntoSnapshot(m_SnapA, slot);
    }
    if (m_bCommittedByHistory[slot]) NoteCommitted(slot);
    m_bHistoryStoring = false;
}

void CDornDoc::SaveLayerOrder(int level) {
    if (level < 0 || level >= kUndoRecords) return;
    UndoRecord& r = m_Undo[level];
    r.nHead = static_cast<std::int16_t>(m_nHeadLayer);
    for (int s = 0; s < kMaxLayers; ++s) {
        const LayerRecord& live = m_Layers.rec[s];
        r.Order[s] = UndoLayerOrder{live.nPrev, live.nNext, static_cast<std::int16_t>(live.bUsed)};
        m_SnapA.rec[s].nPrev = live.nPrev;
        m_SnapA.rec[s].nNext = live.nNext;
        m_SnapA.rec[s].bUsed = live.bUsed;
    }
}

void CDornDoc::RestoreLayerOrder(int level) {
    if (level < 0 || level >= kUndoRecords) return;
    const UndoRecord& r = m_Undo[level];
    m_nHeadLayer = r.nHead;
    for (int s = 0; s < kMaxLayers; ++s) {
        LayerRecord& live = m_Layers.rec[s];
        live.nPrev = r.Order[s].nPrev;
        live.nNext = r.Order[s].nNext;
        live.bUsed = r.Order[s].bUsed;
        m_SnapA.rec[s].nPrev = live.nPrev;
        m_SnapA.rec[s].nNext = live.nNext;
        m_SnapA.rec[s].bUsed = live.bUsed;
    }
}

void CDornDoc::FillRecord(UndoRecord& r, int kind, int layer) {
    const LayerTable& t = m_Layers;
    r.nToolId = Frame().m_nCurTool;
    r.nAction = static_cast<std::uint8_t>(kind);
    r.nLayer = static_cast<std::uint8_t>(IsValidLayerIndex(layer) ? layer : 0);
    r.nPalColors = t.nPalColors;
    r.nCanvasHeight = t.nHeight;
    r.nCanvasWidth = t.nWidth;
    r.nBpp = t.nBpp;
    r.nDataSize = t.nDataSize;
    r.nPlaneSize = t.nPlaneSize;
    r.nOrgX = t.nOrgX;
    r.nOrgY = t.nOrgY;
    if (IsValidLayerIndex(layer)) {
        const LayerRecord& l = t.rec[layer];
        r.nTransparency = l.nTransparency;
        r.nLayerWidth = l.nWidth;
        r.nLayerHeight = l.nHeight;
        r.nBitsSize = l.nBitsSize;
        r.nRowSize = l.nRowSize;
        r.nTextBytes = l.nTextBytes;
        r.clrText = l.clrText;
        r.nTextX = l.nTextX;
        r.nTextY = l.nTextY;
        r.nLayerKind = l.nKind;
        r.nLayerX = l.x;
        r.nLayerY = l.y;
        r.nPrev = l.nPrev;
        r.nNext = l.nNext;
        r.bEffect = l.bEffect;
        r.nShadowSize = l.nShadowSize;
        r.clrShadow = l.clrShadow;
        r.bShadowKnockout = l.bShadowKnockout;
    }
    if (m_pImage) r.EngineInfo = m_pImage->Info;
    std::copy(std::begin(m_ToolState), std::end(m_ToolState), r.ToolState);
    r.rcView = m_rcView;
    r.rcView.bottom = std::abs(r.rcView.bottom);
    RectI frame{-1, -1, -1, -1};
    if (!Host().GetFrameRect(*this, frame)) frame = RectI{-1, -1, -1, -1};
    r.rcFrame = frame;
    r.fZoom = m_fZoom;
    if (t.nPalColors > 0 && t.pPalette)
        r.Palette.assign(t.pPalette, t.pPalette + std::min(t.nPalColors, 256));
    else
        r.Palette.clear();
    r.nSelW = t.nSelW;
    r.nSelH = t.nSelH;
    r.nSelX = t.nSelX;
    r.nSelY = t.nSelY;
    r.bSelection = m_bSelection;
    r.dRotateAngle = m_dRotateAngle;
    r.nNewW = Frame().m_nReqWidth;
    r.nNewH = Frame().m_nReqHeight;
    for (int s = 0; s < kMaxLayers; ++s) {
        const LayerRecord& l = t.rec[s];
        r.ptLayer[s] = PointI{l.x, l.y};
        r.nHeights[s] = l.nHeight;
        r.nWidths[s] = l.nWidth;
        r.nPlaneSizes[s] = l.nPlaneSize;
        r.nBitsSizes[s] = l.nBitsSize;
        r.nRowSizes[s] = l.nRowSize;
        r.nKinds[s] = l.nKind;
        r.nTextSizes[s] = l.nTextBytes;
        r.clrTexts[s] = l.clrText;
        r.ptTexts[s] = PointI{l.nTextX, l.nTextY};
        r.nTransparencies[s] = l.nTransparency;
        r.Slots[s] = l;
        ClearLayerPointers(r.Slots[s]);
    }
    r.CanvasHeader = StoreCanvasHeader(t);
    r.nCurLayer = m_nCurLayer;
}

// ---- push -------------------------------------------------------------------------------------------

void CDornDoc::FoldOldestStep() {
    // Records 0 and 1 stay; record 2 drops out and its files are folded into record 3's level, so every
    // state still listed keeps the pixels it points at. Levels 3..19 move down by one.
    const UndoRecord& third = m_Undo[3];
    for (int s = 0; s < kMaxLayers; ++s) {
        if (third.FileLevel[s] == 3) {
            std::rename(UndoTempName(3, s).c_str(), UndoTempName(2, s).c_str());
        } else if (third.FileLevel[s] != 2) {
            std::remove(UndoTempName(2, s).c_str());
        }
        for (int level = 4; level < kUndoRecords; ++level)
            if (m_Undo[level].FileLevel[s] == level)
                std::rename(UndoTempName(level, s).c_str(), UndoTempName(level - 1, s).c_str());
    }
    for (int level = 3; level < kUndoRecords; ++level) {
        m_Undo[level - 1] = std::move(m_Undo[level]);
        for (std::int8_t& f : m_Undo[level - 1].FileLevel)
            if (f >= 3) --f;
    }
    m_Undo[kUndoRecords - 1] = UndoRecord{};
}

void CDornDoc::PushUndo(std::string_view name, int kind, int layer) {
    if (!IsLayerInChain(m_nCurLayer)) return;
    if (name == kOpening) {
        m_nUndoPos = -1;
        m_nUndoTop = 0;
    }
    m_bBusy = 1;
    if (layer == -1) layer = m_nCurLayer;
    int pos = m_nUndoPos + 1;
    if (pos > 0) m_bDocModified = 1;
    if (pos >= kUndoRecords) {
        FoldOldestStep();
        pos = kUndoRecords - 1;
    }
    // The files of this level and of every redo beyond it are dropped.
    const int oldTop = std::max(m_nUndoTop, pos);
    m_nUndoPos = pos;
    m_nUndoTop = pos;
    RemoveLayerFilesOfLevels(HistoryFolder(), m_Layers.nDocNo, pos, std::min(oldTop, kUndoRecords - 1));

    UndoRecord& r = m_Undo[pos];
    r = UndoRecord{};
    const std::u16string wide = Utf8ToUtf16(name);
    std::copy_n(wide.begin(), std::min<std::size_t>(wide.size(), 99), r.szName);
    FillRecord(r, kind, layer);
    SaveLayerOrder(pos);

    std::vector<std::string> failed;
    int same[kMaxLayers];  // 1: the slot's pixels equal snapshot A's, 0: they differ, -1: not compared
    std::fill(std::begin(same), std::end(same), -1);
    if (pos == 0) {
        // The opened state lives in the layer list file: every layer of the chain, in chain order. It is
        // written once snapshot A holds the state (below), or later from snapshot A.
        m_bOpeningListPending = false;
        for (int s = 0; s < kMaxLayers; ++s) {
            const bool used = m_Layers.rec[s].bUsed && IsLayerInChain(s);
            r.FileLevel[s] = used ? 0 : -1;
            r.FileMaskBytes[s] = 0;
        }
    } else {
        // Pixels: the step's own layer, every layer of a whole-picture step, and any other layer whose
        // pixels differ from the state before.
        const UndoRecord& prev = m_Undo[pos - 1];
        const bool all = kind == kUndoCanvas || kind == kUndoWholePicture;
        // Only layers that are not written anyway are compared with snapshot A, and the comparisons
        // (reads only) run over the cores. The step's own layer is written and copied into snapshot A
        // without being compared first: copying what is already there leaves the same bytes.
        int compare[kMaxLayers];
        int comparisons = 0;
        for (int s = 0; s < kMaxLayers; ++s) {
            const LayerRecord& live = m_Layers.rec[s];
            const bool used = live.bUsed && IsLayerInChain(s);
            const bool own = s == layer && live.pTrans;
            if (used && own && !all) same[s] = 0;
            if (used && !own && !all && prev.FileLevel[s] >= 0) compare[comparisons++] = s;
        }
#pragma omp parallel for schedule(dynamic) if (comparisons > 1)
        for (int i = 0; i < comparisons; ++i) same[compare[i]] = LayerMatchesSnapshotA(compare[i]) ? 1 : 0;
        for (int s = 0; s < kMaxLayers; ++s) {
            const LayerRecord& live = m_Layers.rec[s];
            const bool used = live.bUsed && IsLayerInChain(s);
            const bool own = s == layer && live.pTrans;
            const bool write = own || (used && (all || prev.FileLevel[s] < 0 || same[s] == 0));
            if (!write) {
                r.FileLevel[s] = prev.FileLevel[s];
                r.FileMaskBytes[s] = prev.FileMaskBytes[s];
                continue;
            }
            bool ok = false;
            if (used) {
                // The file and snapshot A's copy are made at the same time: both only read the layer.
                // The file is written on this thread, which reports how far it got (the progress sink
                // belongs to it), while a second one copies the layer into snapshot A.
                const int knownSame = same[s];
                ProgressSink* progress = Host().Progress();
#ifdef _OPENMP
                // The opened state's list, still pending, is written from snapshot A on the second
                // thread before the copy replaces the layer there, beside this thread's file (another
                // file, so neither waits for the other); a failure is told here once both are done.
                const bool listPending = m_bOpeningListPending;
                m_bOpeningListPending = false;
                bool listOk = true;
                std::mutex lock;
                std::condition_variable copied;
                bool copying = true;
#pragma omp parallel num_threads(2)
                {
                    const int thread = omp_get_thread_num();
                    const bool alone = omp_get_num_threads() == 1;
                    if (thread == 1 || alone) {
                        if (listPending) listOk = WriteOpeningListFile();
                        CommitSlotToSnapshotA(s, knownSame);
                        const std::lock_guard<std::mutex> hold(lock);
                        copying = false;
                        copied.notify_one();
                    }
                    if (thread == 0) {
                        ok = WriteLayerUndoFile(pos, s, progress);
                        // A copy still running after the file keeps the window painted meanwhile.
                        std::unique_lock<std::mutex> wait(lock);
                        while (copying)
                            if (!copied.wait_for(wait, std::chrono::milliseconds(kCopyReportMs),
                                                 [&] { return !copying; }) &&
                                progress) {
                                wait.unlock();
                                progress->SetProgress(100);
                                wait.lock();
                            }
                    }
                }
                if (listPending) OpeningListWritten(listOk);
#else
                FlushOpeningList();
                ok = WriteLayerUndoFile(pos, s, progress);
                CommitSlotToSnapshotA(s, knownSame);
#endif
                same[s] = m_bCommittedByHistory[s] ? 1 : -1;  // the loop below only refreshes its fields
            } else {
                ok = WriteLayerUndoFile(pos, s);
            }
            r.FileLevel[s] = ok ? static_cast<std::int8_t>(pos) : -1;
            r.FileMaskBytes[s] = static_cast<std::int32_t>(MaskBytesOf(m_Layers));
            if (!ok) failed.push_back(UndoTempName(pos, s));
            if (ok && !used) CommitSlotToSnapshotA(s, -1);  // a deleted layer: what its file holds
        }
    }

    for (int s = 0; s < kMaxLayers; ++s)
        if (m_Layers.rec[s].bUsed && IsLayerInChain(s)) CommitSlotToSnapshotA(s, same[s]);
    if (pos == 0) {
        // Snapshot A keeps the opened state until a change: the list is written from it then. Where a
        // layer could not be committed to it, the list is written now from the layers themselves.
        bool committed = true;
        for (int s = 0; s < kMaxLayers; ++s)
            if (m_Layers.rec[s].bUsed && IsLayerInChain(s) && !m_bCommittedByHistory[s]) committed = false;
        if (committed) {
            m_bOpeningListPending = true;
        } else if (!WriteInitialLayerList(0)) {
            failed.push_back(LayerListName(0));
            for (std::int8_t& f : r.FileLevel) f = -1;
        }
    }
    if (Host().HasLayerPanel()) Host().RefreshPanel();
    if (kind == kUndoLayerDeleted && IsValidLayerIndex(layer) && !IsLayerInChain(layer))
        ReleaseLayerBuffers(m_Layers.rec[layer]);
    m_bRecompose = 1;
    m_bBusy = 0;
    if (!failed.empty()) ReportHistoryError(true, failed.front());
}

void CDornDoc::SaveAllLayersToUndo() {
    // Level 0 is the list file, which already holds every layer.
    if (m_nUndoPos <= 0 || m_nUndoPos >= kUndoRecords) return;
    UndoRecord& r = m_Undo[m_nUndoPos];
    for (int s = 0; s < kMaxLayers; ++s) {
        if (!m_Layers.rec[s].bUsed || !IsLayerInChain(s)) continue;
        const bool ok = WriteLayerUndoFile(m_nUndoPos, s, Host().Progress());
        r.FileLevel[s] = ok ? static_cast<std::int8_t>(m_nUndoPos) : -1;
        r.FileMaskBytes[s] = static_cast<std::int32_t>(MaskBytesOf(m_Layers));
        if (ok) CommitSlotToSnapshotA(s, -1);
    }
}

void CDornDoc::ReportHistoryError(bool writing, const std::string& detail) {
    Host().MessageBox(std::string(writing ? kWriteError : kReadError) + "\n" + detail);
}

// ---- moving through the history ---------------------------------------------------------------------

bool CDornDoc::RestoreState(int position) {
    if (position < 0 || position > m_nUndoTop || position >= kUndoRecords) return false;
    FlushOpeningList();
    const UndoRecord& r = m_Undo[position];
    const UndoRecord* here = m_nUndoPos >= 0 && m_nUndoPos < kUndoRecords ? &m_Undo[m_nUndoPos] : nullptr;
    const std::vector<int> chain = RecordChain(r);
    if (chain.empty()) return false;
    bool inChain[kMaxLayers] = {};
    for (int s : chain) inChain[s] = true;

    // Everything is read first, so a missing or damaged file changes nothing.
    LayerRecord fresh[kMaxLayers];
    bool loaded[kMaxLayers] = {};
    for (int s : chain) {
        const LayerRecord& live = m_Layers.rec[s];
        const LayerRecord& want = r.Slots[s];
        const bool keep = here && live.bUsed && IsLayerInChain(s) && here->FileLevel[s] >= 0 &&
                          here->FileLevel[s] == r.FileLevel[s] && live.nBitsSize == want.nBitsSize &&
                          live.nPlaneSize == want.nPlaneSize && live.nKind == want.nKind &&
                          live.nTextBytes == want.nTextBytes && LayerMatchesSnapshotA(s);
        if (keep) continue;
        std::string error;
        if (!LoadSlotFromFiles(r, s, fresh[s], error)) {
            for (int k = 0; k < kMaxLayers; ++k)
                if (loaded[k]) FreeLayerBuffers(fresh[k]);
            ReportHistoryError(false, error);
            return false;
        }
        loaded[s] = true;
    }

    // The canvas header (the work image stays the document's own) and the palette.
    LayerTable& t = m_Layers;
    std::uint8_t* workBits = t.pWorkBits;
    std::uint8_t* workTrans = t.pWorkTrans;
    const std::int32_t workSize = t.nWorkSize;
    LoadCanvasHeader(r.CanvasHeader, t);
    t.pWorkBits = workBits;
    t.pWorkTrans = workTrans;
    t.nWorkSize = workSize;
    FreePalette(t.pPalette);
    t.pPalette = nullptr;
    if (!r.Palette.empty()) {
        t.pPalette = AllocPalette(r.Palette.size());
        if (t.pPalette) std::copy(r.Palette.begin(), r.Palette.end(), t.pPalette);
    }

    for (int s = 0; s < kMaxLayers; ++s) {
        LayerRecord& live = t.rec[s];
        if (loaded[s]) {
            FreeLayerBuffers(live);
            live = fresh[s];
        } else if (inChain[s]) {
            CopyStoredFieldsKeepingBuffers(r.Slots[s], live);
        } else {
            // Not a layer in that state: its pixels live on in the files.
            ReleaseLayerBuffers(live);
            live = r.Slots[s];
            ClearLayerPointers(live);
        }
    }
    RestoreLayerOrder(position);
    m_nCurLayer = IsValidLayerIndex(r.nCurLayer) && inChain[r.nCurLayer] ? r.nCurLayer : r.nHead;

    // Selection geometry, view and tool state as they were; the mask keeps its bytes when its size still
    // fits, else everything is selected.
    const std::int64_t oldMaskBytes = MaskBytesOf(t);  // the mask is always nSelW x nSelH bytes
    t.nSelW = r.nSelW;
    t.nSelH = r.nSelH;
    t.nSelX = r.nSelX;
    t.nSelY = r.nSelY;
    m_bSelection = r.bSelection;
    const std::int64_t maskBytes =
        t.nSelW > 0 && t.nSelH > 0 ? static_cast<std::int64_t>(t.nSelW) * t.nSelH : 0;
    if (maskBytes != oldMaskBytes || !t.pSelMask) {
        FreeLayerBuffer(t.pSelMask);
        t.pSelMask =
            maskBytes > 0 ? AllocLayerBufferOfValue(static_cast<std::size_t>(maskBytes), 1) : nullptr;
    }
    m_rcView = r.rcView;
    m_fZoom = r.fZoom;
    std::copy(std::begin(r.ToolState), std::end(r.ToolState), m_ToolState);
    m_dRotateAngle = r.dRotateAngle;

    for (int s = 0; s < kMaxLayers; ++s) {
        if (inChain[s])
            CommitSlotToSnapshotA(s, loaded[s] ? 0 : 1);  // a kept slot equals snapshot A already
        else if (!here || here->FileLevel[s] != r.FileLevel[s])
            m_bCommittedByHistory[s] = false;
    }
    LoadLayerToWorkImage(m_nCurLayer);
    m_bRecompose = 1;
    return true;
}

bool CDornDoc::UndoStep(int position) {
    if (!Host().IsActiveDocument(*this) || position < 0) return false;
    return RestoreState(position);
}

bool CDornDoc::RestoreCanvasFromUndo(int record) {
    return RestoreState(record);
}

bool CDornDoc::ReadLayerUndo(int layer, int level) {
    if (level < 0 || level > m_nUndoTop || level >= kUndoRecords || !IsLayerInChain(layer)) return false;
    const UndoRecord& r = m_Undo[level];
    if (!r.Slots[layer].bUsed) return false;
    FlushOpeningList();
    LayerRecord fresh;
    std::string error;
    if (!LoadSlotFromFiles(r, layer, fresh, error)) return false;
    LayerRecord& live = m_Layers.rec[layer];
    const std::int16_t prev = live.nPrev, next = live.nNext;
    FreeLayerBuffers(live);
    live = fresh;
    live.nPrev = prev;
    live.nNext = next;
    live.bUsed = 1;
    m_bHistoryStoring = true;
    StoreSnapshot(&m_SnapA, layer);
    m_bHistoryStoring = false;
    m_bCommittedByHistory[layer] = false;  // its pixels may differ from the current record's
    return true;
}

void CDornDoc::AfterHistoryMove() {
    // The view's geometry as it was, when the tool state kept the scroll sizes (entries 21 to 24).
    const UndoRecord& r = m_Undo[m_nUndoPos];
    if (Host().HasActiveView(*this) && m_ToolState[21] != -1) {
        if (r.rcFrame.left != -1 &&
            (m_rcView.right != m_Layers.nWidth || m_rcView.bottom != m_Layers.nHeight)) {
            m_bNoAutoResize = 1;
            const int top = std::max(r.rcFrame.top - 120, 0);
            const int height = Host().MainClientRect().bottom - r.rcFrame.top;
            Host().SetFrameRect(*this, RectI{r.rcFrame.left, top, r.rcFrame.right, top + height});
        }
        Host().SetScrollSizes(*this, m_ToolState[21], m_ToolState[22]);
        Host().SetScrollPosition(*this, m_ToolState[24], m_ToolState[23]);
    }
    Host().ShowCurrentLayerNumber(0, LayerDistance(m_nHeadLayer, m_nCurLayer));
    if (Host().HasLayerPanel()) {
        m_nPanelTopLayer = m_nHeadLayer;
        Host().HideLayerRows();
        Host().RefreshPanel();
    }
    Host().UpdateAllViews(*this, kHintGeometry);
    ShowImageInfo();
    Host().InvalidateView(*this, true);
    if (m_bSelection) Host().StartOutlineTimer(*this, kOutlineMs);
    m_bBusy = 0;
}

void CDornDoc::OnEditUndo() {
    if (m_nUndoPos <= 0 || !Host().IsActiveDocument(*this)) return;
    m_bBusy = 1;
    Host().StopOutlineTimer(*this);
    const int target = m_nUndoPos - 1;
    // Kept as before: the state at record 2, written once more when going back to record 1.
    if (target == 1 && !WriteInitialLayerList(1)) ReportHistoryError(true, LayerListName(1));
    if (!UndoStep(target)) {
        m_bBusy = 0;
        if (m_bSelection) Host().StartOutlineTimer(*this, kOutlineMs);
        return;
    }
    m_nUndoPos = target;
    AfterHistoryMove();
}

void CDornDoc::OnEditRedo() {
    const int target = m_nUndoPos + 1;
    if (m_nUndoPos < 0 || target > m_nUndoTop || !Host().IsActiveDocument(*this)) return;
    m_bBusy = 1;
    Host().StopOutlineTimer(*this);
    if (!UndoStep(target)) {
        m_bBusy = 0;
        if (m_bSelection) Host().StartOutlineTimer(*this, kOutlineMs);
        return;
    }
    m_nUndoPos = target;
    AfterHistoryMove();
}

bool CDornDoc::OnUpdateEditUndo(CommandUi& ui) {
    ui.enabled = m_nUndoPos > 0;
    Host().EnableUndoButton(ui.enabled);
    return true;
}

bool CDornDoc::OnUpdateEditRedo(CommandUi& ui) {
    ui.enabled = m_nUndoPos >= 0 && m_nUndoPos < m_nUndoTop;
    Host().EnableRedoButton(ui.enabled);
    return true;
}
