// The picture dialogs: filters from the file-type table, the name rewriting, the Open dialog's preview
// trigger and the Save dialog, driven offscreen through their own widgets.
#include "shell/file_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "document/dorndoc.h"
#include "document/file_types.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Checks the plain helpers first, with tables of inputs and results, and then drives the real Open
// and Save dialogs by key presses. The dialog tests share helpers that pick a type row and type a
// name as a user would, so the dialogs' own signals fire. No test waits in a modal loop: the Save
// function takes a runner that works the dialog and returns its result, and the Open command
// reaches the fixture's modal hook. The last test follows the chosen files through to opened
// documents.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Empty parts are kept, so the closing NULs of the filter stay visible in the list.
QStringList SplitNulFilter(const std::u16string& filter) {
    return QString::fromStdU16String(filter).split(QChar(u'\0'));
}

QComboBox* TypeBox(QFileDialog& d) {
    // The name is the one Qt's own file dialog gives its type box. The result is null if the
    // dialog has no such child.
    return d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Picks a row of the type box as a user does, with the keyboard (every step activates its row).
void PickType(QFileDialog& d, int row) {
    // The row must exist in the box, because the loops below end when that row is reached and not
    // before.
    QComboBox* box = TypeBox(d);
    ASSERT_NE(box, nullptr);
    while (box->currentIndex() < row) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > row) QTest::keyClick(box, Qt::Key_Up);
    ASSERT_EQ(box->currentIndex(), row);
}

// Types over the whole name box, which has the focus as when a person types.
void TypeName(QLineEdit* box, const QString& text) {
    // Offscreen, the window is made active by hand so that the name box can really hold the focus.
    QApplication::setActiveWindow(box->window());
    box->setFocus();
    // With everything selected the first key replaces the old name; otherwise the text would be
    // added to it.
    box->selectAll();
    QTest::keyClicks(box, text);
}

}  // namespace

TEST(FileDialogTable, FiltersAndLookups) {
    const QStringList open = SplitNulFilter(BuildFileFilter(true));
    // Eight pairs, then the closing NUL (two empty parts after the last pattern list).
    ASSERT_EQ(open.size(), 18);
    // Names stand at even places and their patterns at odd ones, so row n starts at 2 * n.
    EXPECT_EQ(open.mid(0, 4), (QStringList{"JPG", "*.jpg;*.jpeg", "BMP", "*.bmp"}));
    EXPECT_EQ(open[8], QStringLiteral("PCX"));
    EXPECT_EQ(open[12], QStringLiteral("PSD"));
    EXPECT_EQ(open[14], Q("모든그림형식"));
    EXPECT_EQ(open[15], QStringLiteral("*.bmp;*.gif;*.jpg;*.tif;*.pcx;*.qlm;*.psd"));
    EXPECT_EQ(open.mid(16), (QStringList{"", ""}));
    const QStringList save = SplitNulFilter(BuildFileFilter(false));
    // Six pairs and two empty parts, 6 * 2 + 2 = 14. PCX and PSD are missing here because they can
    // be opened but not saved.
    ASSERT_EQ(save.size(), 14);
    QStringList saveNames;
    // Steps over the patterns and stops at 12, before the two empty closing parts.
    for (int i = 0; i < 12; i += 2) saveNames.push_back(save[i]);
    EXPECT_EQ(saveNames, (QStringList{"JPG", "BMP", "GIF", "TIF", "QLM", Q("모든그림형식")}));
    // The same rows in Qt's form: patterns in brackets, separated by spaces and not by semicolons.
    EXPECT_EQ(BuildNameFilters(false),
              (QStringList{"JPG (*.jpg *.jpeg)", "BMP (*.bmp)", "GIF (*.gif)", "TIF (*.tif *.tiff)",
                           "QLM (*.qlm)", Q("모든그림형식 (*.bmp *.gif *.jpg *.tif *.pcx *.qlm *.psd)")}));
    EXPECT_EQ(BuildNameFilters(true).size(), 8);

    struct IndexCase {
        int index;
        bool openRows;
        int code;
    };
    // Rows count from 0 and the two lists differ. Row 4 is QLM (code 5) when saving but PCX (code
    // 4) when opening. A row outside its list gives -1.
    const IndexCase indexes[] = {{0, false, 0}, {1, false, 1}, {2, false, 2},  {3, false, 3},
                                 {4, false, 5}, {5, false, 8}, {6, false, -1}, {-1, false, -1},
                                 {4, true, 4},  {6, true, 7},  {7, true, 8},   {8, true, -1}};
    for (const IndexCase& c : indexes)
        EXPECT_EQ(FileTypeFromFilterIndex(c.index, c.openRows), c.code) << c.index << " " << c.openRows;

    // Code 6 has no row in either list, and its pattern is empty.
    EXPECT_EQ(GetFileTypePattern(6), u"");
    EXPECT_EQ(GetFileTypePattern(3), u"*.tif;*.tiff");
    // The last two codes lie outside the table and must be refused as well.
    for (int code : {4, 6, 7, 9, -1}) EXPECT_FALSE(CanSaveFileType(code)) << code;
    for (int code : {0, 1, 2, 3, 5, 8}) EXPECT_TRUE(CanSaveFileType(code)) << code;

    // These indexes count from 1, unlike the rows above: "tif" gives 4 although its save row is 3.
    // Case doesn't matter, and a name that is not in the save list gives -1.
    const std::pair<std::u16string_view, int> names[] = {
        {u"jpg", 1},          {u"JPG", 1},  {u"Bmp", 2},  {u"tif", 4},   {u"qlm", 5},
        {u"모든그림형식", 6}, {u"pcx", -1}, {u"psd", -1}, {u"jpeg", -1}, {u"", -1}};
    for (const auto& [name, index] : names)
        EXPECT_EQ(FilterIndexFromTypeName(name), index)
            << QString::fromStdU16String(std::u16string(name)).toStdString();
}

TEST(FileDialogNames, SuggestedNameAndTypeRewrite) {
    // The last dot of the file name decides, never a dot in a folder: "/srv/a.b/c.d/그림.qlm"
    // changes at the end alone. A dot that begins the name starts no extension, so ".hidden" gets
    // ".jpg" added. An empty name stays empty.
    const std::pair<const char*, const char*> suggested[] = {
        {"photo.old.bmp", "photo.old.jpg"},
        {"", ""},
        {".hidden", ".hidden.jpg"},
        {"noext", "noext.jpg"},
        {"PHOTO.BMP", "PHOTO.jpg"},
        {"x.jpg", "x.jpg"},
        {"/home/j.doe/x.bmp", "/home/j.doe/x.jpg"},
        {"/home/j.doe/noext", "/home/j.doe/noext.jpg"},
        {"/srv/a.b/c.d/그림.qlm", "/srv/a.b/c.d/그림.jpg"},
    };
    for (const auto& [in, out] : suggested) EXPECT_EQ(SuggestedSaveName(Q(in)), Q(out)) << in;

    struct Rewrite {
        const char* box;
        const char* type;
        const char* result;
    };
    // The type's name becomes the extension exactly as written, in capitals or even in Korean. A
    // name without an extension gets one, and an empty box is left empty.
    const Rewrite rewrites[] = {
        {"photo.jpg", "BMP", "photo.BMP"},
        {"photo.jpg", "모든그림형식", "photo.모든그림형식"},
        {"noext", "BMP", "noext.BMP"},
        {".x", "BMP", ".x.BMP"},
        {"photo.old.jpg", "GIF", "photo.old.GIF"},
        {"/home/j.doe/p.jpg", "TIF", "/home/j.doe/p.TIF"},
        {"", "BMP", ""},
    };
    for (const Rewrite& r : rewrites) EXPECT_EQ(NameForFileType(Q(r.box), Q(r.type)), Q(r.result)) << r.box;

    // The kind comes from the extension of the file name, in any case. A folder named "a.qlm"
    // doesn't count, nor does a bare "psd" without a dot.
    const std::pair<const char*, PreviewKind> kinds[] = {{"/a/b.qlm", PreviewKind::Native},
                                                         {"/a/B.PSD", PreviewKind::Psd},
                                                         {"/a/b.jpg", PreviewKind::None},
                                                         {"/a.qlm/b", PreviewKind::None},
                                                         {"psd", PreviewKind::None}};
    for (const auto& [path, kind] : kinds) EXPECT_EQ(PreviewKindOf(Q(path)), kind) << path;
}

TEST(FileDialogOpen, PreviewReportsNativeAndPsdFilesOnceEach) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto file = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    // Empty files are enough, since the hook is given a path and a kind and reads no picture.
    for (const char* name : {"a.psd", "b.jpg", "c.qlm", "d.qlm"}) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Dlg_QlmFile dlg;
    dlg.setDirectory(dir.path());
    std::vector<std::pair<QString, PreviewKind>> shown;
    // The hook is set before any selection is sent, so it records every report from the first.
    dlg.m_previewHook = [&](QFileDialog&, const QString& path, PreviewKind kind) {
        shown.emplace_back(path, kind);
    };
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), Q("창의 출현, QLM 미리보기창은 [환경설정] 에서 조정"));
    EXPECT_EQ(dlg.labelText(QFileDialog::Accept), Q("열기"));
    EXPECT_EQ(dlg.selectedNameFilter(), Q("모든그림형식"));  // the type box shows type names
    EXPECT_EQ(dlg.fileMode(), QFileDialog::ExistingFiles);
    // The list's current item as the user walks it.
    for (const char* name : {"a.psd", "a.psd", "b.jpg", "a.psd", "c.qlm"})
        emit dlg.currentChanged(file(name));
    // A type change: the next selection shows nothing, the one after it does.
    PickType(dlg, 3);
    // This first selection after the type change is swallowed, and the same file is reported on
    // the next line.
    emit dlg.currentChanged(file("d.qlm"));
    emit dlg.currentChanged(file("d.qlm"));
    emit dlg.currentChanged(QString());  // a folder change
    // The second "a.psd" in a row is dropped. The third is reported again, because "b.jpg" came
    // between them even though it shows nothing itself. The empty path at the end adds no entry.
    const std::vector<std::pair<QString, PreviewKind>> expected = {{file("a.psd"), PreviewKind::Psd},
                                                                   {file("a.psd"), PreviewKind::Psd},
                                                                   {file("c.qlm"), PreviewKind::Native},
                                                                   {file("d.qlm"), PreviewKind::Native}};
    EXPECT_EQ(shown, expected);
    dlg.reject();
}

TEST(FileDialogOpen, TypeChangeRewritesTheNameBox) {
    Dlg_QlmFile dlg;
    dlg.show();
    QLineEdit* box = dlg.NameBox();
    ASSERT_NE(box, nullptr);
    box->setText(QStringLiteral("photo.jpg"));
    PickType(dlg, 1);
    // Row 1 of the open list is BMP, so its name replaces "jpg" at once, before the dialog is
    // accepted.
    EXPECT_EQ(box->text(), QStringLiteral("photo.BMP"));
    PickType(dlg, 7);
    EXPECT_EQ(box->text(), Q("photo.모든그림형식"));
    // Several quoted names have no single extension to change, so a new type must leave the box as
    // it is.
    box->setText(QStringLiteral("\"a.jpg\" \"b.jpg\""));
    PickType(dlg, 2);
    EXPECT_EQ(box->text(), QStringLiteral("\"a.jpg\" \"b.jpg\""));
    dlg.reject();
}

TEST(FileDialogSave, DrivenDialogGivesPathAndType) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* suggested;  // under the folder
        int row;                // save row the user picks, -1 none
        const char* typed;      // typed over the name box, or null
        const char* chosen;     // file name chosen
        int type;
    };
    // The row is picked before the name is typed. In the third case row 4 is QLM and "pic" has no
    // extension, so accepting adds ".qlm". In the last case nothing is typed, and the type name
    // itself ends up as the extension.
    const Case cases[] = {
        {"kept suggestion", "photo.old.bmp", -1, nullptr, "photo.old.jpg", kFileJpeg},
        {"type picked", "photo.old.bmp", 1, nullptr, "photo.old.BMP", kFileBmp},
        {"name typed without extension", "x.bmp", 4, "pic", "pic.qlm", kFileNative},
        {"all types keeps the typed name", "x.bmp", 5, "pic.gif", "pic.gif", kFileAllPictures},
        {"all types as the extension", "x.bmp", 5, nullptr, "x.모든그림형식", kFileAllPictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name goes in as the current path and comes back as the chosen one.
        QString name = dir.filePath(Q(c.suggested));
        int type = -1;
        QString startBox, startType, title;
        // The runner stands where the modal loop would be. It works the dialog to its end and
        // hands back the result.
        const bool ok = AskSaveImagePath(nullptr, name, &type, QString(), [&](QDialog& d) {
            // The cast relies on AskSaveImagePath passing its own dialog class to the runner.
            auto& dlg = static_cast<CDlg_PXFile&>(d);
            dlg.show();
            title = dlg.windowTitle();
            startBox = dlg.NameBox()->text();
            startType = TypeBox(dlg)->currentText();
            // Picking a type rewrites the name box, so it comes first and leaves the typed name
            // untouched.
            if (c.row >= 0) PickType(dlg, c.row);
            if (c.typed) TypeName(dlg.NameBox(), Q(c.typed));
            QTest::keyClick(dlg.NameBox(), Qt::Key_Return);
            return dlg.result();
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(title, Q("이미지 저장"));
        EXPECT_EQ(startBox, SuggestedSaveName(Q(c.suggested)));
        // The box starts on JPG whatever extension the given name had, in line with the suggested
        // name.
        EXPECT_EQ(startType, QStringLiteral("JPG"));
        EXPECT_EQ(name, dir.filePath(Q(c.chosen)));
        EXPECT_EQ(type, c.type);
    }
    // Cancel: nothing chosen, the name is the suggestion.
    QString name = QStringLiteral("/home/j.doe/x.bmp");
    int type = -1;
    // Escape gives false and leaves type at -1, yet name has already been changed to the
    // suggestion.
    EXPECT_FALSE(AskSaveImagePath(nullptr, name, &type, QString(), [](QDialog& d) {
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    }));
    EXPECT_EQ(name, QStringLiteral("/home/j.doe/x.jpg"));
    EXPECT_EQ(type, -1);
    // A runner that never shows the dialog chooses nothing, whatever it answers.
    name = QString();
    // The answer 1 would mean accepted, but no file was chosen in the dialog, so the result must
    // still be false.
    EXPECT_FALSE(AskSaveImagePath(nullptr, name, &type, dir.path(), [](QDialog&) { return 1; }));
    EXPECT_TRUE(name.isEmpty());
}

class FileDialogCommands : public AppFixture {};

TEST_F(FileDialogCommands, OpenCommandOpensEveryChosenFile) {
    ASSERT_TRUE(Start());
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString fixtures = QStringLiteral(QUILL_FIXTURES "/bmp/");
    // The pictures are copied to a folder of their own, so the names typed later are found in the
    // starting folder.
    ASSERT_TRUE(QFile::copy(fixtures + "im_24bit.bmp", pictures.filePath("a.bmp")));
    ASSERT_TRUE(QFile::copy(fixtures + "im_4bit.bmp", pictures.filePath("b.bmp")));
    // As at the first start: the dialog starts in the samples folder once.
    Frame().m_strSamplesDir = pictures.path();
    QString folder, title;
    // Called when the command runs its dialog. It records what the user would see and then accepts
    // two files.
    ui.onModal = [&](QDialog& d) {
        auto* dlg = qobject_cast<Dlg_QlmFile*>(&d);
        // A fatal check inside the hook leaves the hook alone; the test itself goes on after it.
        ASSERT_NE(dlg, nullptr);
        dlg->show();
        folder = dlg->directory().absolutePath();
        title = dlg->windowTitle();
        // Quoted names separated by a space are how the name box takes several files at once.
        TypeName(dlg->NameBox(), QStringLiteral("\"a.bmp\" \"b.bmp\""));
        QTest::keyClick(dlg->NameBox(), Qt::Key_Return);
    };
    EXPECT_TRUE(Frame().SendCommand(ID_FILE_OPEN));
    EXPECT_EQ(folder, QDir(pictures.path()).absolutePath());
    EXPECT_EQ(title, Q("창의 출현, QLM 미리보기창은 [환경설정] 에서 조정"));
    // The folder is cleared once used, so a later Open doesn't start there again.
    EXPECT_TRUE(Frame().m_strSamplesDir.isEmpty());
    const std::vector<CDornDoc*> docs = app->DocTemplate()->Documents();
    ASSERT_EQ(docs.size(), 2u);
    QStringList titles;
    for (CDornDoc* doc : docs) {
        titles.push_back(app->DocTemplate()->Title(doc));
        EXPECT_GT(doc->m_Layers.nWidth, 0);
    }
    // Sorted because the order in which the files were opened is not part of the check.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"a.bmp", "b.bmp"}));

    // Cancel opens nothing more.
    ui.onModal = [](QDialog& d) {
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    // True means that the command was handled, not that a file was chosen, so a cancelled dialog
    // gives it too.
    EXPECT_TRUE(Frame().SendCommand(ID_FILE_OPEN));
    EXPECT_EQ(app->DocTemplate()->Documents().size(), 2u);
}
