// The scanner process's messages: what the writer makes the reader gives back, and a stream that is
// cut short, unknown or oversized ends as a fault before anything is allocated for it.
#include "platform/core/scan_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A reader over the bytes `in`, counting the bytes asked for.
struct Stream {
    std::vector<std::uint8_t> in;
    std::size_t at = 0;
    std::size_t asked = 0;
    // The callback keeps a pointer to this Stream, so the Stream must outlive the reader and stay
    // where it is. A request for more than is left fails whole: nothing is copied and the position
    // does not move.
    ScanWireReader Reader() {
        return ScanWireReader([this](void* b, std::size_t n) {
            // Counted before the check, so a request that fails counts too.
            // BrokenStreamsEndAsFaults relies on this to see what the reader tried to get.
            asked += n;
            // The position never passes the end, so this subtraction cannot wrap, whereas at + n
            // could for a huge n.
            if (in.size() - at < n) return false;
            std::memcpy(b, in.data() + at, n);
            at += n;
            return true;
        });
    }
};

std::vector<std::uint8_t> Join(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The five bytes ahead of a payload: the tag, then the length with its low byte first. The length
// is not tied to what follows, so a case can announce more than it brings.
std::vector<std::uint8_t> Header(char tag, std::uint32_t n) {
    return {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

}  // namespace

TEST(ScanWire, WhatIsWrittenIsReadBack) {
    const ScannerDevice devices[] = {
        {"test:0", "Noname", "frontend-tester", "virtual device", {"Flatbed", "Automatic Document Feeder"}},
        {"", "", "", "", {}},
        {"net:host:dev", "V", "M", "T", {"", "Transparency"}},
    };
    const std::vector<std::uint8_t> page = {40, 0, 0, 0, 1, 2, 3};
    Stream s;
    for (const ScannerDevice& d : devices) s.in = Join({s.in, EncodeScanDevice(d)});
    // Messages lie end to end with no separator, so a wrong length in one would put the reader out
    // of step for those after it.
    s.in = Join({s.in, EncodeScanProgress(0), EncodeScanProgress(100), EncodeScanProgress(250),
                 EncodeScanPage(page), EncodeScanResult("Error during device I/O"), EncodeScanResult("")});
    ScanWireReader r = s.Reader();
    for (const ScannerDevice& d : devices) {
        auto m = r.Next();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->tag, ScanWireTag::Device);
        auto back = DecodeScanDevice(m->payload);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, d.name);
        EXPECT_EQ(back->vendor, d.vendor);
        EXPECT_EQ(back->model, d.model);
        EXPECT_EQ(back->type, d.type);
        EXPECT_EQ(back->sources, d.sources);
    }
    // A percent out of range is written clamped.
    for (int want : {0, 100, 100}) {
        auto m = r.Next();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->tag, ScanWireTag::Progress);
        EXPECT_EQ(m->payload, std::vector<std::uint8_t>{static_cast<std::uint8_t>(want)});
    }
    auto m = r.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->tag, ScanWireTag::Page);
    EXPECT_EQ(m->payload, page);
    for (const char* text : {"Error during device I/O", ""}) {
        m = r.Next();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->tag, ScanWireTag::Result);
        EXPECT_EQ(std::string(m->payload.begin(), m->payload.end()), text);
    }
    // The last message used up the stream, so there is nothing to return.
    EXPECT_FALSE(r.Next());
    // A text longer than a message holds is cut, and still read.
    Stream big;
    big.in = EncodeScanResult(std::string(kMaxScanWireText + 10, 'x'));
    m = big.Reader().Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload.size(), kMaxScanWireText);
}

TEST(ScanWire, BrokenStreamsEndAsFaults) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> cutPage = EncodeScanPage(std::vector<std::uint8_t>(100, 1));
    // The header still announces 100 bytes, so the reader finds one too few.
    cutPage.resize(cutPage.size() - 1);
    // A length one past a ceiling must fail, while a page of exactly the ceiling is a permitted
    // length and fails because only 3 bytes follow it.
    const Case cases[] = {
        {"nothing", {}},
        {"half a header", {'R', 0, 0}},
        {"an unknown tag", Join({Header('X', 0)})},
        {"a progress of two bytes", Join({Header('P', 2), {1, 2}})},
        {"a progress of none", Join({Header('P', 0)})},
        {"a progress over 100", Join({Header('P', 1), {101}})},
        {"a page over the ceiling", Join({Header('G', kMaxScanWirePage + 1)})},
        {"a page at the ceiling that never comes", Join({Header('G', kMaxScanWirePage), {1, 2, 3}})},
        {"a page cut short", cutPage},
        {"a result over its size", Join({Header('R', kMaxScanWireText + 1)})},
        {"a device over its size", Join({Header('D', kMaxScanWireDevice + 1)})},
        {"the largest length there is", Join({Header('G', 0xFFFFFFFFu)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        s.in = c.bytes;
        // The bound below matters for the largest length: 5 bytes came, so at most 5 + 1048576 may
        // be asked for, and a reader asking for 0xFFFFFFFF bytes at once would break it.
        EXPECT_FALSE(s.Reader().Next());
        // No more than a step is asked beyond what came.
        EXPECT_LE(s.asked, c.bytes.size() + (std::size_t{1} << 20));
    }
}

TEST(ScanWire, DevicePayloadsMustHoldADeviceExactly) {
    auto payload = [](const ScannerDevice& d) {
        std::vector<std::uint8_t> m = EncodeScanDevice(d);
        // Drops the five header bytes, because DecodeScanDevice takes the payload alone.
        return std::vector<std::uint8_t>(m.begin() + 5, m.end());
    };
    const std::vector<std::uint8_t> good = payload({"a", "b", "c", "d", {"e", "f"}});
    ASSERT_TRUE(DecodeScanDevice(good));
    std::vector<std::uint8_t> trailing = good;
    // A payload must be used up exactly, so even one zero byte after the last source makes it
    // invalid.
    trailing.push_back(0);
    std::vector<std::uint8_t> manySources = payload({"a", "b", "c", "d", {}});
    // With no sources the payload ends in the source count, four zero bytes. Setting the lowest to
    // 0xFF and the highest to 0x7F makes it 0x7F0000FF, with no bytes behind it.
    manySources[manySources.size() - 4] = 0xFF;
    manySources[manySources.size() - 1] = 0x7F;
    std::vector<std::uint8_t> longName = good;
    // The length of "a" was 1. With 0x10 in its second byte it reads 0x1001, or 4097.
    longName[1] = 0x10;  // a name length beyond the payload
    const std::vector<std::vector<std::uint8_t>> bad = {
        {}, std::vector<std::uint8_t>(good.begin(), good.end() - 1), trailing, manySources, longName,
    };
    for (const auto& b : bad) EXPECT_FALSE(DecodeScanDevice(b)) << b.size();
}
