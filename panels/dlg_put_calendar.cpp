/*
 * Lets the user pick a month and a text look, shows the month as a text grid, and on OK has the
 * active document build a layer from it. Edits and spins lead to BuildMonthText, which copies the
 * controls into the exchanged fields and rebuilds m_month; OnOK takes the date values from m_month
 * and the look from those fields. The font combos refresh the fields but leave the grid alone.
 * OnInitDialog must run before the dialog is shown, since it creates the controls and connects
 * them. Cancelling puts the document back to its committed snapshot and drops the current tool.
 */
#include "panels/dlg_put_calendar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>

#include "document/dorndoc.h"
#include "panels/dlg_text_input.h"
#include "panels/text_dialog_support.h"
#include "platform/qt/text_rasterizer_qt.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr dlg::ShadeFace kMoveIconFace{4, 1, 1, 0, RGB(200, 200, 200), IDI_TOOL_MOVE};

// The two arrows of a spin share one id and are told apart by their order: OnInitDialog takes the
// first as the up arrow, so each ▲ row must stay ahead of its ▼ row. The static texts share an id
// too, as no code here looks them up.
constexpr ControlRow kRows[] = {
    {IDC_CAL_OK, ControlKind::ShadeButton, 10, 125, 60, 143, "확인", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_CAL_CANCEL, ControlKind::ShadeButton, 65, 125, 115, 143, "취소", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 20, 11, 100, 24, "달력 넣기", "", dlg::kCentred, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 20, 161, 310, 200,
     "[확인] 후, 툴바의 이동 도구로 달력의 위치를 조정함", "", dlg::kCentred, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::ShadeButton, 312, 155, 335, 180, "", "", dlg::kStyleNone, FontRole::Dialog,
     kMoveIconFace},
    {IDC_TEXT_STATIC, ControlKind::Label, 307, 33, 347, 53, "글꼴", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 307, 63, 347, 83, "크기", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 307, 93, 347, 113, "스타일", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 307, 123, 347, 143, "글자색", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_FONT_FACE_COMBO, ControlKind::Combo, 352, 33, 472, 233, "", "", dlg::kTabStop},
    {IDC_FONT_SIZE_COMBO, ControlKind::Combo, 352, 63, 402, 263, "", "", dlg::kTabStop},
    {IDC_FONT_STYLE_COMBO, ControlKind::Combo, 352, 93, 432, 293, "", "", dlg::kTabStop},
    // The template's year and month boxes with their spins, and the month grid.
    {IDC_CAL_YEAR_EDIT, ControlKind::Edit, 20, 40, 70, 60, "", "", dlg::kTabStop},
    {IDC_CAL_YEAR_SPIN, ControlKind::Button, 70, 40, 82, 50, "▲"},
    {IDC_CAL_YEAR_SPIN, ControlKind::Button, 70, 50, 82, 60, "▼"},
    {IDC_TEXT_STATIC, ControlKind::Label, 86, 43, 100, 57, "년", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_CAL_MONTH_EDIT, ControlKind::Edit, 20, 75, 70, 95, "", "", dlg::kTabStop},
    {IDC_CAL_MONTH_SPIN, ControlKind::Button, 70, 75, 82, 85, "▲"},
    {IDC_CAL_MONTH_SPIN, ControlKind::Button, 70, 85, 82, 95, "▼"},
    {IDC_TEXT_STATIC, ControlKind::Label, 86, 78, 100, 92, "월", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_CAL_PREVIEW, ControlKind::MultiLineEdit, 120, 8, 300, 150, "", "", dlg::kReadOnly},
};

// The result points at the frame's own fonts rather than holding copies, so the frame must outlive
// its use. Without a frame the defaults of DialogFonts apply.
dlg::DialogFonts FontsOf(CMainFrame* frame) {
    if (!frame) return {};
    return dlg::DialogFonts{&frame->m_fontUI, &frame->m_fontUI2, &frame->m_fontMid};
}

// Replaces the entries and selects the first, so a caller puts the value it wants preselected at
// the front. Signals are blocked because clearing and adding move the current index along the way.
// An empty list leaves nothing selected (-1).
void Fill(QComboBox* c, const QStringList& entries) {
    if (!c) return;
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(entries);
    c->setCurrentIndex(entries.isEmpty() ? -1 : 0);
}

}  // namespace

CDlg_PutCalendar::CDlg_PutCalendar(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The font is passed as a pointer into the argument struct, which lives only as long as OnOK's
    // call to m_build.
    m_build = [](CDornDoc& doc, const CalendarLayerArgs& a) {
        doc.BuildCalendarLayer(a.year, a.month, a.first, a.days, a.layer, a.x, a.y, &a.font, a.monthText,
                               a.existing, a.colour, a.height);
    };
}

QLineEdit* CDlg_PutCalendar::Edit(int id) const {
    return m_controls.get<QLineEdit>(id);
}
QComboBox* CDlg_PutCalendar::Combo(int id) const {
    return m_controls.get<QComboBox>(id);
}
QPlainTextEdit* CDlg_PutCalendar::Preview() const {
    return m_controls.get<QPlainTextEdit>(IDC_CAL_PREVIEW);
}
CShadeIconButton* CDlg_PutCalendar::Button(int id) const {
    return m_controls.get<CShadeIconButton>(id);
}

void CDlg_PutCalendar::OnInitDialog() {
    if (m_bInit) return;
    m_bInit = true;
    // Stands in for the frame's values when there is no frame; f may refer to it until this
    // function ends.
    FrameValues dummy;
    const FrameValues& f = m_pFrame ? m_pFrame->Values() : dummy;
    m_strSize = QStringLiteral("12");
    m_clrText = f.m_clrText;
    m_strFace = QString::fromStdU16String(f.m_strFontFace);
    m_strStyle = QStringLiteral("Regular");
    m_controls = dlg::BuildControls(this, kRows, FontsOf(m_pFrame));
    // Under the tool bar, at the window's left edge.
    setFixedSize(kWidth, kHeight);
    const int y = f.m_nPopupY;
    move(m_pFrame ? m_pFrame->PopupToScreen(0, y) : QPoint(0, y));

    QStringList faces;
    // Fill selects the first entry, so the remembered face is preselected only when it is put in
    // here. Otherwise the first scalable face is selected, and the next UpdateData writes it over
    // m_strFace.
    if (m_pFrame && m_pFrame->m_bFirstShow == 0 && !m_strFace.isEmpty()) faces.push_back(m_strFace);
    faces += textdlg::ScalableFacesDescending();
    Fill(Combo(IDC_FONT_FACE_COMBO), faces);
    // The current size leads the list and appears again in its even-numbered place: 12, 2, 4, ...
    // 12, ... 120, which makes 61 entries.
    QStringList sizes{m_strSize};
    for (int s = 2; s <= 120; s += 2) sizes.push_back(QString::number(s));
    Fill(Combo(IDC_FONT_SIZE_COMBO), sizes);
    QStringList styles{m_strStyle};
    for (const char* s : textdlg::kStyles) styles.push_back(QString::fromLatin1(s));
    Fill(Combo(IDC_FONT_STYLE_COMBO), styles);

    // The grid lines up its columns by character, so the preview keeps a fixed-pitch face whatever
    // face the combo holds.
    if (QPlainTextEdit* e = Preview()) {
        FontSpec font;
        font.face = u"굴림체";
        font.height = 12;
        e->setFont(MakeQFont(&font));
    }
    // s_today can be emptied as well as replaced; the system date then serves.
    const QDate today = s_today ? s_today() : QDate::currentDate();
    for (auto [id, v] :
         {std::pair{IDC_CAL_YEAR_EDIT, today.year()}, std::pair{IDC_CAL_MONTH_EDIT, today.month()}})
        if (QLineEdit* e = Edit(id)) {
            const QSignalBlocker block(e);
            e->setText(QString::number(v));
        }
    // The edits are not connected yet, so the first grid has to be built by hand. This also fills
    // the exchanged fields from the combos.
    BuildMonthText();

    for (int id : {IDC_CAL_YEAR_EDIT, IDC_CAL_MONTH_EDIT})
        if (QLineEdit* e = Edit(id)) connect(e, &QLineEdit::textChanged, this, [this] { BuildMonthText(); });
    for (int id : {IDC_FONT_FACE_COMBO, IDC_FONT_SIZE_COMBO, IDC_FONT_STYLE_COMBO})
        if (QComboBox* c = Combo(id))
            connect(c, &QComboBox::currentIndexChanged, this, [this] {
                UpdateData();
                update();
            });
    for (int spin : {IDC_CAL_YEAR_SPIN, IDC_CAL_MONTH_SPIN}) {
        const std::vector<QWidget*> parts = m_controls.controls(spin);
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (auto* b = qobject_cast<QPushButton*>(parts[i])) {
                // A click on an arrow leaves the focus in the edit box, and without auto-default
                // Enter does not press an arrow.
                b->setFocusPolicy(Qt::NoFocus);
                b->setAutoDefault(false);
                // The upper arrow counts up.
                const int delta = i == 0 ? -1 : 1;
                connect(b, &QPushButton::clicked, this, [this, spin, delta] { OnSpin(spin, delta); });
            }
    }
    if (CShadeIconButton* b = Button(IDC_CAL_OK))
        connect(b, &QAbstractButton::clicked, this, &CDlg_PutCalendar::OnOK);
    if (CShadeIconButton* b = Button(IDC_CAL_CANCEL))
        connect(b, &QAbstractButton::clicked, this, &CDlg_PutCalendar::OnCancel);
    UpdateData();
}

void CDlg_PutCalendar::UpdateData() {
    if (QLineEdit* e = Edit(IDC_CAL_YEAR_EDIT)) m_strYear = e->text();
    if (QLineEdit* e = Edit(IDC_CAL_MONTH_EDIT)) m_strMonth = e->text();
    if (QComboBox* c = Combo(IDC_FONT_FACE_COMBO)) m_strFace = c->currentText();
    if (QComboBox* c = Combo(IDC_FONT_SIZE_COMBO)) m_strSize = c->currentText();
    if (QComboBox* c = Combo(IDC_FONT_STYLE_COMBO)) m_strStyle = c->currentText();
}

void CDlg_PutCalendar::BuildMonthText() {
    UpdateData();
    // The value is limited before it is narrowed: 3000000000 becomes 2147483647 instead of
    // wrapping to a negative number.
    const auto toInt = [](const QString& s) {
        return static_cast<int>(std::clamp<long long>(textdlg::ParseLeadingNumber(s), INT_MIN, INT_MAX));
    };
    // The leading :: is needed to reach the free function; without it the name would find this
    // member, which takes no arguments.
    m_month = ::BuildMonthText(toInt(m_strYear), toInt(m_strMonth));
    // The box gets a converted copy, while m_month.text stays as built for OnOK to pass on.
    if (QPlainTextEdit* e = Preview()) e->setPlainText(textdlg::FromCrLf(m_month.text));
}

void CDlg_PutCalendar::OnSpin(int spinId, int delta) {
    // The sign is turned round: a delta of 0 or less is the up arrow and adds 1. Counting starts
    // from the month last built, not from the text in the box.
    const int step = delta <= 0 ? 1 : -1;
    if (spinId == IDC_CAL_YEAR_SPIN) {
        const int year = std::clamp(m_month.year + step, kCalendarMinYear, kCalendarMaxYear);
        if (QLineEdit* e = Edit(IDC_CAL_YEAR_EDIT)) {
            // Without the block, textChanged would rebuild the grid here and the call at the end
            // would do it again.
            const QSignalBlocker block(e);
            e->setText(QString::number(year));
        }
    } else if (spinId == IDC_CAL_MONTH_SPIN) {
        int month = m_month.month + step;
        // The month wraps without carrying into the year: up from 12 gives 13, which becomes 1 of
        // the same year.
        if (month > 12) month = 1;
        if (month < 1) month = 12;
        if (QLineEdit* e = Edit(IDC_CAL_MONTH_EDIT)) {
            const QSignalBlocker block(e);
            e->setText(QString::number(month));
        }
    } else {
        return;
    }
    BuildMonthText();
}

void CDlg_PutCalendar::OnSwatchClick() {
    // An empty result from the chooser keeps the old colour. The new one stays in this dialog
    // until OnOK hands it to the frame.
    if (m_pFrame)
        if (const std::optional<COLORREF> c =
                m_pFrame->Ui().ChooseColor(this, m_clrText, QString(), QPoint()))
            m_clrText = *c;
    update();
}

int CDlg_PutCalendar::FontHeight() const {
    return textdlg::CalendarFontHeight(textdlg::ParseLeadingNumber(m_strSize));
}

FontSpec CDlg_PutCalendar::CalendarFont() const {
    return textdlg::CalendarFont(m_strFace, m_strStyle, textdlg::ParseLeadingNumber(m_strSize));
}

void CDlg_PutCalendar::OnOK() {
    UpdateData();
    // With no active document or an empty m_build nothing is rendered, yet the steps below still
    // run and the dialog is accepted.
    if (CDornDoc* doc = m_pFrame ? m_pFrame->GetActiveDoc() : nullptr; doc && m_build) {
        CalendarLayerArgs a;
        a.year = m_month.year;
        a.month = m_month.month;
        a.first = m_month.first;
        a.days = m_month.days;
        a.layer = doc->m_nCurLayer;
        // The middle of the document, in whole pixels: a width of 801 gives 400.
        a.x = doc->m_Layers.nWidth / 2;
        a.y = doc->m_Layers.nHeight / 2;
        a.font = CalendarFont();
        a.monthText = m_month.text;
        a.existing = 0;
        a.colour = m_clrText;
        a.height = FontHeight();
        m_build(*doc, a);
    }
    // Kept for the next time: OnInitDialog starts from these two values. Size and style are not
    // kept.
    if (m_pFrame) {
        m_pFrame->Values().m_strFontFace = m_strFace.toStdU16String();
        m_pFrame->Values().m_clrText = m_clrText;
    }
    accept();
}

void CDlg_PutCalendar::OnCancel() {
    if (m_pFrame) {
        if (CDornDoc* doc = m_pFrame->GetActiveDoc()) doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
        m_pFrame->Values().m_nCurTool = -1;
        m_pFrame->ResetToolButtons(-1);
    }
    // The base version is named outright because this class's reject calls OnCancel, and a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void CDlg_PutCalendar::reject() {
    // Escape and closing the window cancel as the button does.
    OnCancel();
}

void CDlg_PutCalendar::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    // The swatch is painted rather than built as a control, so mousePressEvent tests its rectangle
    // itself and a colour change needs update().
    textdlg::DrawSwatch(p, *this, kSwatch, m_clrText);
}

void CDlg_PutCalendar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && kSwatch.contains(event->position().toPoint())) {
        OnSwatchClick();
        return;
    }
    QDialog::mousePressEvent(event);
}

// doc goes unused: the dialog asks the frame for the active document, both to build the calendar
// and to restore it on cancel.
bool RunCalendarDialog(CMainFrame& frame, CDornDoc& doc) {
    (void)doc;
    CDlg_PutCalendar dlg(&frame, &frame);
    dlg.OnInitDialog();
    return frame.Ui().RunModal(dlg) == QDialog::Accepted;
}
