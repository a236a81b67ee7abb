// The free-transform strip: its layout, zoom 1.0 when shown, Cancel giving back the bytes the mode
// found, OK committing once; and the strip made hidden at start-up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "document/dorndoc.h"
#include "panels/dlg_face_trans.h"
#include "panels/dlg_free_transform.h"
#include "panels/dlg_rotate_angle.h"
#include "res/command_ids.h"
#include "shell/strip_host.h"
#include "tests/document/command_fixture.h"
#include "tests/ui/app_fixture.h"

namespace {

// A committed 40 x 30 document with a strip that finds it through the m_activeDoc callback. The
// strip is declared after the document, so it is destroyed first and its callback never outlives
// what it refers to.
struct FreeStripFixture : ::testing::Test {
    CmdFixture f{40, 30};
    std::unique_ptr<CDlg_FreeTransform> strip;
    void SetUp() override {
        // No view is attached here, so the host's request to clear the view selection is passed
        // straight back to the document.
        f.host.onClearViewSelection = [this] { f.d().ClearSelectionState(); };
        f.FillDistinct(0);
        f.Commit();
        strip = std::make_unique<CDlg_FreeTransform>(nullptr);
        strip->m_activeDoc = [this] { return &f.d(); };
    }
    // The distort mode with corner 2 dragged in and released.
    void DragCornerIn() {
        // The steps a mouse drag would take, made by hand: the mode goes on, corner 2 is picked,
        // the drag is previewed, the new point is stored in the quad and the result is applied.
        // The picture differs from here on, but nothing is confirmed until OK or Cancel.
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
    // Zoom starts away from 1.0, so the value checked below must have been set by showing the
    // strip.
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
    // Without a visible change first, the equality after Cancel would prove nothing.
    ASSERT_NE(PictureOf(f.d()), before);
    strip->Button(IDC_FREE_TRANSFORM_CANCEL)->click();
    EXPECT_EQ(PictureOf(f.d()), before);
    // Giving the bytes back must not leave a step in the history either; the position is the one
    // from before the mode began.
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
    // The position was read before the mode began, so the two new records cover the whole session
    // from showing the strip to OK. The last of them carries the distort name.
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
    // Showing the strip had set zoom 1.0; changing it afterwards makes the commit refuse. The undo
    // position is read after the drag, so the check below measures OK alone. A refusal leaves the
    // strip visible and the distort tool current, with the mode still on.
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
    // The dial's centre is (50, 40) and angles grow counter-clockwise from the right. Straight up
    // gives 89 and straight left 179, one short of the exact 90 and 180, and other tests here rely
    // on that 89.
    for (const Dial c : {Dial{100, 40, 0}, Dial{50, 10, 89}, Dial{0, 40, 179}, Dial{50, 70, 270}})
        EXPECT_EQ(CDlg_RotateAngle::DialAngle(c.x, c.y), c.angle) << c.x << "," << c.y;
    struct Needle {
        double a;
        PointI end;
    };
    // The needle is 25 long from the centre (50, 40), so 0 degrees ends at (75, 40). At 180 and
    // 270 the whole-number ends are a pixel off the exact (25, 40) and (50, 65). A negative angle
    // ends where its positive equivalent does: -90 matches 270.
    for (const Needle c : {Needle{0, {75, 40}}, Needle{90, {50, 15}}, Needle{180, {25, 39}},
                           Needle{270, {49, 64}}, Needle{-90, {49, 64}}})
        EXPECT_EQ(CDlg_RotateAngle::NeedlePoint(c.a), c.end) << c.a;
}

// Adds the rotation dial on the same document as the base fixture. The base SetUp has to run
// first, because it fills and commits the picture that the dial will turn.
struct RotateStripFixture : FreeStripFixture {
    std::unique_ptr<CDlg_RotateAngle> dial;
    void SetUp() override {
        FreeStripFixture::SetUp();
        dial = std::make_unique<CDlg_RotateAngle>(nullptr);
        dial->m_activeDoc = [this] { return &f.d(); };
    }
    void Type(const char* text) {
        dial->Edit()->setText(QString::fromUtf8(text));
        // The handler is called directly, so the tests do not depend on which signals the edit
        // sends when its text is set by code.
        dial->OnAngleChanged();
    }
};

TEST_F(RotateStripFixture, TheAngleBoxKeepsWithinItsLimitsAndTheSpinWraps) {
    EXPECT_EQ(dial->AngleText(), QStringLiteral("0.0"));
    EXPECT_EQ(dial->ptNeedle, (PointI{75, 40}));
    // Typed values are limited, not wrapped: 400 becomes 359 and -500 becomes -359, and the box is
    // rewritten to match. Text that is no number counts as 0.
    Type("400");
    EXPECT_EQ(dial->fAngle, 359.0f);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("359"));
    Type("-500");
    EXPECT_EQ(dial->fAngle, -359.0f);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("-359"));
    Type("abc");
    EXPECT_EQ(dial->fAngle, 0.0f);
    Type("359");
    // The spin moves by one degree and wraps: 359 + 1 gives 0.0, and one step down from there
    // gives 359.0. It writes one decimal, while the limiting above writes a bare 359.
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
    // This point is far outside the dial, so no drag starts. The release that follows must then
    // turn nothing, even though the rotate tool is on.
    dial->DialPress(200, 100);
    dial->DialRelease();
    EXPECT_FALSE(dial->bDialDrag);
    EXPECT_EQ(dial->AngleText(), QStringLiteral("0.0"));
    EXPECT_EQ(PictureOf(f.d()), before);

    dial->DialPress(70, 40);
    EXPECT_TRUE(dial->bDialDrag);
    // Moving only updates the angle, here to 89.0 for the point straight above the centre. The
    // pixels must stay as they were until the release.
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
    // The twin has the same size and fill, and is turned by the 89.0 that the drag showed.
    // Comparing the two pictures tests the dial's path to the document without storing expected
    // bytes.
    twin.d().PreviewRotation(-1, -1, 89.0);
    twin.d().CommitRotation(0);
    EXPECT_EQ(turned, PictureOf(twin.d()));
    EXPECT_NE(turned, before);

    // Cancel must undo a turn that a release has already put into the picture, not just a drag in
    // progress.
    dial->OnCancel();
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
}

TEST_F(RotateStripFixture, TheDialAtNinetyShowsTheNeedleUpAndThePieBelowIt) {
    Type("90");
    EXPECT_EQ(dial->ptNeedle, (PointI{50, 15}));
    // Grabbing renders the widget without it being shown on a screen. The saved picture is for
    // looking at; the checks below read the pixels in memory. Masking with 0xFFFFFF drops the
    // alpha byte so that only the colours are compared.
    const QImage shot = dial->grab().toImage();
    shot.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/rotate_dial_90.png"));
    // The needle's end, outside the pie: the light needle colour over the spoke.
    EXPECT_EQ(shot.pixelColor(50, 18).rgb() & 0xFFFFFF, QColor(200, 200, 200).rgb() & 0xFFFFFF);
    // Inside the pie (between the right and the needle), and outside it on the other side.
    EXPECT_EQ(shot.pixelColor(58, 33).rgb() & 0xFFFFFF, QColor(10, 10, 10).rgb() & 0xFFFFFF);
    // From the centre (50, 40), the point (58, 33) above lies at about 41 degrees, within the 0 to
    // 90 pie. This one is its mirror at about 221 degrees, so it must not have the pie's colour.
    EXPECT_NE(shot.pixelColor(42, 47).rgb() & 0xFFFFFF, QColor(10, 10, 10).rgb() & 0xFFFFFF);
}

TEST_F(RotateStripFixture, OkRecordsTheTurn) {
    const int pos = f.d().m_nUndoPos;
    f.d().OnRotateTool();
    dial->DialPress(70, 40);
    dial->DialMove(50, 10);
    dial->DialRelease();
    dial->OnOk();
    // The whole rotation session adds one record, where the distort session adds two.
    EXPECT_EQ(f.d().m_nUndoPos, pos + 1);
    EXPECT_EQ(RecordName(f.d(), pos + 1), "자유회전");
    EXPECT_FALSE(dial->isVisible());
}

// ---- stretch and squeeze ---------------------------------------------------------------------------------

TEST(FaceTransValues, SpinStepsStayWithinZeroToTen) {
    // A step is 0.1 and the result is held within 0 and 10: 9.95 + 0.1 would be 10.05 and becomes
    // 10.0, while 0.05 - 0.1 becomes 0.0. Unreadable text counts as 0, so one step up gives 0.1.
    EXPECT_EQ(CDlg_FaceTrans::SpinStep(QStringLiteral("9.95"), true), QStringLiteral("10.0"));
    EXPECT_EQ(CDlg_FaceTrans::SpinStep(QStringLiteral("0.05"), false), QStringLiteral("0.0"));
    EXPECT_EQ(CDlg_FaceTrans::SpinStep(QStringLiteral("1.0"), true), QStringLiteral("1.1"));
    EXPECT_EQ(CDlg_FaceTrans::SpinStep(QStringLiteral("abc"), true), QStringLiteral("0.1"));
    EXPECT_EQ(CDlg_FaceTrans::TextAsNumber(QStringLiteral("abc")), 0.0);
}

// A host whose stretch/squeeze values come from the strip, as the shell's do.
class FaceHost : public DialogHost {
  public:
    // Not owned. It stays null until the fixture has built the strip, and the overrides answer 0
    // or an empty text until then, since the document is created earlier.
    CDlg_FaceTrans* strip = nullptr;
    int FaceTransAreaWidth() override { return strip ? strip->nAreaWidth : 0; }
    int FaceTransAreaHeight() override { return strip ? strip->nAreaHeight : 0; }
    std::string FaceTransStrengthText() override { return strip ? strip->StrengthText().toStdString() : ""; }
};

// The document holds a pointer to the host and the strip one to the host's values, so the host is
// declared first and destroyed last.
struct FaceStripFixture : ::testing::Test {
    FaceHost host;
    std::unique_ptr<CDornDoc> doc;
    std::unique_ptr<CDlg_FaceTrans> strip;
    void SetUp() override {
        doc = std::make_unique<CDornDoc>(&host);
        ASSERT_TRUE(doc->CreateBlankImage(40, 30, 24, 0));
        host.onClearViewSelection = [this] { doc->ClearSelectionState(); };
        LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                std::uint8_t* p =
                    r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
                // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so no byte wraps and no
                // two pixels are alike. Any shift made by a warp therefore shows up in a
                // comparison.
                p[0] = static_cast<std::uint8_t>(x * 6), p[1] = static_cast<std::uint8_t>(y * 8), p[2] = 90;
            }
        doc->PushUndo("setup", kUndoPixels, -1);
        strip = std::make_unique<CDlg_FaceTrans>(nullptr, &host.values);
        strip->m_activeDoc = [this] { return doc.get(); };
        // The link must be in place before the tool starts and an apply runs, because the document
        // reads the area size and strength through the host.
        host.strip = strip.get();
        doc->OnStretchTool();
        strip->ShowAtPopup();
        host.Clear();
    }
    void DrawArea(int x1, int y1, int x2, int y2) {
        // Sets the selection edges directly, as if the user had drawn the rectangle. Edges 10, 5,
        // 22, 17 give an area of 12 x 12.
        doc->m_rcSelection[0] = x1, doc->m_rcSelection[1] = y1, doc->m_rcSelection[2] = x2,
        doc->m_rcSelection[3] = y2;
    }
    // Position of the first logged host call that begins with the given text, or -1. Searching
    // backwards from position 0 makes this a prefix test, so logged arguments may follow the name.
    int Index(const std::string& call) {
        for (std::size_t i = 0; i < host.calls.size(); ++i)
            if (host.calls[i].rfind(call, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(FaceStripFixture, StartsWithBothValuesAtOneAndStretch) {
    EXPECT_EQ(strip->StrengthText(), QStringLiteral("1.0"));
    EXPECT_EQ(strip->SecondText(), QStringLiteral("1.0"));
    EXPECT_TRUE(strip->Button(IDC_FACE_STRETCH)->isChecked());
    strip->Button(IDC_FACE_SQUEEZE)->click();
    EXPECT_EQ(host.values.m_nFaceTransMode, 1);
    EXPECT_FALSE(strip->Button(IDC_FACE_STRETCH)->isChecked());
}

TEST_F(FaceStripFixture, OkWithoutAnApplyAddsNoEntry) {
    const int pos = doc->m_nUndoPos;
    strip->OnOk();
    // With nothing applied, OK still ends the tool and hides the strip but leaves the history
    // alone.
    EXPECT_EQ(doc->m_nUndoPos, pos);
    EXPECT_EQ(host.values.m_nCurTool, -1);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(FaceStripFixture, AnApplyDeselectsSwitchesAndWarpsAtTheCentreThenOkRecordsOnce) {
    const DocPicture before = PictureOf(*doc);
    const int pos = doc->m_nUndoPos;
    DrawArea(10, 5, 22, 17);
    strip->OnApply();
    EXPECT_EQ(strip->nAreaWidth, 12);
    EXPECT_EQ(strip->nAreaHeight, 12);
    const int deselect = Index("ClearViewSelection"), tool = Index("SelectTool 3340"),
              warp = Index("BeginWaitCursor");
    // The three checks work as a chain: once the first position is known to be 0 or more, a call
    // that is missing, and so -1, fails the comparison after it.
    EXPECT_GE(deselect, 0);
    EXPECT_GT(tool, deselect);
    EXPECT_GT(warp, tool);
    EXPECT_EQ(strip->bApplied, 1);
    EXPECT_NE(PictureOf(*doc), before);
    // A second apply without a new rectangle warps nothing.
    const DocPicture once = PictureOf(*doc);
    strip->OnApply();
    EXPECT_EQ(PictureOf(*doc), once);
    strip->OnOk();
    EXPECT_EQ(doc->m_nUndoPos, pos + 1);
    EXPECT_EQ(RecordName(*doc, pos + 1), "늘리고쭈구리기");
}

TEST_F(FaceStripFixture, StartImageGivesBackTheBytesFromWhenTheToolStarted) {
    const DocPicture before = PictureOf(*doc);
    DrawArea(10, 5, 22, 17);
    strip->OnApply();
    DrawArea(20, 8, 30, 20);
    strip->OnApply();
    ASSERT_NE(PictureOf(*doc), before);
    // Two areas have been warped by now; the picture must go back to before the first one, not
    // just lose the last. Clearing bApplied marks that there is nothing left to record.
    strip->OnStartImage();
    EXPECT_EQ(PictureOf(*doc), before);
    EXPECT_EQ(strip->bApplied, 0);
}

TEST_F(FaceStripFixture, AnotherToolAfterAnApplyRecordsOneEntry) {
    const int pos = doc->m_nUndoPos;
    DrawArea(10, 5, 22, 17);
    strip->OnApply();
    // What the main frame's SelectTool does with a shown strip.
    strip->ResetToolButtons();
    strip->ShowToolPressed(ID_TOOL_BRUSH);
    EXPECT_EQ(doc->m_nUndoPos, pos + 1);
    EXPECT_EQ(RecordName(*doc, pos + 1), "늘리고쭈구리기");
    EXPECT_FALSE(strip->isVisible());
    // The first tool change recorded the warp and hid the strip, so a second one must add nothing.
    strip->ShowToolPressed(ID_TOOL_LINE);
    EXPECT_EQ(doc->m_nUndoPos, pos + 1);
}

class FreeStripAtStartUp : public AppFixture {};

TEST_F(FreeStripAtStartUp, TheFrameMakesItHiddenOnce) {
    ASSERT_TRUE(Start());
    // The cast gives null if the frame holds no widget or one of another class, so the check below
    // covers both.
    auto* s = qobject_cast<CDlg_FreeTransform*>(Frame().m_pDlgFreeTransform.data());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->Title(), QString::fromUtf8("자유변형"));
    auto* r = qobject_cast<CDlg_RotateAngle*>(Frame().m_pDlgRotateAngle.data());
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->isVisible());
    auto* face = qobject_cast<CDlg_FaceTrans*>(Frame().m_pDlgFaceTrans.data());
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->isVisible());
}

TEST_F(FreeStripAtStartUp, EachStripShowsUnderTheToolBarAtThePopupPoint) {
    ASSERT_TRUE(Start());
    const QRect bar = Frame().ToolBarRect();
    // QRect::bottom() is top + height - 1. A bar 60 high at the top has its bottom at 59, which
    // gives 59 - 20 = 39, a point inside the bar's lower third.
    const int popupY = bar.bottom() - bar.height() / 3;
    Frame().m_values.m_nPopupY = popupY;
    struct Shown {
        int kind;
        QWidget* strip;
        // Offset from the popup height: the free-transform strip sits 10 pixels higher than the
        // other two.
        int dy;
        const char* file;
    };
    for (const Shown c :
         {Shown{kStripFreeTransform, Frame().m_pDlgFreeTransform.data(), -10, "free_transform_strip.png"},
          Shown{kStripRotateAngle, Frame().m_pDlgRotateAngle.data(), 0, "rotate_strip.png"},
          Shown{kStripFaceTrans, Frame().m_pDlgFaceTrans.data(), 0, "face_trans_strip.png"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_NE(c.strip, nullptr);
        ShowStripOf(Frame(), c.kind, true);
        EXPECT_TRUE(c.strip->isVisible());
        EXPECT_TRUE(IsStripShown(Frame(), c.kind));
        // A top-level window's position is in screen coordinates, so the frame's own point has to
        // be mapped before comparing.
        EXPECT_EQ(c.strip->pos(), Frame().mapToGlobal(QPoint(0, popupY + c.dy)));
        const QImage shot = c.strip->grab().toImage();
        EXPECT_EQ(shot.size(), c.strip->size());
        shot.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/") + QString::fromLatin1(c.file));
        ShowStripOf(Frame(), c.kind, false);
        EXPECT_FALSE(c.strip->isVisible());
    }
}

}  // namespace
