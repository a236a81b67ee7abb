// What the scanner process sends the program over its pipe: the devices with their sources, the
// current page's progress, each finished page, and one closing result. A message is a tag byte, its
// payload's length (4 bytes, little-endian) and the payload. The reader checks every length against
// what its tag can hold before it allocates, so a broken or hostile stream ends as a fault, never an
// overrun.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/scan_page.h"
#include "platform/core/scanner_source.h"

enum class ScanWireTag : std::uint8_t {
    Device = 'D',    // one device of the list
    Progress = 'P',  // percent of the current page (one byte, 0..100)
    Page = 'G',      // a finished page as a packed bitmap
    Result = 'R',    // the end: the error text, empty when the work ended normally
};

// The largest payloads taken: a page of kMaxScanPageBytes with its row padding and header, and the
// texts of a device.
inline constexpr std::uint32_t kMaxScanWirePage = static_cast<std::uint32_t>(kMaxScanPageBytes / 3 * 4 + 64);
inline constexpr std::uint32_t kMaxScanWireText = 64 * 1024;
inline constexpr std::uint32_t kMaxScanWireDevice = 1024 * 1024;

std::vector<std::uint8_t> EncodeScanDevice(const ScannerDevice& device);
std::vector<std::uint8_t> EncodeScanProgress(int percent);
std::vector<std::uint8_t> EncodeScanPage(std::span<const std::uint8_t> dib);
std::vector<std::uint8_t> EncodeScanResult(const std::string& error);

// A device's payload back; nothing for a payload that does not hold one exactly.
std::optional<ScannerDevice> DecodeScanDevice(std::span<const std::uint8_t> payload);

struct ScanWireMessage {
    ScanWireTag tag = ScanWireTag::Result;
    std::vector<std::uint8_t> payload;
};

// Reads messages through `read`, which fills the whole buffer or answers false (end of stream or a
// fault).
class ScanWireReader {
  public:
    using ReadFn = std::function<bool(void* buffer, std::size_t size)>;
    explicit ScanWireReader(ReadFn read) : m_read(std::move(read)) {}
    // The next message; nothing at the end of the stream, for an unknown tag, or for a length its tag
    // cannot have (a progress of other than one byte at most 100, a page over kMaxScanWirePage, ...).
    std::optional<ScanWireMessage> Next();

  private:
    ReadFn m_read;
};
