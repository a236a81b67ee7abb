// Assembling a scanned page: the announced sizes are checked, rows are taken as far as they came, and
// the passes of a three-pass page must agree.
#include "platform/core/scan_page.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ScanPage, AnnouncedSizesAreCheckedAndRowsTakenAsFarAsTheyCame) {
    struct Case {
        ScanFrameFormat f;
        bool ok;
    };
    const Case cases[] = {
        {{ScanFrameKind::Rgb, true, 30, 10, 4, 8}, true},
        {{ScanFrameKind::Rgb, true, 29, 10, 4, 8}, false},  // shorter than its pixels
        {{ScanFrameKind::Grey, true, 2, 10, 4, 1}, true},   // ten bits in two bytes
        {{ScanFrameKind::Grey, true, 1, 10, 4, 1}, false},
        {{ScanFrameKind::Grey, true, 20, 10, 4, 16}, true},
        {{ScanFrameKind::Grey, true, 10, 10, 4, 4}, false},  // no such depth
        {{ScanFrameKind::Grey, true, 10, 0, 4, 8}, false},
        {{ScanFrameKind::Grey, true, 10, 10, 0, 8}, false},
        {{ScanFrameKind::Grey, true, 10, 10, -1, 8}, true},                 // lines unknown
        {{ScanFrameKind::Rgb, true, 3 << 20, 1 << 20, 1 << 10, 8}, false},  // over the ceiling
    };
    for (const Case& c : cases) {
        ScanPageAssembler page;
        std::string why;
        EXPECT_EQ(page.BeginFrame(c.f, &why), c.ok) << c.f.bytesPerLine << " " << c.f.pixelsPerLine;
        EXPECT_EQ(why.empty(), c.ok);
    }
    // Fewer bytes than announced: the whole rows that came; more: the rest is dropped.
    ScanPageAssembler page;
    ASSERT_TRUE(page.BeginFrame({ScanFrameKind::Grey, true, 4, 3, 5, 8}, nullptr));
    const std::uint8_t bytes[] = {1, 2, 3, 99, 4, 5, 6, 99, 7};
    page.Append(bytes);
    EXPECT_EQ(page.RowsReceived(), 2);
    std::vector<std::uint8_t> dib = page.PackDib();
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    // Bottom row first: the second line, then the first.
    EXPECT_EQ(dib[40], 4);
    EXPECT_EQ(dib[52], 1);
    std::vector<std::uint8_t> flood(400, 7);
    page.Append(flood);
    EXPECT_EQ(page.RowsReceived(), 5);
    EXPECT_EQ(page.PackDib().size(), 40u + 5 * 12);
    // A pass of another size than the first is refused; a page missing a pass gives nothing.
    ScanPageAssembler passes;
    ASSERT_TRUE(passes.BeginFrame({ScanFrameKind::Red, false, 3, 3, 2, 8}, nullptr));
    passes.Append(std::vector<std::uint8_t>(6, 1));
    EXPECT_TRUE(passes.PackDib().empty());
    EXPECT_FALSE(passes.BeginFrame({ScanFrameKind::Green, false, 4, 4, 2, 8}, nullptr));
}
