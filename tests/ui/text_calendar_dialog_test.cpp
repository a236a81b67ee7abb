// The text entry and calendar dialogs on a running program: their lists and clamps, the preview, what
// OK and Cancel leave in the document and the main frame, and the text's "\r\n" form end to end.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "document/dorndoc.h"
#include "panels/dlg_put_calendar.h"
#include "panels/dlg_text_input.h"
#include "panels/text_dialog_support.h"
#include "platform/qt/text_rasterizer_qt.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "shell/shade_button.h"
#include "tests/ui/app_fixture.h"

namespace {

// The sources hold Korean names as UTF-8 bytes, so they are decoded here before being compared
// with what the widgets show; a plain Latin-1 reading would split each syllable into three
// characters.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Keeps list order and duplicates, which matters because the dialogs put the value in use in front
// of a fixed list that may hold it again.
QStringList Items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i));
    return out;
}

class TextDialogs : public AppFixture {
  protected:
    // The rasterizer, the font list and the date are replaced before Start, so whatever start-up
    // or a later dialog reads is already the test's own. The faces are unsorted and of mixed case
    // on purpose, to make the dialogs' sorting visible. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        AppFixture::SetUp();
        previousRasterizer = SetTextRasterizer(&rasterizer);
        textdlg::s_fontFamilies = [] { return QStringList{Q("B face"), Q("a face"), Q("나눔"), Q("Z")}; };
        CDlg_PutCalendar::s_today = [] { return QDate(2026, 1, 15); };
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
    }
    // The program ends first, while the replaced hooks are still in place. The rasterizer is a
    // member of the fixture, so the previous pointer has to go back before the fixture is
    // destroyed, or the global one would dangle.
    void TearDown() override {
        AppFixture::TearDown();
        textdlg::s_fontFamilies = nullptr;
        CDlg_PutCalendar::s_today = [] { return QDate::currentDate(); };
        SetTextRasterizer(previousRasterizer);
    }
    // Answers the new-image dialog by writing the size, a zero background and 24 bits into the
    // frame's values. The size is captured by value because the hook stays on the program after
    // this call returns. Gives null when the command is refused.
    CDornDoc* OpenDoc(int w, int h) {
        app->m_newImageDialog = [w, h](CMainFrame& f) {
            FrameValues& v = f.Values();
            v.m_nNewWidth = w;
            v.m_nNewHeight = h;
            v.m_nNewBackground = 0;
            v.m_nNewBpp = 24;
            return true;
        };
        if (!Frame().SendCommand(ID_FILE_NEW)) return nullptr;
        return Frame().GetActiveDoc();
    }
    // Reads the entry at the current undo position, so after an undo it names a different entry;
    // the copy ends at the first zero unit.
    static std::u16string HistoryName(const CDornDoc& d) {
        return std::u16string(d.m_Undo[d.m_nUndoPos].szName);
    }
    // Joins each unit from two bytes, low byte first: 00 AC gives 0x00 | 0xAC << 8 = 0xAC00, "가".
    // nTextBytes bounds the loop in units of two bytes, and a zero unit ends the text earlier. A
    // layer without text gives an empty string.
    static std::u16string TextOf(const LayerRecord& r) {
        std::u16string t;
        for (int i = 0; r.pText && i < r.nTextBytes; ++i) {
            const auto u = static_cast<char16_t>(r.pText[2 * i] | (r.pText[2 * i + 1] << 8));
            if (!u) break;
            t.push_back(u);
        }
        return t;
    }
    // The dialog run next: `script` drives it; the run answers with the dialog's own result.
    template <class D>
    void Script(std::function<void(D&)> script) {
        // The hook stays until the next Script call, so one script can serve several dialogs. The
        // result is read after the script has run, which is why scripts close the dialog through
        // its own buttons. A dialog of another class fails the test and leaves modalResult as it
        // was.
        ui.onModal = [this, script](QDialog& d) {
            auto* dlg = qobject_cast<D*>(&d);
            ASSERT_NE(dlg, nullptr);
            script(*dlg);
            ui.modalResult = d.result();
        };
    }

    // Lives in the fixture because the program keeps using it through a plain pointer until
    // TearDown puts the previous one back.
    QtTextRasterizer rasterizer;
    TextRasterizer* previousRasterizer = nullptr;
};

}  // namespace

// ---- text dialog ------------------------------------------------------------------------------------

TEST_F(TextDialogs, StoredFontSizeIsHeldAndTypedSizesAreCut) {
    // The frame stores twice the size shown: 20 shows "10". Values outside 4 to 1000 are held at
    // the ends, so 2 and -5 become 4 and show "2", and 3000 becomes 1000 and shows "500". The held
    // value is back in the frame as soon as OnInitDialog has run, without OK.
    struct Case {
        int stored;
        const char* shown;
        int storedAfter;
    };
    for (const Case& c : {Case{2, "2", 4}, Case{3000, "500", 1000}, Case{20, "10", 20}, Case{-5, "2", 4}}) {
        SCOPED_TRACE(c.stored);
        Frame().Values().m_nFontSize = c.stored;
        CDlg_TextInput dlg(&Frame(), &Frame());
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.Combo(IDC_FONT_SIZE_COMBO)->currentText(), Q(c.shown));
        EXPECT_EQ(Frame().Values().m_nFontSize, c.storedAfter);
    }
    CDlg_TextInput dlg(&Frame(), &Frame());
    dlg.OnInitDialog();
    QLineEdit* size = dlg.Combo(IDC_FONT_SIZE_COMBO)->lineEdit();
    // With the old text selected the digits replace it. The text passes through 6 and 60 to 600,
    // which is cut to 500; the stored string and the preview height, 2 * 500 = 1000, follow the
    // cut text and not the typed one.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("600"));
    EXPECT_EQ(size->text(), QStringLiteral("500"));
    EXPECT_EQ(dlg.m_strSize, QStringLiteral("500"));
    EXPECT_EQ(dlg.PreviewFont().height, 1000);
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("37"));
    EXPECT_EQ(dlg.m_strSize, QStringLiteral("37"));
    EXPECT_EQ(dlg.PreviewFont().height, 74);
}

TEST_F(TextDialogs, ListsHoldTheValuesInUseFirst) {
    // All five values are set before the dialog is made, since OnInitDialog builds the lists from
    // them. Each list then starts with the value in use, even when the fixed part below repeats
    // it.
    FrameValues& v = Frame().Values();
    v.m_strFontFace = u"굴림";
    v.m_strFontStyle = u"Italic";
    v.m_nFontSize = 24;
    v.m_dLineSpacing = 1.25;
    v.m_nWidthRatio = 80;
    Frame().m_bFirstShow = 0;
    CDlg_TextInput dlg(&Frame(), &Frame());
    dlg.OnInitDialog();
    // The face text and the face in use, then the faces greatest first by UTF-16 code unit.
    EXPECT_EQ(Items(dlg.Combo(IDC_FONT_FACE_COMBO)),
              (QStringList{Q("굴림"), Q("굴림"), Q("나눔"), Q("a face"), Q("Z"), Q("B face")}));
    // The stored 24 shows as "12" on top, followed by the 59 even sizes from 4 to 120, so 12
    // occurs twice.
    QStringList sizes{Q("12")};
    for (int s = 4; s <= 120; s += 2) sizes.push_back(QString::number(s));
    EXPECT_EQ(Items(dlg.Combo(IDC_FONT_SIZE_COMBO)), sizes);
    // A spacing of 1.25 is shown with one decimal as "1.2"; rounding the half upwards would give
    // "1.3" and fail here.
    EXPECT_EQ(Items(dlg.Combo(IDC_LINE_SPACING_COMBO)),
              (QStringList{Q("1.2"), Q("0.4"), Q("0.5"), Q("0.6"), Q("0.7"), Q("0.8"), Q("0.9"), Q("1.0"),
                           Q("1.1"), Q("1.2"), Q("1.3"), Q("1.4"), Q("1.5"), Q("1.6"), Q("1.7"), Q("1.8"),
                           Q("1.9"), Q("2.0")}));
    // The ratio in use is written plainly, while the fixed two-digit entries carry a leading
    // space, so "80" and " 80" are different item texts.
    EXPECT_EQ(Items(dlg.Combo(IDC_WIDTH_RATIO_COMBO)),
              (QStringList{Q("80"), Q("100"), Q(" 90"), Q(" 80"), Q(" 70"), Q(" 60"), Q(" 50")}));
    EXPECT_EQ(Items(dlg.Combo(IDC_FONT_STYLE_COMBO)),
              (QStringList{Q("Italic"), Q("Regular"), Q("Italic"), Q("Bold"), Q("Bold Italic")}));
    // Index 0 is the inserted value, so each box opens on what is in use. That holds for "굴림" too,
    // which the replaced font list does not contain.
    for (int id : {IDC_FONT_FACE_COMBO, IDC_FONT_SIZE_COMBO, IDC_LINE_SPACING_COMBO, IDC_WIDTH_RATIO_COMBO,
                   IDC_FONT_STYLE_COMBO})
        EXPECT_EQ(dlg.Combo(id)->currentIndex(), 0) << id;
    // Opening the dialog ends the first start; on the first start the face text is not inserted.
    EXPECT_EQ(Frame().m_bFirstShow, 0);
    Frame().m_bFirstShow = 1;
    // Same values, only the first-start flag differs: "굴림" now comes once instead of twice, and
    // opening the dialog clears the flag.
    CDlg_TextInput first(&Frame(), &Frame());
    first.OnInitDialog();
    EXPECT_EQ(Items(first.Combo(IDC_FONT_FACE_COMBO)).first(2), (QStringList{Q("굴림"), Q("나눔")}));
    EXPECT_EQ(Frame().m_bFirstShow, 0);
}

TEST_F(TextDialogs, StyleAndSizeGiveThePreviewFont) {
    struct Case {
        const char* style;
        int size;
        int weight;
        bool italic;
        int height;
    };
    // Style names match by exact case, so "bold" and "bold italic" give a plain 400 weight. The
    // height is twice the size, with the size held between 17 and 500: 10 and 0 give 2 * 17 = 34,
    // 20 gives 40, and 501 gives 1000.
    const Case cases[] = {
        {"Regular", 10, 400, false, 34},    {"bold", 20, 400, false, 40},
        {"Bold", 20, 700, false, 40},       {"Italic", 17, 400, true, 34},
        {"Bold Italic", 30, 700, true, 60}, {"bold italic", 30, 400, false, 60},
        {"Regular", 500, 400, false, 1000}, {"Regular", 501, 400, false, 1000},
        {"Regular", 0, 400, false, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.size);
        // The last two arguments are strike-out and underline, in that order; passing different
        // values for them shows a swap.
        const FontSpec f = textdlg::TextPreviewFont(Q("굴림"), Q(c.style), c.size, true, false);
        EXPECT_EQ(f.weight, c.weight);
        EXPECT_EQ(f.italic, c.italic);
        EXPECT_EQ(f.height, c.height);
        EXPECT_TRUE(f.strikeOut);
        EXPECT_FALSE(f.underline);
        EXPECT_EQ(f.face, u"굴림");
    }
    // The dialog's own preview font follows its controls.
    CDlg_TextInput dlg(&Frame(), &Frame());
    dlg.OnInitDialog();
    // The style in use takes index 0, so the fixed styles Regular, Italic, Bold and Bold Italic
    // sit at 1 to 4.
    dlg.Combo(IDC_FONT_STYLE_COMBO)->setCurrentIndex(4);  // "Bold Italic"
    dlg.Check(IDC_UNDERLINE_CHECK)->setChecked(true);
    const FontSpec f = dlg.PreviewFont();
    EXPECT_EQ(f.weight, 700);
    EXPECT_TRUE(f.italic);
    EXPECT_TRUE(f.underline);
}

TEST_F(TextDialogs, PreviewShowsBlackTextOnTheScrollBarColour) {
    CDlg_TextInput dlg(&Frame(), &Frame());
    dlg.SetText(u"가나다\r\nABC");
    // Red is chosen so that a preview drawn in the text colour would be counted in `other`; the
    // colour may reach the swatch only.
    dlg.m_clrText = RGB(255, 0, 0);
    dlg.OnInitDialog();
    const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QDir::tempPath() + QStringLiteral("/quill_text_dialog.png"));
    const QColor back = textdlg::ToQColor(textdlg::kScrollBarColour);
    int dark = 0, other = 0;
    // Scans x 381 to 508 and y 106 to 223. The two corner points checked after the loop, (380,
    // 105) and (509, 224), lie one pixel outside this area and must show bare background.
    for (int y = 106; y < 224; ++y)
        for (int x = 381; x < 509; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c == back) continue;
            // Antialiased text is grey between black and the background; nothing else is drawn here.
            if (c.red() == c.green() && c.green() == c.blue() && c.red() < back.red())
                ++dark;
            else
                ++other;
            if (c.red() < 40) ++dark;
        }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(shot.pixelColor(380, 105), back);
    EXPECT_EQ(shot.pixelColor(509, 224), back);
    // The swatch: framed, filled with the colour.
    EXPECT_EQ(shot.pixelColor(545, 125), QColor(255, 0, 0));
    // A point near the swatch's corner, outside the fill, so the colour must not spill over that
    // far.
    EXPECT_NE(shot.pixelColor(530, 110), QColor(255, 0, 0));
}

TEST_F(TextDialogs, AlignmentButtonsAndSwatchColour) {
    // An alignment of 2 is right and 1 is centre. It is set in the frame before the dialog opens,
    // and the matching button must come up pushed.
    Frame().Values().m_nTextAlign = 2;
    CDlg_TextInput dlg(&Frame(), &Frame());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_nAlign, 2);
    EXPECT_TRUE(dlg.Button(IDC_ALIGN_RIGHT)->IsPushed());
    // The icon follows the pushed state: the right button shows 4157 while pushed and 4158 once
    // the centre button has taken over.
    EXPECT_EQ(dlg.Button(IDC_ALIGN_RIGHT)->IconId(), 4157);
    EXPECT_EQ(dlg.Button(IDC_ALIGN_LEFT)->IconId(), 4159);
    QTest::mouseClick(dlg.Button(IDC_ALIGN_CENTRE), Qt::LeftButton);
    EXPECT_EQ(dlg.m_nAlign, 1);
    EXPECT_TRUE(dlg.Button(IDC_ALIGN_CENTRE)->IsPushed());
    EXPECT_FALSE(dlg.Button(IDC_ALIGN_RIGHT)->IsPushed());
    EXPECT_EQ(dlg.Button(IDC_ALIGN_CENTRE)->IconId(), 4156);
    EXPECT_EQ(dlg.Button(IDC_ALIGN_RIGHT)->IconId(), 4158);
    // The edit's own default alignment has to change with the button, otherwise the typed text
    // would stay where it was while m_nAlign moved.
    EXPECT_EQ(dlg.TextEdit()->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    dlg.m_clrText = RGB(1, 2, 3);
    // The answer of the colour dialog is optional. With a value set, the click asks with the
    // present colour as the initial one and takes the answer.
    ui.colourAnswer = RGB(9, 8, 7);
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(540, 120));
    ASSERT_EQ(ui.colourRequests.size(), 1u);
    EXPECT_EQ(ui.colourRequests[0].initial, RGB(1, 2, 3));
    EXPECT_EQ(dlg.m_clrText, RGB(9, 8, 7));
    // An empty answer stands for a cancelled colour dialog: the request is still counted, making
    // two, but the colour stays.
    ui.colourAnswer.reset();
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(540, 120));
    EXPECT_EQ(dlg.m_clrText, RGB(9, 8, 7));
    // Outside the swatch nothing is asked.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(565, 120));
    EXPECT_EQ(ui.colourRequests.size(), 2u);
}

TEST_F(TextDialogs, OkMakesATextLayerAndReEditRecordsTheEdit) {
    CDornDoc* doc = OpenDoc(80, 60);
    ASSERT_NE(doc, nullptr);
    // Every later check is relative to this position, because a new document may already have
    // history of its own.
    const int pos = doc->m_nUndoPos;
    Script<CDlg_TextInput>([](CDlg_TextInput& d) {
        d.TextEdit()->setPlainText(QStringLiteral("ab\ncd"));
        // Index 3 counts past the style in use at 0, then Regular and Italic.
        d.Combo(IDC_FONT_STYLE_COMBO)->setCurrentIndex(3);  // "Bold"
        QTest::mouseClick(d.Button(CDlg_TextInput::IDC_TEXT_OK), Qt::LeftButton);
    });
    // The dialog runs inside this call, so the script has to be set beforehand. A last argument of
    // 0 makes a new layer at the point, while 1 edits the current text layer again.
    doc->EditTextLayer(10, 10, 0);
    ASSERT_EQ(doc->m_nUndoPos, pos + 1);
    EXPECT_EQ(HistoryName(*doc), u"글자입력");
    const LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    EXPECT_EQ(r.nKind, kLayerText);
    // The edit works with "\n" and the layer stores "\r\n", so the two lines come back one unit
    // longer than they were set.
    EXPECT_EQ(TextOf(r), u"ab\r\ncd");
    EXPECT_EQ(Frame().Values().m_strFontStyle, u"Bold");
    // The layers panel's re-edit: the dialog shows the stored text.
    std::u16string shown;
    Script<CDlg_TextInput>([&](CDlg_TextInput& d) {
        // Copied out, because the dialog is gone by the time the test compares it.
        shown = d.m_szText;
        d.TextEdit()->setPlainText(QStringLiteral("xy"));
        QTest::mouseClick(d.Button(CDlg_TextInput::IDC_TEXT_OK), Qt::LeftButton);
    });
    QWidget* layers = Frame().m_pLayerPanel.data();
    ASSERT_NE(layers, nullptr);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), layers->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the dialog has opened and closed when the next line reads
    // `shown`.
    QApplication::sendEvent(layers, &dbl);
    EXPECT_EQ(shown, u"ab\r\ncd");
    // A changed text adds one step under its own name, "글자수정", instead of the "글자입력" of a new
    // layer.
    ASSERT_EQ(doc->m_nUndoPos, pos + 2);
    EXPECT_EQ(HistoryName(*doc), u"글자수정");
    EXPECT_EQ(TextOf(doc->m_Layers.rec[doc->m_nCurLayer]), u"xy");
    // Cancel records nothing.
    Script<CDlg_TextInput>([](CDlg_TextInput& d) {
        d.TextEdit()->setPlainText(QStringLiteral("zzz"));
        QTest::mouseClick(d.Button(CDlg_TextInput::IDC_TEXT_CANCEL), Qt::LeftButton);
    });
    // The cancelling script answers both ways in, the re-edit and a new text at (5, 5). Neither
    // may move the undo position or touch the stored text.
    doc->EditTextLayer(-1, -1, 1);
    doc->EditTextLayer(5, 5, 0);
    EXPECT_EQ(doc->m_nUndoPos, pos + 2);
    EXPECT_EQ(TextOf(doc->m_Layers.rec[doc->m_nCurLayer]), u"xy");
}

TEST_F(TextDialogs, A699UnitTextWithCrLfSurvivesEveryStore) {
    CDornDoc* doc = OpenDoc(120, 90);
    ASSERT_NE(doc, nullptr);
    // 116 groups of six units give 696, and three "x" fill up to 699. Line ends count two units
    // each, so the edit itself holds only 583 characters.
    std::u16string full;
    while (full.size() + 6 <= 699) full += u"abcd\r\n";
    while (full.size() < 699) full.push_back(u'x');
    ASSERT_EQ(full.size(), 699u);
    Script<CDlg_TextInput>([&](CDlg_TextInput& d) {
        // The edit takes "\n" lines, so the text is converted on the way in; m_szText must come
        // back in the "\r\n" form, unit for unit.
        d.TextEdit()->setPlainText(textdlg::FromCrLf(full));
        EXPECT_EQ(d.m_szText, full);
        // The 700th unit is refused: the edit keeps its text.
        QTextCursor c = d.TextEdit()->textCursor();
        // The cursor goes to the end so that both keys try to append. The letter would need one
        // unit and Return two, and both must be refused at the limit.
        c.movePosition(QTextCursor::End);
        d.TextEdit()->setTextCursor(c);
        QTest::keyClick(d.TextEdit(), Qt::Key_Q);
        QTest::keyClick(d.TextEdit(), Qt::Key_Return);
        EXPECT_EQ(d.m_szText, full);
        EXPECT_EQ(d.m_nTextLength, 699);
        QTest::mouseClick(d.Button(CDlg_TextInput::IDC_TEXT_OK), Qt::LeftButton);
    });
    doc->EditTextLayer(4, 4, 0);
    const int slot = doc->m_nCurLayer;
    ASSERT_EQ(doc->m_Layers.rec[slot].nKind, kLayerText);
    // One more than the 699 units of text, for the closing zero that TextOf stops at.
    EXPECT_EQ(doc->m_Layers.rec[slot].nTextBytes, 700);
    EXPECT_EQ(TextOf(doc->m_Layers.rec[slot]), full);
    // Re-edit shows it whole and keeps it whole.
    std::u16string shown;
    Script<CDlg_TextInput>([&](CDlg_TextInput& d) {
        shown = d.m_szText;
        // OK without any typing, so a loss could come only from loading the text into the edit and
        // reading it back.
        QTest::mouseClick(d.Button(CDlg_TextInput::IDC_TEXT_OK), Qt::LeftButton);
    });
    doc->EditTextLayer(-1, -1, 1);
    EXPECT_EQ(shown, full);
    // The current layer is looked up again after the edit, so the check holds whichever slot the
    // edit leaves it in.
    EXPECT_EQ(TextOf(doc->m_Layers.rec[doc->m_nCurLayer]), full);
    // A native round trip.
    const QString path = dir.path() + QStringLiteral("/long_text.qlm");
    ASSERT_TRUE(doc->OnSaveDocument(path.toStdU16String()));
    CDornDoc* reopened = app->OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    bool found = false;
    // Layers are chained by nNext from the head, with -1 as the end. `found` keeps the test from
    // passing when the reopened document has no text layer at all.
    for (int i = reopened->m_nHeadLayer; i != -1; i = reopened->m_Layers.rec[i].nNext)
        if (reopened->m_Layers.rec[i].nKind == kLayerText) {
            found = true;
            EXPECT_EQ(TextOf(reopened->m_Layers.rec[i]), full);
        }
    EXPECT_TRUE(found);
    // Undo of a later edit brings it back whole.
    Frame().ActivateChild(app->DocTemplate()->FramesOf(doc).front());
    Script<CDlg_TextInput>([&](CDlg_TextInput& d) {
        d.TextEdit()->setPlainText(QStringLiteral("short"));
        QTest::mouseClick(d.Button(CDlg_TextInput::IDC_TEXT_OK), Qt::LeftButton);
    });
    doc->EditTextLayer(-1, -1, 1);
    // Makes sure the edit really replaced the long text; without it the undo check could pass with
    // nothing undone.
    ASSERT_EQ(TextOf(doc->m_Layers.rec[doc->m_nCurLayer]), u"short");
    doc->OnEditUndo();
    EXPECT_EQ(TextOf(doc->m_Layers.rec[doc->m_nCurLayer]), full);
}

TEST_F(TextDialogs, LinesFromCrLfAndFromLfDrawTheSamePixels) {
    CDornDoc* doc = OpenDoc(120, 80);
    ASSERT_NE(doc, nullptr);
    FontSpec font;
    font.face = u"굴림";
    font.height = 40;
    struct Built {
        int w, h;
        std::vector<std::uint8_t> alpha;
    };
    // Builds through the document and copies the size and alpha plane out, because the plane
    // belongs to the layer and two results have to be held side by side.
    const auto build = [&](std::u16string_view text, int align) {
        doc->BuildTextLayer(10, 60, &font, text, static_cast<int>(text.size()), 0, RGB(0, 0, 0), 40, 1.0, 100,
                            align);
        const LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
        return Built{r.nWidth, r.nHeight, std::vector<std::uint8_t>(r.pTrans, r.pTrans + r.nPlaneSize)};
    };
    // The text has an empty middle line and a closing line end, the places where a stray "\r"
    // would add width or a line. The "\r\n" form passes 10 units and the "\n" form 7, yet size and
    // alpha must match under each alignment.
    for (int align : {0, 1, 2}) {
        SCOPED_TRACE(align);
        const Built crlf = build(u"가나\r\n\r\nAB\r\n", align);
        const Built lf = build(u"가나\n\nAB\n", align);
        EXPECT_EQ(crlf.w, lf.w);
        EXPECT_EQ(crlf.h, lf.h);
        EXPECT_EQ(crlf.alpha, lf.alpha);
        // Two empty planes would compare equal as well, so some clearly covered pixels are
        // required.
        EXPECT_GT(std::count_if(lf.alpha.begin(), lf.alpha.end(), [](std::uint8_t a) { return a > 128; }),
                  20);
    }
    // Counting and measuring are checked apart from drawing, since a layer's size depends on both.
    EXPECT_EQ(CDornDoc::CountTextLines(u"a\r\n\r\nb\r\n"), CDornDoc::CountTextLines(u"a\n\nb\n"));
    EXPECT_EQ(rasterizer.MeasureText(&font, u"가나\r\nAB", kTextCalcRect),
              rasterizer.MeasureText(&font, u"가나\nAB", kTextCalcRect));
}

// ---- calendar dialog --------------------------------------------------------------------------------

TEST_F(TextDialogs, CalendarThroughItsCommand) {
    // Odd sizes show how the place is halved: 201 / 2 gives 100 and 99 / 2 gives 49.
    CDornDoc* doc = OpenDoc(201, 99);
    ASSERT_NE(doc, nullptr);
    const int pos = doc->m_nUndoPos;
    const int layer = doc->m_nCurLayer;
    Frame().m_bFirstShow = 0;
    Frame().Values().m_strFontFace = u"굴림";
    std::vector<CalendarLayerArgs> built;
    ui.colourAnswer = RGB(10, 20, 30);
    Script<CDlg_PutCalendar>([&](CDlg_PutCalendar& d) {
        EXPECT_EQ(d.Edit(IDC_CAL_YEAR_EDIT)->text(), QStringLiteral("2026"));
        EXPECT_EQ(d.Edit(IDC_CAL_MONTH_EDIT)->text(), QStringLiteral("1"));
        // The face in use comes once here even though it is no first start; the text dialog lists
        // it twice in that case.
        EXPECT_EQ(Items(d.Combo(IDC_FONT_FACE_COMBO)),
                  (QStringList{Q("굴림"), Q("나눔"), Q("a face"), Q("Z"), Q("B face")}));
        EXPECT_EQ(Items(d.Combo(IDC_FONT_SIZE_COMBO)).first(3), (QStringList{Q("12"), Q("2"), Q("4")}));
        EXPECT_EQ(Items(d.Combo(IDC_FONT_SIZE_COMBO)).last(), Q("120"));
        // Month 1 down gives 12.
        const auto monthSpin = d.Controls(IDC_CAL_MONTH_SPIN);
        // Control 1 of a spin pair steps down and control 0 steps up. The month wraps both ways, 1
        // to 12 and back to 1, and the last click leaves it at 12 for the checks that follow.
        QTest::mouseClick(qobject_cast<QPushButton*>(monthSpin[1]), Qt::LeftButton);
        EXPECT_EQ(d.Edit(IDC_CAL_MONTH_EDIT)->text(), QStringLiteral("12"));
        QTest::mouseClick(qobject_cast<QPushButton*>(monthSpin[0]), Qt::LeftButton);
        EXPECT_EQ(d.Edit(IDC_CAL_MONTH_EDIT)->text(), QStringLiteral("1"));
        QTest::mouseClick(qobject_cast<QPushButton*>(monthSpin[1]), Qt::LeftButton);
        // The year stops at 1.
        d.Edit(IDC_CAL_YEAR_EDIT)->setText(QStringLiteral("2"));
        const auto yearSpin = d.Controls(IDC_CAL_YEAR_SPIN);
        // From 2 the first click gives 1 and the other two change nothing.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(qobject_cast<QPushButton*>(yearSpin[1]), Qt::LeftButton);
        EXPECT_EQ(d.Edit(IDC_CAL_YEAR_EDIT)->text(), QStringLiteral("1"));
        d.Edit(IDC_CAL_YEAR_EDIT)->setText(QStringLiteral("2026"));
        // 1 December 2026 is a Tuesday, which is 2 when Sunday counts as 0.
        EXPECT_EQ(d.m_month.first, 2);
        EXPECT_EQ(d.Preview()->toPlainText(), textdlg::FromCrLf(BuildMonthText(2026, 12).text));
        d.Combo(IDC_FONT_FACE_COMBO)->setCurrentIndex(2);  // "a face"
        // The click lands on the colour swatch, and the answer set above becomes the calendar's
        // colour.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(360, 130));
        // The real builder is copied before the hook is replaced, then called from the
        // replacement. That way both the arguments and the layer it makes can be checked.
        const auto real = d.m_build;
        d.m_build = [&, real](CDornDoc& target, const CalendarLayerArgs& a) {
            built.push_back(a);
            real(target, a);
        };
        QTest::mouseClick(d.Button(IDC_CAL_OK), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_INSERT_CALENDAR));
    ASSERT_EQ(built.size(), 1u);
    const CalendarLayerArgs& a = built[0];
    EXPECT_EQ(a.year, 2026);
    EXPECT_EQ(a.month, 12);
    EXPECT_EQ(a.first, 2);
    EXPECT_EQ(a.days, 31);
    // The layer that was current before the command, not the one the calendar creates.
    EXPECT_EQ(a.layer, layer);
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.y, 49);
    EXPECT_EQ(a.font.face, u"a face");
    // Size 12 gives 12 + 8 = 20.
    EXPECT_EQ(a.font.height, 20);
    EXPECT_EQ(a.font.weight, 400);
    EXPECT_EQ(a.monthText, BuildMonthText(2026, 12).text);
    EXPECT_EQ(a.existing, 0);
    EXPECT_EQ(a.colour, RGB(10, 20, 30));
    EXPECT_EQ(a.height, 20);
    ASSERT_EQ(doc->m_nUndoPos, pos + 1);
    EXPECT_EQ(HistoryName(*doc), u"[달력]");
    EXPECT_EQ(std::u16string(doc->m_Layers.rec[doc->m_nCurLayer].szName), u" [달력]12월");
    // OK also keeps the chosen face and colour in the frame for the next dialog.
    EXPECT_EQ(Frame().Values().m_strFontFace, u"a face");
    EXPECT_EQ(Frame().Values().m_clrText, RGB(10, 20, 30));
}

TEST_F(TextDialogs, CalendarFontHeightAndWriteBackWithoutADocument) {
    // The height is the size plus 8, but at least 10: 12 gives 20, 120 gives 128, while 1 would
    // give 9 and is raised to 10.
    for (auto [size, height] :
         {std::pair{1, 10}, std::pair{2, 10}, std::pair{12, 20}, std::pair{-30, 10}, std::pair{120, 128}})
        EXPECT_EQ(textdlg::CalendarFontHeight(size), height) << size;
    const FontSpec bold = textdlg::CalendarFont(Q("굴림"), Q("Bold Italic"), 1);
    EXPECT_EQ(bold.height, 10);
    EXPECT_EQ(bold.weight, 700);
    EXPECT_TRUE(bold.italic);
    EXPECT_FALSE(bold.underline || bold.strikeOut);
    ASSERT_EQ(Frame().GetActiveDoc(), nullptr);
    CDlg_PutCalendar dlg(&Frame(), &Frame());
    dlg.OnInitDialog();
    int builds = 0;
    // Replaced by a counter, so a call made without a document shows up as a number and not as a
    // crash.
    dlg.m_build = [&](CDornDoc&, const CalendarLayerArgs&) { ++builds; };
    dlg.Combo(IDC_FONT_FACE_COMBO)->setCurrentIndex(1);
    dlg.m_clrText = RGB(4, 5, 6);
    const QString face = dlg.Combo(IDC_FONT_FACE_COMBO)->currentText();
    // Called directly, with no modal loop. With no document there is nothing to build, yet the
    // choices are still written back and the dialog is accepted.
    dlg.OnOK();
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(Frame().Values().m_strFontFace, face.toStdU16String());
    EXPECT_EQ(Frame().Values().m_clrText, RGB(4, 5, 6));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(TextDialogs, CalendarCancelLeavesEveryByte) {
    CDornDoc* doc = OpenDoc(50, 40);
    ASSERT_NE(doc, nullptr);
    const int pos = doc->m_nUndoPos;
    const int slot = doc->m_nCurLayer;
    const LayerRecord& r = doc->m_Layers.rec[slot];
    // The bytes are copied because `r` only refers to the live record, which would show any change
    // on both sides of the comparison.
    const std::vector<std::uint8_t> before(r.pBits, r.pBits + r.nBitsSize);
    const int layers = doc->CountLayers();
    int toolInDialog = 0;
    Script<CDlg_PutCalendar>([&](CDlg_PutCalendar& d) {
        QTest::mouseClick(d.Button(IDC_CAL_CANCEL), Qt::LeftButton);
        // Read while the dialog is still running: the command has set the current tool to -1 by
        // then, and replaces it with the move tool after the dialog has closed.
        toolInDialog = Frame().Values().m_nCurTool;
    });
    Frame().SendCommand(ID_INSERT_CALENDAR);
    EXPECT_EQ(toolInDialog, -1);
    EXPECT_EQ(doc->m_nUndoPos, pos);
    EXPECT_EQ(doc->m_nCurLayer, slot);
    EXPECT_EQ(doc->CountLayers(), layers);
    const LayerRecord& after = doc->m_Layers.rec[slot];
    EXPECT_EQ(std::vector<std::uint8_t>(after.pBits, after.pBits + after.nBitsSize), before);
    // The command then hands over to the move tool, OK or not.
    EXPECT_EQ(Frame().Values().m_nCurTool, ID_TOOL_MOVE);
}

TEST_F(TextDialogs, TheDocumentsDialogHooksLiveWithTheProgram) {
    EXPECT_TRUE(CDornDoc::TextHooks().runTextDialog);
    EXPECT_TRUE(CDornDoc::TextHooks().runCalendarDialog);
    EXPECT_TRUE(CDornDoc::ClipboardHooks().openNewDocument);
    // The hooks are static and would outlive the program they call into, so ending it has to empty
    // them.
    app->ExitInstance();
    EXPECT_FALSE(CDornDoc::TextHooks().runTextDialog);
    EXPECT_FALSE(CDornDoc::TextHooks().runCalendarDialog);
    EXPECT_FALSE(CDornDoc::ClipboardHooks().openNewDocument);
    app.reset();
}
