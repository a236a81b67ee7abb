// The filter parameter strip: its rows per filter, the method list, typed and slid values, running a
// filter from it, and how the filter menu reaches it through the document and the host.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <climits>
#include <map>
#include <vector>

#include "document/dorndoc.h"
#include "panels/dlg_filter_params.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// Opens the filter strip on a small known picture and follows a value from the edit or slider,
// through the dialog, to the document that runs the filter. The fixture draws a pattern and
// commits it as an undo step; the tests compare the layer's bytes with that state after running,
// comparing and cancelling. Most tests build the dialog directly and click its buttons without
// showing it. The last ones send menu commands and work the dialog inside the fixture's modal
// hook, which also covers the history step.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

class FilterDialog : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // "흐리게" is "ぼかし" in the translation table.
        QByteArray table("\xFF\xFE", 2);
        // One row of the table: the Korean name, "~", the Japanese name, "|" and a line end.
        const QString rows = Q("흐리게~ぼかし|\r\n");
        // The text is added as 16-bit units after the byte order mark FF FE, so its size in bytes
        // is twice its length.
        table.append(reinterpret_cast<const char*>(rows.utf16()), rows.size() * 2);
        // Written before Start, so that the table is there when the program comes up.
        WriteConfigFile(QLatin1String(kKrJpFileName), table);
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        // Key presses need an active window, which is set by hand here.
        QApplication::setActiveWindow(&Frame());
        // Takes the place of the New dialog and answers with a 32 by 24 picture of 24 bits. A row
        // is then 32 * 3 = 96 bytes.
        app->m_newImageDialog = [](CMainFrame& f) {
            FrameValues& v = f.Values();
            v.m_nNewWidth = 32;
            v.m_nNewHeight = 24;
            v.m_nNewBackground = 0;
            v.m_nNewBpp = 24;
            return true;
        };
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        ASSERT_EQ(app->DocTemplate()->Documents().size(), 1u);
        doc = app->DocTemplate()->Documents().back();
        ASSERT_EQ(Frame().GetActiveDoc(), doc);
        // A pattern with edges, so every filter has something to change; then it is the committed state.
        LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
        ASSERT_NE(r.pBits, nullptr);
        // i / 3 counts pixels and makes stripes of 3 dark and 4 light in every 7. i % 3 sets the
        // colour bytes apart, and i / 96 brightens row by row. The cast wraps large sums: 220 + 10
        // + 69 = 299 becomes 43, which adds more edges.
        for (int i = 0; i < r.nBitsSize; ++i)
            r.pBits[i] = static_cast<std::uint8_t>(((i / 3) % 7 < 3 ? 40 : 220) + (i % 3) * 5 + (i / 96) * 3);
        doc->PushUndo("무늬", kUndoPixels, doc->m_nCurLayer);
        // Taken after the push, so start and startPos describe the state that cancel and undo must
        // bring back.
        start = Bytes();
        startPos = doc->m_nUndoPos;
    }
    // A copy, so that a later filter run can't change what was saved.
    std::vector<std::uint8_t> Bytes() const {
        const LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
        return std::vector<std::uint8_t>(r.pBits, r.pBits + r.nBitsSize);
    }
    std::unique_ptr<CDlg_FilterParams> Open(const char* name, const char* method = "") {
        auto d = std::make_unique<CDlg_FilterParams>(&Frame(), doc);
        // Both names are set before OnInitDialog, which lays out the rows from them.
        d->m_strFilterName = Q(name);
        d->m_strMethodName = Q(method);
        d->OnInitDialog();
        return d;
    }
    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        // Each key counts as an edit: "500" passes through 5 and 50 on its way.
        QTest::keyClicks(edit, text);
    }
    // pos must be a valid place in the document's undo list.
    static QString HistoryName(CDornDoc* d, int pos) {
        return QString::fromStdU16String(std::u16string(d->m_Undo[pos].szName));
    }

    CDornDoc* doc = nullptr;
    std::vector<std::uint8_t> start;
    int startPos = 0;
};

}  // namespace

TEST(FilterDialogText, LeadingIntegerReadsAsTheRuntimeDoes) {
    // Leading blanks are skipped, one sign is allowed and reading stops at the first other
    // character. In "- 3" no digit follows the sign, so it gives 0. Values too large for an int
    // stop at its limits and don't wrap.
    const std::pair<const char*, int> cases[] = {
        {"", 0},
        {"abc", 0},
        {"12a", 12},
        {" -5", -5},
        {"+7", 7},
        {"\t42", 42},
        {"- 3", 0},
        {"007", 7},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseLeadingInt(Q(text)), value) << text;
}

TEST(FilterDialogText, NamesResolveToOneKoreanFilter) {
    // A small dictionary from Korean to Japanese; a name that is not in it gives the row of dots.
    const std::map<std::u16string, std::u16string> japanese = {
        {u"흐리게", u"ぼかし"}, {u"유화", u"油絵"}, {u"임계치변환", u"二値化"}};
    auto lookup = [&](std::u16string_view k) {
        const auto it = japanese.find(std::u16string(k));
        return it == japanese.end() ? std::u16string(u"........") : it->second;
    };
    // "욕실효과" has no translation here and still resolves, as a Korean name needs none. The dots
    // would match every untranslated filter if they were compared like a name, so they must give
    // an empty result.
    const std::pair<const char*, const char*> cases[] = {
        {"흐리게", "흐리게"},
        {"욕실효과", "욕실효과"},
        {"임계치변환", "임계치변환"},
        {"ぼかし", "흐리게"},
        {"油絵", "유화"},
        {"二値化", "임계치변환"},
        // The table's mark for a missing row is no name of any filter.
        {"........", ""},
        {"없는필터", ""},
        {"", ""},
    };
    for (const auto& [name, korean] : cases) EXPECT_EQ(ResolveFilterName(name, lookup), korean) << name;
}

TEST_F(FilterDialog, RowsFollowTheFilterTable) {
    struct Case {
        const char* name;
        const char* method;
        int width;
        int shownRows;
        const char* captions[3];  // of the shown rows
        int values[3];
        int frameWidth;
    };
    // The width follows the number of rows: 330 for one, 510 for two and 610 for three. An unused
    // row has the value -1. For "임계치변환" the method decides the caption of its single row.
    const Case cases[] = {
        {"찍어붙이기", "", 610, 3, {"윤곽정도(5‥20)", "선분길이(3‥30)", "색상표현(1‥99)"}, {8, 3, 1}, 452},
        {"빗방울", "", 510, 2, {"크기(0‥99)", "빈도(50‥150)"}, {40, 100, -1}, 310},
        {"흐리게", "", 330, 1, {"흐림(1‥9)"}, {4, -1, -1}, 150},
        {"욕실효과", "", 510, 2, {"조정 1(-49‥49)", "조정 2(-49‥49)"}, {0, 0, -1}, 310},
        {"임계치변환", "절대변환", 330, 1, {"이진임계치(0‥255)"}, {128, -1, -1}, 150},
        {"임계치변환", "FS 디더링", 330, 1, {"농도조절(0‥255)"}, {128, -1, -1}, 150},
        // A Japanese name lays out the rows of the filter it stands for.
        {"ぼかし", "", 330, 1, {"흐림(1‥9)"}, {4, -1, -1}, 150},
    };
    const int editX[3] = {155, 305, 450};
    // Each slider starts where its edit ends: 155 + 30 = 185, and likewise for the other two.
    const int sliderX[3] = {185, 335, 480};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Open(c.name, c.method);
        EXPECT_EQ(d->StripWidth(), c.width);
        EXPECT_EQ(d->size(), QSize(c.width, 50));
        EXPECT_EQ(d->RowFrame()->geometry(), QRect(145, 5, c.frameWidth, 32));
        const int values[3] = {d->Values().p1, d->Values().p2, d->Values().p3};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(values[k], c.values[k]) << k;
            // isHidden tells the rows apart even though the dialog is never shown; isVisible would
            // be false for them all.
            EXPECT_EQ(d->RowEdit(k)->isHidden(), k >= c.shownRows) << k;
            // Unused rows have no caption in the table, so nothing below may read it.
            if (k >= c.shownRows) continue;
            EXPECT_EQ(d->RowCaption(k)->text(), Q(c.captions[k])) << k;
            EXPECT_EQ(d->RowEdit(k)->text(), QString::number(c.values[k])) << k;
            EXPECT_EQ(d->RowSlider(k)->value(), c.values[k]) << k;
            EXPECT_EQ(d->RowEdit(k)->geometry(), QRect(editX[k], 11, 30, 20));
            EXPECT_EQ(d->RowSlider(k)->geometry(), QRect(sliderX[k], 9, 100, 8));
            EXPECT_EQ(d->RowCaption(k)->geometry(), QRect(sliderX[k], 22, 100, 12));
            EXPECT_TRUE(d->RowEdit(k)->isEnabled());
        }
        // Compared as text; two char pointers would compare their addresses.
        const bool threshold = std::string_view(c.name) == "임계치변환";
        EXPECT_EQ(d->MethodCombo()->isEnabled(), threshold);
        EXPECT_EQ(d->MethodCombo()->count(), threshold ? 3 : 0);
    }
    // Tick and page sizes come from each row's range.
    auto rain = Open("빗방울");
    EXPECT_EQ(rain->RowSlider(0)->tickInterval(), 4);  // 99 / 20
    EXPECT_EQ(rain->RowSlider(0)->pageStep(), 10);     // 99 / 10 + 1
    // The range and not the maximum counts: (150 - 50) / 20 = 5.
    EXPECT_EQ(rain->RowSlider(1)->tickInterval(), 5);
    EXPECT_EQ(rain->RowSlider(1)->minimum(), 50);
    EXPECT_EQ(rain->RowSlider(1)->maximum(), 150);
    auto blur = Open("흐리게");
    // The range 1 to 9 gives 8 / 20 = 0, which is raised to 1.
    EXPECT_EQ(blur->RowSlider(0)->tickInterval(), 1);
    // 8 / 10 + 1 = 1.
    EXPECT_EQ(blur->RowSlider(0)->pageStep(), 1);
    // The fixed controls.
    EXPECT_EQ(blur->CloseButton()->text(), Q("닫기"));
    EXPECT_EQ(blur->CloseButton()->geometry(), QRect(5, 2, 34, 17));
    EXPECT_EQ(blur->RunButton()->text(), Q("실행"));
    EXPECT_EQ(blur->RunButton()->geometry(), QRect(70, 2, 60, 17));
    EXPECT_TRUE(blur->RunButton()->isDefault());
    EXPECT_EQ(blur->CompareButton()->text(), Q("⇔"));
    EXPECT_EQ(blur->CompareButton()->toolTip(), Q("시작 영상"));
    EXPECT_EQ(blur->pos(), Frame().PopupToScreen(564, Frame().Values().m_nPopupY));
}

TEST_F(FilterDialog, LensEffectHasNoRowsAndStillRuns) {
    auto d = Open("렌즈효과");
    EXPECT_EQ(d->StripWidth(), 150);
    EXPECT_EQ(d->width(), 150);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(d->RowEdit(k)->isEnabled()) << k;
        EXPECT_FALSE(d->RowSlider(k)->isEnabled()) << k;
        EXPECT_FALSE(d->RowCaption(k)->isEnabled()) << k;
    }
    // Set to a value that no run leaves behind, so the number below can come from this click
    // alone.
    Frame().Values().m_nCurTool = -1;
    d->RunButton()->click();
    // The wrapper ran: it makes its filter the current tool.
    EXPECT_EQ(Frame().Values().m_nCurTool, 3479);
}

TEST_F(FilterDialog, ChoosingOrDitheringRelabelsAndResets) {
    auto d = Open("임계치변환", "FS 디더링");
    QComboBox* combo = d->MethodCombo();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), Q("FS 디더링"));
    EXPECT_EQ(combo->itemText(1), Q("OR 디더링"));
    EXPECT_EQ(combo->itemText(2), Q("절대변환"));
    EXPECT_EQ(combo->currentIndex(), 0);
    // Moves the value away from its default first, so the reset that follows can be seen.
    Type(d->RowEdit(0), QStringLiteral("200"));
    EXPECT_EQ(d->Values().p1, 200);
    // The user's choice in the list (a choice made by code would not notify).
    combo->setCurrentIndex(1);
    // setCurrentIndex doesn't emit activated, so the user's choice is signalled by hand.
    emit combo->activated(1);
    EXPECT_EQ(d->m_strMethodName, Q("OR 디더링"));
    EXPECT_EQ(d->RowCaption(0)->text(), Q("농도조절(0‥255)"));
    // 75 is the starting value of this method, where the other two start at 128. The typed 200 is
    // not carried over.
    EXPECT_EQ(d->Values().p1, 75);
    EXPECT_EQ(d->RowEdit(0)->text(), QStringLiteral("75"));
    EXPECT_EQ(d->RowSlider(0)->value(), 75);
    // The list opens on the opener's method, so rows and method agree.
    auto level = Open("임계치변환", "절대변환");
    EXPECT_EQ(level->MethodCombo()->currentIndex(), 2);
}

TEST_F(FilterDialog, TypedValueIsKeptAndTheDocumentClampsIt) {
    auto d = Open("경계강조");
    // The clamped result further down depends on this maximum.
    ASSERT_EQ(d->RowSlider(0)->maximum(), 99);
    Type(d->RowEdit(0), QStringLiteral("500"));
    EXPECT_EQ(d->Values().p1, 500);
    EXPECT_EQ(d->RowEdit(0)->text(), QStringLiteral("500"));
    // The slider can't leave its range and stops at 99, while the dialog keeps the 500 and does
    // not take the slider's value back.
    EXPECT_EQ(d->RowSlider(0)->value(), 99);
    d->RunButton()->click();
    // The dialog still holds what was typed; the engine got the row's maximum.
    EXPECT_EQ(d->Values().p1, 500);
    EXPECT_EQ(d->RowEdit(0)->text(), QStringLiteral("500"));
    EXPECT_EQ(doc->m_nFilterParam[0], 99);
    const std::vector<std::uint8_t> typed = Bytes();
    EXPECT_NE(typed, start);
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    // Both runs must start from the same bytes, or comparing their results would say nothing.
    ASSERT_EQ(Bytes(), start);
    // Calls the filter directly with 99. Equal bytes show that the dialog's run really used the
    // clamped value and not 500.
    ASSERT_TRUE(doc->ApplyEdgeEnhance(99, 1));
    EXPECT_EQ(Bytes(), typed);
}

TEST_F(FilterDialog, SliderCountsWhenReleasedAndEditsMoveIt) {
    auto d = Open("유화");
    QSlider* s = d->RowSlider(1);
    // Acts as a held mouse button, so the new value counts as part of a drag.
    s->setSliderDown(true);
    s->setValue(20);
    // Dragging changes nothing yet.
    EXPECT_EQ(d->Values().p2, 50);
    s->setSliderDown(false);
    // The release takes over the slider's last position, and the edit follows it.
    EXPECT_EQ(d->Values().p2, 20);
    EXPECT_EQ(d->RowEdit(1)->text(), QStringLiteral("20"));
    // A page step counts at once.
    s->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // One page is 10 here, so 20 becomes 30 without any press or release.
    EXPECT_EQ(d->Values().p2, 30);
    EXPECT_EQ(d->RowEdit(1)->text(), QStringLiteral("30"));
    // Typing moves the slider, clamped to its range; text without digits is 0.
    Type(d->RowEdit(1), QStringLiteral("-7x"));
    // The value keeps the typed -7, below the slider's range, while the slider stops at 0.
    EXPECT_EQ(d->Values().p2, -7);
    EXPECT_EQ(s->value(), 0);
    Type(d->RowEdit(1), QStringLiteral("abc"));
    EXPECT_EQ(d->Values().p2, 0);
}

TEST_F(FilterDialog, RunRestartsFromTheCommittedLayerAndCompareShowsIt) {
    auto d = Open("흐리게");
    d->RunButton()->click();
    const std::vector<std::uint8_t> once = Bytes();
    EXPECT_NE(once, start);
    // A second run starts from the committed layer again: the same result, not a blur of the blur.
    d->RunButton()->click();
    EXPECT_EQ(Bytes(), once);
    d->CompareButton()->click();
    // Compare puts the committed bytes back into the layer, so the run after it gives the first
    // result again.
    EXPECT_EQ(Bytes(), start);
    d->RunButton()->click();
    EXPECT_EQ(Bytes(), once);
    // Command 5123 brings the layer back and cancels.
    d->OnCancelCommand();
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(Bytes(), start);
    // A Japanese name runs the same filter.
    auto jp = Open("ぼかし");
    jp->RunButton()->click();
    // Equal bytes show that the Japanese name reached the same filter with the same starting
    // value.
    EXPECT_EQ(Bytes(), once);
    EXPECT_EQ(Frame().Values().m_nCurTool, 1453);
    // Without an opened picture "실행" does nothing.
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    Frame().Values().m_bImageOpened = 0;
    jp->RunButton()->click();
    // The layer was restored before the click, so any run would show up as a difference.
    EXPECT_EQ(Bytes(), start);
}

TEST_F(FilterDialog, MenuCommandOpensTheStripAndOkRecordsTheStep) {
    QString shown;
    ui.onModal = [&](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_FilterParams*>(&dialog);
        ASSERT_NE(d, nullptr);
        shown = d->m_strFilterName;
        // Run changes the layer, and Close then accepts the dialog, which keeps the change.
        d->RunButton()->click();
        d->CloseButton()->click();
        EXPECT_EQ(d->result(), QDialog::Accepted);
    };
    // Matches the result the dialog gets in the hook, so the command goes on as after an accepted
    // strip.
    ui.modalResult = QDialog::Accepted;
    ASSERT_TRUE(Frame().SendCommand(ID_FILTER_BLUR));
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_FilterParams"));
    EXPECT_EQ(shown, Q("흐리게"));
    const std::vector<std::uint8_t> blurred = Bytes();
    EXPECT_NE(blurred, start);
    // One run and one close make a single history step, named after the filter.
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    EXPECT_EQ(HistoryName(doc, doc->m_nUndoPos), Q("흐리게"));
    // Undo brings the pattern back.
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Bytes(), start);

    // Each menu item opens its own filter; "강조" and "경계강조" share one handler.
    const std::pair<int, const char*> items[] = {
        {ID_FILTER_EMPHASIZE, "경계강조"}, {ID_FILTER_EDGE_EMPHASIZE, "경계강조"},
        {ID_FILTER_EMBOSS, "엠보스"},      {ID_FILTER_DALMATIAN, "달마시안"},
        {ID_FILTER_SHRINK, "물체축소"},
    };
    // This hook just notes the name and runs nothing, so the loop leaves the picture alone.
    ui.onModal = [&](QDialog& dialog) { shown = qobject_cast<CDlg_FilterParams*>(&dialog)->m_strFilterName; };
    ui.modalResult = QDialog::Rejected;
    for (const auto& [id, name] : items) {
        // Cleared in each round, because the first two items share a name and a leftover one would
        // hide a dialog that never opened.
        shown.clear();
        EXPECT_TRUE(Frame().SendCommand(id)) << id;
        EXPECT_EQ(shown, Q(name)) << id;
    }
}

TEST_F(FilterDialog, CancelRestoresIdenticalBytesAndRecordsNothing) {
    ui.onModal = [&](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_FilterParams*>(&dialog);
        Type(d->RowEdit(0), QStringLiteral("9"));
        d->RunButton()->click();
        // Without a visible change here, finding the old bytes after the cancel would prove
        // nothing.
        EXPECT_NE(Bytes(), start);
        // Escape: the framework's own cancel.
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_EQ(d->result(), QDialog::Rejected);
    };
    ui.modalResult = QDialog::Rejected;
    ASSERT_TRUE(Frame().SendCommand(ID_FILTER_SOFTEN));
    EXPECT_EQ(Bytes(), start);
    EXPECT_EQ(doc->m_nUndoPos, startPos);
    // The cancelled path must also release the busy flag, not just restore the pixels.
    EXPECT_FALSE(doc->m_bBusy);
}

TEST_F(FilterDialog, BlackAndWhiteRunsFromTheImageMenu) {
    ui.onModal = [&](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_FilterParams*>(&dialog);
        EXPECT_EQ(d->m_strFilterName, Q("임계치변환"));
        // This caption belongs to the dithering methods; "절대변환" would show "이진임계치(0‥255)" instead.
        EXPECT_EQ(d->RowCaption(0)->text(), Q("농도조절(0‥255)"));
        d->RunButton()->click();
    };
    ui.modalResult = QDialog::Accepted;
    ASSERT_TRUE(Frame().SendCommand(ID_IMAGE_TO_BINARY));
    const std::vector<std::uint8_t> bw = Bytes();
    // Every byte of the layer has to be fully dark or fully light, so one grey value left over
    // fails the test.
    for (std::uint8_t b : bw) EXPECT_TRUE(b == 0 || b == 255) << int(b);
    EXPECT_EQ(HistoryName(doc, doc->m_nUndoPos), Q("임계치변환"));
}
