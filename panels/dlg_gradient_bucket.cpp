/*
 * Runs the gradient strip, whose buttons write the gradient kind and colour choice straight into a
 * FrameValues. The constructor picks that FrameValues, builds the controls through OnInitDialog
 * and sets the defaults. After that each click goes to a handler that stores a number and then
 * sets both buttons of its pair, so the pair shows what is stored. Closing clears the current tool
 * and hides the strip, which can be shown again.
 */
#include "panels/dlg_gradient_bucket.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalBlocker>

#include "document/document_host.h"
#include "panels/option_strip.h"
#include "res/strip_icons.h"
#include "shell/mainfrm.h"
#include "shell/shell_host.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

// The two narrow labels, which wrap one syllable a line.
constexpr int kPatternLabel = 1;
constexpr int kColoursLabel = 2;

// The four numbers are left, top, right and bottom, so the linear button at 35, 2, 63, 27 is 28
// wide and 25 high. The hint has id -1 because no code here looks it up.
constexpr ControlRow kRows[] = {
    {kPatternLabel, ControlKind::Label, 12, 4, 27, 29, "패턴", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_GRADIENT_LINEAR, ControlKind::ShadeButton, 35, 2, 63, 27, "", "선형변화"},
    {IDC_GRADIENT_NORMAL, ControlKind::ShadeButton, 75, 2, 103, 27, "", "정규변화"},
    {kColoursLabel, ControlKind::Label, 140, 3, 155, 28, "색상", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_GRADIENT_FG, ControlKind::Check, 160, 2, 200, 15, "전경", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_GRADIENT_FG_BG, ControlKind::Check, 160, 17, 240, 30, "전경+배경", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_GRADIENT_CLOSE, ControlKind::ShadeButton, 270, 5, 320, 25, "닫기"},
    {-1, ControlKind::Label, 335, 10, 550, 23, "마우스드래깅으로 방향을 지정하세요", "", dlg::kCentred,
     FontRole::FrameUi},
};

// Signals are blocked so that setting the state from code does not emit toggled. A null button is
// ignored.
void SetOn(QAbstractButton* b, bool on) {
    if (!b) return;
    const QSignalBlocker block(b);
    b->setChecked(on);
}

}  // namespace

CDlg_GradientBucket::CDlg_GradientBucket(CMainFrame* frame, FrameValues* values, QWidget* parent)
    : QDialog(parent), m_pFrame(frame), m_pValues(values) {
    // The caller's values come first, then the frame's, then the strip's own copy. This must be
    // settled before OnInitDialog, which already writes through m_pValues.
    if (!m_pValues) m_pValues = frame ? &frame->m_values : &m_ownValues;
    strip::MakeStripWindow(*this, parent ? nullptr : frame, false);
    setProperty("quillTemplateId", strip::IDD_TOOL_STRIP);
    OnInitDialog();
}

CDlg_GradientBucket* CDlg_GradientBucket::CreateAtStartup(CMainFrame& frame) {
    auto* strip = new CDlg_GradientBucket(&frame);
    strip->hide();
    frame.m_pDlgGradient = strip;
    return strip;
}

// Called from the constructor, so the virtual handlers it calls directly run this class's
// versions, not an override's. Clicks arriving later do reach an override. A second call returns
// at once.
void CDlg_GradientBucket::OnInitDialog() {
    if (m_bInitDone) return;
    m_bInitDone = true;
    setFixedSize(kWidth, kHeight);
    dlg::DialogFonts fonts;
    if (m_pFrame) fonts.ui = &m_pFrame->m_fontUI;
    m_controls = dlg::BuildControls(this, kRows, fonts);
    for (int id : {kPatternLabel, kColoursLabel})
        if (auto* label = m_controls.get<QLabel>(id)) {
            // Puts a line break between the characters: "패턴" becomes "패" above "턴", to fit a label
            // 15 wide.
            QStringList syllables;
            for (QChar c : label->text()) syllables << QString(c);
            label->setText(syllables.join(QLatin1Char('\n')));
        }
    for (const auto& [id, icon] : {std::pair{IDC_GRADIENT_LINEAR, IDI_GRADIENT_LINEAR},
                                   std::pair{IDC_GRADIENT_NORMAL, IDI_GRADIENT_NORMAL}}) {
        QAbstractButton* b = Button(id);
        strip::SetShadeStyle(b, 0);
        strip::SetButtonIcon(b, icon);
        // Pressed and released are set by the code, never by a click itself.
        b->setCheckable(true);
    }
    connect(Button(IDC_GRADIENT_FG), &QAbstractButton::clicked, this, [this] { OnColoursFore(); });
    connect(Button(IDC_GRADIENT_FG_BG), &QAbstractButton::clicked, this, [this] { OnColoursForeAndBack(); });
    connect(Button(IDC_GRADIENT_NORMAL), &QAbstractButton::clicked, this, [this] { OnKindNormal(); });
    connect(Button(IDC_GRADIENT_LINEAR), &QAbstractButton::clicked, this, [this] { OnKindLinear(); });
    connect(Button(IDC_GRADIENT_CLOSE), &QAbstractButton::clicked, this, [this] { OnClose(); });
    // The defaults, kind 1 and colours 2, overwrite whatever the shared values held. The buttons
    // must exist by now, as the handlers set their state.
    OnKindLinear();
    OnColoursForeAndBack();
}

void CDlg_GradientBucket::ShowAtPopup() {
    const int popupY = m_pFrame ? m_pFrame->m_values.m_nPopupY : 0;
    strip::PlaceAt(*this, m_pFrame, 0, popupY - 10);
    show();
}

// Qt has already toggled the clicked box when this runs. Clicking a checked "전경" unchecks it, and
// setting it again here keeps one box of the pair on, like a radio button.
void CDlg_GradientBucket::OnColoursFore() {
    m_pValues->m_nGradColors = 1;
    SetOn(Button(IDC_GRADIENT_FG), true);
    SetOn(Button(IDC_GRADIENT_FG_BG), false);
}

void CDlg_GradientBucket::OnColoursForeAndBack() {
    m_pValues->m_nGradColors = 2;
    SetOn(Button(IDC_GRADIENT_FG), false);
    SetOn(Button(IDC_GRADIENT_FG_BG), true);
}

void CDlg_GradientBucket::OnKindNormal() {
    m_pValues->m_nGradKind = 2;
    SetOn(Button(IDC_GRADIENT_NORMAL), true);
    SetOn(Button(IDC_GRADIENT_LINEAR), false);
}

void CDlg_GradientBucket::OnKindLinear() {
    m_pValues->m_nGradKind = 1;
    SetOn(Button(IDC_GRADIENT_LINEAR), true);
    SetOn(Button(IDC_GRADIENT_NORMAL), false);
}

void CDlg_GradientBucket::OnClose() {
    m_pValues->m_nCurTool = -1;
    if (m_pFrame && m_pFrame->DocHost()) m_pFrame->DocHost()->ResetToolButtons();
    hide();
}

QAbstractButton* CDlg_GradientBucket::Button(int id) const {
    return qobject_cast<QAbstractButton*>(m_controls.control(id));
}
