/*
 * Implements three modal dialogs for the current layer or document: rename, drop-shadow effect and
 * photo frame. Each is constructed empty and gets its controls in OnInitDialog, which must run
 * before the accessors or handlers are used. They differ in when results leave the dialog. The
 * name stays in m_strName for the caller, the effect is written to the layer record on OK, and the
 * photo frame is applied to the document on each change while the dialog is open. The colour
 * swatches are not widgets: paintEvent draws them and mousePressEvent tests for hits.
 */
#include "panels/dlg_layer_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "document/dorndoc.h"
#include "engine/plaxon.h"
#include "panels/dlg_filter_params.h"
#include "panels/dlg_support.h"
#include "res/icons.h"
#include "shell/mainfrm.h"
#include "shell/tool_bar.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr int kOutlineAfterColourMs = 100;

// ---- name -----------------------------------------------------------------------------------------------

constexpr ControlRow kNameRows[] = {
    {IDC_LAYER_NAME_EDIT, ControlKind::Edit, 10, 12, 220, 32, "", "", dlg::kTabStop},
    {IDC_OPTION_OK, ControlKind::ShadeButton, 230, 12, 280, 32, "닫기"},
};

// ---- effect ---------------------------------------------------------------------------------------------

constexpr int kEffectX = 832, kEffectWidth = 245, kEffectHeight = 175;

// The size edit lies at x 540, beyond the dialog's width of 245, so the user sees only the slider.
// The edit still matters, because OnOK reads the size from its text. Id 5000 is shared by items
// that are not looked up.
constexpr ControlRow kEffectRows[] = {
    {5000, ControlKind::GroupBox, 5, 2, 240, 68, ""},
    {5000, ControlKind::GroupBox, 5, 68, 240, 132, ""},
    {5000, ControlKind::Label, 15, 15, 100, 30, "효과크기", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 15, 47, 75, 62, "그림자색상", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_EFFECT_SIZE_EDIT, ControlKind::Edit, 540, 10, 580, 30},
    {IDC_EFFECT_SIZE_SLIDER, ControlKind::Slider, 110, 13, 210, 30, "", "", dlg::kAutoTicks},
    {5000, ControlKind::Label, 115, 35, 220, 55, "0 2 4 6 8 10", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_EFFECT_TRANSPARENT, ControlKind::Check, 15, 75, 125, 95, "투명그림자 효과", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_EFFECT_REMOVE, ControlKind::Check, 55, 105, 165, 125, "레이어 효과 제거", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {1, ControlKind::Button, 60, 142, 115, 166, "확인"},
    {2, ControlKind::Button, 130, 142, 185, 166, "취소"},
};

// ---- photo frame ----------------------------------------------------------------------------------------

constexpr int kFrameWidth = 235, kFrameHeight = 240;

// Button IDC_FRAME_STYLE1 + k stands for style k, 0 to 3. The two colour labels start at x 45 and
// 120, right where the painted swatches end (15 + 30 and 105 + 15).
constexpr ControlRow kFrameRows[] = {
    {5000, ControlKind::GroupBox, 5, 170, 230, 232, ""},
    {IDC_OPTION_OK, ControlKind::ShadeButton, 100, 6, 150, 26, "확인"},
    {IDC_OPTION_CANCEL, ControlKind::ShadeButton, 160, 6, 210, 26, "취소"},
    {5000, ControlKind::Label, 10, 11, 90, 24, "사진틀 넣기", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_FRAME_STYLE1 + 0, ControlKind::ShadeIconButton, 15, 50, 47, 82, "", "사진틀 0 선택", dlg::kStyleNone,
     FontRole::Dialog, dlg::ShadeFace{dlg::kShadeStyle, 1, 1, 0, RGB(200, 200, 200), IDI_FRAME_STYLE1}},
    {IDC_FRAME_STYLE1 + 1, ControlKind::ShadeIconButton, 67, 50, 99, 82, "", "사진틀 1 선택", dlg::kStyleNone,
     FontRole::Dialog, dlg::ShadeFace{dlg::kShadeStyle, 1, 1, 0, RGB(200, 200, 200), IDI_FRAME_STYLE2}},
    {IDC_FRAME_STYLE1 + 2, ControlKind::ShadeIconButton, 119, 50, 151, 82, "", "사진틀 2 선택",
     dlg::kStyleNone, FontRole::Dialog,
     dlg::ShadeFace{dlg::kShadeStyle, 1, 1, 0, RGB(200, 200, 200), IDI_FRAME_STYLE3}},
    {IDC_FRAME_STYLE1 + 3, ControlKind::ShadeIconButton, 171, 50, 203, 82, "", "사진틀 3 선택",
     dlg::kStyleNone, FontRole::Dialog,
     dlg::ShadeFace{dlg::kShadeStyle, 1, 1, 0, RGB(200, 200, 200), IDI_FRAME_STYLE4}},
    {5000, ControlKind::Label, 20, 90, 200, 102, "먼저, 위 사진틀을 선택하세요", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {5000, ControlKind::Label, 45, 135, 80, 165, "메인색상", "", dlg::kRightAligned, FontRole::FrameUi},
    {5000, ControlKind::Label, 120, 135, 155, 165, "보조색상", "", dlg::kRightAligned, FontRole::FrameUi},
    {5000, ControlKind::Label, 15, 190, 75, 205, "틀의 두께", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_FRAME_THICKNESS_EDIT, ControlKind::Edit, 80, 187, 130, 207, "30", "", dlg::kTabStop},
    {IDC_FRAME_THICKNESS_SPIN, ControlKind::SpinPair, 130, 187, 145, 207},
};

void DrawSwatch(QPainter& p, const QRect& r, COLORREF colour) {
    // A one-pixel outline makes drawRect cover one pixel more than the rectangle's width and
    // height. Shrinking by one keeps a 30 x 20 swatch at exactly 30 x 20.
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.setBrush(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

}  // namespace

// ---- name -----------------------------------------------------------------------------------------------

CDlg_Change_LayerName::CDlg_Change_LayerName(CMainFrame* frame, QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame) {
    setProperty("quillTemplateId", IDD_LAYER_NAME);
    setWindowTitle(QStringLiteral("레이어 이름 변경"));
}

// Null until OnInitDialog has built the controls.
QLineEdit* CDlg_Change_LayerName::Edit() const {
    return m_controls.get<QLineEdit>(IDC_LAYER_NAME_EDIT);
}

void CDlg_Change_LayerName::OnInitDialog() {
    // The controls are built and connected once; a second call would otherwise duplicate them.
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kNameRows, dlg::FrameFonts(m_pFrame));
    setFixedSize(dlg::DialogUnitsToPixelsX(204), dlg::DialogUnitsToPixelsY(27));
    auto* close = m_controls.get<QPushButton>(IDC_OPTION_OK);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
    // Enter accepts like "닫기", shown or not.
    connect(Edit(), &QLineEdit::returnPressed, this, [this] { OnOK(); });
    Edit()->setFocus();
}

// m_strName changes only when the name is accepted, so a refusal leaves its old value. 15
// characters pass and 16 are refused; an empty name passes too.
void CDlg_Change_LayerName::OnOK() {
    const QString text = Edit()->text();
    if (text.size() > kMaxChars) {
        dlg::ReportLength(m_pFrame, this, kMaxChars);
        Edit()->setFocus();
        return;
    }
    m_strName = text;
    accept();
}

// ---- effect ---------------------------------------------------------------------------------------------

CDlg_LayerEffect::CDlg_LayerEffect(CMainFrame* frame, CDornDoc* doc, QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame), m_pDoc(doc) {
    setProperty("quillTemplateId", IDD_LAYER_EFFECT);
}

QLineEdit* CDlg_LayerEffect::SizeEdit() const {
    return m_controls.get<QLineEdit>(IDC_EFFECT_SIZE_EDIT);
}
QSlider* CDlg_LayerEffect::SizeSlider() const {
    return m_controls.get<QSlider>(IDC_EFFECT_SIZE_SLIDER);
}
QCheckBox* CDlg_LayerEffect::Check(int id) const {
    return m_controls.get<QCheckBox>(id);
}

// The controls are built on the first call only, while the colour, memo and size are loaded again
// on each call. It also returns false when the current layer is not in the chain, and by then the
// controls already exist.
bool CDlg_LayerEffect::OnInitDialog() {
    if (m_pFrame) {
        // Element 0 is the shadow colour of the last accepted effect; elements 1 to 3 are kept
        // aside so that OnOK can write them back unchanged.
        const int* memo = m_pFrame->Values().m_aLayerEffectMemo;
        m_clrShadow = static_cast<COLORREF>(memo[0]);
        std::copy(memo + 1, memo + 4, m_aMemo);
    }
    m_bTransparent = 0;
    if (m_controls.size() == 0) {
        m_controls = dlg::BuildControls(this, kEffectRows, dlg::FrameFonts(m_pFrame));
        dlg::PlaceUnderToolBar(*this, m_pFrame, kEffectX, kEffectWidth, kEffectHeight);
        QSlider* s = SizeSlider();
        s->setRange(0, kMaxShadowSize);
        s->setPageStep(5);
        s->setTickInterval(1);
        s->setSingleStep(4);
        // The edit is updated when the slider is let go, not at each step of a drag.
        if (auto* r = qobject_cast<ReleaseSlider*>(s))
            connect(r, &ReleaseSlider::captureReleased, this, [this] { OnSliderReleased(); });
        connect(Check(IDC_EFFECT_TRANSPARENT), &QCheckBox::clicked, this, [this] { OnTransparent(); });
        connect(Check(IDC_EFFECT_REMOVE), &QCheckBox::clicked, this, [this] { OnRemove(); });
        connect(m_controls.get<QPushButton>(1), &QPushButton::clicked, this, [this] { OnOK(); });
        connect(m_controls.get<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
    }
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc || !doc->IsLayerInChain(doc->m_nCurLayer)) return false;
    const int size = doc->m_Layers.rec[doc->m_nCurLayer].nShadowSize;
    // A stored size of 0 is shown as 1, so pressing OK without touching the slider stores 1.
    const int shown = size == 0 ? 1 : size;
    dlg::SetTextSilently(SizeEdit(), QString::number(shown));
    dlg::SetValueSilently(SizeSlider(), shown);
    return true;
}

// Copies the slider into the edit, which is the only place OnOK takes the size from.
void CDlg_LayerEffect::OnSliderReleased() {
    dlg::SetTextSilently(SizeEdit(), QString::number(SizeSlider()->value()));
}

// The flag leads and the box follows: each click flips m_bTransparent, then the box is set from
// it. From 0, the first click gives 1 and a checked box.
void CDlg_LayerEffect::OnTransparent() {
    m_bTransparent = m_bTransparent ? 0 : 1;
    const QSignalBlocker block(Check(IDC_EFFECT_TRANSPARENT));
    Check(IDC_EFFECT_TRANSPARENT)->setChecked(m_bTransparent != 0);
}

void CDlg_LayerEffect::OnRemove() {
    m_bRemove = Check(IDC_EFFECT_REMOVE)->isChecked() ? 1 : 0;
}

void CDlg_LayerEffect::OnSwatch() {
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc || !m_pFrame) return;
    // Declared outside the block so that the choice outlives the pause. The pause ends at the
    // closing brace, before the colour is stored and the swatch repainted.
    std::optional<COLORREF> chosen;
    {
        const dlg::OutlinePause pause(*doc, kOutlineAfterColourMs);
        chosen = m_pFrame->Ui().ChooseColor(this, m_clrShadow, QStringLiteral("레이어 효과색"),
                                            m_pFrame->PopupToScreen(kEffectX, m_pFrame->Values().m_nPopupY));
    }
    // An empty result leaves the shadow colour as it was.
    if (chosen) m_clrShadow = *chosen;
    update();
}

// The document and layer are checked again here. If either check fails, nothing is written and the
// dialog stays open.
void CDlg_LayerEffect::OnOK() {
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc || !doc->IsLayerInChain(doc->m_nCurLayer)) return;
    LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    // Removing clears only the flag: the record keeps its size and colour, and the frame's memo is
    // left alone.
    if (m_bRemove) {
        r.bEffect = 0;
    } else {
        r.bEffect = 1;
        // The clamp has to come before the narrowing to 8 bits. A typed 260 becomes 17, whereas
        // narrowing it first would give 4.
        r.nShadowSize =
            static_cast<std::uint8_t>(std::clamp(ParseLeadingInt(SizeEdit()->text()), 0, kMaxShadowSize));
        r.clrShadow = Plaxon::ColorRefToQuad(m_clrShadow);
        r.bShadowKnockout = m_bTransparent;
        // The memo keeps the COLORREF itself, not the converted form stored in the record, so the
        // next dialog can load it directly.
        if (m_pFrame) {
            int* memo = m_pFrame->Values().m_aLayerEffectMemo;
            memo[0] = static_cast<int>(m_clrShadow);
            std::copy(m_aMemo, m_aMemo + 3, memo + 1);
        }
    }
    accept();
}

void CDlg_LayerEffect::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    DrawSwatch(p, SwatchRect(), m_clrShadow);
}

// The swatch takes left clicks at x 80 to 109 and y 45 to 64 in client coordinates.
void CDlg_LayerEffect::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && SwatchRect().contains(event->position().toPoint())) OnSwatch();
    QDialog::mousePressEvent(event);
}

// ---- photo frame ----------------------------------------------------------------------------------------

CDlg_PhotoFrame::CDlg_PhotoFrame(CMainFrame* frame, CDornDoc* doc, QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame), m_pDoc(doc) {
    setProperty("quillTemplateId", IDD_PHOTO_FRAME);
    setWindowTitle(QStringLiteral("사진틀 넣기"));
    // The frame's foreground and background colours are the starting pair. They are copied, so
    // choosing others here does not change the frame's. Without a frame both stay 0.
    if (m_pFrame) {
        m_clrMain = m_pFrame->Values().m_clrFore;
        m_clrSecond = m_pFrame->Values().m_clrBack;
    }
}

QLineEdit* CDlg_PhotoFrame::ThicknessEdit() const {
    return m_controls.get<QLineEdit>(IDC_FRAME_THICKNESS_EDIT);
}

// Setting up does not call Apply, so the document is untouched until the user changes or clicks
// something. The text is set before textChanged is connected.
void CDlg_PhotoFrame::OnInitDialog() {
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kFrameRows, dlg::FrameFonts(m_pFrame));
    dlg::PlaceUnderToolBar(*this, m_pFrame, 0, kFrameWidth, kFrameHeight);
    m_nThickness = 30;
    dlg::SetTextSilently(ThicknessEdit(), QString::number(m_nThickness));
    for (int k = 0; k < 4; ++k) {
        auto* b = m_controls.get<QPushButton>(IDC_FRAME_STYLE1 + k);
        // With autoDefault off, Enter in the thickness field does not press this button. The same
        // goes for OK and Cancel below.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, k] { OnStyle(k); });
    }
    connect(ThicknessEdit(), &QLineEdit::textChanged, this, [this] { OnThicknessChanged(); });
    dlg::ConnectSpin(m_controls, IDC_FRAME_THICKNESS_SPIN, this, [this](int delta) { OnSpin(delta); });
    auto* ok = m_controls.get<QPushButton>(IDC_OPTION_OK);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    auto* cancel = m_controls.get<QPushButton>(IDC_OPTION_CANCEL);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Called after each change with all four settings, so the document follows the dialog. OnOK and
// Cancel do not call it; they only close the dialog with a result.
void CDlg_PhotoFrame::Apply() {
    if (CDornDoc* doc = dlg::ActiveDocument(m_pDoc))
        doc->ApplyPhotoFrame(m_clrMain, m_clrSecond, m_nStyle, m_nThickness);
}

void CDlg_PhotoFrame::OnStyle(int style) {
    m_nStyle = std::clamp(style, 0, 3);
    Apply();
}

// Text out of range keeps the last good thickness, so half-typed numbers do no harm. Typing 120
// over 30 goes through "1", which is below 5 and leaves 30, then 12, then 120. Apply runs in each
// case.
void CDlg_PhotoFrame::OnThicknessChanged() {
    const int typed = ParseLeadingInt(ThicknessEdit()->text());
    if (typed >= kMinThickness && typed <= kMaxThickness) m_nThickness = typed;
    Apply();
}

// A delta of zero or less counts up by 1 and a positive one counts down, stopping at 5. From 300,
// one step up gives 301, which is applied but which OnOK will not accept.
void CDlg_PhotoFrame::OnSpin(int delta) {
    // Up has no ceiling here: OK refuses a thickness past the range.
    m_nThickness = std::max(kMinThickness, m_nThickness + (delta <= 0 ? 1 : -1));
    // Set silently, because a textChanged here would reach OnThicknessChanged and apply the frame
    // twice.
    dlg::SetTextSilently(ThicknessEdit(), QString::number(m_nThickness));
    Apply();
}

// Apply runs for any left click that arrives here, even one outside both swatches or one whose
// chooser was cancelled. Without a frame there is no chooser, and only Apply runs.
void CDlg_PhotoFrame::OnClick(int x, int y) {
    const QPoint pt(x, y);
    if (m_pFrame && (MainSwatch().contains(pt) || SecondSwatch().contains(pt))) {
        // A reference to the member itself, so the colour chosen below lands in the swatch that
        // was clicked.
        COLORREF& colour = MainSwatch().contains(pt) ? m_clrMain : m_clrSecond;
        if (const std::optional<COLORREF> chosen =
                m_pFrame->Ui().ChooseColor(this, colour, QString(), QPoint()))
            colour = *chosen;
        update();
    }
    Apply();
}

void CDlg_PhotoFrame::OnOK() {
    // The text is parsed again rather than trusting m_nThickness, which keeps the last good value.
    // With "400" typed over 30 it would still hold 30, and OK would close with a number the user
    // does not see.
    const int typed = ParseLeadingInt(ThicknessEdit()->text());
    if (typed < kMinThickness || typed > kMaxThickness) {
        dlg::ReportRange(m_pFrame, this, kMinThickness, kMaxThickness);
        ThicknessEdit()->setFocus();
        return;
    }
    m_nThickness = typed;
    accept();
}

void CDlg_PhotoFrame::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the swatches end up on top.
    QDialog::paintEvent(event);
    QPainter p(this);
    DrawSwatch(p, MainSwatch(), m_clrMain);
    DrawSwatch(p, SecondSwatch(), m_clrSecond);
}

void CDlg_PhotoFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pt = event->position().toPoint();
        OnClick(pt.x(), pt.y());
    }
    QDialog::mousePressEvent(event);
}
