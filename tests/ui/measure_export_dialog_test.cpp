// The export dialog reached by its command: the workbook read back by a real reader (Debian's python3
// with openpyxl), one picture at F15 after two exports, the text file beside it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "document/dorndoc.h"
#include "measure/model/measure_export.h"
#include "measure/ui/dlg_excel.h"
#include "platform/qt/xlsx_writer.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// Sends the export command through a running frame, then judges the workbook with a separate
// Python process, so the check does not depend on the program's own idea of the format. AddItem
// puts measurements straight into the document, the ui.onModal hook calls the dialog's methods
// while the command runs, and ReadWorkbook turns the JSON printed by this script into rows,
// formats and picture anchors. Tests that read a workbook back are skipped without openpyxl. The
// last test needs no frame and calls the writer directly.
constexpr const char* kReadBack = R"(
import json, sys
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows = [[c.value for c in r] for r in ws.iter_rows()]
formats = [ws.cell(row=2, column=k).number_format for k in range(3, 8)]
images = [[i.anchor._from.row, i.anchor._from.col] for i in ws._images]
print(json.dumps({"rows": rows, "formats": formats, "images": images}))
)";

// A missing interpreter makes waitForFinished return false, and a missing module gives a non-zero
// exit code, so both lead to a skip instead of a failure.
bool HaveOpenpyxl() {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// On failure the script's error output is reported and an empty object returned. The caller then
// sees zero rows and stops at its own size check.
QJsonObject ReadWorkbook(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReadBack), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The old count is the index of the new item, so the count rises only after the fields are filled.
// The redo top is set to the same number, which leaves no redoable items above the new one.
void AddItem(CDornDoc& d, std::u16string_view kind, float length, float area, float radius, float diameter) {
    MeasureItem& item = d.m_pMeasureItems[static_cast<std::size_t>(d.m_nMeasureItems)];
    item.Reset();
    item.bInUse = 1;
    item.strKind = std::u16string(kind);
    item.fLength = length, item.fArea = area, item.fRadius = radius, item.fDiameter = diameter;
    ++d.m_nMeasureItems;
    d.m_nMeasureRedoTop = d.m_nMeasureItems;
}

class ExportDialog : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        // back() on an empty list is undefined, so this must hold before the next line. A fatal
        // failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(app->DocTemplate()->Documents().empty());
        doc = app->DocTemplate()->Documents().back();
    }
    CDornDoc* doc = nullptr;
};

}  // namespace

TEST_F(ExportDialog, WorkbookReadBackHasTheTableAndOnePicture) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "Debian's python3-openpyxl is not installed";
    // At 2 um a pixel: a line of 5 pixels and a circle of radius 1.5 pixels.
    AddItem(*doc, kKindLine, 10.0f, 0, 0, 0);
    AddItem(*doc, kKindCircle, 0, 0, 3.0f, 6.0f);
    // Taken after the items are added, so the later comparison covers the export alone.
    const bool modified = doc->IsModified();
    QString shownPath;
    ui.onModal = [&](QDialog& d) {
        auto* dlg = qobject_cast<DlgExcel*>(&d);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("엑셀로 변환"));
        shownPath = dlg->WorkbookPath();
        dlg->OnExportExcel();
        dlg->OnExportExcel();
        dlg->OnExportText();
    };
    // Emptied just before the command, so the counts below belong to this export.
    ui.boxes.clear();
    ui.dialogs.clear();
    Frame().SendCommand(kCmdMeasureExport);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("DlgExcel"));
    const QString book = paths.startDir + QStringLiteral("/Micro.xlsx");
    EXPECT_EQ(shownPath, book);
    // Two workbook exports give two opened addresses, while the text export opens none and shows
    // the single message box.
    ASSERT_EQ(ui.urls.size(), 2);
    EXPECT_EQ(ui.urls[0], QUrl::fromLocalFile(book).toString());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("파일(ZarizIdovava.txt)이 저장되었습니다."));
    EXPECT_EQ(doc->IsModified(), modified);

    const QJsonObject o = ReadWorkbook(book);
    const QJsonArray rows = o.value("rows").toArray();
    ASSERT_EQ(rows.size(), 3);
    const QStringList header = {QString(), "항목", "길이", "면적", "각도", "반지름", "지름"};
    for (int c = 1; c < 7; ++c) EXPECT_EQ(rows[0].toArray()[c].toString(), header[c]) << c;
    // Column 0 is checked apart from the loop because toString() would give an empty string for a
    // null cell and an empty text cell alike.
    EXPECT_TRUE(rows[0].toArray()[0].isNull());
    const QJsonArray line = rows[1].toArray(), circle = rows[2].toArray();
    // The default of -1 makes a missing or non-numeric cell fail; with the usual default of 0 it
    // would pass as the index of the first item.
    EXPECT_EQ(line[0].toDouble(-1), 0.0);
    EXPECT_EQ(line[1].toString(), QString::fromUtf8("선분"));
    EXPECT_EQ(line[2].toDouble(-1), 10.0);
    EXPECT_EQ(circle[0].toDouble(-1), 1.0);
    EXPECT_EQ(circle[1].toString(), QString::fromUtf8("원"));
    EXPECT_EQ(circle[5].toDouble(-1), 3.0);
    EXPECT_EQ(circle[6].toDouble(-1), 6.0);
    for (const auto& f : o.value("formats").toArray()) EXPECT_EQ(f.toString(), QStringLiteral("0.00"));
    const QJsonArray images = o.value("images").toArray();
    ASSERT_EQ(images.size(), 1);
    // Anchors count from zero: row 14 is the 15th row and column 5 is F.
    EXPECT_EQ(images[0].toArray()[0].toInt(), 14);  // F15
    EXPECT_EQ(images[0].toArray()[1].toInt(), 5);

    QFile text(paths.startDir + QStringLiteral("/ZarizIdovava.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // The text starts with a newline and ends without one. Its four numbers are length, area,
    // angle and radius, so the circle ends in 3.00 and its diameter of 6 does not appear.
    EXPECT_EQ(text.readAll(), QByteArray("\n 선분 10.00 0.00 0.00 0.00\n 원 0.00 0.00 0.00 3.00"));
}

TEST_F(ExportDialog, NoItemsGiveTheHeaderOnly) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "Debian's python3-openpyxl is not installed";
    ui.onModal = [&](QDialog& d) { qobject_cast<DlgExcel*>(&d)->OnExportExcel(); };
    Frame().SendCommand(kCmdMeasureExport);
    const QJsonArray rows =
        ReadWorkbook(paths.startDir + QStringLiteral("/Micro.xlsx")).value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    // The header row is seven cells wide because the blank first cell counts too.
    EXPECT_EQ(rows[0].toArray().size(), 7);
}

TEST(XlsxWriter, AFailedSaveKeepsTheOlderWorkbook) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string book = (dir.path() + QStringLiteral("/Micro.xlsx")).toStdString();
    auto first = MakeXlsxWriter();
    first->WriteText(0, 1, "항목");
    ASSERT_TRUE(first->Save(book));
    QFile f(QString::fromStdString(book));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray older = f.readAll();
    f.close();
    ASSERT_FALSE(older.isEmpty());

    // A picture that cannot be read fails the save; the workbook written before stays.
    auto second = MakeXlsxWriter();
    second->WriteText(0, 1, "다른");
    second->InsertPicture(14, 5, (dir.path() + QStringLiteral("/missing.jpg")).toStdString());
    EXPECT_FALSE(second->Save(book));
    // Opened again by name, so a file put in the old one's place would be noticed.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), older);
    f.close();
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A folder under a file cannot take a workbook at all.
    const std::string underFile = book + "/sub/Micro.xlsx";
    EXPECT_FALSE(MakeXlsxWriter()->Save(underFile));
}
