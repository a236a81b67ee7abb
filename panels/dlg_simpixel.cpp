/*
 * Runs a tool strip for picking a range of similar colours: it builds its controls from a table,
 * holds the tolerance and the replace-or-add mode, and leaves work on the image to the active
 * document. The constructor settles which FrameValues the strip uses and then calls OnInitDialog,
 * which wires the buttons and selects the tool through ApplyMode. A finished slider change goes
 * through OnToleranceReleased to the m_pickAgain callback, while ClearRangeSelection and OnCancel
 * put the committed layer back. The tool and the two swatch colours are shared with the frame
 * through m_pValues.
 */
#include "panels/dlg_simpixel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cstring>

#include "document/dorndoc.h"
#include "panels/option_strip.h"
#include "res/command_ids.h"
#include "res/strip_icons.h"
#include "shell/frame_helpers.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr const char* kCaption = " 색상범위 영역지정";
constexpr int kInitialTolerance = 10;

// After id and kind come left, top, right and bottom, so OK at 20, 110, 80, 130 is 60 wide and 20
// high. Labels with id -1 are fixed text that this class does not look up later.
constexpr ControlRow kRows[] = {
    {IDC_TEXT_OK, ControlKind::ShadeButton, 20, 110, 80, 130, "확인"},
    {IDC_TEXT_CANCEL, ControlKind::ShadeButton, 100, 110, 160, 130, "취소"},
    {IDC_SIMPIX_COUNT, ControlKind::Label, 150, 70, 350, 90, "픽셀수", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {-1, ControlKind::Label, 50, 50, 100, 70, "표시색상", "", dlg::kStyleNone, FontRole::FrameUi},
    {-1, ControlKind::Label, 50, 20, 100, 35, "선택색상", "", dlg::kStyleNone, FontRole::FrameUi},
    {-1, ControlKind::Label, 145, 35, 250, 50, "0     허용정도   255", "", dlg::kStyleNone,
     FontRole::FrameUi2},
    {IDC_SIMPIX_TOLERANCE_SLIDER, ControlKind::Slider, 145, 15, 250, 35, "", "", dlg::kAutoTicks},
    {IDC_SIMPIX_TOLERANCE_BOX, ControlKind::Edit, 255, 15, 285, 35, "10", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_SIMPIX_CLEAR, ControlKind::ShadeButton, 198, 100, 222, 124, "", ""},
    {IDC_SIMPIX_PICK, ControlKind::ShadeButton, 231, 100, 255, 124, "", "색상추출"},
    {IDC_SIMPIX_PICK_ADD, ControlKind::ShadeButton, 264, 100, 288, 124, "", "색상추출더하기"},
};

// A COLORREF holds red in its lowest byte, then green, then blue: 0x00FF8000 gives red 0, green
// 128, blue 255.
QColor FromColorRef(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

CDlg_Find_SimPixelArea::CDlg_Find_SimPixelArea(CMainFrame* frame, UiServices* ui, FrameValues* values,
                                               QWidget* parent)
    : QDialog(parent), m_pFrame(frame), m_pUi(ui), m_pValues(values) {
    if (!m_pUi && frame) m_pUi = &frame->Ui();
    // From here on m_pValues is not null, since a strip with neither values nor a frame uses its
    // own m_ownValues. The mode handlers and paintEvent rely on that and do not test it.
    if (!m_pValues) m_pValues = frame ? &frame->m_values : &m_ownValues;
    strip::MakeStripWindow(*this, parent ? nullptr : frame, true);
    setProperty("quillTemplateId", IDD_FIND_SIMPIXEL);
    m_activeDoc = [this] { return m_pFrame ? m_pFrame->GetActiveDoc() : nullptr; };
    m_pickAgain = [](CDornDoc& doc) { doc.ShowPixelCount(-1, -1); };
    // Must come last: it ends in ApplyMode, which writes the current tool through m_pValues.
    OnInitDialog();
}

CDlg_Find_SimPixelArea* CDlg_Find_SimPixelArea::Open(CMainFrame& frame) {
    auto* strip = qobject_cast<CDlg_Find_SimPixelArea*>(frame.m_pDlgSimPixel.data());
    // The cast also yields null for an empty pointer, so the first call creates the strip. Later
    // calls show the same one again with its slider value and mode, because OK and Cancel only
    // hide it.
    if (!strip) {
        strip = new CDlg_Find_SimPixelArea(&frame);
        frame.m_pDlgSimPixel = strip;
    }
    strip::PlaceAt(*strip, &frame, 0, frame.m_values.m_nPopupY);
    strip->show();
    return strip;
}

CDornDoc* CDlg_Find_SimPixelArea::Doc() const {
    return m_activeDoc ? m_activeDoc() : nullptr;
}

void CDlg_Find_SimPixelArea::OnInitDialog() {
    // The constructor has already run this once; a second pass would build and connect every
    // control again.
    if (m_bInitDone) return;
    m_bInitDone = true;
    setWindowTitle(LocalizeText(QString::fromUtf8(kCaption)));
    setFixedSize(kWidth, kHeight);
    dlg::DialogFonts fonts;
    if (m_pFrame) {
        fonts.ui = &m_pFrame->m_fontUI;
        fonts.ui2 = &m_pFrame->m_fontUI2;
    }
    m_controls = dlg::BuildControls(this, kRows, fonts);
    m_pSlider = m_controls.get<QSlider>(IDC_SIMPIX_TOLERANCE_SLIDER);
    m_pBox = m_controls.get<QLineEdit>(IDC_SIMPIX_TOLERANCE_BOX);
    m_pCount = m_controls.get<QLabel>(IDC_SIMPIX_COUNT);
    {
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setRange(0, 255);
        m_pSlider->setPageStep(5);
        m_pSlider->setTickInterval(10);
        m_pSlider->setSingleStep(4);
        m_pSlider->setValue(kInitialTolerance);
    }
    // The box only shows the slider's value.
    m_pBox->setReadOnly(true);
    m_pBox->setText(QString::number(kInitialTolerance));
    strip::SetButtonIcon(Button(IDC_SIMPIX_CLEAR), IDI_SIMPIX_CLEAR);
    for (int id : {IDC_SIMPIX_PICK, IDC_SIMPIX_PICK_ADD}) strip::SetShadeStyle(Button(id), 0);

    connect(Button(IDC_TEXT_OK), &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(Button(IDC_TEXT_CANCEL), &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(Button(IDC_SIMPIX_CLEAR), &QAbstractButton::clicked, this, [this] { ClearRangeSelection(); });
    connect(Button(IDC_SIMPIX_PICK), &QAbstractButton::clicked, this, [this] { OnPickMode(); });
    connect(Button(IDC_SIMPIX_PICK_ADD), &QAbstractButton::clicked, this, [this] { OnAddMode(); });
    // A released handle, and a step by the keys or a click in the channel, end a change of the slider.
    connect(m_pSlider, &QSlider::sliderReleased, this, [this] { OnToleranceReleased(); });
    // During a drag the slider is down, so the many value changes are skipped and the pick runs
    // once, on release. Any other change of value, setValue from code included, runs it at once.
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int) {
        if (!m_pSlider->isSliderDown()) OnToleranceReleased();
    });
    ApplyMode();
}

void CDlg_Find_SimPixelArea::ApplyMode() {
    if (m_nAddMode == 1)
        OnAddMode();
    else
        OnPickMode();
}

void CDlg_Find_SimPixelArea::OnPickMode() {
    strip::SetButtonIcon(Button(IDC_SIMPIX_PICK), IDI_SIMPIX_STATE1);
    strip::SetButtonIcon(Button(IDC_SIMPIX_PICK_ADD), IDI_SIMPIX_PICK_ADD);
    m_nAddMode = 0;
    // Both modes select the same tool; only m_nAddMode tells them apart.
    m_pValues->m_nCurTool = ID_MEASURE_PATTERN;
}

void CDlg_Find_SimPixelArea::OnAddMode() {
    strip::SetButtonIcon(Button(IDC_SIMPIX_PICK), IDI_SIMPIX_PICK);
    strip::SetButtonIcon(Button(IDC_SIMPIX_PICK_ADD), IDI_SIMPIX_STATE3);
    m_nAddMode = 1;
    m_pValues->m_nCurTool = ID_MEASURE_PATTERN;
}

void CDlg_Find_SimPixelArea::OnToleranceReleased() {
    m_pBox->setText(QString::number(m_pSlider->value()));
    if (CDornDoc* doc = Doc())
        if (m_pickAgain) m_pickAgain(*doc);
}

void CDlg_Find_SimPixelArea::ClearRangeSelection() {
    CDornDoc* doc = Doc();
    if (!doc) return;
    // The layer is restored before the selection ends, and only if the current layer is still in
    // the document's chain.
    if (doc->IsLayerInChain(doc->m_nCurLayer)) doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    doc->OnDeselect();
    LayerTable& t = doc->m_Layers;
    // The mask has one byte per pixel. Width and height are widened before multiplying, so a large
    // mask cannot overflow int.
    if (t.pSelMask && t.nSelW > 0 && t.nSelH > 0)
        std::memset(t.pSelMask, 0, static_cast<std::size_t>(t.nSelW) * static_cast<std::size_t>(t.nSelH));
}

void CDlg_Find_SimPixelArea::OnOk() {
    hide();
}

void CDlg_Find_SimPixelArea::OnCancel() {
    // Unlike ClearRangeSelection, this leaves the selection and its mask alone and only puts the
    // layer back.
    if (CDornDoc* doc = Doc())
        if (doc->IsLayerInChain(doc->m_nCurLayer)) doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    hide();
}

void CDlg_Find_SimPixelArea::ChoosePickColour() {
    if (m_pUi) {
        const std::optional<COLORREF> c =
            m_pUi->ChooseColor(this, m_pValues->m_clrRangePick, QString(), mapToGlobal(QPoint(0, 0)));
        // A dialog closed without a choice returns no value, and the old colour stays.
        if (c) m_pValues->m_clrRangePick = *c;
    }
    update();
}

int CDlg_Find_SimPixelArea::Tolerance() const {
    return m_pSlider ? m_pSlider->value() : kInitialTolerance;
}

void CDlg_Find_SimPixelArea::SetPixelCountText(const QString& text) {
    if (m_pCount) m_pCount->setText(text);
}

QString CDlg_Find_SimPixelArea::PixelCountText() const {
    return m_pCount ? m_pCount->text() : QString();
}

QString CDlg_Find_SimPixelArea::ToleranceText() const {
    return m_pBox ? m_pBox->text() : QString();
}

QAbstractButton* CDlg_Find_SimPixelArea::Button(int id) const {
    return qobject_cast<QAbstractButton*>(m_controls.control(id));
}

void CDlg_Find_SimPixelArea::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    for (const auto& [rect, colour] :
         {std::pair{kPickSwatch, m_pValues->m_clrRangePick}, std::pair{kForeSwatch, m_pValues->m_clrFore}}) {
        p.setBrush(FromColorRef(colour));
        // A one-pixel outline reaches one pixel past the rectangle's width and height. Shrinking
        // by 1 keeps a 20 x 20 swatch on exactly the pixels that mousePressEvent tests.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void CDlg_Find_SimPixelArea::mousePressEvent(QMouseEvent* event) {
    // Only the picked colour's swatch reacts; clicks elsewhere, the foreground swatch included, go
    // to QDialog.
    if (event->button() == Qt::LeftButton && kPickSwatch.contains(event->position().toPoint())) {
        ChoosePickColour();
        return;
    }
    QDialog::mousePressEvent(event);
}
