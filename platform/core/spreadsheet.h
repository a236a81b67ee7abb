// A new spreadsheet workbook of one sheet, filled cell by cell and written in one go. The program's
// implementation writes .xlsx files; tests use a recording one.
#pragma once
#include <string>
#include <string_view>

class SpreadsheetWriter {
  public:
    virtual ~SpreadsheetWriter() = default;
    // Rows and columns count from 0 (row 0, column 0 is A1). Text is UTF-8.
    virtual void WriteText(int row, int column, std::string_view text) = 0;
    // A number shown with the number format `format` (for example "0.00").
    virtual void WriteNumber(int row, int column, double value, std::string_view format) = 0;
    // A JPEG picture whose top-left corner is anchored at the cell.
    virtual void InsertPicture(int row, int column, const std::string& jpegPath) = 0;
    // Writes the workbook to `path` through a temporary file renamed over it, so an older file survives
    // a failure. False when it could not be written.
    virtual bool Save(const std::string& path) = 0;
};
