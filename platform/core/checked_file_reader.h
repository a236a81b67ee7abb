// A reader over a whole file that knows its size, so every read can say whether it got all it asked for
// and sizes read from the file can be compared with what is left before anything is allocated for them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class CheckedFileReader {
  public:
    explicit CheckedFileReader(const std::string& path) {
        m_file = std::fopen(path.c_str(), "rb");
        if (!m_file) return;
        if (std::fseek(m_file, 0, SEEK_END) == 0) m_size = ftello(m_file);
        if (m_size < 0 || std::fseek(m_file, 0, SEEK_SET) != 0) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }
    ~CheckedFileReader() {
        if (m_file) std::fclose(m_file);
    }
    CheckedFileReader(const CheckedFileReader&) = delete;
    CheckedFileReader& operator=(const CheckedFileReader&) = delete;

    bool Open() const { return m_file != nullptr; }
    std::int64_t Pos() const { return m_pos; }
    std::int64_t Remaining() const { return m_size - m_pos; }
    bool Seek(std::int64_t pos) {
        if (pos < 0 || pos > m_size || fseeko(m_file, pos, SEEK_SET) != 0) return false;
        m_pos = pos;
        return true;
    }
    // All n bytes or false; never reads past the end of the file.
    bool Read(void* out, std::int64_t n) {
        if (n < 0 || n > Remaining()) return false;
        if (n == 0) return true;
        if (std::fread(out, 1, static_cast<std::size_t>(n), m_file) != static_cast<std::size_t>(n))
            return false;
        m_pos += n;
        return true;
    }

  protected:
    std::FILE* m_file = nullptr;
    std::int64_t m_size = -1;
    std::int64_t m_pos = 0;
};
