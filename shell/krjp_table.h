// The Korean-to-Japanese name table ("KrStr2JpStr.txt"): up to 200 lines "Korean~Japanese|", read as
// UTF-16 when the file starts with a byte-order mark and as code page 949 otherwise.
#pragma once
#include <array>
#include <string>
#include <string_view>

inline constexpr const char* kKrJpFileName = "KrStr2JpStr.txt";

class KrJpNameTable {
  public:
    static constexpr int kRows = 200;
    static constexpr std::size_t kMaxUnits = 79;

    // Replaces the table by the rows of the file's bytes; an empty input leaves it empty.
    void Load(std::string_view bytes);
    void Clear();
    // The Japanese name of the first filled row whose Korean name equals `korean`; "........" otherwise.
    std::u16string LookupJapaneseName(std::u16string_view korean) const;
    int FilledRows() const { return m_nFilled; }
    const std::u16string& Korean(int row) const { return m_rows[static_cast<std::size_t>(row)].korean; }
    const std::u16string& Japanese(int row) const { return m_rows[static_cast<std::size_t>(row)].japanese; }

  private:
    struct Row {
        std::u16string korean;
        std::u16string japanese;
    };
    std::array<Row, kRows> m_rows;
    int m_nFilled = 0;
};

// The file's text as UTF-16: a leading FF FE (or FE FF) mark selects UTF-16, anything else is code page
// 949. An odd trailing byte of a UTF-16 file is dropped.
std::u16string DecodeTextFileBytes(std::string_view bytes, int codePage);
