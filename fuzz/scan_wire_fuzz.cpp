// Feeds the scanner process's pipe to the program's reader: messages are read until the stream ends or
// breaks, device payloads are decoded, and whatever is taken must be what its tag can hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/core/scan_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    ScanWireReader reader([&](void* buffer, std::size_t n) {
        if (size - at < n) return false;
        std::memcpy(buffer, data + at, n);
        at += n;
        return true;
    });
    while (std::optional<ScanWireMessage> m = reader.Next()) {
        switch (m->tag) {
            case ScanWireTag::Progress:
                if (m->payload.size() != 1 || m->payload[0] > 100) std::abort();
                break;
            case ScanWireTag::Device:
                if (m->payload.size() > kMaxScanWireDevice) std::abort();
                if (std::optional<ScannerDevice> d = DecodeScanDevice(m->payload)) {
                    // What was read back is written back to the same bytes.
                    const std::vector<std::uint8_t> again = EncodeScanDevice(*d);
                    if (again.size() != m->payload.size() + 5 ||
                        std::memcmp(again.data() + 5, m->payload.data(), m->payload.size()) != 0)
                        std::abort();
                }
                break;
            case ScanWireTag::Page:
                if (m->payload.size() > kMaxScanWirePage) std::abort();
                break;
            case ScanWireTag::Result:
                if (m->payload.size() > kMaxScanWireText) std::abort();
                break;
        }
    }
    return 0;
}
