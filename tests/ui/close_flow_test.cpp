// Closing modified documents: every way of closing asks first, the question names the document's own
// file, and Yes saves a named document where it is, as Save does.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "document/dorndoc.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// A 2 x 2 24-bit bitmap.
QByteArray SmallBmp() {
    const unsigned char bytes[] = {'B', 'M', 0x46, 0, 0,    0, 0, 0, 0,    0,    0x36, 0,    0,    0,    0x28,
                                   0,   0,   0,    2, 0,    0, 0, 2, 0,    0,    0,    1,    0,    0x18, 0,
                                   0,   0,   0,    0, 0x10, 0, 0, 0, 0x13, 0x0b, 0,    0,    0x13, 0x0b, 0,
                                   0,   0,   0,    0, 0,    0, 0, 0, 0,    0,    0,    0xff, 0xff, 0xff, 0xff,
                                   0,   0,   0,    0, 0xff, 0, 0, 0, 0xff, 0xff, 0,    0};
    // The length is passed because the data holds zero bytes; without it the copy would end at the
    // first one.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class CloseFlow : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    CDornDoc* NewPicture(const char16_t* name) {
        Frame().Values().m_strNewName = name;
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        return docs.empty() ? nullptr : docs.back();
    }
    std::size_t OpenCount() const { return app->DocTemplate()->Documents().size(); }
    // Follows the nNext links from the head layer until an index falls outside 0 to kMaxLayers -
    // 1. The bound on n ends the walk if the links form a ring; the result is then kMaxLayers + 1,
    // more than a sound chain can give.
    static int LayerCount(const CDornDoc& doc) {
        int n = 0;
        for (int i = doc.m_nHeadLayer; i >= 0 && i < kMaxLayers && n <= kMaxLayers;
             i = doc.m_Layers.rec[i].nNext)
            ++n;
        return n;
    }
    // A two-layer native document first opened from a bitmap (its picture name stays the bitmap's),
    // saved as `name` and opened again; null when any step failed.
    CDornDoc* OpenNativeMadeFromBitmap(const QString& name, QString* nativePath) {
        const QString bmp = paths.startDir + QStringLiteral("/photo.bmp");
        QFile f(bmp);
        if (!f.open(QIODevice::WriteOnly) || f.write(SmallBmp()) != SmallBmp().size()) return nullptr;
        // Closing flushes the bytes to the file before the program opens it.
        f.close();
        CDornDoc* doc = app->OpenDocumentFile(bmp);
        if (!doc) return nullptr;
        Frame().SendCommand(ID_LAYER_ADD);
        *nativePath = paths.startDir + QLatin1Char('/') + name;
        // The answer has to be in place before the command runs, since the save-as dialog takes
        // its path from it.
        ui.saveAnswer = *nativePath;
        if (!Frame().SendCommand(ID_FILE_SAVE_AS) || !QFile::exists(*nativePath)) return nullptr;
        ui.saveAnswer.clear();
        // Forgets the request just made, so the caller's later check sees only those made while
        // closing.
        ui.saveRequests.clear();
        app->DocTemplate()->CloseDocument(doc);
        FlushDeletes();
        return app->OpenDocumentFile(*nativePath);
    }
};

}  // namespace

TEST_F(CloseFlow, CloseAllAsksAboutEveryModifiedDocument) {
    struct Case {
        const char* name;
        int answer;
        std::size_t left;  // documents still open afterwards
    };
    const Case cases[] = {
        {"Cancel keeps the modified one", kIdCancel, 1},
        {"No closes it unsaved", kIdNo, 0},
        // The save-as dialog is cancelled by the script: nothing saved, so the document stays.
        {"Yes without a save keeps it", kIdYes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Cancel and Yes cases leave a document open, which would upset the next case's count.
        // The boxes are cleared after this, so only questions from the command under test are
        // counted.
        app->DocTemplate()->CloseAllDocuments();
        FlushDeletes();
        ui.boxes.clear();
        CDornDoc* edited = NewPicture(u"고친그림");
        ASSERT_NE(NewPicture(u"새그림"), nullptr);
        ASSERT_NE(edited, nullptr);
        // Only the picture made first is marked, so the command has to look beyond the newest
        // document.
        edited->m_bDocModified = 1;
        ui.answers = {c.answer};
        EXPECT_TRUE(Frame().SendCommand(ID_WINDOW_CLOSE_ALL));
        FlushDeletes();
        ASSERT_EQ(ui.boxes.size(), 1u);  // the clean picture closes without a question
        EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("[고친그림] 파일을 저장하시겠습니까?"));
        EXPECT_EQ(ui.boxes[0].buttons, kMbYesNoCancel);
        EXPECT_EQ(OpenCount(), c.left);
        if (c.left == 1) {
            // The count alone would not tell which of the two pictures stayed.
            EXPECT_EQ(app->DocTemplate()->Documents().front(), edited);
        }
    }
}

TEST_F(CloseFlow, QuestionNamesTheOwnFileAndYesSavesItInPlace) {
    struct Case {
        const char* name;
        int command;
    };
    const Case cases[] = {
        {"close", ID_FILE_CLOSE}, {"close all", ID_WINDOW_CLOSE_ALL}, {"quit", ID_APP_EXIT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString native;
        CDornDoc* doc = OpenNativeMadeFromBitmap(QStringLiteral("work.qlm"), &native);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(LayerCount(*doc), 2);
        // Taken before the third layer is added: the file can outgrow this size only if the close
        // wrote the new layer to the same path.
        const qint64 before = QFileInfo(native).size();
        Frame().SendCommand(ID_LAYER_ADD);
        // Set by hand, so the question does not depend on what adding a layer does to the flag.
        doc->m_bDocModified = 1;
        ui.boxes.clear();
        ui.answers = {kIdYes};
        Frame().SendCommand(c.command);
        FlushDeletes();
        ASSERT_EQ(ui.boxes.size(), 1u);
        // The picture name still comes from photo.bmp, so this text shows that the question uses
        // the name of the file on disk.
        EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("[work.qlm] 파일을 저장하시겠습니까?"));
        // Saved where it is, without the save-as dialog, and closed.
        EXPECT_TRUE(ui.saveRequests.isEmpty()) << ui.saveRequests.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(OpenCount(), 0u);
        // A save that kept the base name but changed the format would leave a file like this
        // beside the native one.
        EXPECT_FALSE(QFile::exists(paths.startDir + QStringLiteral("/work.jpg")));
        EXPECT_GT(QFileInfo(native).size(), before);
        CDornDoc* again = app->OpenDocumentFile(native);
        ASSERT_NE(again, nullptr);
        // Two layers from the helper plus the one added above, read back from disk.
        EXPECT_EQ(LayerCount(*again), 3);
        app->DocTemplate()->CloseAllDocuments();
        FlushDeletes();
        // Quit is the last case because no further pass can follow it. The reopening above still
        // works, as the fixture makes s_leaveEventLoop do nothing and keeps app until TearDown.
        if (c.command == ID_APP_EXIT) break;  // the program has closed
    }
}
