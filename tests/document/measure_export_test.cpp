// The measurement exports: the table's cells, the text file's bytes, failures that keep older files, and
// a document left as it was by the workbook's picture.
#include "measure/model/measure_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/core/file_writer.h"
#include "platform/core/spreadsheet.h"
#include "tests/document/doc_fixture.h"

namespace {

// Checks what the measurement exports write and what they leave untouched. Items go straight into
// the document's record store, the export runs against a recording spreadsheet or a temporary
// folder, and the cells, file bytes and result messages are compared. The workbook export writes
// its picture first and saves the sheet afterwards, so the failure tests can tell the two steps
// apart by message. The temporary folder belongs to one fixture and is removed with it.
struct RecordingSheet : SpreadsheetWriter {
    struct Cell {
        bool text = false;
        std::string s;
        double value = 0;
        std::string format;
    };
    std::map<std::pair<int, int>, Cell> cells;
    std::vector<std::tuple<int, int, std::string>> pictures;
    std::vector<std::string> saves;
    // Looking up a missing cell creates an empty one, so cell counts have to be checked before
    // cells that may be absent are read.
    Cell& At(int r, int c) { return cells[{r, c}]; }
    bool saveOk = true;
    void WriteText(int r, int c, std::string_view t) override {
        cells[{r, c}] = Cell{true, std::string(t), 0, {}};
    }
    void WriteNumber(int r, int c, double v, std::string_view f) override {
        cells[{r, c}] = Cell{false, {}, v, std::string(f)};
    }
    void InsertPicture(int r, int c, const std::string& p) override { pictures.emplace_back(r, c, p); }
    // The path is recorded even when the save is told to fail, and no file is written.
    bool Save(const std::string& path) override {
        saves.push_back(path);
        return saveOk;
    }
};

// Fills the next free record without points or drawing, which is enough for exports that read the
// values. The store must have room, as nothing is checked here.
void AddItem(CDornDoc& d, std::u16string_view kind, float length, float area, float angle, float radius,
             float diameter) {
    MeasureItem& item = d.m_pMeasureItems[static_cast<std::size_t>(d.m_nMeasureItems)];
    // Clears whatever an earlier item left in the record before the new values go in.
    item.Reset();
    item.bInUse = 1;
    item.strKind = std::u16string(kind);
    item.fLength = length, item.fArea = area, item.fAngle = angle, item.fRadius = radius;
    item.fDiameter = diameter;
    ++d.m_nMeasureItems;
    // The redo top follows the item count, so no redo range is left behind the new item.
    d.m_nMeasureRedoTop = d.m_nMeasureItems;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ExportFixture : DocFixture {
    std::filesystem::path dir;
    ExportFixture() : DocFixture(40, 30) {
        // The process id and test name keep test runs that go on at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("quill_export_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes leftovers of an earlier run that had the same process id.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ExportFixture() { std::filesystem::remove_all(dir); }
};

}  // namespace

TEST(MeasureExport, TableHasHeaderAndOneNumberRowPerItem) {
    ExportFixture f;
    AddItem(f.d(), kKindLine, 10.0f, 0, 0, 0, 0);
    AddItem(f.d(), kKindCircle, 0, 0, 0, 3.14159f, 6.28318f);
    AddItem(f.d(), kKindAngle, 0, 0, 53.1301f, 0, 0);
    RecordingSheet sheet;
    FillMeasureSheet(sheet, f.d());
    const char* header[] = {"", "항목", "길이", "면적", "각도", "반지름", "지름"};
    for (int c = 0; c < 7; ++c) {
        ASSERT_TRUE(sheet.cells.count({0, c}) == 1);
        EXPECT_TRUE(sheet.At(0, c).text);
        EXPECT_EQ(sheet.At(0, c).s, header[c]);
    }
    // One header row and three item rows of seven cells, so unused values are written as numbers
    // and not left out.
    EXPECT_EQ(sheet.cells.size(), 7u * 4u);
    EXPECT_EQ(sheet.At(1, 0).value, 0.0);
    // The first column counts items from 0, so sheet row 3 holds 2.
    EXPECT_EQ(sheet.At(3, 0).value, 2.0);
    EXPECT_EQ(sheet.At(1, 1).s, "선분");
    EXPECT_EQ(sheet.At(2, 1).s, "원");
    EXPECT_DOUBLE_EQ(sheet.At(1, 2).value, 10.0);
    // The stored 3.14159 would fail this comparison; the cell holds the number after rounding to
    // two decimals.
    EXPECT_DOUBLE_EQ(sheet.At(2, 5).value, 3.14);  // the two-decimal text's number
    EXPECT_DOUBLE_EQ(sheet.At(2, 6).value, 6.28);
    EXPECT_DOUBLE_EQ(sheet.At(3, 4).value, 53.13);
    EXPECT_EQ(sheet.At(2, 5).format, "0.00");
    EXPECT_FALSE(sheet.At(2, 5).text);
}

TEST(MeasureExport, TextFileBytes) {
    ExportFixture f;
    // The diameter of 99 must not appear in the text, which lists length, area, angle and radius.
    AddItem(f.d(), kKindLine, 10.0f, 0, 0, 0, 99.0f);
    // 192.005f is a little above 192.005, as printf would round it.
    AddItem(f.d(), kKindRectangle, 0, 192.005f, 0, 1.5f, 0);
    const MeasureExportResult r = ExportMeasureText(f.d(), f.dir.string());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "파일(ZarizIdovava.txt)이 저장되었습니다.");
    // Each item begins with a line feed and a space, and nothing follows the last number.
    EXPECT_EQ(ReadAll(f.dir / "ZarizIdovava.txt"),
              "\n 선분 10.00 0.00 0.00 0.00\n 사각형 0.00 192.01 0.00 1.50");
}

TEST(MeasureExport, NoItemsGiveHeaderOnlyAndEmptyTextFile) {
    ExportFixture f;
    RecordingSheet sheet;
    FillMeasureSheet(sheet, f.d());
    EXPECT_EQ(sheet.cells.size(), 7u);
    const MeasureExportResult r = ExportMeasureText(f.d(), f.dir.string());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(std::filesystem::exists(f.dir / "ZarizIdovava.txt"));
    // The file is created even without items, and it is empty because the text file has no header.
    EXPECT_EQ(std::filesystem::file_size(f.dir / "ZarizIdovava.txt"), 0u);
}

TEST(MeasureExport, UnwritableFolderGivesTheMessageAndKeepsOlderFiles) {
    ExportFixture f;
    AddItem(f.d(), kKindLine, 1.0f, 0, 0, 0, 0);
    ASSERT_TRUE(ExportMeasureText(f.d(), f.dir.string()).ok);
    const std::string older = ReadAll(f.dir / "ZarizIdovava.txt");
    // A second item makes the new text differ from the old one, so a partial overwrite would show.
    AddItem(f.d(), kKindLine, 2.0f, 0, 0, 0, 0);
    {
        // The hook is shared by the whole process. It refuses each write until it is cleared, and
        // left in place it would break later tests.
        SafeFileWriter::FailureHook() = [](std::uint64_t) { return false; };
        const MeasureExportResult r = ExportMeasureText(f.d(), f.dir.string());
        SafeFileWriter::FailureHook() = nullptr;
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "파일(ZarizIdovava.txt)을 저장할 수 없습니다.");
    }
    EXPECT_EQ(ReadAll(f.dir / "ZarizIdovava.txt"), older);

    // A start folder that is a path under a file.
    std::ofstream(f.dir / "plain") << "x";
    // A regular file cannot contain a folder, so nothing can be created under this path.
    const std::string underFile = (f.dir / "plain" / "sub").string();
    EXPECT_EQ(ExportMeasureText(f.d(), underFile).message, "파일(ZarizIdovava.txt)을 저장할 수 없습니다.");
    RecordingSheet sheet;
    const MeasureExportResult w = ExportMeasureWorkbook(f.d(), sheet, underFile);
    EXPECT_FALSE(w.ok);
    // The message names the picture because that step comes first; the workbook's save is not
    // reached.
    EXPECT_EQ(w.message, "파일(MicroExcel.jpg)을 저장할 수 없습니다.");
    EXPECT_TRUE(sheet.saves.empty());

    // The writer fails: its own message.
    sheet.saveOk = false;
    // The folder is writable here, so the picture succeeds and the failure comes from the sheet's
    // own save.
    const MeasureExportResult s = ExportMeasureWorkbook(f.d(), sheet, f.dir.string());
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, "파일(Micro.xlsx)을 저장할 수 없습니다.");
}

TEST(MeasureExport, WorkbookLeavesTheDocumentAsItWas) {
    ExportFixture f;
    AddItem(f.d(), kKindLine, 10.0f, 0, 0, 0, 0);
    // The path and both modified flags get values that an export could plausibly reset, so a
    // change would be noticed.
    f.d().SetPathName(u"/somewhere/picture.qlm", false);
    f.d().SetModifiedFlag(true);
    f.d().m_bDocModified = 1;
    const int pos = f.d().m_nUndoPos, top = f.d().m_nUndoTop;
    std::vector<std::vector<std::uint8_t>> before;
    // Copies the pixels of every layer in the chain, because the picture is made from the same
    // document.
    for (int slot : Chain(f.d())) before.push_back(Bytes(f.rec(slot).pBits, f.rec(slot).nBitsSize));

    RecordingSheet sheet;
    const MeasureExportResult r = ExportMeasureWorkbook(f.d(), sheet, f.dir.string());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.path, (f.dir / "Micro.xlsx").string());
    ASSERT_EQ(sheet.pictures.size(), 1u);
    // The picture is anchored at row 14, column 5.
    EXPECT_EQ(std::get<0>(sheet.pictures[0]), 14);
    EXPECT_EQ(std::get<1>(sheet.pictures[0]), 5);
    EXPECT_EQ(std::get<2>(sheet.pictures[0]), (f.dir / "MicroExcel.jpg").string());
    const std::string jpeg = ReadAll(f.dir / "MicroExcel.jpg");
    ASSERT_GE(jpeg.size(), 3u);
    // JPEG data starts with the bytes FF D8. The casts are needed where char is signed, as 0xFF
    // would otherwise compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);

    EXPECT_TRUE(f.d().IsModified());
    EXPECT_EQ(f.d().m_bDocModified, 1);
    EXPECT_EQ(f.d().GetPathName(), u"/somewhere/picture.qlm");
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    EXPECT_EQ(f.d().m_nUndoTop, top);
    std::vector<std::vector<std::uint8_t>> after;
    for (int slot : Chain(f.d())) after.push_back(Bytes(f.rec(slot).pBits, f.rec(slot).nBitsSize));
    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole pixel buffers.
    EXPECT_TRUE(after == before);
}
