/*
 * Runs the modal text entry dialog for the document and carries its result back. RunTextDialog
 * loads the request's text and colour, has OnInitDialog build and fill the controls from the
 * frame's values, and reads the fields after OK. While the dialog is open, control signals lead to
 * UpdateData, which copies the controls into the fields, and a repaint draws the preview from
 * those fields. The edit takes its own way: OnTextChanged checks the length and keeps the last
 * accepted text in m_strEditText, from which the "\r\n" form is made. The document reaches the
 * dialog through the hooks set by InstallTextDialogs.
 */
#include "panels/dlg_text_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>

#include "panels/dlg_put_calendar.h"
#include "panels/text_dialog_support.h"
#include "platform/qt/text_rasterizer_qt.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

// Icons of the alignment buttons: chosen (pressed) and not chosen.
constexpr int kAlignIds[3] = {IDC_ALIGN_LEFT, IDC_ALIGN_CENTRE, IDC_ALIGN_RIGHT};
// Both icon tables follow the order of kAlignIds, and the index is the alignment value itself: 0
// left, 1 centre, 2 right. The three tables must be reordered together.
constexpr int kAlignChosenIcon[3] = {4155, 4156, 4157};
constexpr int kAlignIcon[3] = {4159, 4160, 4158};

constexpr dlg::ShadeFace kMoveIconFace{4, 1, 1, 0, RGB(200, 200, 200), IDI_TOOL_MOVE};
// This icon is a first filling; ShowAlignment gives the three buttons their icons before
// OnInitDialog returns.
constexpr dlg::ShadeFace kAlignFace{4, 1, 1, 0, RGB(200, 200, 200), 4159};

// Rectangles are left, top, right, bottom, so the OK button is 50 wide and 22 high. The rows with
// IDC_TEXT_STATIC can share one id because this code does not look them up; a control that is read
// or connected needs an id of its own.
constexpr ControlRow kRows[] = {
    {CDlg_TextInput::IDC_TEXT_OK, ControlKind::ShadeButton, 523, 160, 573, 182, "확인", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {CDlg_TextInput::IDC_TEXT_CANCEL, ControlKind::ShadeButton, 523, 187, 573, 209, "취소", "",
     dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 16, 20, 56, 35, "글꼴", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 206, 20, 246, 35, "크기", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 296, 20, 336, 35, "스타일", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 431, 20, 471, 35, "효과", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 15, 53, 75, 73, "장평(%)", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 300, 53, 340, 73, "줄간격", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 420, 53, 460, 73, "정렬", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::Label, 15, 80, 315, 100,
     "※ 줄간격,장평의 적용 결과는 [확인]클릭 후 볼 수 있음", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_FONT_FACE_COMBO, ControlKind::Combo, 46, 15, 196, 215, "", "", dlg::kTabStop},
    {IDC_FONT_SIZE_COMBO, ControlKind::EditCombo, 243, 15, 293, 215, "", "", dlg::kTabStop},
    {IDC_FONT_STYLE_COMBO, ControlKind::Combo, 336, 15, 416, 215, "", "", dlg::kTabStop},
    {IDC_STRIKEOUT_CHECK, ControlKind::Check, 466, 10, 546, 28, "Strikeout", "", dlg::kTabStop},
    {IDC_UNDERLINE_CHECK, ControlKind::Check, 466, 25, 546, 43, "Underline", "", dlg::kTabStop},
    {IDC_WIDTH_RATIO_COMBO, ControlKind::EditCombo, 65, 48, 125, 248, "", "", dlg::kTabStop},
    {IDC_LINE_SPACING_COMBO, ControlKind::EditCombo, 340, 48, 410, 248, "", "", dlg::kTabStop},
    {IDC_ALIGN_LEFT, ControlKind::ShadeButton, 450, 45, 475, 70, "", "", dlg::kStyleNone, FontRole::Dialog,
     kAlignFace},
    {IDC_ALIGN_CENTRE, ControlKind::ShadeButton, 475, 45, 500, 70, "", "", dlg::kStyleNone, FontRole::Dialog,
     kAlignFace},
    {IDC_ALIGN_RIGHT, ControlKind::ShadeButton, 500, 45, 525, 70, "", "", dlg::kStyleNone, FontRole::Dialog,
     kAlignFace},
    {IDC_TEXT_EDIT, ControlKind::MultiLineEdit, 10, 105, 370, 270, "", "", dlg::kTabStop},
    {IDC_TEXT_STATIC, ControlKind::Label, 380, 240, 498, 270, "[확인]후,이동도구[", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_TEXT_STATIC, ControlKind::ShadeButton, 485, 235, 510, 255, "", "", dlg::kStyleNone, FontRole::Dialog,
     kMoveIconFace},
    {IDC_TEXT_STATIC, ControlKind::Label, 508, 240, 630, 260, "]로 위치조정", "", dlg::kStyleNone,
     FontRole::FrameUi},
};

dlg::DialogFonts FontsOf(CMainFrame* frame) {
    // The struct holds pointers into the frame, so it must not be used after the frame is gone.
    if (!frame) return {};
    return dlg::DialogFonts{&frame->m_fontUI, &frame->m_fontUI2, &frame->m_fontMid};
}

// "%.1f" as the C library formats it (halves to even, as stored doubles are).
QString Fixed1(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return QString::fromLatin1(buf);
}

}  // namespace

CDlg_TextInput::CDlg_TextInput(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {
    setWindowTitle(QString::fromUtf8("글자입력"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
}

void CDlg_TextInput::SetText(std::u16string_view text) {
    // Cutting works on the "\n" form, so removing one unit takes away a whole line break, while
    // the limit is measured in the longer "\r\n" form. For example, 698 letters and a final break
    // count 700, so the break goes and 698 units remain.
    m_strEditText = textdlg::FromCrLf(text);
    // The buffer holds 699 units in the "\r\n" form.
    while (textdlg::CrLfLength(m_strEditText) > CDornDoc::kMaxTextChars) m_strEditText.chop(1);
    m_szText = textdlg::ToCrLf(m_strEditText);
    m_nTextLength = static_cast<int>(m_szText.size());
}

QPlainTextEdit* CDlg_TextInput::TextEdit() const {
    return m_controls.get<QPlainTextEdit>(IDC_TEXT_EDIT);
}
QComboBox* CDlg_TextInput::Combo(int id) const {
    return m_controls.get<QComboBox>(id);
}
QCheckBox* CDlg_TextInput::Check(int id) const {
    return m_controls.get<QCheckBox>(id);
}
CShadeIconButton* CDlg_TextInput::Button(int id) const {
    return m_controls.get<CShadeIconButton>(id);
}

// Replaces a list and chooses its first entry, which callers make the value in use. The signals
// are blocked because clearing and refilling would otherwise report index changes to the handlers.
void CDlg_TextInput::FillCombo(int id, const QStringList& entries) {
    QComboBox* c = Combo(id);
    if (!c) return;
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(entries);
    c->setCurrentIndex(entries.isEmpty() ? -1 : 0);
    if (c->isEditable() && !entries.isEmpty()) c->setEditText(entries.front());
}

void CDlg_TextInput::OnInitDialog() {
    // A second call would build the controls and make the connections again.
    if (m_bInit) return;
    m_bInit = true;
    FrameValues dummy;
    // f is a reference, so with a frame the clamp of the font height below changes the frame's
    // stored value; without one, the defaults in dummy serve and are dropped.
    FrameValues& f = m_pFrame ? m_pFrame->Values() : dummy;
    // 1. The face in use only once the program has started before; the first start then ends.
    if (m_pFrame && m_pFrame->m_bFirstShow == 0) m_strFace = QString::fromStdU16String(f.m_strFontFace);
    if (m_pFrame) m_pFrame->m_bFirstShow = 0;
    m_strStyle = QString::fromStdU16String(f.m_strFontStyle);
    m_bStrikeOut = f.m_bStrikeOut ? 1 : 0;
    m_bUnderline = f.m_bUnderline ? 1 : 0;
    // 2. The controls; the stored font height is held in 4..1000.
    m_controls = dlg::BuildControls(this, kRows, FontsOf(m_pFrame));
    f.m_nFontSize = std::clamp(f.m_nFontSize, 4, 1000);
    // The stored height is twice the size shown: 24 gives "12", and the limits 4 and 1000 give "2"
    // and "500".
    m_strSize = QString::number(f.m_nFontSize / 2);
    m_strLineSpacing = Fixed1(f.m_dLineSpacing);
    m_strWidthRatio = QString::number(f.m_nWidthRatio);
    // 3. Faces: the face text, the face in use, then every scalable face, greatest first.
    QStringList faces;
    if (!m_strFace.isEmpty()) faces.push_back(m_strFace);
    // On the first start this entry heads the list, as m_strFace has not been taken from the
    // frame. The UpdateData at the end then reads it back into m_strFace.
    faces.push_back(QString::fromStdU16String(f.m_strFontFace));
    faces += textdlg::ScalableFacesDescending();
    FillCombo(IDC_FONT_FACE_COMBO, faces);
    // 4. The other lists, each with the value in use first.
    QStringList sizes{m_strSize};
    for (int s = 4; s <= 120; s += 2) sizes.push_back(QString::number(s));
    FillCombo(IDC_FONT_SIZE_COMBO, sizes);
    QStringList spacings{m_strLineSpacing};
    // The steps 0.4 to 2.0 are made from whole numbers, so no rounding error builds up as it would
    // by adding 0.1 repeatedly.
    for (int i = 4; i <= 20; ++i) spacings.push_back(Fixed1(i / 10.0));
    FillCombo(IDC_LINE_SPACING_COMBO, spacings);
    QStringList ratios{m_strWidthRatio};
    // The width of 3 puts a space before two-digit ratios ("100", " 90"), and a chosen entry goes
    // to the request in that form.
    for (int r = 100; r >= 50; r -= 10) ratios.push_back(QString::asprintf("%3d", r));
    FillCombo(IDC_WIDTH_RATIO_COMBO, ratios);
    QStringList styles{m_strStyle};
    for (const char* s : textdlg::kStyles) styles.push_back(QString::fromLatin1(s));
    FillCombo(IDC_FONT_STYLE_COMBO, styles);
    for (auto [id, on] :
         {std::pair{IDC_STRIKEOUT_CHECK, m_bStrikeOut}, std::pair{IDC_UNDERLINE_CHECK, m_bUnderline}})
        if (QCheckBox* c = Check(id)) {
            const QSignalBlocker block(c);
            c->setChecked(on != 0);
        }
    // 5. The caller's text.
    if (QPlainTextEdit* e = TextEdit()) {
        const QSignalBlocker block(e);
        e->setPlainText(m_strEditText);
        e->setFont(m_pFrame ? m_pFrame->m_fontUI : font());
        connect(e, &QPlainTextEdit::textChanged, this, &CDlg_TextInput::OnTextChanged);
    }
    // 7. The alignment in use.
    m_nAlign = std::clamp(f.m_nTextAlign, 0, 2);
    // ShowAlignment indexes a three-entry table with m_nAlign, hence the clamp to 0..2 just before
    // it.
    ShowAlignment();

    for (int id : {IDC_FONT_FACE_COMBO, IDC_FONT_SIZE_COMBO, IDC_FONT_STYLE_COMBO, IDC_WIDTH_RATIO_COMBO,
                   IDC_LINE_SPACING_COMBO})
        if (QComboBox* c = Combo(id))
            connect(c, &QComboBox::currentIndexChanged, this, [this] {
                UpdateData();
                update();
            });
    // textEdited comes from the user's typing and not from setEditText, so OnSizeEdited can
    // correct the text without being called again.
    if (QComboBox* c = Combo(IDC_FONT_SIZE_COMBO); c && c->lineEdit())
        connect(c->lineEdit(), &QLineEdit::textEdited, this, &CDlg_TextInput::OnSizeEdited);
    // Typing here updates the fields without a repaint, because neither PreviewFont nor paintEvent
    // uses the ratio or the spacing.
    for (int id : {IDC_WIDTH_RATIO_COMBO, IDC_LINE_SPACING_COMBO})
        if (QComboBox* c = Combo(id); c && c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::textEdited, this, [this] { UpdateData(); });
    for (int id : {IDC_STRIKEOUT_CHECK, IDC_UNDERLINE_CHECK})
        if (QCheckBox* c = Check(id))
            connect(c, &QCheckBox::toggled, this, [this] {
                UpdateData();
                update();
            });
    for (int i = 0; i < 3; ++i)
        if (CShadeIconButton* b = Button(kAlignIds[i]))
            connect(b, &QAbstractButton::clicked, this, [this, i] { OnAlign(i); });
    if (CShadeIconButton* b = Button(IDC_TEXT_OK))
        connect(b, &QAbstractButton::clicked, this, &CDlg_TextInput::OnOK);
    if (CShadeIconButton* b = Button(IDC_TEXT_CANCEL))
        connect(b, &QAbstractButton::clicked, this, &QDialog::reject);
    // Brings the fields in line with the controls, so OK without a change returns what the dialog
    // shows.
    UpdateData();
}

void CDlg_TextInput::UpdateData() {
    if (QComboBox* c = Combo(IDC_FONT_FACE_COMBO)) m_strFace = c->currentText();
    if (QComboBox* c = Combo(IDC_FONT_SIZE_COMBO)) m_strSize = c->currentText();
    if (QComboBox* c = Combo(IDC_FONT_STYLE_COMBO)) m_strStyle = c->currentText();
    if (QComboBox* c = Combo(IDC_WIDTH_RATIO_COMBO)) m_strWidthRatio = c->currentText();
    if (QComboBox* c = Combo(IDC_LINE_SPACING_COMBO)) m_strLineSpacing = c->currentText();
    if (QCheckBox* c = Check(IDC_STRIKEOUT_CHECK)) m_bStrikeOut = c->isChecked() ? 1 : 0;
    if (QCheckBox* c = Check(IDC_UNDERLINE_CHECK)) m_bUnderline = c->isChecked() ? 1 : 0;
    // The text comes from the accepted copy and not from the edit, so a text over the limit cannot
    // get into m_szText.
    m_szText = textdlg::ToCrLf(m_strEditText);
    m_nTextLength = static_cast<int>(m_szText.size());
}

void CDlg_TextInput::OnTextChanged() {
    QPlainTextEdit* e = TextEdit();
    if (!e) return;
    const QString typed = e->toPlainText();
    if (textdlg::CrLfLength(typed) > CDornDoc::kMaxTextChars) {
        // The buffer is full: the change is refused and the edit keeps the text it had.
        const int position = std::min(e->textCursor().position(), static_cast<int>(m_strEditText.size()));
        // Without the blocker, putting the old text back would call this handler again.
        const QSignalBlocker block(e);
        e->setPlainText(m_strEditText);
        QTextCursor cursor = e->textCursor();
        cursor.setPosition(std::max(0, position - static_cast<int>(typed.size() - m_strEditText.size())));
        e->setTextCursor(cursor);
        return;
    }
    m_strEditText = typed;
    UpdateData();
    update();
}

void CDlg_TextInput::OnSizeEdited(const QString& text) {
    // The typed size is doubled to compare it with the height limit of 1000: "500" gives 1000 and
    // stays, "501" gives 1002 and is replaced by "500".
    if (2 * textdlg::ParseLeadingNumber(text) > 1000) {
        QComboBox* c = Combo(IDC_FONT_SIZE_COMBO);
        const QSignalBlocker block(c);
        c->setEditText(QStringLiteral("500"));
    }
    UpdateData();
    update();
}

void CDlg_TextInput::ShowAlignment() {
    for (int i = 0; i < 3; ++i)
        if (CShadeIconButton* b = Button(kAlignIds[i])) {
            const bool chosen = i == m_nAlign;
            b->AssignIcons(chosen ? kAlignChosenIcon[i] : kAlignIcon[i], CShadeIconButton::kIconCentre);
            b->SetPushed(chosen);
        }
    if (QPlainTextEdit* e = TextEdit()) {
        static constexpr Qt::Alignment kEditAlign[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        // The present option is copied and only its alignment changed, so its other settings, such
        // as wrapping, are kept.
        QTextOption option = e->document()->defaultTextOption();
        option.setAlignment(kEditAlign[m_nAlign]);
        e->document()->setDefaultTextOption(option);
        e->viewport()->update();
    }
}

void CDlg_TextInput::OnAlign(int align) {
    if (align < 0 || align > 2) return;
    m_nAlign = align;
    ShowAlignment();
}

void CDlg_TextInput::OnSwatchClick() {
    // An empty answer from ChooseColor leaves m_clrText as it was.
    if (m_pFrame)
        if (const std::optional<COLORREF> c =
                m_pFrame->Ui().ChooseColor(this, m_clrText, QString(), QPoint()))
            m_clrText = *c;
    update();
}

void CDlg_TextInput::OnOK() {
    UpdateData();
    accept();
}

// Builds the font from the current fields. RunTextDialog uses the same method, so the document
// receives the font that the preview showed.
FontSpec CDlg_TextInput::PreviewFont() const {
    return textdlg::TextPreviewFont(m_strFace, m_strStyle, textdlg::ParseLeadingNumber(m_strSize),
                                    m_bStrikeOut != 0, m_bUnderline != 0);
}

void CDlg_TextInput::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    textdlg::DrawSwatch(p, *this, kSwatch, m_clrText);
    p.fillRect(kPreview, textdlg::ToQColor(textdlg::kScrollBarColour));
    const FontSpec font = PreviewFont();
    p.setFont(MakeQFont(&font));
    p.setPen(Qt::black);
    // The text area lies one pixel inside the box (x 381..508 within 380..509), so large text
    // leaves a border of the background colour.
    p.setClipRect(kPreviewText);
    p.drawText(kPreviewText, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_strEditText);
}

void CDlg_TextInput::mousePressEvent(QMouseEvent* event) {
    // The swatch is painted and is no widget, so its click is found by position: x 530 to 559 and
    // y 110 to 139.
    if (event->button() == Qt::LeftButton && kSwatch.contains(event->position().toPoint())) {
        OnSwatchClick();
        return;
    }
    QDialog::mousePressEvent(event);
}

// ---- the document's hooks -----------------------------------------------------------------------------

bool RunTextDialog(CMainFrame& frame, CDornDoc& doc, CDornDoc::TextDialogRequest& request) {
    (void)doc;
    CDlg_TextInput dlg(&frame, &frame);
    dlg.SetText(request.text);
    dlg.m_clrText = request.colour;
    dlg.OnInitDialog();
    // A cancelled dialog returns before the first write, so the request keeps its contents.
    if (frame.Ui().RunModal(dlg) != QDialog::Accepted) return false;
    request.text = dlg.m_szText;
    request.colour = dlg.m_clrText;
    // This is the size as shown, not the doubled height that the frame stores, and the cast drops
    // any fraction. Spacing and ratio are handed over as text.
    request.size = static_cast<int>(textdlg::ParseLeadingNumber(dlg.m_strSize));
    request.face = dlg.m_strFace.toStdU16String();
    request.style = dlg.m_strStyle.toStdU16String();
    request.strikeOut = dlg.m_bStrikeOut;
    request.underline = dlg.m_bUnderline;
    request.spacingText = dlg.m_strLineSpacing.toStdU16String();
    request.ratioText = dlg.m_strWidthRatio.toStdU16String();
    request.align = dlg.m_nAlign;
    request.font = std::make_shared<FontSpec>(dlg.PreviewFont());
    return true;
}

// The hooks are one set shared by the documents, and the lambdas hold the frame by reference.
// RemoveTextDialogs must therefore run before the frame is destroyed.
void InstallTextDialogs(CMainFrame& frame) {
    CDornDoc::TextServices& hooks = CDornDoc::TextHooks();
    hooks.runTextDialog = [&frame](CDornDoc& doc, CDornDoc::TextDialogRequest& request) {
        return RunTextDialog(frame, doc, request);
    };
    hooks.runCalendarDialog = [&frame](CDornDoc& doc) { return RunCalendarDialog(frame, doc); };
}

void RemoveTextDialogs() {
    CDornDoc::TextHooks().runTextDialog = nullptr;
    CDornDoc::TextHooks().runCalendarDialog = nullptr;
}
