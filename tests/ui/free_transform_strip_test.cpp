// The free-transform strip: its layout, zoom 1.0 when shown, Cancel giving back the bytes the mode
// found, OK committing once; and the strip made hidden at start-up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "document/dorndoc.h"
#include "panels/dlg_free_transform.h"
#include "panels/dlg_rotate_angle.h"
#include "res/command_ids.h"
#include "tests/document/command_fixture.h"
#include "tests/ui/app_fixture.h"

namespace {

struct FreeStripFixture : ::testing::Test {
    CmdFixture f{40, 30};
    std::unique_ptr<CDlg_FreeTransform> strip;
    void SetUp() override {
        f.host.onClearViewSelection = [this] { f.d().ClearSelectionState(); };
        f.FillDistinct(0);
        f.Commit();
        strip = std::make_unique<CDlg_FreeTransform>(nullptr);
        strip->m_activeDoc = [this] { return &f.d(); };
    }
    // The distort mode with corner 2 dragged in and released.
    void DragCornerIn() {
        f.d().OnFreeTransformDistort();
        f.d().m_nTransformHandle = 2;
        f.d().DragTransformCorner(30, 22);
        f.d().m_pTransformQuad[2] = PointI{30, 22};
        f.d().ApplyFreeTransformDistort(0);
    }
};

TEST_F(FreeStripFixture, LayoutFollowsItsTable) {
    EXPECT_EQ(strip->size(), QSize(280, 35));
    EXPECT_EQ(strip->property("quillTemplateId").toInt(), IDD_FREE_TRANSFORM);
    QAbstractButton* ok = strip->Button(IDC_FREE_TRANSFORM_OK);
    QAbstractButton* cancel = strip->Button(IDC_FREE_TRANSFORM_CANCEL);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(130, 3, 50, 20));
    EXPECT_EQ(cancel->geometry(), QRect(190, 3, 50, 20));
    EXPECT_EQ(ok->text(), QString::fromUtf8("확인"));
    EXPECT_EQ(cancel->text(), QString::fromUtf8("취소"));
    EXPECT_EQ(strip->Title(), QString::fromUtf8("자유변형"));
    strip->SetTitle(QString::fromUtf8("자유변형(원근)"));
    EXPECT_EQ(strip->Title(), QString::fromUtf8("자유변형(원근)"));
}

TEST_F(FreeStripFixture, ShowingItPutsTheDocumentAtZoomOne) {
    f.d().m_fZoom = 2.0f;
    strip->ShowAtPopup();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(f.d().m_fZoom, 1.0f);
}

TEST_F(FreeStripFixture, CancelGivesBackTheBytesAndEndsTheMode) {
    const DocPicture before = PictureOf(f.d());
    const int pos = f.d().m_nUndoPos;
    strip->ShowAtPopup();
    DragCornerIn();
    ASSERT_NE(PictureOf(f.d()), before);
    strip->Button(IDC_FREE_TRANSFORM_CANCEL)->click();
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(FreeStripFixture, OkCommitsOnceAndEndsTheMode) {
    const int pos = f.d().m_nUndoPos;
    strip->ShowAtPopup();
    DragCornerIn();
    const DocPicture preview = PictureOf(f.d());
    strip->Button(IDC_FREE_TRANSFORM_OK)->click();
    EXPECT_EQ(f.d().m_nUndoPos, pos + 2);
    EXPECT_EQ(RecordName(f.d(), pos + 2), "자유변형_왜곡");
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    EXPECT_FALSE(strip->isVisible());
    // A second OK with no mode on records nothing.
    strip->Button(IDC_FREE_TRANSFORM_OK)->click();
    EXPECT_EQ(f.d().m_nUndoPos, pos + 2);
    (void)preview;
}

TEST_F(FreeStripFixture, ARefusedCommitKeepsTheStripOpen) {
    strip->ShowAtPopup();
    DragCornerIn();
    f.d().m_fZoom = 2.0f;
    const int pos = f.d().m_nUndoPos;
    strip->Button(IDC_FREE_TRANSFORM_OK)->click();
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(f.host.values.m_nCurTool, ID_FREE_TRANSFORM_DISTORT);
}

// ---- the rotation dial ---------------------------------------------------------------------------------

TEST(RotateDial, DialPointsAndNeedleEnds) {
    struct Dial {
        int x, y, angle;
    };
    for (const Dial c : {Dial{100, 40, 0}, Dial{50, 10, 89}, Dial{0, 40, 179}, Dial{50, 70, 270}})
        EXPECT_EQ(CDlg_RotateAngle::DialAngle(c.x, c.y), c.angle) << c.x << "," << c.y;
    struct Needle {
        double a;
        PointI end;
    };
    for (const Needle c : {Needle{0, {75, 40}}, Needle{90, {50, 15}}, Needle{180, {25, 39}},
                           Needle{270, {49, 64}}, Needle{-90, {49, 64}}})
        EXPECT_EQ(CDlg_RotateAngle::NeedlePoint(c.a), c.end) << c.a;
}

struct RotateStripFixture : FreeStripFixture {
    std::unique_ptr<CDlg_RotateAngle> dial;
    void SetUp() override {
        FreeStripFixture::SetUp();
        dial = std::make_unique<CDlg_RotateAngle>(nullptr);
        dial->m_activeDoc = [this] { return &f.d(); };
    }
    void Type(const char* text) {
        dial->Edit()->setText(QString::fromUtf8(text));
        dial->OnAngleChanged();
    }
};

TEST_F(RotateStripFixture, TheAngleBoxKeepsWithinItsLimitsAndTheSpinWraps) {
    EXPECT_EQ(dial->AngleText(), QStringLiteral("0.0"));
    EXPECT_EQ(dial->ptNeedle, (PointI{75, 40}));
    Type("400");
    EXPECT_EQ(dial->fAngle, 359.0f);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("359"));
    Type("-500");
    EXPECT_EQ(dial->fAngle, -359.0f);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("-359"));
    Type("abc");
    EXPECT_EQ(dial->fAngle, 0.0f);
    Type("359");
    dial->OnSpin(true);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("0.0"));
    EXPECT_EQ(dial->fAngle, 0.0f);
    dial->OnSpin(false);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("359.0"));
    EXPECT_EQ(dial->fAngle, 359.0f);
    dial->OnSpin(false);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("358.0"));
}

TEST_F(RotateStripFixture, AClickOffTheDialChangesNothingAndADialDragTurnsOnRelease) {
    const DocPicture before = PictureOf(f.d());
    f.d().OnRotateTool();
    dial->DialPress(200, 100);
    dial->DialRelease();
    EXPECT_FALSE(dial->bDialDrag);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("0.0"));
    EXPECT_EQ(PictureOf(f.d()), before);

    dial->DialPress(70, 40);
    EXPECT_TRUE(dial->bDialDrag);
    dial->DialMove(50, 10);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("89.0"));
    EXPECT_EQ(PictureOf(f.d()), before);
    dial->DialRelease();
    const DocPicture turned = PictureOf(f.d());
    // The same turn made directly on a twin document.
    CmdFixture twin(40, 30);
    twin.host.onClearViewSelection = [&twin] { twin.d().ClearSelectionState(); };
    twin.FillDistinct(0);
    twin.Commit();
    twin.d().OnRotateTool();
    twin.d().PreviewRotation(-1, -1, 89.0);
    twin.d().CommitRotation(0);
    EXPECT_EQ(turned, PictureOf(twin.d()));
    EXPECT_NE(turned, before);

    dial->OnCancel();
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
}

TEST_F(RotateStripFixture, OkRecordsTheTurn) {
    const int pos = f.d().m_nUndoPos;
    f.d().OnRotateTool();
    dial->DialPress(70, 40);
    dial->DialMove(50, 10);
    dial->DialRelease();
    dial->OnOk();
    EXPECT_EQ(f.d().m_nUndoPos, pos + 1);
    EXPECT_EQ(RecordName(f.d(), pos + 1), "자유회전");
    EXPECT_FALSE(dial->isVisible());
}

class FreeStripAtStartUp : public AppFixture {};

TEST_F(FreeStripAtStartUp, TheFrameMakesItHiddenOnce) {
    ASSERT_TRUE(Start());
    auto* s = qobject_cast<CDlg_FreeTransform*>(Frame().m_pDlgFreeTransform.data());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->Title(), QString::fromUtf8("자유변형"));
    auto* r = qobject_cast<CDlg_RotateAngle*>(Frame().m_pDlgRotateAngle.data());
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->isVisible());
}

}  // namespace
