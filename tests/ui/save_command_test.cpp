// The Save command of the menu: a save that fails tells the user which file and why, and the document
// stays modified with its old file untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "document/dorndoc.h"
#include "platform/core/file_writer.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// Runs the Save command against a writer made to fail and then against a folder that is gone,
// checking the message box, the modified flag and the bytes on disk. The failure hook is shared by
// the whole process, so the test clears it after use and TearDown clears it again in case an
// assertion ended the test early.
class SaveCommand : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
    }
    void TearDown() override {
        SafeFileWriter::FailureHook() = nullptr;
        AppFixture::TearDown();
    }
    // Returns the last document only if the list grew by exactly one; otherwise null, which the
    // test asserts against.
    CDornDoc* NewPicture() {
        const std::size_t before = app->DocTemplate()->Documents().size();
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        return docs.size() == before + 1 ? docs.back() : nullptr;
    }
};

// A file that cannot be opened gives an empty result, which the comparison with the old bytes
// would catch.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(SaveCommand, AFailedSaveShowsTheFileAndTheReason) {
    CDornDoc* doc = NewPicture();
    ASSERT_NE(doc, nullptr);
    // The process id in the name keeps test processes running side by side out of each other's
    // folder.
    const QString folder =
        QDir::tempPath() + QStringLiteral("/quill_save_cmd_%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string path = (folder + QStringLiteral("/kept.bmp")).toStdString();
    { std::ofstream(path, std::ios::binary) << "old bytes"; }
    doc->SetPathName(std::u16string(path.begin(), path.end()), false);
    doc->SetModifiedFlag(true);
    ui.boxes.clear();
    // The hook's false makes the write fail, and the message must then carry the text for a full
    // disk.
    SafeFileWriter::FailureHook() = [](std::uint64_t) { return false; };
    Frame().SendCommand(ID_FILE_SAVE);
    SafeFileWriter::FailureHook() = nullptr;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("파일을 저장하지 못했습니다.\n") +
                                    QString::fromStdString(path) + QStringLiteral("\n") +
                                    QString::fromStdString(FileErrorText(ENOSPC)));
    EXPECT_TRUE(doc->IsModified());
    const std::vector<char> old = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
    EXPECT_EQ(FileBytes(path), old);
    // Hidden entries are counted too, so a partly written temporary file left beside kept.bmp
    // would make this 2.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

    // A folder that vanished.
    ui.boxes.clear();
    QDir(folder).removeRecursively();
    // The hook is already cleared, so this failure comes from the missing folder alone, and the
    // reason changes to the ENOENT text.
    Frame().SendCommand(ID_FILE_SAVE);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.endsWith(QString::fromStdString(FileErrorText(ENOENT))));
    EXPECT_TRUE(doc->IsModified());
}
