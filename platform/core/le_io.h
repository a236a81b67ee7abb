// Little-endian reading and writing of stored records, field by field at fixed offsets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// Writes into a fixed-size record buffer at explicit offsets; offsets outside the record are ignored
// (a record layout test catches that kind of mistake, a write never runs past the buffer).
class LeRecordWriter {
  public:
    explicit LeRecordWriter(std::size_t size) : m_buf(size, 0) {}
    void U8(std::size_t off, std::uint8_t v) { Put(off, &v, 1); }
    void U16(std::size_t off, std::uint16_t v) {
        std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        Put(off, b, 2);
    }
    void I16(std::size_t off, std::int16_t v) { U16(off, static_cast<std::uint16_t>(v)); }
    void U32(std::size_t off, std::uint32_t v) {
        std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        Put(off, b, 4);
    }
    void I32(std::size_t off, std::int32_t v) { U32(off, static_cast<std::uint32_t>(v)); }
    void Bytes(std::size_t off, const void* p, std::size_t n) {
        Put(off, static_cast<const std::uint8_t*>(p), n);
    }
    // UTF-16LE text into a field of `units` code units; the text is cut so a terminating zero always fits.
    void Utf16(std::size_t off, const char16_t* text, std::size_t units) {
        std::size_t i = 0;
        for (; text && i + 1 < units && text[i]; ++i) U16(off + 2 * i, static_cast<std::uint16_t>(text[i]));
        for (; i < units; ++i) U16(off + 2 * i, 0);
    }
    const std::vector<std::uint8_t>& Data() const { return m_buf; }
    std::vector<std::uint8_t> Take() { return std::move(m_buf); }

  private:
    void Put(std::size_t off, const std::uint8_t* p, std::size_t n) {
        if (off > m_buf.size() || n > m_buf.size() - off) return;
        std::memcpy(m_buf.data() + off, p, n);
    }
    std::vector<std::uint8_t> m_buf;
};

// Reads fields out of a record; a field past the end reads as zero and marks the reader as short.
class LeRecordReader {
  public:
    explicit LeRecordReader(std::span<const std::uint8_t> data) : m_data(data) {}
    bool Short() const { return m_short; }
    std::size_t Size() const { return m_data.size(); }
    std::uint8_t U8(std::size_t off) const {
        std::uint8_t v = 0;
        Get(off, &v, 1);
        return v;
    }
    std::uint16_t U16(std::size_t off) const {
        std::uint8_t b[2] = {};
        Get(off, b, 2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::int16_t I16(std::size_t off) const { return static_cast<std::int16_t>(U16(off)); }
    std::uint32_t U32(std::size_t off) const {
        std::uint8_t b[4] = {};
        Get(off, b, 4);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int32_t I32(std::size_t off) const { return static_cast<std::int32_t>(U32(off)); }
    void Bytes(std::size_t off, void* out, std::size_t n) const {
        Get(off, static_cast<std::uint8_t*>(out), n);
    }
    // Reads a UTF-16LE field of `units` code units into out (which holds `units` units); always terminated.
    void Utf16(std::size_t off, char16_t* out, std::size_t units) const {
        for (std::size_t i = 0; i < units; ++i) out[i] = static_cast<char16_t>(U16(off + 2 * i));
        if (units) out[units - 1] = 0;
    }

  private:
    void Get(std::size_t off, std::uint8_t* out, std::size_t n) const {
        if (off > m_data.size() || n > m_data.size() - off) {
            std::memset(out, 0, n);
            m_short = true;
            return;
        }
        std::memcpy(out, m_data.data() + off, n);
    }
    std::span<const std::uint8_t> m_data;
    mutable bool m_short = false;
};

// Sequential little-endian reader over a byte span; every read is bounds-checked.
class LeStreamReader {
  public:
    explicit LeStreamReader(std::span<const std::uint8_t> data) : m_data(data) {}
    bool Ok() const { return m_ok; }
    std::size_t Pos() const { return m_pos; }
    std::size_t Remaining() const { return m_data.size() - m_pos; }
    bool Read(void* out, std::size_t n) {
        if (!m_ok || n > Remaining()) {
            m_ok = false;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, m_data.data() + m_pos, n);
        m_pos += n;
        return true;
    }
    std::uint8_t U8() {
        std::uint8_t v = 0;
        Read(&v, 1);
        return v;
    }
    std::uint16_t U16() {
        std::uint8_t b[2] = {};
        Read(b, 2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t U32() {
        std::uint8_t b[4] = {};
        Read(b, 4);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    bool Skip(std::size_t n) {
        if (!m_ok || n > Remaining()) return m_ok = false;
        m_pos += n;
        return true;
    }

  private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

inline void AppendU16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
inline void AppendU32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
