// Stored layouts of the canvas header (256 bytes) and the layer record (396 bytes), and the buffer helpers.
#include "engine/layer_table.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Expected bytes are laid out here from the stored offsets, independently of the writer.
template <std::size_t N>
struct Golden {
    std::array<std::uint8_t, N> b{};
    void U8(std::size_t off, std::uint8_t v) { b[off] = v; }
    void U16(std::size_t off, std::uint16_t v) {
        b[off] = static_cast<std::uint8_t>(v);
        b[off + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void U32(std::size_t off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

void SetName(char16_t* dst, const char16_t* src) {
    for (std::size_t i = 0; (dst[i] = src[i]) != 0; ++i) {
    }
}

LayerTable SampleTable() {
    LayerTable t;
    SetName(t.szName, u"배경A");
    t.nHeight = 480;
    t.nWidth = 640;
    t.nOrgX = -3;
    t.nOrgY = 7;
    t.nImageType = 3;
    t.nPalColors = 256;
    t.nBpp = 8;
    t.nDataSize = 640 * 480;
    t.nPlaneSize = 640 * 480;
    t.nWorkSize = 1234;
    t.pWorkBits = reinterpret_cast<std::uint8_t*>(0x1122334455667788ull);  // never written
    t.pWorkTrans = reinterpret_cast<std::uint8_t*>(0x99ull);
    t.bPlaneChanged = 1;
    t.nFileMark = 11;
    return t;
}

LayerRecord SampleRecord() {
    LayerRecord r;
    r.bUsed = 1;
    r.bPainted = 1;
    SetName(r.szName, u"레이어 3");
    r.nKind = kLayerText;
    r.nBlend = 9;
    r.nPrev = -1;
    r.nNext = 12;
    r.nLink = 0x1234;
    r.bEffect = 1;
    r.nShadowSize = 17;
    r.clrShadow = 0x44332211;
    r.bShadowKnockout = 1;
    r.clrText = 0x00A0B0C0;
    r.nTransparency = 200;
    r.bVisible = 1;
    r.x = -10;
    r.y = 20;
    r.nHeight = 30;
    r.nWidth = 40;
    r.nPlaneSize = 1200;
    r.nBitsSize = 1200;
    r.nRowSize = 40;
    r.nTextBytes = 6;
    r.nTextX = 5;
    r.nTextY = -6;
    r.nFontSize = 24;
    SetName(r.szFace, u"굴림");
    r.nLineSpacing10 = 15;
    r.nWidthRatio = 90;
    r.nAlign = 2;
    return r;
}

}  // namespace

TEST(StoredCanvasHeader, GoldenBytes) {
    Golden<kStoredCanvasHeaderSize> g;
    g.U16(0, u'배');
    g.U16(2, u'경');
    g.U16(4, u'A');
    g.U32(200, 480);
    g.U32(204, 640);
    g.U32(208, static_cast<std::uint32_t>(-3));
    g.U32(212, 7);
    g.U32(216, 3);
    g.U32(220, 256);
    g.U32(224, 8);
    g.U32(228, 640 * 480);
    g.U32(232, 640 * 480);
    g.U32(236, 1234);
    // 240 and 244: the work-buffer pointers are stored as 0; 249..251 reserved
    g.U8(248, 1);
    g.U32(252, 11);
    EXPECT_EQ(StoreCanvasHeader(SampleTable()), g.b);
}

TEST(StoredCanvasHeader, RoundTripDropsTheWorkBuffers) {
    const LayerTable src = SampleTable();
    const auto bytes = StoreCanvasHeader(src);
    LayerTable back;
    std::uint8_t dummy = 0;
    back.pWorkBits = &dummy;
    back.nWorkSize = 5;
    ASSERT_TRUE(LoadCanvasHeader(bytes, back));
    EXPECT_EQ(back.pWorkBits, nullptr);
    EXPECT_EQ(back.pWorkTrans, nullptr);
    EXPECT_EQ(back.nWorkSize, 0);
    EXPECT_EQ(back.nWidth, 640);
    EXPECT_EQ(back.nOrgX, -3);
    EXPECT_EQ(back.nFileMark, 11);
    EXPECT_EQ(back.bPlaneChanged, 1);
    EXPECT_EQ(std::u16string(back.szName), u"배경A");
    LayerTable expect = src;
    expect.nWorkSize = 0;
    expect.pWorkBits = expect.pWorkTrans = nullptr;
    EXPECT_EQ(StoreCanvasHeader(back), StoreCanvasHeader(expect));
}

TEST(StoredCanvasHeader, HostileBytesAreContained) {
    std::vector<std::uint8_t> bytes(kStoredCanvasHeaderSize, 0x41);  // no name terminator, odd sizes
    LayerTable t;
    ASSERT_TRUE(LoadCanvasHeader(bytes, t));
    EXPECT_EQ(t.szName[99], 0);  // always terminated
    EXPECT_EQ(t.pWorkBits, nullptr);
    EXPECT_EQ(t.nWorkSize, 0);
    // Short input changes nothing.
    LayerTable u = SampleTable();
    u.pWorkBits = nullptr;
    u.pWorkTrans = nullptr;
    const auto before = StoreCanvasHeader(u);
    EXPECT_FALSE(LoadCanvasHeader(std::span<const std::uint8_t>(bytes.data(), 255), u));
    EXPECT_FALSE(LoadCanvasHeader({}, u));
    EXPECT_EQ(StoreCanvasHeader(u), before);
}

TEST(StoredLayerRecord, GoldenBytes) {
    Golden<kStoredLayerRecordSize> g;
    g.U32(0, 1);
    g.U32(4, 1);
    const char16_t* name = u"레이어 3";
    for (int i = 0; name[i]; ++i) g.U16(8 + 2 * i, name[i]);
    g.U8(208, kLayerText);
    g.U8(209, 9);
    g.U16(210, 0xFFFF);
    g.U16(212, 12);
    g.U16(214, 0x1234);
    g.U8(216, 1);
    g.U8(217, 17);
    g.U32(218, 0x44332211);  // unaligned
    g.U32(224, 1);
    g.U32(228, 0x00A0B0C0);
    g.U8(232, 200);
    g.U32(236, 1);
    g.U32(240, static_cast<std::uint32_t>(-10));
    g.U32(244, 20);
    g.U32(248, 30);
    g.U32(252, 40);
    g.U32(256, 1200);
    g.U32(260, 1200);
    g.U32(264, 40);
    g.U32(268, 6);
    g.U32(272, 5);
    g.U32(276, static_cast<std::uint32_t>(-6));
    g.U32(280, 24);
    g.U16(284, u'굴');
    g.U16(286, u'림');
    g.U32(384, 15);
    g.U32(388, 90);
    g.U32(392, 2);
    EXPECT_EQ(StoreLayerRecord(SampleRecord()), g.b);
}

TEST(StoredLayerRecord, RoundTripKeepsTheBufferSet) {
    const auto bytes = StoreLayerRecord(SampleRecord());
    LayerRecord back;
    std::uint8_t a = 0, b = 0;
    back.pBits = &a;
    back.pText = &b;
    ASSERT_TRUE(LoadLayerRecord(bytes, back));
    EXPECT_EQ(back.pBits, &a);
    EXPECT_EQ(back.pText, &b);
    EXPECT_EQ(back.nPrev, -1);
    EXPECT_EQ(back.nLink, 0x1234);
    EXPECT_EQ(back.clrShadow, 0x44332211u);
    EXPECT_EQ(back.x, -10);
    EXPECT_EQ(std::u16string(back.szFace), u"굴림");
    EXPECT_EQ(StoreLayerRecord(back), bytes);
    // Short input: false, record untouched.
    LayerRecord untouched;
    EXPECT_FALSE(LoadLayerRecord(std::span<const std::uint8_t>(bytes.data(), 395), untouched));
    EXPECT_EQ(StoreLayerRecord(untouched), StoreLayerRecord(LayerRecord{}));
}

TEST(StoredLayerRecord, LongNamesAreCutSoTheTerminatorFits) {
    LayerRecord r;
    for (char16_t& c : r.szName) c = u'가';  // no terminator in memory
    for (char16_t& c : r.szFace) c = u'B';
    const auto bytes = StoreLayerRecord(r);
    EXPECT_EQ(bytes[8 + 2 * 98 + 1], 0xAC);
    EXPECT_EQ(bytes[8 + 2 * 99], 0);
    EXPECT_EQ(bytes[8 + 2 * 99 + 1], 0);
    EXPECT_EQ(bytes[284 + 2 * 49], 0);
    EXPECT_EQ(bytes[284 + 2 * 48], 'B');
    LayerRecord back;
    ASSERT_TRUE(LoadLayerRecord(bytes, back));
    EXPECT_EQ(std::u16string(back.szName).size(), 99u);
}

TEST(LayerBuffers, AllocationLimits) {
    EXPECT_EQ(AllocLayerBuffer(0), nullptr);
    EXPECT_EQ(AllocLayerBuffer(static_cast<std::size_t>(kMaxBufferBytes) + 1), nullptr);
    std::uint8_t* p = AllocLayerBufferFilled(7, 0xAB);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p[i], 0xAB);
    FreeLayerBuffer(p);
    FreeLayerBuffer(nullptr);
    EXPECT_EQ(AllocPalette(0), nullptr);
    EXPECT_EQ(AllocPalette(257), nullptr);
    RGBQUAD* pal = AllocPalette(256);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal[255].rgbRed, 0);
    FreePalette(pal);
}

namespace {

// Sizes around the point where a copy is split over the cores, and around its slices.
TEST(LayerBuffers, CopyGivesTheBytesOfAPlainCopy) {
    constexpr std::size_t kMiB = 1u << 20;
    std::vector<std::uint8_t> src(10 * kMiB + 12345);
    std::uint32_t x = 12345;
    for (std::uint8_t& b : src) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, 8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 1, 9 * kMiB + 777, src.size()}) {
        std::vector<std::uint8_t> fast(src.size() + 2, 0xEE), plain(src.size() + 2, 0xEE);
        CopyLayerBytes(fast.data() + 1, src.data(), n);
        std::memcpy(plain.data() + 1, src.data(), n);
        EXPECT_TRUE(fast == plain) << n;
    }
    // Large blocks (which may be backed by large pages) behave as any other.
    std::uint8_t* big = AllocLayerBufferFilled(5 * kMiB + 3, 0x5C);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big[0], 0x5C);
    EXPECT_EQ(big[5 * kMiB + 2], 0x5C);
    FreeLayerBuffer(big);
}

// The same sizes for a fill, and a picture-sized filled block, every byte of it.
TEST(LayerBuffers, FillGivesTheBytesOfAPlainMemset) {
    constexpr std::size_t kMiB = 1u << 20;
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, 8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 1,
                          9 * kMiB + 777, 10 * kMiB + 12345}) {
        std::vector<std::uint8_t> fast(10 * kMiB + 12347, 0xEE), plain(fast.size(), 0xEE);
        FillLayerBytes(fast.data() + 1, 0x3A, n);
        std::memset(plain.data() + 1, 0x3A, n);
        EXPECT_TRUE(fast == plain) << n;
    }
    const std::size_t size = 9 * kMiB + 5;
    std::uint8_t* big = AllocLayerBufferFilled(size, 0xFF);
    ASSERT_NE(big, nullptr);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; ++i) wrong += big[i] != 0xFF;
    EXPECT_EQ(wrong, 0u);
    FreeLayerBuffer(big);
}

// A picture-sized block prepared for writing has its pages made ahead (where the system can be asked to),
// and takes every byte written to it; a small block is left alone.
TEST(LayerBuffers, PreparedBlocksHaveTheirPagesMadeAhead) {
    constexpr std::size_t kMiB = 1u << 20;
    const std::size_t size = 24 * kMiB + 4321;
    auto* block = static_cast<std::uint8_t*>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    PrepareFreshBlock(block, size);
    const long page = sysconf(_SC_PAGESIZE);
    // The whole 2 MiB slices inside the block.
    const auto first = (reinterpret_cast<std::uintptr_t>(block) + 2 * kMiB - 1) & ~(2 * kMiB - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(2 * kMiB - 1);
    std::vector<unsigned char> resident((last - first) / static_cast<std::size_t>(page));
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), last - first, resident.data()), 0);
    std::size_t made = 0;
    for (unsigned char r : resident) made += r & 1;
    // An older kernel cannot be asked: its pages then come with the first write, as before.
    void* small = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(small, MAP_FAILED);
    const bool canAsk = madvise(small, static_cast<std::size_t>(page), 23 /* populate for writing */) == 0;
    munmap(small, static_cast<std::size_t>(page));
    if (canAsk) {
        EXPECT_EQ(made, resident.size());
    }
    for (std::size_t i = 0; i < size; i += 4093) block[i] = static_cast<std::uint8_t>(i);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; i += 4093) wrong += block[i] != static_cast<std::uint8_t>(i);
    EXPECT_EQ(wrong, 0u);
    munmap(block, size);

    std::vector<std::uint8_t> little(4096, 0x11);
    PrepareFreshBlock(little.data(), little.size());
    PrepareFreshBlock(nullptr, 64 * kMiB);
    EXPECT_EQ(std::count(little.begin(), little.end(), 0x11), 4096);
}

// Zeroed blocks below and from the size that gets a mapping of its own: every byte 0, writable to the
// last byte, and released by the one release call; other fills and unfilled blocks alongside.
TEST(LayerBuffers, ZeroedAndFilledBlocksOfEverySize) {
    constexpr std::size_t kMiB = 1u << 20;
    for (std::size_t n : {std::size_t{1}, std::size_t{4095}, kMiB - 1, kMiB, kMiB + 1, 5 * kMiB + 3}) {
        for (int value : {0, 1, 0xFF}) {
            std::uint8_t* p = AllocLayerBufferFilled(n, static_cast<std::uint8_t>(value));
            ASSERT_NE(p, nullptr) << n;
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < n; ++i) wrong += p[i] != value;
            EXPECT_EQ(wrong, 0u) << n << " " << value;
            p[0] = p[n - 1] = 0x42;
            EXPECT_EQ(p[n - 1], 0x42);
            FreeLayerBuffer(p);
        }
        std::uint8_t* q = AllocLayerBuffer(n);
        ASSERT_NE(q, nullptr) << n;
        std::memset(q, 0x17, n);
        FreeLayerBuffer(q);
    }
}

// Blocks of one value whose pages are shared until written: the bytes of AllocLayerBufferFilled at every
// size around the page, the shared source's pieces and the mapping threshold; a write lands in its own
// block only (not in another block of the value, nor in one made afterwards), and the write mark is set.
TEST(LayerBuffers, BlocksOfOneValueReadAsFilledAndKeepTheirWrites) {
    constexpr std::size_t kMiB = 1u << 20;
    for (std::size_t n :
         {std::size_t{1}, std::size_t{4033}, kMiB - 1, kMiB, kMiB + 4031, kMiB + 4033, 3 * kMiB / 2 + 4031,
          3 * kMiB / 2 + 4033, 2 * kMiB - 64, 2 * kMiB + 4031, 4 * kMiB - 64, 5 * kMiB + 3, 24 * kMiB + 17}) {
        for (int value : {0, 1, 0x80, 0xFF}) {
            const auto v = static_cast<std::uint8_t>(value);
            std::uint8_t* a = AllocLayerBufferOfValue(n, v);
            std::uint8_t* b = AllocLayerBufferOfValue(n, v);
            ASSERT_NE(a, nullptr) << n;
            ASSERT_NE(b, nullptr) << n;
            EXPECT_TRUE(LayerBufferWritten(a));
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < n; ++i) wrong += a[i] != v;
            EXPECT_EQ(wrong, 0u) << n << " " << value;
            std::vector<std::uint8_t> expect(n, v);
            for (std::size_t i = 0; i < n; i += 4001) {
                a[i] = static_cast<std::uint8_t>(v ^ 0x5A);
                expect[i] = a[i];
            }
            a[n - 1] = static_cast<std::uint8_t>(v + 1);
            expect[n - 1] = a[n - 1];
            EXPECT_EQ(std::memcmp(a, expect.data(), n), 0) << n << " " << value;
            std::uint8_t* c = AllocLayerBufferOfValue(n, v);
            ASSERT_NE(c, nullptr) << n;
            wrong = 0;
            for (std::size_t i = 0; i < n; ++i) wrong += (b[i] != v) + (c[i] != v);
            EXPECT_EQ(wrong, 0u) << n << " " << value;
            FreeLayerBuffer(a);
            FreeLayerBuffer(b);
            FreeLayerBuffer(c);
        }
    }
    EXPECT_EQ(AllocLayerBufferOfValue(0, 1), nullptr);
}

// Blocks made to be shared: written whole, then handed to a second owner without a copy. At every size
// around the page and the threshold the second block reads the bytes written; a write to either one
// afterwards lands in that block alone; each is shared once only; either may be released first; every
// other kind of block refuses (and keeps its bytes). Without mappings (the address checker's build) no
// block shares, and the caller copies.
TEST(LayerBuffers, ShareableBlocksGiveTheirBytesToASecondOwnerAndKeepTheirWrites) {
    constexpr std::size_t kMiB = 1u << 20;
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kShares = false;
#else
    constexpr bool kShares = true;
#endif
    for (std::size_t n : {std::size_t{1}, std::size_t{4033}, kMiB - 1, kMiB, kMiB + 1, 2 * kMiB - 64,
                          2 * kMiB + 4031, 5 * kMiB + 3}) {
        for (const bool freeFirstTheOriginal : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << " original freed first " << freeFirstTheOriginal);
            std::uint8_t* a = AllocLayerBufferShareable(n);
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(LayerBufferWritten(a));
            std::vector<std::uint8_t> written(n);
            for (std::size_t i = 0; i < n; ++i) written[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
            std::memcpy(a, written.data(), n);
            std::uint8_t* b = ShareLayerBuffer(a);
            if (!kShares || n < kMiB) {
                EXPECT_EQ(b, nullptr);
                EXPECT_EQ(std::memcmp(a, written.data(), n), 0);
                FreeLayerBuffer(a);
                continue;
            }
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(std::memcmp(b, written.data(), n), 0);
            EXPECT_EQ(std::memcmp(a, written.data(), n), 0);
            EXPECT_EQ(ShareLayerBuffer(a), nullptr);
            EXPECT_EQ(ShareLayerBuffer(b), nullptr);
            // The marks are the blocks' own too.
            ClearLayerBufferWritten(a);
            ClearLayerBufferWritten(b);
            MarkLayerBufferWritten(a);
            EXPECT_TRUE(LayerBufferWritten(a));
            EXPECT_FALSE(LayerBufferWritten(b));
            std::vector<std::uint8_t> inA = written, inB = written;
            for (std::size_t i = 0; i < n; i += 4001) {
                a[i] = static_cast<std::uint8_t>(written[i] ^ 0x5A);
                inA[i] = a[i];
            }
            for (std::size_t i = 77; i < n; i += 6007) {
                b[i] = static_cast<std::uint8_t>(written[i] ^ 0xA5);
                inB[i] = b[i];
            }
            a[n - 1] = static_cast<std::uint8_t>(written[n - 1] + 1);
            inA[n - 1] = a[n - 1];
            EXPECT_EQ(std::memcmp(a, inA.data(), n), 0);
            EXPECT_EQ(std::memcmp(b, inB.data(), n), 0);
            FreeLayerBuffer(freeFirstTheOriginal ? a : b);
            std::uint8_t* kept = freeFirstTheOriginal ? b : a;
            EXPECT_EQ(std::memcmp(kept, (freeFirstTheOriginal ? inB : inA).data(), n), 0);
            kept[0] = 9;
            EXPECT_EQ(kept[0], 9);
            FreeLayerBuffer(kept);
        }
    }
    // Blocks of every other kind refuse.
    for (std::size_t n : {std::size_t{100}, 3 * kMiB}) {
        std::uint8_t* blocks[] = {AllocLayerBuffer(n), AllocLayerBufferFilled(n, 0),
                                  AllocLayerBufferFilled(n, 7), AllocLayerBufferOfValue(n, 1)};
        for (std::uint8_t* p : blocks) {
            ASSERT_NE(p, nullptr);
            p[n - 1] = 3;
            EXPECT_EQ(ShareLayerBuffer(p), nullptr);
            EXPECT_EQ(p[n - 1], 3);
            FreeLayerBuffer(p);
        }
    }
    EXPECT_EQ(ShareLayerBuffer(nullptr), nullptr);
    EXPECT_EQ(AllocLayerBufferShareable(0), nullptr);
}

// Blocks made ahead are handed out once each, only for their exact size, as writable blocks with the
// write mark set; the rest come fresh, and a new preparation or a release frees those not taken.
TEST(LayerBuffers, PreparedBlocksAreHandedOutOnceForTheirSize) {
    constexpr std::size_t kSize = (9u << 20) + 13;
    PrepareLayerBuffers(kSize, 2);
    std::uint8_t* other = AllocLayerBuffer(kSize - 1);
    std::uint8_t* a = AllocLayerBuffer(kSize);
    std::uint8_t* b = AllocLayerBuffer(kSize);
    std::uint8_t* c = AllocLayerBuffer(kSize);
    ASSERT_TRUE(other && a && b && c);
    EXPECT_TRUE(a != b && b != c && a != c && other != a && other != b);
    for (std::uint8_t* p : {a, b, c}) {
        EXPECT_TRUE(LayerBufferWritten(p));
        std::memset(p, 0x5C, kSize);
    }
    a[0] = 1;
    b[kSize - 1] = 2;
    EXPECT_EQ(b[0], 0x5C);
    EXPECT_EQ(a[kSize - 1], 0x5C);
    for (std::uint8_t* p : {other, a, b, c}) FreeLayerBuffer(p);

    // Left over: freed by the next preparation and by a release.
    PrepareLayerBuffers(kSize, 3);
    std::uint8_t* taken = AllocLayerBuffer(kSize);
    PrepareLayerBuffers(kSize + 4096, 1);
    ReleasePreparedLayerBuffers();
    std::uint8_t* fresh = AllocLayerBuffer(kSize + 4096);
    ASSERT_TRUE(taken && fresh);
    std::memset(fresh, 1, kSize + 4096);
    FreeLayerBuffer(taken);
    FreeLayerBuffer(fresh);
    ReleasePreparedLayerBuffers();
}

}  // namespace
