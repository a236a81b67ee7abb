#include "platform/qt/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/scan_page.h"

namespace {

// Opens a device for the lifetime of the object.
class SaneHandle {
  public:
    explicit SaneHandle(const std::string& name) { m_status = sane_open(name.c_str(), &m_handle); }
    ~SaneHandle() {
        if (m_handle) {
            sane_cancel(m_handle);
            sane_close(m_handle);
        }
    }
    SaneHandle(const SaneHandle&) = delete;
    SaneHandle& operator=(const SaneHandle&) = delete;
    bool ok() const { return m_status == SANE_STATUS_GOOD && m_handle; }
    SANE_Status status() const { return m_status; }
    SANE_Handle get() const { return m_handle; }

  private:
    SANE_Handle m_handle = nullptr;
    SANE_Status m_status = SANE_STATUS_INVAL;
};

// The index of the string option `name`, or -1.
int FindStringOption(SANE_Handle h, const char* name, const SANE_Option_Descriptor** out) {
    for (int i = 1; i < 1000; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d) break;
        if (d->name && std::strcmp(d->name, name) == 0 && d->type == SANE_TYPE_STRING) {
            *out = d;
            return i;
        }
    }
    return -1;
}

std::vector<std::string> SourcesOf(const std::string& device) {
    std::vector<std::string> sources;
    SaneHandle h(device);
    if (!h.ok()) return sources;
    const SANE_Option_Descriptor* d = nullptr;
    if (FindStringOption(h.get(), SANE_NAME_SCAN_SOURCE, &d) < 0) return sources;
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list)
        for (const SANE_String_Const* s = d->constraint.string_list; *s && sources.size() < 64; ++s)
            sources.emplace_back(*s);
    return sources;
}

bool SetSource(SANE_Handle h, const std::string& value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = FindStringOption(h, SANE_NAME_SCAN_SOURCE, &d);
    if (index < 0 || d->size <= 0 || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
    std::vector<char> buffer(static_cast<std::size_t>(d->size), 0);
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), buffer.size() - 1));
    SANE_Int info = 0;
    return sane_control_option(h, index, SANE_ACTION_SET_VALUE, buffer.data(), &info) == SANE_STATUS_GOOD;
}

std::string StatusText(SANE_Status s) {
    const char* text = sane_strstatus(s);
    return text ? text : "scanner error";
}

bool ToFrameFormat(const SANE_Parameters& p, ScanFrameFormat& f) {
    switch (p.format) {
        case SANE_FRAME_GRAY:
            f.kind = ScanFrameKind::Grey;
            break;
        case SANE_FRAME_RGB:
            f.kind = ScanFrameKind::Rgb;
            break;
        case SANE_FRAME_RED:
            f.kind = ScanFrameKind::Red;
            break;
        case SANE_FRAME_GREEN:
            f.kind = ScanFrameKind::Green;
            break;
        case SANE_FRAME_BLUE:
            f.kind = ScanFrameKind::Blue;
            break;
        default:
            return false;
    }
    f.lastFrame = p.last_frame != 0;
    f.bytesPerLine = p.bytes_per_line;
    f.pixelsPerLine = p.pixels_per_line;
    f.lines = p.lines;
    f.depth = p.depth;
    return true;
}

class SaneScanner : public ScannerSource {
  public:
    SaneScanner() {
        SANE_Int version = 0;
        m_bOk = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    ~SaneScanner() override {
        if (m_bOk) sane_exit();
    }
    bool ok() const { return m_bOk; }

    std::vector<ScannerDevice> ListDevices() override {
        std::vector<ScannerDevice> out;
        const SANE_Device** list = nullptr;
        if (!m_bOk || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
        for (int i = 0; list[i] && i < 256; ++i) {
            const SANE_Device* d = list[i];
            if (!d->name) continue;
            ScannerDevice dev;
            dev.name = d->name;
            dev.vendor = d->vendor ? d->vendor : "";
            dev.model = d->model ? d->model : "";
            dev.type = d->type ? d->type : "";
            out.push_back(std::move(dev));
        }
        // The list belongs to the library until the next call: copied first, then each device opened.
        for (ScannerDevice& dev : out) dev.sources = SourcesOf(dev.name);
        return out;
    }

    ScanOutcome Scan(const ScannerChoice& choice, const PageSink& sink, const ProgressFn& progress) override {
        ScanOutcome outcome;
        if (!m_bOk) {
            outcome.error = "no scanner";
            return outcome;
        }
        SaneHandle h(choice.device);
        if (!h.ok()) {
            outcome.error = StatusText(h.status());
            return outcome;
        }
        if (!choice.source.empty()) SetSource(h.get(), choice.source);
        const bool feeder = IsFeederSource(choice.source);
        std::vector<std::uint8_t> buffer(32 * 1024);
        for (;;) {
            ScanPageAssembler page;
            bool last = false;
            while (!last) {
                const SANE_Status started = sane_start(h.get());
                // A feeder that ran empty ends the scan; its first page missing is a fault like any other.
                if (started == SANE_STATUS_NO_DOCS && feeder && outcome.pages > 0) return outcome;
                if (started != SANE_STATUS_GOOD) {
                    outcome.error = StatusText(started);
                    return outcome;
                }
                SANE_Parameters params{};
                const SANE_Status got = sane_get_parameters(h.get(), &params);
                ScanFrameFormat format;
                std::string why;
                if (got != SANE_STATUS_GOOD) {
                    outcome.error = StatusText(got);
                    return outcome;
                }
                if (!ToFrameFormat(params, format)) {
                    outcome.error = "unknown frame format";
                    return outcome;
                }
                if (!page.BeginFrame(format, &why)) {
                    outcome.error = why;
                    return outcome;
                }
                last = format.lastFrame;
                for (;;) {
                    SANE_Int len = 0;
                    const SANE_Int max = static_cast<SANE_Int>(buffer.size());
                    const SANE_Status s = sane_read(h.get(), buffer.data(), max, &len);
                    if (s == SANE_STATUS_EOF) break;
                    if (s != SANE_STATUS_GOOD) {
                        outcome.error = StatusText(s);
                        return outcome;
                    }
                    // A count outside the buffer cannot be trusted at all.
                    if (len < 0 || len > max) {
                        outcome.error = "scanner sent more than asked";
                        return outcome;
                    }
                    page.Append(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(len)));
                    if (progress) progress(page.Percent());
                }
            }
            const std::vector<std::uint8_t> dib = page.PackDib();
            if (dib.empty()) {
                outcome.error = "no image data";
                return outcome;
            }
            ++outcome.pages;
            if (sink) sink(dib);
            if (!feeder) return outcome;
        }
    }

  private:
    bool m_bOk = false;
};

}  // namespace

bool IsFeederSource(const std::string& source) {
    std::string s = source;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s.find("adf") != std::string::npos || s.find("feeder") != std::string::npos;
}

std::unique_ptr<ScannerSource> MakeSystemScanner() {
    auto sane = std::make_unique<SaneScanner>();
    if (sane->ok()) return sane;
    return std::make_unique<NullScanner>();
}
