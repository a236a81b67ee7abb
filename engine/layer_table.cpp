#include "engine/layer_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/core/le_io.h"

namespace {

// Every block starts kHeader bytes before the pointer handed out; the header's first word is the length
// of the block's own mapping, or 0 for a block of the heap, and its byte at kLayerBufferWrittenAt is the
// write mark (set on allocation). The address checker watches heap blocks only, so under it every block
// comes from the heap (its header too: a write just before a buffer goes unseen, one past it does not).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMappings = false;
#else
constexpr bool kMappings = true;
#endif
constexpr std::size_t kHeader = kLayerBufferHeader;
constexpr std::size_t kLarge = 2u << 20;
// Zeroed blocks from this size on are mappings of their own: their pages stay untouched (and take no
// memory) until the first write, where clearing them would have touched every page at once.
constexpr std::size_t kZeroMapping = 1u << 20;

void AdviseLargePages(std::uint8_t* p, std::size_t size) {
    // A picture-sized block is backed by large pages where the system allows it: first touching it then
    // costs one fault per 2 MiB instead of one per 4 KiB.
    if (size < 2 * kLarge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Makes the pages of [p, p + n) ahead of their first write, split over cores. Where the system cannot be
// asked (an older kernel), the first writer makes them as before.
void PopulatePages(std::uint8_t* p, std::size_t n) {
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kLarge - 1);
    if (end <= begin) return;
    const auto slices = static_cast<std::int64_t>((end - begin) / kLarge);
#pragma omp parallel for schedule(dynamic) num_threads(4)
    for (std::int64_t i = 0; i < slices; ++i)
        madvise(reinterpret_cast<void*>(begin + static_cast<std::uintptr_t>(i) * kLarge), kLarge,
                MADV_POPULATE_WRITE);
}

std::uint8_t* ZeroedMapping(std::size_t size) {
    const std::size_t length = size + kHeader;
    void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    auto* block = static_cast<std::uint8_t*>(m);
    std::memcpy(block, &length, sizeof length);
    block[kLayerBufferWrittenAt] = 1;
    AdviseLargePages(block + kHeader, size);
    return block + kHeader;
}

// The shared source of a block of one value: a 512 KiB in-memory file holding only `value`, made once a
// value and kept for the life of the process (-1 where the system refuses). Its pages are written with
// one call (no fault per page), and a larger file would cost more to make than its extra pieces cost to
// map: a picture's plane of 24 MiB is 46 of them.
constexpr std::size_t kValueSource = 512u << 10;
int ValueSource(std::uint8_t value) {
    static std::mutex lock;
    static int sources[256];
    static bool made[256];
    const std::lock_guard<std::mutex> hold(lock);
    if (made[value]) return sources[value];
    made[value] = true;
    sources[value] = -1;
    const int fd = memfd_create("quill-value", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[kValueSource]);
    bool written = bytes != nullptr && ftruncate(fd, static_cast<off_t>(kValueSource)) == 0;
    if (written) std::memset(bytes.get(), value, kValueSource);
    for (std::size_t at = 0; written && at < kValueSource;) {
        const ssize_t n = pwrite(fd, bytes.get() + at, kValueSource - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) at += static_cast<std::size_t>(n);
    }
    if (!written) {
        close(fd);
        return -1;
    }
    sources[value] = fd;
    return fd;
}

// A private mapping of its own whose first page (header and the block's first bytes) is ordinary memory
// and whose other pages are copy-on-write views of the value's source: reading them makes no page,
// writing one makes that page alone. Null when the system refuses.
std::uint8_t* ValueMapping(std::size_t size, std::uint8_t value) {
    const int fd = ValueSource(value);
    if (fd < 0) return nullptr;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (page < 2 * kHeader || kValueSource % page != 0) return nullptr;
    const std::size_t length = (size + kHeader + page - 1) / page * page;
    void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    auto* block = static_cast<std::uint8_t*>(m);
    for (std::size_t at = page; at < length; at += kValueSource) {
        const std::size_t n = std::min(kValueSource, length - at);
        if (mmap(block + at, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
            munmap(block, length);
            return nullptr;
        }
    }
    std::memcpy(block, &length, sizeof length);
    block[kLayerBufferWrittenAt] = 1;
    std::memset(block + kHeader, value, page - kHeader);
    return block + kHeader;
}

// The header word of a block mapped from an in-memory file of its own that may still be handed to a
// second owner: the file's descriptor plus one (0 in every other block).
constexpr std::size_t kFileAt = 16;

int BlockFile(const std::uint8_t* block) {
    std::int32_t tag = 0;
    std::memcpy(&tag, block + kFileAt, sizeof tag);
    return tag - 1;
}

void SetBlockFile(std::uint8_t* block, int fd) {
    const std::int32_t tag = fd + 1;
    std::memcpy(block + kFileAt, &tag, sizeof tag);
}

// A block whose bytes live in an in-memory file of its own, mapped shared (writes go to the file). Null
// when the system refuses.
std::uint8_t* FileMapping(std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (page < 2 * kHeader) return nullptr;
    const std::size_t length = (size + kHeader + page - 1) / page * page;
    const int fd = memfd_create("quill-layer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* m = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(length)) == 0)
        m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* block = static_cast<std::uint8_t*>(m);
    std::memcpy(block, &length, sizeof length);
    block[kLayerBufferWrittenAt] = 1;
    SetBlockFile(block, fd);
    return block + kHeader;
}

// Blocks made and faulted in ahead of their use (PrepareLayerBuffers), handed out by AllocLayerBuffer.
struct PreparedBlocks {
    std::mutex lock;
    std::size_t size = 0;
    std::vector<std::uint8_t*> blocks;
};
PreparedBlocks& Prepared() {
    static auto* prepared = new PreparedBlocks;
    return *prepared;
}

std::uint8_t* NewHeapBlock(std::size_t size) {
    if (size == 0 || size > static_cast<std::size_t>(kMaxBufferBytes)) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    const std::size_t heap = 0;
    std::memcpy(block, &heap, sizeof heap);
    block[kLayerBufferWrittenAt] = 1;
    AdviseLargePages(block + kHeader, size);
    return block + kHeader;
}

}  // namespace

std::uint8_t* AllocLayerBuffer(std::size_t size) {
    PreparedBlocks& prepared = Prepared();
    {
        const std::lock_guard<std::mutex> hold(prepared.lock);
        if (size == prepared.size && !prepared.blocks.empty()) {
            std::uint8_t* p = prepared.blocks.back();
            prepared.blocks.pop_back();
            (p - kHeader)[kLayerBufferWrittenAt] = 1;
            return p;
        }
    }
    return NewHeapBlock(size);
}

void PrepareLayerBuffers(std::size_t size, int count) {
    ReleasePreparedLayerBuffers();
    std::vector<std::uint8_t*> made;
    for (int i = 0; i < count; ++i) {
        std::uint8_t* p = NewHeapBlock(size);
        if (!p) break;
        PrepareFreshBlock(p, size);
        made.push_back(p);
    }
    PreparedBlocks& prepared = Prepared();
    const std::lock_guard<std::mutex> hold(prepared.lock);
    prepared.size = size;
    prepared.blocks = std::move(made);
}

void ReleasePreparedLayerBuffers() {
    std::vector<std::uint8_t*> left;
    {
        PreparedBlocks& prepared = Prepared();
        const std::lock_guard<std::mutex> hold(prepared.lock);
        left.swap(prepared.blocks);
        prepared.size = 0;
    }
    for (std::uint8_t* p : left) FreeLayerBuffer(p);
}

std::uint8_t* AllocLayerBufferShareable(std::size_t size) {
    if (kMappings && size >= kZeroMapping && size <= static_cast<std::size_t>(kMaxBufferBytes)) {
        if (std::uint8_t* p = FileMapping(size)) return p;
    }
    return AllocLayerBuffer(size);
}

std::uint8_t* ShareLayerBuffer(std::uint8_t* p) {
    if (!p) return nullptr;
    std::uint8_t* block = p - kHeader;
    std::size_t length = 0;
    std::memcpy(&length, block, sizeof length);
    const int fd = length ? BlockFile(block) : -1;
    if (fd < 0) return nullptr;
    void* twin = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (twin == MAP_FAILED) return nullptr;
    // The block itself becomes a private view of the same bytes in place (readers on other threads see
    // the same bytes throughout), so a write to either one makes that page its own and the other keeps
    // the bytes it had.
    if (mmap(block, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        munmap(twin, length);
        // Where the system took the old mapping away, the shared one comes back.
        if (mmap(block, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
            std::abort();
        return nullptr;
    }
    // The views keep the file: it is shared no further.
    close(fd);
    auto* other = static_cast<std::uint8_t*>(twin);
    SetBlockFile(block, -1);
    SetBlockFile(other, -1);
    return other + kHeader;
}

std::uint8_t* AllocLayerBufferFilled(std::size_t size, std::uint8_t value) {
    if (kMappings && value == 0 && size >= kZeroMapping &&
        size <= static_cast<std::size_t>(kMaxBufferBytes)) {
        if (std::uint8_t* p = ZeroedMapping(size)) return p;
    }
    std::uint8_t* p = AllocLayerBuffer(size);
    if (p) FillLayerBytes(p, value, size);
    return p;
}

std::uint8_t* AllocLayerBufferOfValue(std::size_t size, std::uint8_t value) {
    if (kMappings && value != 0 && size >= kZeroMapping &&
        size <= static_cast<std::size_t>(kMaxBufferBytes)) {
        if (std::uint8_t* p = ValueMapping(size, value)) return p;
    }
    return AllocLayerBufferFilled(size, value);
}

void FreeLayerBuffer(std::uint8_t* p) {
    if (!p) return;
    std::uint8_t* block = p - kHeader;
    std::size_t length = 0;
    std::memcpy(&length, block, sizeof length);
    if (length) {
        const int fd = BlockFile(block);
        munmap(block, length);
        if (fd >= 0) close(fd);
    } else {
        std::free(block);
    }
}

namespace {

// Runs of picture size go to up to four cores in 1 MiB slices (a copy or fill is bound by memory, and
// more threads only fight over it); smaller ones stay on the calling thread.
template <class Op>
void BySlices(std::size_t n, Op op) {
    constexpr std::size_t kSlice = 1u << 20;
    if (n < 8 * kSlice) {
        op(0, n);
        return;
    }
    const auto slices = static_cast<std::int64_t>((n + kSlice - 1) / kSlice);
#pragma omp parallel for schedule(dynamic) num_threads(4)
    for (std::int64_t i = 0; i < slices; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kSlice;
        op(at, std::min(kSlice, n - at));
    }
}

}  // namespace

void CopyLayerBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    BySlices(n, [&](std::size_t at, std::size_t len) { std::memcpy(dst + at, src + at, len); });
}

void CopyChangedLayerBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    BySlices(n, [&](std::size_t at, std::size_t len) {
        constexpr std::size_t kPiece = 4096;
        for (const std::size_t end = at + len; at < end; at += kPiece) {
            const std::size_t piece = std::min(kPiece, end - at);
            if (std::memcmp(dst + at, src + at, piece) != 0) std::memcpy(dst + at, src + at, piece);
        }
    });
}

void PrepareFreshBlock(std::uint8_t* p, std::size_t n) {
    if (!p || n < 8 * kLarge) return;
    AdviseLargePages(p, n);
    PopulatePages(p, n);
}

void FillLayerBytes(std::uint8_t* dst, std::uint8_t value, std::size_t n) {
    BySlices(n, [&](std::size_t at, std::size_t len) { std::memset(dst + at, value, len); });
}

RGBQUAD* AllocPalette(std::size_t entries) {
    if (entries == 0 || entries > 256) return nullptr;
    return new (std::nothrow) RGBQUAD[entries]();
}

void FreePalette(RGBQUAD* p) {
    delete[] p;
}

namespace hdr {
constexpr std::size_t kName = 0, kHeight = 200, kWidth = 204, kOrgX = 208, kOrgY = 212, kImageType = 216,
                      kPalColors = 220, kBpp = 224, kDataSize = 228, kPlaneSize = 232, kWorkSize = 236,
                      kWorkBits = 240, kWorkTrans = 244, kPlaneChanged = 248, kFileMark = 252;
}

namespace recoff {
constexpr std::size_t kUsed = 0, kPainted = 4, kName = 8, kKind = 208, kBlend = 209, kPrev = 210, kNext = 212,
                      kLink = 214, kEffect = 216, kShadowSize = 217, kShadowColour = 218, kKnockout = 224,
                      kTextColour = 228, kTransparency = 232, kVisible = 236, kX = 240, kY = 244,
                      kHeight = 248, kWidth = 252, kPlaneSize = 256, kBitsSize = 260, kRowSize = 264,
                      kTextBytes = 268, kTextX = 272, kTextY = 276, kFontSize = 280, kFace = 284,
                      kLineSpacing = 384, kWidthRatio = 388, kAlign = 392;
}

std::array<std::uint8_t, kStoredCanvasHeaderSize> StoreCanvasHeader(const LayerTable& t) {
    using namespace hdr;
    LeRecordWriter w(kStoredCanvasHeaderSize);
    w.Utf16(kName, t.szName, 100);
    w.I32(kHeight, t.nHeight);
    w.I32(kWidth, t.nWidth);
    w.I32(kOrgX, t.nOrgX);
    w.I32(kOrgY, t.nOrgY);
    w.I32(kImageType, t.nImageType);
    w.I32(kPalColors, t.nPalColors);
    w.I32(kBpp, t.nBpp);
    w.I32(kDataSize, t.nDataSize);
    w.I32(kPlaneSize, t.nPlaneSize);
    w.I32(kWorkSize, t.nWorkSize);
    w.U32(kWorkBits, 0);
    w.U32(kWorkTrans, 0);
    w.U8(kPlaneChanged, t.bPlaneChanged);
    w.I32(kFileMark, t.nFileMark);
    std::array<std::uint8_t, kStoredCanvasHeaderSize> out{};
    std::memcpy(out.data(), w.Data().data(), out.size());
    return out;
}

bool LoadCanvasHeader(std::span<const std::uint8_t> bytes, LayerTable& t) {
    using namespace hdr;
    if (bytes.size() < kStoredCanvasHeaderSize) return false;
    LeRecordReader r(bytes.first(kStoredCanvasHeaderSize));
    r.Utf16(kName, t.szName, 100);
    t.nHeight = r.I32(kHeight);
    t.nWidth = r.I32(kWidth);
    t.nOrgX = r.I32(kOrgX);
    t.nOrgY = r.I32(kOrgY);
    t.nImageType = r.I32(kImageType);
    t.nPalColors = r.I32(kPalColors);
    t.nBpp = r.I32(kBpp);
    t.nDataSize = r.I32(kDataSize);
    t.nPlaneSize = r.I32(kPlaneSize);
    t.nWorkSize = 0;
    t.pWorkBits = nullptr;
    t.pWorkTrans = nullptr;
    t.bPlaneChanged = r.U8(kPlaneChanged);
    t.nFileMark = r.I32(kFileMark);
    return true;
}

std::array<std::uint8_t, kStoredLayerRecordSize> StoreLayerRecord(const LayerRecord& rc) {
    using namespace recoff;
    LeRecordWriter w(kStoredLayerRecordSize);
    w.I32(kUsed, rc.bUsed);
    w.I32(kPainted, rc.bPainted);
    w.Utf16(kName, rc.szName, 100);
    w.U8(kKind, rc.nKind);
    w.U8(kBlend, rc.nBlend);
    w.I16(kPrev, rc.nPrev);
    w.I16(kNext, rc.nNext);
    w.I16(kLink, rc.nLink);
    w.U8(kEffect, rc.bEffect);
    w.U8(kShadowSize, rc.nShadowSize);
    w.U32(kShadowColour, rc.clrShadow);
    w.I32(kKnockout, rc.bShadowKnockout);
    w.U32(kTextColour, rc.clrText);
    w.U8(kTransparency, rc.nTransparency);
    w.I32(kVisible, rc.bVisible);
    w.I32(kX, rc.x);
    w.I32(kY, rc.y);
    w.I32(kHeight, rc.nHeight);
    w.I32(kWidth, rc.nWidth);
    w.I32(kPlaneSize, rc.nPlaneSize);
    w.I32(kBitsSize, rc.nBitsSize);
    w.I32(kRowSize, rc.nRowSize);
    w.I32(kTextBytes, rc.nTextBytes);
    w.I32(kTextX, rc.nTextX);
    w.I32(kTextY, rc.nTextY);
    w.I32(kFontSize, rc.nFontSize);
    w.Utf16(kFace, rc.szFace, 50);
    w.I32(kLineSpacing, rc.nLineSpacing10);
    w.I32(kWidthRatio, rc.nWidthRatio);
    w.I32(kAlign, rc.nAlign);
    std::array<std::uint8_t, kStoredLayerRecordSize> out{};
    std::memcpy(out.data(), w.Data().data(), out.size());
    return out;
}

bool LoadLayerRecord(std::span<const std::uint8_t> bytes, LayerRecord& rc) {
    using namespace recoff;
    if (bytes.size() < kStoredLayerRecordSize) return false;
    LeRecordReader r(bytes.first(kStoredLayerRecordSize));
    rc.bUsed = r.I32(kUsed);
    rc.bPainted = r.I32(kPainted);
    r.Utf16(kName, rc.szName, 100);
    rc.nKind = r.U8(kKind);
    rc.nBlend = r.U8(kBlend);
    rc.nPrev = r.I16(kPrev);
    rc.nNext = r.I16(kNext);
    rc.nLink = r.I16(kLink);
    rc.bEffect = r.U8(kEffect);
    rc.nShadowSize = r.U8(kShadowSize);
    rc.clrShadow = r.U32(kShadowColour);
    rc.bShadowKnockout = r.I32(kKnockout);
    rc.clrText = r.U32(kTextColour);
    rc.nTransparency = r.U8(kTransparency);
    rc.bVisible = r.I32(kVisible);
    rc.x = r.I32(kX);
    rc.y = r.I32(kY);
    rc.nHeight = r.I32(kHeight);
    rc.nWidth = r.I32(kWidth);
    rc.nPlaneSize = r.I32(kPlaneSize);
    rc.nBitsSize = r.I32(kBitsSize);
    rc.nRowSize = r.I32(kRowSize);
    rc.nTextBytes = r.I32(kTextBytes);
    rc.nTextX = r.I32(kTextX);
    rc.nTextY = r.I32(kTextY);
    rc.nFontSize = r.I32(kFontSize);
    r.Utf16(kFace, rc.szFace, 50);
    rc.nLineSpacing10 = r.I32(kLineSpacing);
    rc.nWidthRatio = r.I32(kWidthRatio);
    rc.nAlign = r.I32(kAlign);
    return true;
}
