/*
 * Queues cells and pictures in memory and turns them into a workbook in a single pass when Save is
 * called. Save replays the two lists in the order they were filled, cells first and pictures
 * after, through libxlsxwriter into a temporary file that is then renamed to the target. Errors
 * therefore show up only in the result of Save, and the lists are not emptied by it.
 */
#include "platform/qt/xlsx_writer.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

class XlsxWriter final : public SpreadsheetWriter {
  public:
    void WriteText(int row, int column, std::string_view text) override {
        m_cells.push_back(Cell{row, column, true, std::string(text), 0.0, {}});
    }
    void WriteNumber(int row, int column, double value, std::string_view format) override {
        m_cells.push_back(Cell{row, column, false, {}, value, std::string(format)});
    }
    // Keeps the path alone, so the picture file must still exist when Save runs.
    void InsertPicture(int row, int column, const std::string& jpegPath) override {
        m_pictures.push_back(Picture{row, column, jpegPath});
    }
    bool Save(const std::string& path) override;

  private:
    struct Cell {
        int row, column;
        bool text;
        std::string s;
        double value;
        std::string format;
    };
    struct Picture {
        int row, column;
        std::string path;
    };
    std::vector<Cell> m_cells;
    std::vector<Picture> m_pictures;
};

// "/tmp/a.xlsx" gives "/tmp", "/a.xlsx" gives "/", and a bare "a.xlsx" gives ".".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool XlsxWriter::Save(const std::string& path) {
    // A hidden temporary file beside the target, renamed over it once the workbook is complete.
    std::string tmp = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
    // Fills in the six X characters in place and creates the file, so tmp is a real name from here
    // on and must be unlinked on failure.
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    close(fd);
    lxw_workbook* book = workbook_new(tmp.c_str());
    if (!book) {
        unlink(tmp.c_str());
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // One format object per distinct format string; the workbook owns them, so nothing here frees
    // them.
    std::map<std::string, lxw_format*> formats;
    bool ok = sheet != nullptr;
    for (const Cell& c : m_cells) {
        if (!ok) break;
        const auto row = static_cast<lxw_row_t>(c.row);
        const auto col = static_cast<lxw_col_t>(c.column);
        if (c.text) {
            ok = worksheet_write_string(sheet, row, col, c.s.c_str(), nullptr) == LXW_NO_ERROR;
        } else {
            // The lookup inserts a null for a new string, which the next lines fill.
            lxw_format*& f = formats[c.format];
            if (!f) {
                f = workbook_add_format(book);
                if (f) format_set_num_format(f, c.format.c_str());
            }
            ok = worksheet_write_number(sheet, row, col, c.value, f) == LXW_NO_ERROR;
        }
    }
    for (const Picture& p : m_pictures) {
        if (!ok) break;
        ok = worksheet_insert_image(sheet, static_cast<lxw_row_t>(p.row), static_cast<lxw_col_t>(p.column),
                                    p.path.c_str()) == LXW_NO_ERROR;
    }
    // The workbook is written and freed by the close, whatever went before.
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    // A failure before the rename leaves an existing target as it was.
    if (!ok || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<SpreadsheetWriter> MakeXlsxWriter() {
    return std::make_unique<XlsxWriter>();
}
