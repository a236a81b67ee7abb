/*
 * Two modal dialogs collect a choice and leave it in the frame's shared values, from which the
 * rest of the program acts. For a new image, OnInitDialog builds the controls and fills the
 * fields, the spins and OnOK read the edit text back, and OnOK checks it, stores the request and
 * closes. The brush strip is shorter: one click stores a tip and a width and closes. Neither
 * constructor makes controls, so OnInitDialog has to run before the dialog is shown, as both Run
 * functions do. A null frame is allowed in the dialogs; they then work on their own defaults and
 * store nothing.
 */
#include "panels/dlg_new_image.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>

#include "panels/dlg_filter_params.h"
#include "platform/core/clipboard.h"
#include "platform/core/le_io.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr int kNewImageWidth = 260, kNewImageHeight = 215;
// Eight columns and two rows of 24-pixel buttons take 192 by 48, so the strip keeps 7 pixels spare
// at the right and at the bottom.
constexpr int kPickerX = 103, kPickerWidth = 199, kPickerHeight = 55;
constexpr int kBrushSide = 24;
// The size of a BITMAPINFOHEADER. Its own size field at offset 0, the width at 4 and the height at
// 8 all lie inside it, so a buffer this long covers the three reads below.
constexpr std::size_t kDibHeaderBytes = 40;

// The template's edits first (frame behind them), then the controls made when the dialog opens.
constexpr ControlRow kNewImageRows[] = {
    {IDC_NEW_STATIC, ControlKind::Frame, 10, 8, 250, 108},
    {IDC_NEW_STATIC, ControlKind::Label, 20, 22, 60, 37, "너비"},
    {IDC_NEW_WIDTH, ControlKind::Edit, 65, 19, 125, 39, "", "", dlg::kTabStop},
    {IDC_NEW_WIDTH_SPIN, ControlKind::Button, 125, 19, 137, 29, "▲"},
    {IDC_NEW_WIDTH_SPIN, ControlKind::Button, 125, 29, 137, 39, "▼"},
    {IDC_NEW_STATIC, ControlKind::Label, 20, 52, 60, 67, "높이"},
    {IDC_NEW_HEIGHT, ControlKind::Edit, 65, 49, 125, 69, "", "", dlg::kTabStop},
    {IDC_NEW_HEIGHT_SPIN, ControlKind::Button, 125, 49, 137, 59, "▲"},
    {IDC_NEW_HEIGHT_SPIN, ControlKind::Button, 125, 59, 137, 69, "▼"},
    {IDC_NEW_STATIC, ControlKind::Label, 12, 82, 60, 97, "새창 이름"},
    {IDC_NEW_NAME_EDIT, ControlKind::Edit, 65, 79, 240, 99, "", "", dlg::kTabStop},
    {IDC_NEW_BACKGROUND, ControlKind::Combo, 102, 120, 240, 230, "", "", dlg::kTabStop, FontRole::FrameUi},
    {IDC_NEW_STATIC, ControlKind::Label, 20, 125, 95, 140, "초기내용", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_NEW_FORMAT, ControlKind::Combo, 102, 145, 240, 245, "", "", dlg::kTabStop, FontRole::FrameUi},
    {IDC_NEW_STATIC, ControlKind::Label, 20, 150, 95, 165, "영상형식", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_NEW_OK, ControlKind::ShadeButton, 115, 185, 155, 203, "확인"},
    {IDC_NEW_CANCEL, ControlKind::ShadeButton, 158, 185, 198, 203, "취소"},
};

// The result holds the addresses of the frame's own fonts, not copies, so it must not be used
// after the frame is gone. Without a frame the set is left at its defaults.
dlg::DialogFonts FontsOf(CMainFrame* frame) {
    if (!frame) return {};
    return dlg::DialogFonts{&frame->m_fontUI, &frame->m_fontUI2, &frame->m_fontMid};
}

}  // namespace

// Both the buffer's length and the size the header states for itself must reach 40 before the
// sides are read. A width of 5000 with a height of -300 gives 4000 by 300.
std::optional<std::pair<int, int>> ProposedNewImageSize(const std::vector<std::uint8_t>& dib) {
    if (dib.size() < kDibHeaderBytes) return std::nullopt;
    const LeRecordReader r(dib);
    if (r.U32(0) < kDibHeaderBytes) return std::nullopt;
    const long long w = r.I32(4);
    // Held in 64 bits because the most negative 32-bit height has no positive 32-bit counterpart
    // and could not be negated otherwise.
    long long h = r.I32(8);
    // A top-down bitmap gives its height negative.
    if (h < 0) h = -h;
    // The height has lost its sign by now, so a negative value refused here can only be the width.
    if (w < 1 || h < 1) return std::nullopt;
    // Each side is capped by itself and the proportions are not kept: 8000 by 1000 proposes 4000
    // by 1000.
    return std::pair<int, int>{static_cast<int>(std::min<long long>(w, kNewImageSpinMax)),
                               static_cast<int>(std::min<long long>(h, kNewImageSpinMax))};
}

// Each arg() fills the lowest-numbered marker still left, so low replaces %1 and high replaces %2.
QString IntegerRangeMessage(int low, int high) {
    return QString::fromUtf8("%1에서 %2 사이의 정수를 입력하십시오.").arg(low).arg(high);
}

// ---- new image ------------------------------------------------------------------------------------

CDlg_NewImage::CDlg_NewImage(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {
    // The fields are first filled in OnInitDialog, so a name or size put into the public members
    // before that call is what they show, unless a clipboard bitmap replaces the size.
    setWindowTitle(QString::fromUtf8("   새창열기"));
}

QLineEdit* CDlg_NewImage::Edit(int id) const {
    return m_controls.get<QLineEdit>(id);
}

QComboBox* CDlg_NewImage::Combo(int id) const {
    return m_controls.get<QComboBox>(id);
}

QPushButton* CDlg_NewImage::Button(int id) const {
    return m_controls.get<QPushButton>(id);
}

// A missing edit reads as 0, which OnOK refuses because it lies below 1.
int CDlg_NewImage::ReadInt(int id) const {
    const QLineEdit* e = Edit(id);
    return e ? ParseLeadingInt(e->text()) : 0;
}

void CDlg_NewImage::WriteInt(int id, int value) {
    if (QLineEdit* e = Edit(id)) {
        // Signals are held back until the end of this block, so a value set by the program is not
        // announced as a change of the text.
        const QSignalBlocker block(e);
        e->setText(QString::number(value));
    }
}

void CDlg_NewImage::OnInitDialog() {
    // A filled control set marks the dialog as built; a second pass would make the controls and
    // their connections again.
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kNewImageRows, FontsOf(m_pFrame));
    setFixedSize(kNewImageWidth, kNewImageHeight);
    // The frame and the labels share one id, so the cast picks out the labels.
    for (QWidget* w : m_controls.controls(IDC_NEW_STATIC))
        if (auto* l = qobject_cast<QLabel*>(w)) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The position of an entry is the value OnOK stores as the background, so reordering these
    // texts changes what a request means.
    if (QComboBox* bg = Combo(IDC_NEW_BACKGROUND)) {
        const QSignalBlocker block(bg);
        for (const char* t : {"흰색배경창", "투명배경창", "배경색지정창"}) bg->addItem(QString::fromUtf8(t));
        bg->setCurrentIndex(0);
    }
    if (QComboBox* fmt = Combo(IDC_NEW_FORMAT)) {
        const QSignalBlocker block(fmt);
        fmt->addItem(QString::fromUtf8("RGB칼라"));
        fmt->setCurrentIndex(0);
    }
    // Written on opening, not at OK, so the value is 24 even when the dialog is then cancelled.
    if (m_pFrame) m_pFrame->Values().m_nNewBpp = 24;
    // The clipboard's bitmap proposes the size.
    if (Clipboard* clip = GetClipboard()) {
        ClipboardBitmap bitmap;
        // The members keep their 450 by 450 unless the bitmap is present, can be fetched and has a
        // usable header.
        if (clip->HasBitmap() && clip->GetBitmap(bitmap))
            if (const auto size = ProposedNewImageSize(bitmap.dib)) {
                m_nWidth = size->first;
                m_nHeight = size->second;
            }
    }
    WriteInt(IDC_NEW_WIDTH, m_nWidth);
    WriteInt(IDC_NEW_HEIGHT, m_nHeight);
    if (QLineEdit* name = Edit(IDC_NEW_NAME_EDIT)) name->setText(m_strName);
    // The two buttons of a spin share its id and are told apart by position alone: the first is
    // taken as up, the second as down. The rows in kNewImageRows must keep that order.
    for (int spin : {IDC_NEW_WIDTH_SPIN, IDC_NEW_HEIGHT_SPIN}) {
        const std::vector<QWidget*> parts = m_controls.controls(spin);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            auto* b = qobject_cast<QPushButton*>(parts[i]);
            if (!b) continue;
            // Without a focus policy a click on the arrow leaves the focus in the edit.
            b->setFocusPolicy(Qt::NoFocus);
            // QDialog may make an auto-default button answer Enter; here keyPressEvent decides
            // what Enter does.
            b->setAutoDefault(false);
            const bool up = i == 0;
            connect(b, &QPushButton::clicked, this, [this, spin, up] { OnSpin(spin, up); });
        }
    }
    if (QPushButton* ok = Button(IDC_NEW_OK)) {
        ok->setAutoDefault(false);
        connect(ok, &QPushButton::clicked, this, &CDlg_NewImage::OnOK);
    }
    if (QPushButton* cancel = Button(IDC_NEW_CANCEL)) {
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    if (QLineEdit* w = Edit(IDC_NEW_WIDTH)) w->setFocus();
}

// Counts from the text in the edit, not from the member, so a number typed just before the click
// is respected. A typed 4800 stepped down becomes 4799 and is then clamped to 4000.
void CDlg_NewImage::OnSpin(int spinId, bool up) {
    const int edit = spinId == IDC_NEW_WIDTH_SPIN ? IDC_NEW_WIDTH : IDC_NEW_HEIGHT;
    // The sum is made in 64 bits so that stepping from the largest or smallest int cannot
    // overflow.
    const long long v = static_cast<long long>(ReadInt(edit)) + (up ? 1 : -1);
    const int next = static_cast<int>(std::clamp<long long>(v, 1, kNewImageSpinMax));
    (spinId == IDC_NEW_WIDTH_SPIN ? m_nWidth : m_nHeight) = next;
    WriteInt(edit, next);
}

void CDlg_NewImage::OnOK() {
    const int w = ReadInt(IDC_NEW_WIDTH);
    const int h = ReadInt(IDC_NEW_HEIGHT);
    // Both sides are tested together so that one message covers them. The limit is wider than that
    // of the spins: a typed 4500 passes here.
    if (w < 1 || w > kNewImageOkMax || h < 1 || h > kNewImageOkMax) {
        if (m_pFrame) m_pFrame->Ui().MessageBox(this, IntegerRangeMessage(1, kNewImageOkMax), kMbOk);
        // The width is named first when both sides are out of range; with 0 by 6000 the focus goes
        // to the width.
        if (QLineEdit* e = Edit(w < 1 || w > kNewImageOkMax ? IDC_NEW_WIDTH : IDC_NEW_HEIGHT)) {
            e->setFocus();
            e->selectAll();
        }
        return;
    }
    m_nWidth = w;
    m_nHeight = h;
    if (const QLineEdit* name = Edit(IDC_NEW_NAME_EDIT)) m_strName = name->text();
    if (m_pFrame) {
        FrameValues& v = m_pFrame->Values();
        v.m_nNewWidth = w;
        v.m_nNewHeight = h;
        v.m_strNewName = m_strName.toStdU16String();
        const QComboBox* bg = Combo(IDC_NEW_BACKGROUND);
        // A combo box without a selection reports -1, which is stored as 0.
        v.m_nNewBackground = bg ? std::max(0, bg->currentIndex()) : 0;
        const QComboBox* fmt = Combo(IDC_NEW_FORMAT);
        v.m_nNewBpp = fmt && fmt->currentIndex() == 1 ? 8 : 24;
    }
    // Closing comes last, so the request is complete by the time the modal run returns to its
    // caller.
    accept();
}

void CDlg_NewImage::keyPressEvent(QKeyEvent* event) {
    // Only key presses confirm, so that the release of the same Enter cannot confirm twice. Ctrl+X
    // belongs to the focused edit alone: the document behind the dialog is never cut from here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter confirms from wherever the focus is, except on the cancel button, where it
        // cancels.
        QPushButton* cancel = Button(IDC_NEW_CANCEL);
        if (cancel && focusWidget() == cancel)
            reject();
        else
            OnOK();
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling, so Escape still rejects.
    QDialog::keyPressEvent(event);
}

bool RunNewImageDialog(CMainFrame& frame) {
    CDlg_NewImage dialog(&frame, &frame);
    dialog.OnInitDialog();
    if (frame.Ui().RunModal(dialog) != QDialog::Accepted) return false;
    // A runner that answers OK without pressing the button takes the fields as shown.
    if (dialog.result() != QDialog::Accepted) dialog.OnOK();
    // OnOK may have refused the sizes just above; the result is then still not accepted and the
    // caller gets false.
    return dialog.result() == QDialog::Accepted;
}

// ---- brush picker ---------------------------------------------------------------------------------

const BrushButtonSpec kBrushButtons[16] = {
    {1221, 1, 8, 3358, 0, 0}, {1223, 1, 7, 1076, 1, 0}, {1225, 1, 6, 1070, 2, 0}, {1231, 1, 5, 1071, 3, 0},
    {1233, 1, 4, 1073, 4, 0}, {1237, 1, 3, 1074, 5, 0}, {1239, 1, 2, 1075, 6, 0}, {1241, 1, 1, 1077, 7, 0},
    {2300, 0, 8, 2208, 0, 1}, {2301, 0, 7, 2201, 1, 1}, {2302, 0, 6, 2202, 2, 1}, {2303, 0, 5, 2203, 3, 1},
    {2304, 0, 4, 2204, 4, 1}, {2305, 0, 3, 2205, 5, 1}, {2306, 0, 2, 2206, 6, 1}, {2307, 0, 1, 2207, 7, 1},
};

CDlg_BrushPicker::CDlg_BrushPicker(CMainFrame* frame, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_pFrame(frame) {}

// Button i was made from table entry i, so the index links the two. Before OnInitDialog the list
// is empty and the answer is null.
CShadeIconButton* CDlg_BrushPicker::Button(int id) const {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (kBrushButtons[i].id == id) return m_buttons[i];
    return nullptr;
}

void CDlg_BrushPicker::OnInitDialog() {
    if (!m_buttons.empty()) return;
    // The frame supplies only the vertical place; the horizontal one is fixed. Without a frame
    // both are used as plain coordinates.
    const int y = m_pFrame ? m_pFrame->Values().m_nPopupY : 0;
    m_font = QFont(QString::fromUtf8("굴림체"));
    m_font.setPixelSize(11);
    m_font.setFixedPitch(true);
    setFont(m_font);
    setFixedSize(kPickerWidth, kPickerHeight);
    move(m_pFrame ? m_pFrame->PopupToScreen(kPickerX, y) : QPoint(kPickerX, y));
    for (const BrushButtonSpec& button : kBrushButtons) {
        auto* b = new CShadeIconButton(this);
        b->setProperty("quillControlId", button.id);
        b->setGeometry(kBrushSide * button.column, kBrushSide * button.row, kBrushSide, kBrushSide);
        b->PreSubclassWindow();
        b->ApplyShadeStyle(0, 0, 0, 0, 0);
        b->AssignIcons(button.icon, CShadeIconButton::kIconCentre);
        b->setAutoDefault(false);
        b->show();
        const int id = button.id;
        connect(b, &QPushButton::clicked, this, [this, id] { OnBrushButton(id); });
        // Appending in table order keeps the shared index that Button and the loop below rely on.
        // The dialog owns the buttons as their parent; the list only points to them.
        m_buttons.push_back(b);
    }
    if (m_pFrame) {
        const FrameValues& v = m_pFrame->Values();
        // Tip and width must both match. No pair occurs twice in the table, so at most one button
        // is shown pressed, and none for a brush that is not in it.
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            if (kBrushButtons[i].tip == v.m_nBrushTip && kBrushButtons[i].width == v.m_nBrushWidth)
                m_buttons[i]->SetPushed(true);
    }
}

// An id that is not in the table changes nothing and leaves the strip open.
void CDlg_BrushPicker::OnBrushButton(int id) {
    for (const BrushButtonSpec& button : kBrushButtons) {
        if (button.id != id) continue;
        if (m_pFrame) {
            m_pFrame->Values().m_nBrushTip = button.tip;
            m_pFrame->Values().m_nBrushWidth = button.width;
        }
        accept();
        return;
    }
}

void CDlg_BrushPicker::paintEvent(QPaintEvent*) {
    // The buttons cover the strip; nothing of its own is drawn.
}

// A runner that answers OK without a click does not count here: no brush was written, so the
// dialog's own result must be accepted too.
bool RunBrushPicker(CMainFrame& frame) {
    CDlg_BrushPicker picker(&frame, &frame);
    picker.OnInitDialog();
    return frame.Ui().RunModal(picker) == QDialog::Accepted && picker.result() == QDialog::Accepted;
}
