// The layers panel and the status bar follow the active document: after an open (with another picture
// open), a size change, undo, redo, switching windows and closing every window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "document/dorndoc.h"
#include "panels/dlg_size.h"
#include "panels/layer_history_panel.h"
#include "res/command_ids.h"
#include "shell/childfrm.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

class ActiveState : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        // Files come from the script, as the Open dialog would give them.
        app->m_openDialog = nullptr;
        panel = qobject_cast<CLayerHistoryPanel*>(Frame().m_pLayerPanel.data());
        ASSERT_NE(panel, nullptr);
        if (!panel->isVisible()) CLayerHistoryPanel::Toggle(Frame());
        panel->resize(260, 400);  // five rows
    }
    CDornDoc* NewPicture(const char16_t* name) {
        Frame().Values().m_strNewName = name;
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        return docs.empty() ? nullptr : docs.back();
    }
    // The layers the panel's rows show once its queued refresh has run.
    int PanelRows() {
        QCoreApplication::sendPostedEvents(panel, QEvent::MetaCall);
        int n = 0;
        for (int k = 0; k < CLayerHistoryPanel::kRows; ++k)
            if (panel->RowAt(k).layer != -1 && panel->RowAt(k).frame->isVisible()) ++n;
        return n;
    }
    QString Status() { return Frame().statusBar()->currentMessage(); }
    static QString SizeText(const CDornDoc& d) {
        return QStringLiteral("  %1x%2x%3 ")
            .arg(d.m_Layers.nWidth)
            .arg(d.m_Layers.nHeight)
            .arg(d.m_Layers.nBpp);
    }
    // A three-layer native file, written through a picture of its own that is closed again.
    QString WriteThreeLayerFile() {
        CDornDoc* d = NewPicture(u"세겹");
        if (!d) return {};
        Frame().SendCommand(ID_LAYER_ADD);
        Frame().SendCommand(ID_LAYER_ADD);
        const QString path = paths.startDir + QStringLiteral("/three.qlm");
        ui.saveAnswer = path;
        Frame().SendCommand(ID_FILE_SAVE_AS);
        ui.saveAnswer.clear();
        app->DocTemplate()->CloseDocument(d);
        FlushDeletes();
        return path;
    }

    CLayerHistoryPanel* panel = nullptr;
};

}  // namespace

TEST_F(ActiveState, OpenWithAnotherPictureOpenShowsTheOpenedDocument) {
    const QString file = WriteThreeLayerFile();
    ASSERT_FALSE(file.isEmpty());
    CDornDoc* first = NewPicture(u"먼저");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PanelRows(), 1);
    EXPECT_EQ(Status(), SizeText(*first));
    ui.openFiles = {file};
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_OPEN));
    ASSERT_EQ(app->DocTemplate()->Documents().size(), 2u);
    CDornDoc* opened = app->DocTemplate()->Documents().back();
    ASSERT_EQ(Frame().GetActiveDoc(), opened);
    EXPECT_EQ(PanelRows(), 3);
    EXPECT_EQ(Status(), SizeText(*opened));
    // Back to the first window: its one layer and its size.
    Frame().ActivateChild(app->DocTemplate()->FramesOf(first).front());
    EXPECT_EQ(PanelRows(), 1);
    EXPECT_EQ(Status(), SizeText(*first));
}

TEST_F(ActiveState, SizeChangeUndoRedoAndClosingUpdateTheStatusAndPanel) {
    CDornDoc* doc = NewPicture(u"그림");
    ASSERT_NE(doc, nullptr);
    const int w = doc->m_Layers.nWidth, h = doc->m_Layers.nHeight;
    ASSERT_NE(w, h);
    EXPECT_EQ(PanelRows(), 1);
    ASSERT_TRUE(Frame().SendCommand(ID_CANVAS_ROTATE_90CW));
    ASSERT_EQ(doc->m_Layers.nWidth, h);
    EXPECT_EQ(Status(), SizeText(*doc));
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    ASSERT_EQ(doc->m_Layers.nWidth, w);
    EXPECT_EQ(Status(), SizeText(*doc));
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_REDO));
    ASSERT_EQ(doc->m_Layers.nWidth, h);
    EXPECT_EQ(Status(), SizeText(*doc));
    // The image size dialog halves the picture.
    ui.onModal = [](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_ImageSize*>(&dialog);
        ASSERT_NE(d, nullptr);
        d->Edit(IDC_SIZE_WIDTH_PCT)->setText(QStringLiteral("50"));
        d->Button(IDC_IMAGE_SIZE_OK)->click();
    };
    ASSERT_TRUE(Frame().SendCommand(ID_IMAGE_SIZE));
    ui.onModal = nullptr;
    ASSERT_EQ(doc->m_Layers.nWidth, h / 2);
    EXPECT_EQ(Status(), SizeText(*doc));
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    // A layer added and undone: the panel's rows follow.
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_ADD));
    EXPECT_EQ(PanelRows(), 2);
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(PanelRows(), 1);
    // With every window closed (the edits given up) nothing is left to describe.
    ui.answers = {kIdNo};
    ASSERT_TRUE(Frame().SendCommand(ID_WINDOW_CLOSE_ALL));
    FlushDeletes();
    ASSERT_TRUE(app->DocTemplate()->Documents().empty());
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(PanelRows(), 0);
    EXPECT_EQ(panel->SizeLabel()->text(), QString());
    EXPECT_EQ(panel->BitsLabel()->text(), QString());
}
