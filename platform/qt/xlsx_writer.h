// The spreadsheet writer over libxlsxwriter: the cells are kept until Save, which writes a new .xlsx
// workbook of one sheet.
#pragma once
#include <memory>

#include "platform/core/spreadsheet.h"

std::unique_ptr<SpreadsheetWriter> MakeXlsxWriter();
