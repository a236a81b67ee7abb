// The scanner as the program sees it: devices with their paper sources, and a scan that hands over each
// page as a packed 24-bit bitmap. The SANE implementation lives in platform/qt (the program's side)
// and platform/sane (the scanner process it starts); NullScanner has no devices and is used wherever
// no scanner program is found.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct ScannerDevice {
    std::string name;    // what the library opens the device by ("test:0")
    std::string vendor;  // for the chooser's rows
    std::string model;
    std::string type;
    std::vector<std::string> sources;  // the values of its source option; empty when it has none
};

struct ScannerChoice {
    std::string device;
    std::string source;  // empty: the device's own default
};

// What a scan ended with: the pages handed over and, when it stopped on a fault, the message to show.
struct ScanOutcome {
    int pages = 0;
    std::string error;  // empty when the scan ended normally (one page, or the feeder ran empty)
};

class ScannerSource {
  public:
    // One page: a packed bitmap (40-byte header, bottom-up BGR rows padded to 4 bytes).
    using PageSink = std::function<void(std::span<const std::uint8_t> dib)>;
    // Percent of the current page (0..100).
    using ProgressFn = std::function<void(int percent)>;

    virtual ~ScannerSource() = default;
    // The devices that answer now, each with its sources.
    virtual std::vector<ScannerDevice> ListDevices() = 0;
    // Scans one page, or from a document feeder pages until none is left, handing each to `sink`.
    virtual ScanOutcome Scan(const ScannerChoice& choice, const PageSink& sink,
                             const ProgressFn& progress) = 0;
};

// Whether a source value names a document feeder (such a source is scanned until it runs empty).
bool IsFeederSource(const std::string& source);

class NullScanner : public ScannerSource {
  public:
    std::vector<ScannerDevice> ListDevices() override { return {}; }
    ScanOutcome Scan(const ScannerChoice&, const PageSink&, const ProgressFn&) override {
        return {0, "no scanner"};
    }
};
