// Scanning through SANE's test device: the chooser, every kind of frame it sends, the feeder, and the
// faults it can be told to make. Each page is compared with the frame this test reads itself through
// libsane with the same settings.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <unistd.h>

#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "platform/core/scan_wire.h"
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

// SANE's test device ends its reader thread by cancelling it, which can leave the sanitizer's allocator
// locked, so the leak check at exit would wait forever. Processes that read the device themselves (the
// reference pages) skip that check (each test runs in a process of its own under ctest, so every other
// test keeps it); the program's own scans run in the scanner process.
bool g_usedSane = false;

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// One page read straight through libsane, converted by the plain rules of the frame formats.
Pixels ReadPageDirectly(const char* device) {
    // SANE's test device leaks a little and its module is unloaded at sane_exit, which leaves the
    // leak checker stacks it cannot name; kept loaded, the leaks are named and suppressed as the
    // library's own (tests/lsan.supp).
    static void* keep = dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
    (void)keep;
    g_usedSane = true;
    Pixels px;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return px;
    SANE_Handle h = nullptr;
    if (sane_open(device, &h) != SANE_STATUS_GOOD) {
        sane_exit();
        return px;
    }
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
    sane_exit();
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

// Long enough for a scanner process that ends normally, short enough for tests of one that does not.
constexpr std::chrono::milliseconds kTestEndGrace{2000};

// The processes whose parent is this one, living or not yet reaped.
std::vector<int> ChildProcesses() {
    std::vector<int> out;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid: the name may hold spaces and brackets, so fields count from the last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) out.push_back(std::stoi(name));
    }
    return out;
}

// Runs `work` on a thread of its own and waits for it at most `limit`; work that does not end by then
// is left behind (its thread cannot be stopped) and reported.
bool EndsWithin(std::chrono::seconds limit, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    if (finished.wait_for(limit) == std::future_status::ready) return true;
    // The process ends without its exit handlers: the stuck thread may hold a lock they need.
    g_usedSane = true;
    return false;
}

// Takes the locks a thread cancelled in the middle of its work would have left taken for good: the
// loader's, and the allocator's for blocks of many sizes (enough of each that the thread's own cache
// of free blocks runs out).
void TouchProcessWideLocks() {
    if (void* libc = dlopen("libc.so.6", RTLD_NOW)) dlclose(libc);
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t size = 8; size <= 64 * 1024; size += size / 4 + 8)
        for (int k = 0; k < 300; ++k) blocks.emplace_back(new char[size]);
}

// The library reads SANE_CONFIG_DIR once per process, so every test writes into the same folder.
const QString& ConfigFolder() {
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
        Frame().SetScanner(nullptr);
        Frame().SetScanner(MakeSystemScanner(kTestEndGrace));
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

TEST_F(Scanning, FailingScansOneAfterAnotherNeverHangAndLeaveNoProcess) {
    // A backend that fails cancels its reader thread at whatever point it has reached; a lock that
    // thread held would stay taken for good. Many failures in a row, each reported, and no process
    // left behind; the work is given up (and the test fails) if it does not end in time.
    struct Case {
        const char* status;
        std::string message;
    };
    const Case cases[] = {
        {"SANE_STATUS_IO_ERROR", "Error during device I/O"},
        {"SANE_STATUS_JAMMED", "Document feeder jammed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Configure("test\n", TestConf({{"read-status-code", std::string("\"") + c.status + "\""}}));
        auto scanner = std::shared_ptr<ScannerSource>(MakeSystemScanner(kTestEndGrace));
        auto outcomes = std::make_shared<std::vector<ScanOutcome>>();
        const bool ended = EndsWithin(std::chrono::seconds(240), [scanner, outcomes] {
            for (int i = 0; i < 16; ++i) {
                outcomes->push_back(scanner->Scan({i % 2 ? "test:1" : "test:0", "Flatbed"}, {}, {}));
                TouchProcessWideLocks();
            }
        });
        ASSERT_TRUE(ended) << "the scans did not end";
        ASSERT_EQ(outcomes->size(), 16u);
        for (const ScanOutcome& o : *outcomes) {
            EXPECT_EQ(o.pages, 0);
            EXPECT_EQ(o.error, c.message);
        }
        EXPECT_TRUE(ChildProcesses().empty());
        // The same scanner still lists its devices afterwards.
        EXPECT_EQ(scanner->ListDevices().size(), 2u);
    }
}

TEST_F(Scanning, TheScannerProcessIsTakenAtItsWordAndEndedWhenItStays) {
    // Stand-ins for the scanner process: a shell that sends prepared bytes on the pipe and then, as a
    // process stuck in a backend's clean-up would, stays (or leaves).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto stream = [&](const std::vector<std::vector<std::uint8_t>>& messages) {
        static int n = 0;
        const std::string path = dir.path().toStdString() + "/stream" + std::to_string(++n);
        std::ofstream out(path, std::ios::binary);
        for (const auto& m : messages) out.write(reinterpret_cast<const char*>(m.data()), m.size());
        return path;
    };
    auto fake = [](const std::string& path, bool stays) {
        return MakeProcessScanner(
            {"/bin/sh", "-c",
             "cat \"$0\" >&3; " + std::string(stays ? "exec sleep 600 </dev/null >/dev/null 2>&1" : "exit 0"),
             path},
            std::chrono::milliseconds(300));
    };
    std::vector<std::uint8_t> dib(40 + 4, 0);
    dib[0] = 40;
    dib[4] = 1;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 24;
    dib[40] = 7;
    std::vector<std::uint8_t> truncated = EncodeScanPage(dib);
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> messages;
        bool stays;
        int pages;
        std::vector<int> progress;
        std::string error;
    };
    const Case cases[] = {
        {"result, then stays",
         {EncodeScanResult("Document feeder jammed")},
         true,
         0,
         {},
         "Document feeder jammed"},
        {"pages and progress, then stays",
         {EncodeScanProgress(40), EncodeScanProgress(100), EncodeScanPage(dib), EncodeScanPage(dib),
          EncodeScanResult("")},
         true,
         2,
         {40, 100},
         ""},
        {"result, then leaves", {EncodeScanPage(dib), EncodeScanResult("")}, false, 1, {}, ""},
        {"no result", {EncodeScanProgress(10)}, false, 0, {10}, "scanner stopped"},
        {"a page, no result", {EncodeScanPage(dib)}, false, 1, {}, "scanner stopped"},
        {"a page cut short", {truncated}, false, 0, {}, "scanner stopped"},
        {"an unknown message", {{'Z', 0, 0, 0, 0}, EncodeScanResult("")}, true, 0, {}, "scanner stopped"},
        {"a progress over 100",
         {{'P', 1, 0, 0, 0, 101}, EncodeScanResult("")},
         true,
         0,
         {},
         "scanner stopped"},
        {"a device in a scan",
         {EncodeScanDevice({"test:0", "", "", "", {}}), EncodeScanResult("")},
         true,
         0,
         {},
         "scanner stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<ScannerSource> scanner = fake(stream(c.messages), c.stays);
        struct Got {
            ScanOutcome outcome;
            int pages = 0;
            bool sameBytes = true;
            std::vector<int> progress;
        };
        auto got = std::make_shared<Got>();
        auto want = std::make_shared<std::vector<std::uint8_t>>(dib);
        ASSERT_TRUE(EndsWithin(std::chrono::seconds(60), [scanner, got, want] {
            got->outcome = scanner->Scan(
                {"test:0", ""},
                [got, want](std::span<const std::uint8_t> page) {
                    got->sameBytes =
                        got->sameBytes && std::equal(page.begin(), page.end(), want->begin(), want->end());
                    ++got->pages;
                },
                [got](int p) { got->progress.push_back(p); });
        }));
        EXPECT_EQ(got->outcome.pages, c.pages);
        EXPECT_EQ(got->pages, c.pages);
        EXPECT_TRUE(got->sameBytes);
        EXPECT_EQ(got->progress, c.progress);
        EXPECT_EQ(got->outcome.error, c.error);
        EXPECT_TRUE(ChildProcesses().empty());
    }
    // The list: the devices read whole, whether the process ends, stays or breaks off.
    const ScannerDevice a{"test:0", "Noname", "frontend-tester", "virtual device", {"Flatbed", "ADF"}};
    const ScannerDevice b{"test:1", "", "", "", {}};
    for (bool stays : {false, true}) {
        std::shared_ptr<ScannerSource> scanner =
            fake(stream({EncodeScanDevice(a), EncodeScanDevice(b), EncodeScanResult("")}), stays);
        auto listed = std::make_shared<std::vector<ScannerDevice>>();
        ASSERT_TRUE(
            EndsWithin(std::chrono::seconds(60), [scanner, listed] { *listed = scanner->ListDevices(); }));
        const std::vector<ScannerDevice>& devices = *listed;
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[0].name, a.name);
        EXPECT_EQ(devices[0].model, a.model);
        EXPECT_EQ(devices[0].sources, a.sources);
        EXPECT_EQ(devices[1].name, b.name);
        EXPECT_TRUE(ChildProcesses().empty());
    }
    std::vector<std::uint8_t> cut = EncodeScanDevice(b);
    cut.pop_back();
    EXPECT_EQ(fake(stream({EncodeScanDevice(a), cut}), false)->ListDevices().size(), 1u);
    EXPECT_TRUE(ChildProcesses().empty());
    // A program that cannot be started: no devices and no scanner.
    auto missing = MakeProcessScanner({dir.path().toStdString() + "/none"}, std::chrono::milliseconds(300));
    EXPECT_TRUE(missing->ListDevices().empty());
    EXPECT_EQ(missing->Scan({"test:0", ""}, {}, {}).error, "no scanner");
}

TEST_F(Scanning, TheScannerProgramIsFoundFromTheBuildTree) {
    const std::string program = FindScannerProgram();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(std::filesystem::path(program).filename(), "quillmere-scan");
}
