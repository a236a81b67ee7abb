// The scanner process: everything that touches SANE (start, device list, open, options, start, read,
// cancel, close, exit) runs here, and what it finds goes to the program over descriptor 3 (see
// platform/core/scan_wire.h). Backends end their reader threads by cancelling them asynchronously,
// which can leave a lock of the C library or the loader taken for good; in a process of its own such
// a lock dies with the process, and the program, which already has the result, ends a process that
// does not leave in time.
//
//   quillmere-scan list                    the devices, each with the values of its source option
//   quillmere-scan scan DEVICE SOURCE      one page, or from a feeder every page (SOURCE may be empty)
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/scan_page.h"
#include "platform/core/scan_wire.h"
#include "platform/core/scanner_source.h"

namespace {

constexpr int kWireFd = 3;

// The program is gone when its pipe is: there is no one left to tell.
void Send(const std::vector<std::uint8_t>& message) {
    const std::uint8_t* p = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        const ssize_t n = write(kWireFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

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

void ListDevices() {
    std::vector<ScannerDevice> out;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list) {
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
    }
    // The list belongs to the library until the next call: copied first, then each device opened.
    for (ScannerDevice& dev : out) {
        dev.sources = SourcesOf(dev.name);
        Send(EncodeScanDevice(dev));
    }
    Send(EncodeScanResult(""));
}

// The pages of one scan, each sent as it is finished; the error that ended it, or empty.
std::string ScanPages(SaneHandle& h, const std::string& source) {
    if (!source.empty()) SetSource(h.get(), source);
    const bool feeder = IsFeederSource(source);
    std::vector<std::uint8_t> buffer(32 * 1024);
    int pages = 0;
    for (;;) {
        ScanPageAssembler page;
        int sentPercent = -1;
        bool last = false;
        while (!last) {
            const SANE_Status started = sane_start(h.get());
            // A feeder that ran empty ends the scan; its first page missing is a fault like any other.
            if (started == SANE_STATUS_NO_DOCS && feeder && pages > 0) return "";
            if (started != SANE_STATUS_GOOD) return StatusText(started);
            SANE_Parameters params{};
            const SANE_Status got = sane_get_parameters(h.get(), &params);
            ScanFrameFormat format;
            std::string why;
            if (got != SANE_STATUS_GOOD) return StatusText(got);
            if (!ToFrameFormat(params, format)) return "unknown frame format";
            if (!page.BeginFrame(format, &why)) return why;
            last = format.lastFrame;
            for (;;) {
                SANE_Int len = 0;
                const SANE_Int max = static_cast<SANE_Int>(buffer.size());
                const SANE_Status s = sane_read(h.get(), buffer.data(), max, &len);
                if (s == SANE_STATUS_EOF) break;
                if (s != SANE_STATUS_GOOD) return StatusText(s);
                // A count outside the buffer cannot be trusted at all.
                if (len < 0 || len > max) return "scanner sent more than asked";
                page.Append(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(len)));
                // Only a change is worth a message: the program shows the number.
                const int percent = page.Percent();
                if (percent != sentPercent) Send(EncodeScanProgress(percent));
                sentPercent = percent;
            }
        }
        const std::vector<std::uint8_t> dib = page.PackDib();
        if (dib.empty()) return "no image data";
        ++pages;
        Send(EncodeScanPage(dib));
        if (!feeder) return "";
    }
}

void Scan(const std::string& device, const std::string& source) {
    {
        SaneHandle h(device);
        if (!h.ok()) {
            Send(EncodeScanResult(StatusText(h.status())));
        } else {
            // The result goes first: cancelling and closing may not come back.
            Send(EncodeScanResult(ScanPages(h, source)));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc >= 2 ? argv[1] : "";
    if (!(what == "list" && argc == 2) && !(what == "scan" && argc == 4)) {
        static const char usage[] = "usage: quillmere-scan list | scan DEVICE SOURCE\n";
        [[maybe_unused]] const ssize_t n = write(2, usage, sizeof usage - 1);
        return 2;
    }
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
        Send(EncodeScanResult("no scanner"));
        _exit(0);
    }
    if (what == "list")
        ListDevices();
    else
        Scan(argv[2], argv[3]);
    sane_exit();
    // No handlers at exit: a backend's cancelled thread may have left one of their locks taken.
    _exit(0);
}
