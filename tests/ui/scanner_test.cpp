// Scanning through SANE's test device: the chooser, every kind of frame it sends, the feeder, and the
// faults it can be told to make. Each page is compared with the frame this test reads itself through
// libsane with the same settings.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "platform/qt/sane_scanner.h"
#include "res/command_ids.h"
#include "shell/dlg_pick_window.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// The test device's settings; a case overrides some of them.
std::string TestConf(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::pair<std::string, std::string>> opts = {
        {"number_of_devices", "2"},
        {"mode", "Color"},
        {"depth", "8"},
        {"hand-scanner", "false"},
        {"three-pass", "false"},
        {"three-pass-order", "RGB"},
        {"resolution_min", "1.0"},
        {"resolution_max", "1200.0"},
        {"resolution_quant", "1.0"},
        {"resolution", "10.0"},
        {"test-picture", "\"Color pattern\""},
        {"invert-endianess", "false"},
        {"read-limit", "false"},
        {"read-limit-size", "1"},
        {"read-delay", "false"},
        {"read-delay-duration", "1000"},
        {"read-status-code", "\"Default\""},
        {"fuzzy-parameters", "false"},
        {"ppl-loss", "0"},
        {"non-blocking", "false"},
        {"select-fd", "false"},
        {"enable-test-options", "false"},
        {"geometry_min", "0.0"},
        {"geometry_max", "200.0"},
        {"geometry_quant", "1.0"},
        {"tl_x", "0.0"},
        {"tl_y", "0.0"},
        {"br_x", "80.0"},
        {"br_y", "100.0"},
    };
    for (const auto& [k, v] : changes)
        for (auto& o : opts)
            if (o.first == k) o.second = v;
    std::string out;
    for (const auto& [k, v] : opts) out += k + " " + v + "\n";
    return out;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// One page read straight through libsane, converted by the plain rules of the frame formats.
Pixels ReadPageDirectly(const char* device) {
    Pixels px;
    SANE_Handle h = nullptr;
    if (sane_open(device, &h) != SANE_STATUS_GOOD) return px;
    bool last = false;
    while (!last) {
        if (sane_start(h) != SANE_STATUS_GOOD) break;
        SANE_Parameters p{};
        sane_get_parameters(h, &p);
        last = p.last_frame;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> buf(4096);
        SANE_Int len = 0;
        while (sane_read(h, buf.data(), static_cast<SANE_Int>(buf.size()), &len) == SANE_STATUS_GOOD)
            bytes.insert(bytes.end(), buf.begin(), buf.begin() + len);
        const int lines = p.lines > 0 ? p.lines : static_cast<int>(bytes.size() / p.bytes_per_line);
        if (px.rgb.empty()) {
            px.width = p.pixels_per_line;
            px.height = lines;
            px.rgb.assign(static_cast<std::size_t>(px.width) * lines * 3, 0);
        }
        const bool rgb = p.format == SANE_FRAME_RGB;
        for (int y = 0; y < std::min(lines, px.height); ++y)
            for (int x = 0; x < px.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int channel = c;
                    if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN ||
                        p.format == SANE_FRAME_BLUE) {
                        if (c != (p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2))
                            continue;
                        channel = 0;
                    }
                    const int index = rgb ? 3 * x + channel : x;
                    const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * p.bytes_per_line;
                    std::uint8_t v;
                    if (p.depth == 8) {
                        v = row[index];
                    } else if (p.depth == 16) {
                        std::uint16_t s;
                        std::memcpy(&s, row + 2 * index, 2);
                        v = static_cast<std::uint8_t>(s >> 8);
                    } else {
                        const bool set = row[index / 8] & (0x80 >> (index % 8));
                        v = p.format == SANE_FRAME_GRAY ? (set ? 0 : 255) : (set ? 255 : 0);
                    }
                    px.rgb[(static_cast<std::size_t>(y) * px.width + x) * 3 + c] = v;
                }
    }
    sane_cancel(h);
    sane_close(h);
    return px;
}

// The document's background layer as top-first RGB.
Pixels LayerPixels(const CDornDoc* doc) {
    const LayerRecord& r = doc->m_Layers.rec[0];
    Pixels px;
    px.width = r.nWidth;
    px.height = r.nHeight;
    for (int y = px.height - 1; y >= 0; --y) {
        // Layer rows run from the bottom.
        const std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize;
        for (int x = 0; x < px.width; ++x) {
            px.rgb.push_back(p[3 * x + 2]);
            px.rgb.push_back(p[3 * x + 1]);
            px.rgb.push_back(p[3 * x]);
        }
    }
    return px;
}

// SANE's test device ends its reader thread by cancelling it, which can leave the sanitizer's allocator
// locked, so the leak check at exit would wait forever. Processes that used the device skip that check
// (each test runs in a process of its own under ctest, so every other test keeps it).
bool g_usedSane = false;

}  // namespace

extern "C" int __lsan_is_turned_off() {
    return g_usedSane ? 1 : 0;
}

namespace {

// The same cancelled thread can leave C library locks taken (the locale lock that a library's
// unload handler needs), so a process that used the device ends without the unload handlers, once
// the test program has reported everything, with the tests' own verdict.
class EndWithoutUnloadHandlers : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (!g_usedSane) return;
        std::fflush(nullptr);
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

const bool g_endListenerAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndWithoutUnloadHandlers);
    return true;
}();

}  // namespace

namespace {

// The library reads SANE_CONFIG_DIR once per process, so every test writes into the same folder.
const QString& ConfigFolder() {
    // SANE's test device leaks a little and its module is unloaded at sane_exit, which leaves the
    // leak checker stacks it cannot name; kept loaded, the leaks are named and suppressed as the
    // library's own (tests/lsan.supp).
    static void* keep = dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
    (void)keep;
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

class Scanning : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_FALSE(ConfigFolder().isEmpty());
        ASSERT_TRUE(Start());
    }
    void Configure(const std::string& dll, const std::string& test) {
        auto write = [&](const char* name, const std::string& text) {
            QFile f(ConfigFolder() + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.data(), static_cast<qint64>(text.size()));
        };
        write("dll.conf", dll);
        write("test.conf", test);
        qputenv("SANE_CONFIG_DIR", ConfigFolder().toLocal8Bit());
        g_usedSane = true;
        Frame().SetScanner(nullptr);
        Frame().SetScanner(MakeSystemScanner());
    }
    std::vector<CDornDoc*> Docs() { return app->DocTemplate()->Documents(); }
    static QString Name(const CDornDoc* d) {
        return QString::fromStdU16String(std::u16string(d->m_szFileName));
    }
};

}  // namespace

TEST_F(Scanning, ChooserListsTheDevicesAndKeepsTheChoice) {
    Configure("test\n", TestConf({}));
    int rows = 0;
    ui.onModal = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlg_ScanSource&>(d);
        rows = dlg.List()->count();
        for (int i = 0; i < rows; ++i)
            if (dlg.List()->item(i)->text().contains(QStringLiteral("(test:1): Automatic Document Feeder")))
                dlg.List()->setCurrentRow(i);
    };
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_SELECT_SOURCE));
    // Two devices, each with a flatbed and a feeder.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(Frame().m_strScanDevice, "test:1");
    EXPECT_EQ(Frame().m_strScanSource, "Automatic Document Feeder");
    EXPECT_TRUE(Docs().empty());
}

TEST_F(Scanning, EachKindOfFrameBecomesThePageTheDeviceSent) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> opts;
    };
    const Case cases[] = {
        {"colour pattern", {}},
        {"grey", {{"mode", "Gray"}}},
        {"1-bit solid black", {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "\"Solid black\""}}},
        {"16-bit colour", {{"depth", "16"}}},
        {"three-pass", {{"three-pass", "true"}}},
        {"three-pass, other order", {{"three-pass", "true"}, {"three-pass-order", "BGR"}}},
        {"hand scanner", {{"hand-scanner", "true"}}},
        {"one byte a read", {{"read-limit", "true"}, {"read-limit-size", "1"}}},
        {"fuzzy parameters", {{"fuzzy-parameters", "true"}}},
        {"pixels lost per line", {{"ppl-loss", "7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure("test\n", TestConf(c.opts));
        Frame().m_strScanDevice = "test:0";
        Frame().m_strScanSource = "Flatbed";
        Frame().m_values.m_nImageCounter = 1;
        app->DocTemplate()->CloseAllDocuments();
        ui.boxes.clear();
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_ACQUIRE));
        EXPECT_TRUE(ui.boxes.empty()) << (ui.boxes.empty() ? "" : ui.boxes[0].text.toStdString());
        ASSERT_EQ(Docs().size(), 1u);
        CDornDoc* doc = Docs().front();
        EXPECT_EQ(Name(doc), QString::fromUtf8("스캔영상_1"));
        EXPECT_EQ(Frame().m_values.m_nImageCounter, 2);
        const Pixels want = ReadPageDirectly("test:0");
        const Pixels got = LayerPixels(doc);
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.rgb == want.rgb);
        const std::string what = c.what;
        bool grey = true;
        for (std::size_t i = 0; i + 2 < got.rgb.size(); i += 3)
            grey = grey && got.rgb[i] == got.rgb[i + 1] && got.rgb[i + 1] == got.rgb[i + 2];
        // The settings reached the device: grey pages are grey, colour pages are not.
        EXPECT_EQ(grey, what == "grey" || what == "1-bit solid black");
        if (what == "1-bit solid black") {
            EXPECT_EQ(std::count(got.rgb.begin(), got.rgb.end(), 0), static_cast<long>(got.rgb.size()));
        }
    }
}

TEST_F(Scanning, TheFeederGivesPagesWithConsecutiveNames) {
    Configure("test\n", TestConf({}));
    Frame().m_strScanDevice = "test:0";
    Frame().m_strScanSource = "Automatic Document Feeder";
    Frame().m_values.m_nImageCounter = 5;
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_ACQUIRE));
    EXPECT_TRUE(ui.boxes.empty());
    const auto docs = Docs();
    // The test device's feeder holds ten pages.
    ASSERT_EQ(docs.size(), 10u);
    for (std::size_t i = 0; i < docs.size(); ++i)
        EXPECT_EQ(Name(docs[i]), QString::fromUtf8("스캔영상_%1").arg(5 + i));
    EXPECT_EQ(Frame().m_values.m_nImageCounter, 15);
}

TEST_F(Scanning, AFailingDeviceOrNoneGivesAMessageAndNoDocument) {
    struct Case {
        const char* what;
        std::string dll;
        std::vector<std::pair<std::string, std::string>> opts;
        const char* message;
    };
    const Case cases[] = {
        {"I/O error", "test\n", {{"read-status-code", "\"SANE_STATUS_IO_ERROR\""}}, "스캔하지 못했습니다."},
        {"jammed", "test\n", {{"read-status-code", "\"SANE_STATUS_JAMMED\""}}, "스캔하지 못했습니다."},
        {"no devices", "", {}, "사용할 수 있는 스캐너가 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.dll, TestConf(c.opts));
        Frame().m_strScanDevice.clear();
        ui.boxes.clear();
        ui.onModal = [](QDialog&) {};
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_ACQUIRE));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_TRUE(ui.boxes[0].text.startsWith(QString::fromUtf8(c.message)))
            << ui.boxes[0].text.toStdString();
        EXPECT_TRUE(Docs().empty());
    }
}

TEST_F(Scanning, WithNothingChosenTheChooserComesFirst) {
    Configure("test\n", TestConf({}));
    ASSERT_TRUE(Frame().m_strScanDevice.empty());
    // The chooser's first row is taken as it stands.
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_ACQUIRE));
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_ScanSource"));
    EXPECT_EQ(Frame().m_strScanDevice, "test:0");
    EXPECT_EQ(Frame().m_strScanSource, "Flatbed");
    ASSERT_EQ(Docs().size(), 1u);
    EXPECT_EQ(Name(Docs()[0]), QString::fromUtf8("스캔영상_1"));
    // Cancelled, the chooser leaves the scan undone.
    Frame().m_strScanDevice.clear();
    ui.modalResult = QDialog::Rejected;
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_ACQUIRE));
    EXPECT_EQ(Docs().size(), 1u);
    EXPECT_TRUE(Frame().m_strScanDevice.empty());
}

TEST_F(Scanning, APageWithoutPixelsMakesNothingAndAnUnreadableOneAnEmptyDocument) {
    // A 40-byte header with the given width, height and depth, and no rows.
    auto header = [](std::int32_t w, std::int32_t h, int bpp) {
        std::vector<std::uint8_t> dib(40 + 64, 0);
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(0, 40);
        put(4, static_cast<std::uint32_t>(w));
        put(8, static_cast<std::uint32_t>(h));
        dib[12] = 1;
        dib[14] = static_cast<std::uint8_t>(bpp);
        return dib;
    };
    EXPECT_EQ(Frame().OnScannedImage(header(0, 10, 24)), nullptr);
    EXPECT_EQ(Frame().OnScannedImage(header(10, 0, 24)), nullptr);
    EXPECT_TRUE(Docs().empty());
    EXPECT_EQ(Frame().m_values.m_nImageCounter, 1);
    // A depth no bitmap has: the new document stays, empty, and takes no number.
    CDornDoc* doc = Frame().OnScannedImage(header(4, 4, 7));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Docs().size(), 1u);
    EXPECT_EQ(Frame().m_values.m_nImageCounter, 1);
}
