// The exports of a document's measurement items: a workbook of the items' table with a picture of the
// document, and the text file "ZarizIdovava.txt". Both go into the start folder.
#pragma once
#include <string>

class CDornDoc;
class SpreadsheetWriter;

// Command ids of the automatic calibration, straightening and the exports.
inline constexpr int kCmdAutoCalibrate = 3304;
inline constexpr int kCmdStraightenImage = 2722;
inline constexpr int kCmdMeasureExport = 3445;
inline constexpr int kCmdEnvironmentParams = 3453;

inline constexpr const char* kWorkbookFileName = "Micro.xlsx";
inline constexpr const char* kWorkbookPictureName = "MicroExcel.jpg";
inline constexpr const char* kTextExportName = "ZarizIdovava.txt";
inline constexpr int kWorkbookPictureRow = 14;  // F15
inline constexpr int kWorkbookPictureColumn = 5;

// The cells of the table from A1: a header row, then one row per item below the document's count (index,
// kind as text, then length, area, angle, radius and diameter as numbers formatted "0.00").
void FillMeasureSheet(SpreadsheetWriter& sheet, const CDornDoc& doc);
// The bytes of the text export: for every item "\n %s %.2f %.2f %.2f %.2f" with the kind (UTF-8),
// length, area, angle and radius.
std::string MeasureTextExportBytes(const CDornDoc& doc);

// The outcome of an export: the file written, or the message to show.
struct MeasureExportResult {
    bool ok = false;
    std::string path;     // UTF-8
    std::string message;  // UTF-8: the saved message, or why nothing was saved
};
// Writes "ZarizIdovava.txt" into `folder` (UTF-8 path).
MeasureExportResult ExportMeasureText(const CDornDoc& doc, const std::string& folder);
// Writes the document's picture "MicroExcel.jpg" (the document itself is left as it was: no history,
// name or modified flag changes), then the workbook "Micro.xlsx" with the table and the picture at F15.
MeasureExportResult ExportMeasureWorkbook(CDornDoc& doc, SpreadsheetWriter& sheet, const std::string& folder);
// "파일(<name>)을 저장할 수 없습니다."
std::string CannotSaveMessage(const std::string& name);
