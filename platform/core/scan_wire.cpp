/*
 * Carries scan results as messages made of a tag byte, a 4-byte little-endian length and a
 * payload. The Encode functions build complete messages; ScanWireReader::Next takes them off a
 * stream through m_read, and DecodeScanDevice parses the payload of a Device message. Writer and
 * reader share the kMaxScanWire limits: texts and the source list are cut to them when written,
 * and Next refuses a longer payload.
 */
#include "platform/core/scan_wire.h"

#include <algorithm>
#include <cstring>

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The casts come before the shifts so that a high top byte is not shifted into the sign of an int.
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The 5 is the tag plus the length: a progress of 42 becomes the tag, 1 0 0 0, then 42.
std::vector<std::uint8_t> Message(ScanWireTag tag, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(5 + payload.size());
    out.push_back(static_cast<std::uint8_t>(tag));
    PutU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Texts longer than a message may hold are cut, so the reader never refuses what the writer made.
void PutText(std::vector<std::uint8_t>& out, const std::string& s) {
    // The cut counts bytes, not characters.
    const std::size_t n = std::min<std::size_t>(s.size(), kMaxScanWireText);
    PutU32(out, static_cast<std::uint32_t>(n));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Reads a payload front to back. m_at never passes the end, so size minus m_at cannot wrap. A
// failed Text may already have consumed its length, so callers give up at the first failure.
class PayloadCursor {
  public:
    explicit PayloadCursor(std::span<const std::uint8_t> p) : m_p(p) {}
    bool U32(std::uint32_t* v) {
        if (m_p.size() - m_at < 4) return false;
        *v = GetU32(m_p.data() + m_at);
        m_at += 4;
        return true;
    }
    bool Text(std::string* s) {
        std::uint32_t n = 0;
        if (!U32(&n) || n > kMaxScanWireText || m_p.size() - m_at < n) return false;
        s->assign(reinterpret_cast<const char*>(m_p.data() + m_at), n);
        m_at += n;
        return true;
    }
    bool AtEnd() const { return m_at == m_p.size(); }

  private:
    std::span<const std::uint8_t> m_p;
    std::size_t m_at = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeScanDevice(const ScannerDevice& device) {
    std::vector<std::uint8_t> p;
    PutText(p, device.name);
    PutText(p, device.vendor);
    PutText(p, device.model);
    PutText(p, device.type);
    // The list is kept to what fits in one message.
    std::vector<std::uint8_t> sources;
    std::uint32_t count = 0;
    for (const std::string& s : device.sources) {
        std::vector<std::uint8_t> one;
        PutText(one, s);
        // The 4 is the count field written after the loop. The first source that does not fit ends
        // the list, so the ones kept are an unbroken run from the start.
        if (p.size() + 4 + sources.size() + one.size() > kMaxScanWireDevice) break;
        sources.insert(sources.end(), one.begin(), one.end());
        ++count;
    }
    PutU32(p, count);
    p.insert(p.end(), sources.begin(), sources.end());
    return Message(ScanWireTag::Device, p);
}

// Clamped because Next refuses a percentage above 100.
std::vector<std::uint8_t> EncodeScanProgress(int percent) {
    const std::uint8_t v = static_cast<std::uint8_t>(std::clamp(percent, 0, 100));
    return Message(ScanWireTag::Progress, std::span<const std::uint8_t>(&v, 1));
}

// The bitmap is not cut here: it must stay within kMaxScanWirePage for Next to accept it.
std::vector<std::uint8_t> EncodeScanPage(std::span<const std::uint8_t> dib) {
    return Message(ScanWireTag::Page, dib);
}

// An empty error gives an empty payload, which Next accepts.
std::vector<std::uint8_t> EncodeScanResult(const std::string& error) {
    const std::size_t n = std::min<std::size_t>(error.size(), kMaxScanWireText);
    return Message(ScanWireTag::Result,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(error.data()), n));
}

std::optional<ScannerDevice> DecodeScanDevice(std::span<const std::uint8_t> payload) {
    PayloadCursor c(payload);
    ScannerDevice d;
    std::uint32_t count = 0;
    // The fields must be read in the order EncodeScanDevice writes them.
    if (!c.Text(&d.name) || !c.Text(&d.vendor) || !c.Text(&d.model) || !c.Text(&d.type) || !c.U32(&count))
        return std::nullopt;
    // Each source takes at least its length, so a count beyond the bytes left is refused unread.
    if (count > payload.size() / 4) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string s;
        if (!c.Text(&s)) return std::nullopt;
        d.sources.push_back(std::move(s));
    }
    // Bytes left after the last source mean a malformed payload.
    if (!c.AtEnd()) return std::nullopt;
    return d;
}

// Returns nullopt both when m_read fails and when a message is refused. A refused header leaves
// its payload unread, so a further call would start in the middle of a message. m_read has to fill
// the whole buffer or return false, as no partial count comes back.
std::optional<ScanWireMessage> ScanWireReader::Next() {
    std::uint8_t head[5];
    if (!m_read(head, sizeof head)) return std::nullopt;
    ScanWireMessage m;
    const std::uint32_t n = GetU32(head + 1);
    std::uint32_t limit = 0;
    switch (head[0]) {
        case static_cast<std::uint8_t>(ScanWireTag::Device):
            limit = kMaxScanWireDevice;
            break;
        case static_cast<std::uint8_t>(ScanWireTag::Progress):
            // Exactly one byte is required, which is what allows payload[0] to be read at the end.
            if (n != 1) return std::nullopt;
            limit = 1;
            break;
        case static_cast<std::uint8_t>(ScanWireTag::Page):
            limit = kMaxScanWirePage;
            break;
        case static_cast<std::uint8_t>(ScanWireTag::Result):
            limit = kMaxScanWireText;
            break;
        default:
            return std::nullopt;
    }
    // Tested before the payload is allocated.
    if (n > limit) return std::nullopt;
    m.tag = static_cast<ScanWireTag>(head[0]);
    // The payload grows as its bytes come, so a length announced but never sent allocates little.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    // Grows in steps of 1 MiB: a payload of 2.5 MiB is resized to 1, 2, then 2.5. A zero length
    // skips the loop and leaves the payload empty.
    for (std::size_t done = 0; done < n;) {
        const std::size_t part = std::min<std::size_t>(kStep, n - done);
        m.payload.resize(done + part);
        if (!m_read(m.payload.data() + done, part)) return std::nullopt;
        done += part;
    }
    if (m.tag == ScanWireTag::Progress && m.payload[0] > 100) return std::nullopt;
    return m;
}
