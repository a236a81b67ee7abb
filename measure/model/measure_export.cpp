/*
 * Turns the measurement rows of a document into a spreadsheet table or plain text and saves the
 * result under a given folder. Both routes clamp the row count, convert the UTF-16 kind names to
 * UTF-8 and send their values through the same two-decimal formatter, so sheet and text round
 * alike. The workbook route saves the document as a picture, fills the sheet, inserts that picture
 * and then saves the workbook; the first save that fails ends it with a message naming the file
 * concerned.
 */
#include "measure/model/measure_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "document/dorndoc.h"
#include "platform/core/codepage.h"
#include "platform/core/file_writer.h"
#include "platform/core/spreadsheet.h"

namespace {

constexpr const char* kMsgTextSaved = "파일(ZarizIdovava.txt)이 저장되었습니다.";
constexpr const char* kNumberFormat = "0.00";
constexpr std::string_view kHeader[7] = {"", "항목", "길이", "면적", "각도", "반지름", "지름"};

// "%.2f" without the locale; a value that is not finite is shown as 0.
std::string TwoDecimals(double v) {
    if (!std::isfinite(v)) v = 0.0;
    // The callers pass floats, at most about 3.4e38: 39 digits plus sign, point and two decimals
    // make 43 characters. A full-range double would need a larger buffer.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

double ParseNumber(const std::string& text) {
    // from_chars leaves v untouched when it fails, so unreadable or out-of-range text gives 0.
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string JoinPath(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string CannotSaveMessage(const std::string& name) {
    return "파일(" + name + ")을 저장할 수 없습니다.";
}

void FillMeasureSheet(SpreadsheetWriter& sheet, const CDornDoc& doc) {
    for (int c = 0; c < 7; ++c) sheet.WriteText(0, c, kHeader[c]);
    const int count = std::clamp<int>(doc.m_nMeasureItems, 0, kMaxMeasureItems);
    for (int i = 0; i < count; ++i) {
        const MeasureItem& item = doc.m_pMeasureItems[static_cast<std::size_t>(i)];
        const int row = i + 1;
        // The cells hold the numbers the table's texts show (two decimals), shown with two decimals.
        sheet.WriteNumber(row, 0, i, "0");
        sheet.WriteText(row, 1, Utf16ToUtf8(item.strKind));
        // Columns 2 to 6 take this order, radius before diameter, to match kHeader. Each value is
        // rounded by way of its text: 12.3456 becomes "12.35" and is stored as 12.35.
        const float values[5] = {item.fLength, item.fArea, item.fAngle, item.fRadius, item.fDiameter};
        for (int k = 0; k < 5; ++k)
            sheet.WriteNumber(row, 2 + k, ParseNumber(TwoDecimals(values[k])), kNumberFormat);
    }
}

std::string MeasureTextExportBytes(const CDornDoc& doc) {
    std::string out;
    const int count = std::clamp<int>(doc.m_nMeasureItems, 0, kMaxMeasureItems);
    for (int i = 0; i < count; ++i) {
        const MeasureItem& item = doc.m_pMeasureItems[static_cast<std::size_t>(i)];
        // The line break leads each record, so the text starts with an empty line, has no final
        // line break, and is empty when there are no items.
        out += "\n ";
        out += Utf16ToUtf8(item.strKind);
        for (float v : {item.fLength, item.fArea, item.fAngle, item.fRadius}) {
            out += ' ';
            out += TwoDecimals(v);
        }
    }
    return out;
}

MeasureExportResult ExportMeasureText(const CDornDoc& doc, const std::string& folder) {
    MeasureExportResult result;
    result.path = JoinPath(folder, kTextExportName);
    const std::string bytes = MeasureTextExportBytes(doc);
    SafeFileWriter file(result.path);
    if (!file.Ok() || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
        result.message = CannotSaveMessage(kTextExportName);
        return result;
    }
    result.ok = true;
    result.message = kMsgTextSaved;
    return result;
}

MeasureExportResult ExportMeasureWorkbook(CDornDoc& doc, SpreadsheetWriter& sheet,
                                          const std::string& folder) {
    MeasureExportResult result;
    const std::string picture = JoinPath(folder, kWorkbookPictureName);
    // The picture is a save of the flattened document that must leave the document as it was: the save
    // would mark it saved although its own file is not.
    const std::uint8_t docModified = doc.m_bDocModified;
    const bool modified = doc.IsModified();
    const bool saved = doc.OnSaveDocument(Utf8ToUtf16(picture));
    // Both flags are put back before the result is checked, so a failed save leaves them as they
    // were too.
    doc.m_bDocModified = docModified;
    doc.SetModifiedFlag(modified);
    if (!saved) {
        result.message = CannotSaveMessage(kWorkbookPictureName);
        return result;
    }
    FillMeasureSheet(sheet, doc);
    sheet.InsertPicture(kWorkbookPictureRow, kWorkbookPictureColumn, picture);
    result.path = JoinPath(folder, kWorkbookFileName);
    if (!sheet.Save(result.path)) {
        result.message = CannotSaveMessage(kWorkbookFileName);
        return result;
    }
    result.ok = true;
    return result;
}

void CDornDoc::OnMeasureExportExcel() {
    FrameValues& f = Frame();
    // Moving the current tool to "previous" lets FinishPendingShape see a tool change, so a
    // pending polygon or polyline becomes an item before the dialog runs.
    f.m_nPrevTool = f.m_nCurTool;
    f.m_nCurTool = kCmdMeasureExport;
    FinishPendingShape();
    Host().SelectTool(kCmdMeasureExport);
    DocumentDialogRequest request;
    request.dialog = kDlgMeasureExport;
    Host().RunDialog(*this, request);
}
