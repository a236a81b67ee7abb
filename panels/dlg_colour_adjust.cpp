/*
 * Runs three dialogs that preview an adjustment on the current layer: a colour shift, brightness
 * with contrast, and a levels stretch set on a histogram. In the first two, the edit's change
 * notice is the single way in: it stores the number, moves the slider silently and applies the
 * preview, and a released slider writes its value into the edit to take the same path. The
 * histogram dialog counts the levels in OnInitDialog, moves its two markers while the mouse drags,
 * and touches the layer when the button is released. Each preview restores the committed snapshot,
 * adjusts, then stores the preview snapshot, in that order. The handlers use the controls without
 * checks in several places, so OnInitDialog must come first.
 */
#include "panels/dlg_colour_adjust.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <cstdlib>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"
#include "panels/dlg_support.h"
#include "shell/mainfrm.h"
#include "shell/tool_bar.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr int kDialogX = 9;
constexpr int kOutlineMs = 400;
// Room for a sign and three digits, the longest value on the sliders being -255.
constexpr int kEditChars = 4;

// ---- RGB ------------------------------------------------------------------------------------------------

constexpr int kRgbEdits[3] = {IDC_RGB_EDIT1, IDC_RGB_EDIT2, IDC_RGB_EDIT3};
// The row number is the index into these three arrays and into the edits above, so the order must
// agree in all four; Field maps the same row to m_nA, m_nB or m_nC.
constexpr int kRgbSliders[3] = {IDC_RGB_SLIDER1, IDC_RGB_SLIDER2, IDC_RGB_SLIDER3};
constexpr int kRgbLabels[3] = {IDC_RGB_LABEL1, IDC_RGB_LABEL2, IDC_RGB_LABEL3};

// The captions that are not looked up later share the id 5000; a control that the code has to find
// needs an id of its own.
constexpr ControlRow kRgbRows[] = {
    {IDC_RGB_MODE_RGB, ControlKind::Radio, 30, 10, 95, 30, "RGB조정", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_RGB_MODE_HSL, ControlKind::Radio, 140, 10, 205, 30, "HSL조정", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {5000, ControlKind::Label, 61, 33, 180, 43, "-99          0         +99", "", dlg::kStyleNone,
     FontRole::FrameUi2},
    {IDC_RGB_LABEL1, ControlKind::Label, 10, 45, 60, 58, "빨강(R)", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_RGB_LABEL2, ControlKind::Label, 10, 70, 60, 83, "녹색(G)", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_RGB_LABEL3, ControlKind::Label, 10, 95, 60, 108, "청색(B)", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_RGB_SLIDER1, ControlKind::Slider, 65, 45, 180, 58, "", "", dlg::kAutoTicks},
    {IDC_RGB_SLIDER2, ControlKind::Slider, 65, 70, 180, 83, "", "", dlg::kAutoTicks},
    {IDC_RGB_SLIDER3, ControlKind::Slider, 65, 95, 180, 108, "", "", dlg::kAutoTicks},
    {IDC_RGB_EDIT1, ControlKind::Edit, 185, 45, 228, 63, "0", "", dlg::kTabStop, FontRole::FrameUi},
    {IDC_RGB_EDIT2, ControlKind::Edit, 185, 70, 228, 88, "0", "", dlg::kTabStop, FontRole::FrameUi},
    {IDC_RGB_EDIT3, ControlKind::Edit, 185, 95, 228, 113, "0", "", dlg::kTabStop, FontRole::FrameUi},
    {IDC_RGB_OK, ControlKind::ShadeButton, 65, 122, 110, 140, "확인"},
    {IDC_RGB_CANCEL, ControlKind::ShadeButton, 120, 122, 185, 140, "취소"},
};

// ---- brightness -----------------------------------------------------------------------------------------

constexpr int kBcEdits[2] = {IDC_BC_BRIGHTNESS_EDIT, IDC_BC_CONTRAST_EDIT};
// Index 0 is brightness and 1 is contrast, the same split that OnEditChanged makes by row.
constexpr int kBcSliders[2] = {IDC_BC_BRIGHTNESS_SLIDER, IDC_BC_CONTRAST_SLIDER};
// Below -255 the engine's contrast factor turns negative and inverts the picture.
constexpr int kContrastFloor = -255;

constexpr ControlRow kBcRows[] = {
    {IDC_BC_OK, ControlKind::ShadeButton, 115, 6, 160, 26, "확인"},
    {IDC_BC_CANCEL, ControlKind::ShadeButton, 165, 6, 210, 26, "취소"},
    {5000, ControlKind::Label, 10, 11, 110, 24, "명도·대비 조정", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 10, 50, 60, 65, "명도", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 50, 43, 195, 53, "-255           0         +255", "", dlg::kStyleNone,
     FontRole::FrameUi2},
    {IDC_BC_BRIGHTNESS_SLIDER, ControlKind::Slider, 50, 53, 200, 68, "", "", dlg::kAutoTicks},
    {IDC_BC_BRIGHTNESS_EDIT, ControlKind::Edit, 205, 48, 250, 66, "0", "", dlg::kTabStop, FontRole::FrameUi},
    {5000, ControlKind::Label, 10, 95, 60, 108, "대비", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 50, 88, 195, 98, "-255           0         +255", "", dlg::kStyleNone,
     FontRole::FrameUi2},
    {IDC_BC_CONTRAST_SLIDER, ControlKind::Slider, 50, 98, 200, 113, "", "", dlg::kAutoTicks},
    {IDC_BC_CONTRAST_EDIT, ControlKind::Edit, 205, 93, 250, 111, "0", "", dlg::kTabStop, FontRole::FrameUi},
};

// ---- histogram ------------------------------------------------------------------------------------------

constexpr int kHistButtons[4] = {IDC_HIST_RGB, IDC_HIST_R, IDC_HIST_G, IDC_HIST_B};
// The markers and values are placed here for levels 0 and 255, and PlaceMarkers moves them with
// the same y constants. A marker's x is its level plus histogram::kLeft, so 255 gives the 265 in
// the table.
constexpr int kMarkerY = 146, kMarkerSize = 11;
constexpr int kValueY = 158, kValueWidth = 35, kValueHeight = 15;

constexpr ControlRow kHistRows[] = {
    {IDC_HIST_RGB, ControlKind::Check, 300, 10, 360, 30, "RGB", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_R, ControlKind::Check, 300, 25, 330, 45, "R", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_G, ControlKind::Check, 340, 25, 370, 45, "G", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_B, ControlKind::Check, 370, 25, 400, 45, "B", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 300, 55, 350, 75, "최대도수", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 300, 70, 350, 90, "명암범위", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_MAX_VALUE, ControlKind::Label, 355, 55, 410, 75, "", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_RANGE_VALUE, ControlKind::Label, 355, 70, 410, 90, "", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_OK, ControlKind::ShadeButton, 305, 90, 385, 108, "확인"},
    {IDC_HIST_CANCEL, ControlKind::ShadeButton, 305, 115, 385, 133, "취소"},
    {5000, ControlKind::Label, 10, 133, 290, 145,
     "0                            127                           255", "", dlg::kStyleNone,
     FontRole::FrameUi2},
    {IDC_HIST_LOW_MARKER, ControlKind::Label, 10, kMarkerY, 10 + kMarkerSize, kMarkerY + kMarkerSize, "△", "",
     dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_HIGH_MARKER, ControlKind::Label, 265, kMarkerY, 265 + kMarkerSize, kMarkerY + kMarkerSize, "▲",
     "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_HIST_LOW_VALUE, ControlKind::Label, 10, kValueY, 60, 170, "0", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_HIST_HIGH_VALUE, ControlKind::Label, 265, kValueY, 315, 170, "255", "", dlg::kStyleNone,
     FontRole::FrameUi},
};

// Signals are blocked while the range and value are set, so the set-up cannot look like a user's
// change. A null slider is skipped.
void SetupSlider(QSlider* s, int minimum, int maximum, int page, int tick, int line) {
    if (!s) return;
    const QSignalBlocker block(s);
    s->setRange(minimum, maximum);
    s->setValue(0);
    s->setPageStep(page);
    s->setTickInterval(tick);
    s->setSingleStep(line);
}

// The cast yields null for a missing slider or one of another class, and then nothing is
// connected. With the context object given, Qt drops the connection when that object is destroyed,
// so the captured pointer in the callback is not used after the dialog is gone.
void ConnectRelease(QSlider* s, QObject* context, std::function<void()> fn) {
    if (auto* r = qobject_cast<ReleaseSlider*>(s))
        QObject::connect(r, &ReleaseSlider::captureReleased, context, fn);
}

// Auto-default is turned off so that Enter typed in an edit does not press one of these buttons.
// Cancel simply rejects: the layer is not restored here, which leaves the preview to whoever
// opened the dialog.
void ConnectButtons(const dlg::ControlSet& set, QDialog* d, int ok, int cancel, std::function<void()> onOk) {
    if (auto* b = set.get<QPushButton>(ok)) {
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, d, onOk);
    }
    if (auto* b = set.get<QPushButton>(cancel)) {
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, d, &QDialog::reject);
    }
}

}  // namespace

// ---- RGB dialog -----------------------------------------------------------------------------------------

CDlg_RGBColor::CDlg_RGBColor(CMainFrame* frame, CDornDoc* doc, QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame), m_pDoc(doc) {
    setProperty("quillTemplateId", IDD_RGB_COLOR);
}

QLineEdit* CDlg_RGBColor::Edit(int row) const {
    return m_controls.get<QLineEdit>(kRgbEdits[row]);
}
QSlider* CDlg_RGBColor::Slider(int row) const {
    return m_controls.get<QSlider>(kRgbSliders[row]);
}
QLabel* CDlg_RGBColor::RowLabel(int row) const {
    return m_controls.get<QLabel>(kRgbLabels[row]);
}
// Returns a reference, so OnEditChanged can assign through it. Rows other than 0 and 1 fall
// through to m_nC.
int& CDlg_RGBColor::Field(int row) {
    return row == 0 ? m_nA : row == 1 ? m_nB : m_nC;
}

void CDlg_RGBColor::OnInitDialog() {
    // Running the rest twice would connect each signal twice and apply every change two times.
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kRgbRows, dlg::FrameFonts(m_pFrame));
    dlg::PlaceUnderToolBar(*this, m_pFrame, kDialogX, 235, 160);
    // Checking a button from code emits no clicked signal, so neither this call nor those in
    // OnRgbMode and OnHslMode start a mode change of their own.
    m_controls.get<QRadioButton>(IDC_RGB_MODE_RGB)->setChecked(true);
    connect(m_controls.get<QRadioButton>(IDC_RGB_MODE_RGB), &QRadioButton::clicked, this,
            [this] { OnRgbMode(); });
    connect(m_controls.get<QRadioButton>(IDC_RGB_MODE_HSL), &QRadioButton::clicked, this,
            [this] { OnHslMode(); });
    for (int row = 0; row < 3; ++row) {
        SetupSlider(Slider(row), -99, 99, 5, 10, 4);
        // textChanged, unlike textEdited, also fires when code sets the text, and OnSliderReleased
        // depends on that. The connection is made after the controls are built, so their starting
        // text triggers no preview.
        connect(Edit(row), &QLineEdit::textChanged, this, [this, row] { OnEditChanged(row); });
        ConnectRelease(Slider(row), this, [this, row] { OnSliderReleased(row); });
    }
    ConnectButtons(m_controls, this, IDC_RGB_OK, IDC_RGB_CANCEL, [this] { accept(); });
}

void CDlg_RGBColor::OnEditChanged(int row) {
    const int v = dlg::ReadEditInt(Edit(row), kEditChars);
    // The field must be set before ApplyColorShift, which reads the three fields and not the
    // controls. Typing 25 in row 1 in RGB mode stores m_nB = 25, moves the second slider and ends
    // in AdjustColorRgb(m_nA, 25, m_nC).
    Field(row) = v;
    dlg::SetValueSilently(Slider(row), v);
    ApplyColorShift();
}

void CDlg_RGBColor::OnSliderReleased(int row) {
    // Writing the edit applies through its change notice.
    if (QLineEdit* e = Edit(row)) {
        // Setting a text equal to the present one emits no notice, so that case calls the handler
        // directly. Released at 30 over an edit showing 0, the slider applies through setText;
        // released at 30 over an edit showing 30, it applies through the direct call. Either way
        // there is one preview per release.
        const QString text = QString::number(Slider(row)->value());
        if (e->text() != text)
            e->setText(text);
        else
            OnEditChanged(row);
    }
}

void CDlg_RGBColor::ApplyColorShift() {
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc) return;
    // Both guards are scope objects and last until the preview snapshot is stored; being destroyed
    // in reverse order, the wait cursor goes before the outline pause.
    const dlg::OutlinePause pause(*doc, kOutlineMs);
    const layer_rebuild::WaitCursor wait(doc->Host());
    // Without this step the shifts would add up: red set to 10 and then to 20 would come out as 30
    // instead of 20.
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    // HSL mode has two rows, so the third argument is a fixed 0 and m_nC plays no part.
    if (m_bRgbMode)
        doc->AdjustColorRgb(m_nA, m_nB, m_nC);
    else
        doc->AdjustColorHsl(m_nA, m_nB, 0);
    doc->StorePreviewSnapshot(doc->m_nCurLayer);
}

void CDlg_RGBColor::OnRgbMode() {
    m_bRgbMode = true;
    m_controls.get<QRadioButton>(IDC_RGB_MODE_RGB)->setChecked(true);
    m_controls.get<QRadioButton>(IDC_RGB_MODE_HSL)->setChecked(false);
    // The same fields hold red, green and blue in one mode and hue and saturation in the other, so
    // a number left from one mode would be taken for something else in the other.
    m_nA = m_nB = m_nC = 0;
    RowLabel(2)->setVisible(true);
    Slider(2)->setVisible(true);
    Edit(2)->setVisible(true);
    RowLabel(0)->setText(QStringLiteral("빨강(R)"));
    RowLabel(1)->setText(QStringLiteral("녹색(G)"));
    RowLabel(2)->setText(QStringLiteral("파랑(B)"));
}

void CDlg_RGBColor::OnHslMode() {
    m_bRgbMode = false;
    m_controls.get<QRadioButton>(IDC_RGB_MODE_RGB)->setChecked(false);
    m_controls.get<QRadioButton>(IDC_RGB_MODE_HSL)->setChecked(true);
    m_nA = m_nB = m_nC = 0;
    // The third row is hidden rather than removed, so OnRgbMode can show it again and the loops
    // over three rows stay valid.
    RowLabel(2)->setVisible(false);
    Slider(2)->setVisible(false);
    Edit(2)->setVisible(false);
    RowLabel(0)->setText(QStringLiteral("색상(H)"));
    RowLabel(1)->setText(QStringLiteral("채도(S)"));
}

// ---- brightness and contrast ----------------------------------------------------------------------------

CDlg_BrightContrast::CDlg_BrightContrast(CMainFrame* frame, CDornDoc* doc, QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame), m_pDoc(doc) {
    setProperty("quillTemplateId", IDD_BRIGHT_CONTRAST);
    setWindowTitle(QStringLiteral("명도·대비 조정"));
}

QLineEdit* CDlg_BrightContrast::Edit(int row) const {
    return m_controls.get<QLineEdit>(kBcEdits[row]);
}
QSlider* CDlg_BrightContrast::Slider(int row) const {
    return m_controls.get<QSlider>(kBcSliders[row]);
}

void CDlg_BrightContrast::OnInitDialog() {
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kBcRows, dlg::FrameFonts(m_pFrame));
    dlg::PlaceUnderToolBar(*this, m_pFrame, kDialogX, 265, 140);
    for (int row = 0; row < 2; ++row) {
        // The range matches the -255 to +255 printed above each slider in the table; the page step
        // is 10, ticks come every 20 and the arrow keys move by 4.
        SetupSlider(Slider(row), -255, 255, 10, 20, 4);
        connect(Edit(row), &QLineEdit::textChanged, this, [this, row] { OnEditChanged(row); });
        ConnectRelease(Slider(row), this, [this, row] { OnSliderReleased(row); });
    }
    ConnectButtons(m_controls, this, IDC_BC_OK, IDC_BC_CANCEL, [this] { accept(); });
}

void CDlg_BrightContrast::OnEditChanged(int row) {
    const int v = dlg::ReadEditInt(Edit(row), kEditChars);
    // Contrast alone has a floor: a value of -300 is stored as -255, while +300 passes unchanged.
    // Brightness is stored as read.
    if (row == 0)
        m_nBrightness = v;
    else
        m_nContrast = std::max(v, kContrastFloor);
    dlg::SetValueSilently(Slider(row), v);
    ApplyPreview();
}

void CDlg_BrightContrast::OnSliderReleased(int row) {
    if (QLineEdit* e = Edit(row)) {
        // As in the colour dialog, an unchanged text gives no notice, so the handler is then
        // called directly and a release still refreshes the preview.
        const QString text = QString::number(Slider(row)->value());
        if (e->text() != text)
            e->setText(text);
        else
            OnEditChanged(row);
    }
}

void CDlg_BrightContrast::ApplyPreview() {
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc) return;
    const dlg::OutlinePause pause(*doc, kOutlineMs);
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    // With both values at 0 the adjustment is skipped and the restored layer itself is stored as
    // the preview, so returning to 0 and 0 brings back the committed look. The wait cursor appears
    // only when there is an adjustment to compute.
    if (m_nBrightness != 0 || m_nContrast != 0) {
        const layer_rebuild::WaitCursor wait(doc->Host());
        doc->ApplyBrightnessContrast(m_nBrightness, m_nContrast);
    }
    doc->StorePreviewSnapshot(doc->m_nCurLayer);
}

// ---- histogram ------------------------------------------------------------------------------------------

namespace histogram {

// Expects 256 counts. With 5 pixels at level 12 and 9 at level 200 the result is largest 9, lowest
// 12, highest 200. An empty channel keeps the starting values, and ShowChannelValues then prints
// 255 ~ 0.
ChannelStats StatsOf(const int* counts) {
    ChannelStats s;
    for (int i = 0; i < 256; ++i) {
        s.largest = std::max(s.largest, counts[i]);
        if (counts[i] > 0) {
            s.lowest = std::min(s.lowest, i);
            s.highest = std::max(s.highest, i);
        }
    }
    return s;
}

int BarHeight(int count, int largest) {
    if (largest <= 0 || count <= 0) return 0;
    // Bars are scaled down but never up. A largest count of 238 gives s = 0.5, so a count of 100
    // becomes 50 pixels; a largest count of 50 gives s = 1, and the heights equal the counts. The
    // 119 limit keeps the tallest bar at y 11 or lower, just under the frame's top edge.
    const double s = std::min(1.0, 119.0 / largest);
    return static_cast<int>(count * s);
}

bool MoveNearerMarker(int x, int& low, int& high) {
    // The clamp is needed on the band itself: InBand accepts x 266, which would be level 256. The
    // distances below use the unclamped x.
    const int level = std::clamp(x - kLeft, 0, 255);
    const int toLow = std::abs(x - (low + kLeft));
    const int toHigh = std::abs(x - (high + kLeft));
    int newLow = low, newHigh = high;
    // With low 0 and high 255, x 110 is level 100; it lies 100 from the low marker and 155 from
    // the high one, so low becomes 100. With low 0 and high 100, x 60 is 50 from both, and the tie
    // sends high to 50.
    if (toHigh <= toLow)
        newHigh = level;
    else
        newLow = level;
    // Nothing is written back unless low stays below high. A pair passed in as 40 and 40 with x 30
    // ties, would put high at 20, and is refused.
    if (newLow >= newHigh) return false;
    // A drag within the same level reports false, which spares the callers a needless
    // PlaceMarkers.
    const bool moved = newLow != low || newHigh != high;
    low = newLow;
    high = newHigh;
    return moved;
}

// Both ends count as inside, unlike the plot, whose right edge is excluded.
bool InBand(int x, int y) {
    return x >= kLeft && x <= kRight && y >= kBandTop && y <= kBandBottom;
}

}  // namespace histogram

CDlg_Histogram::CDlg_Histogram(CMainFrame* frame, CDornDoc* doc, QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame), m_pDoc(doc) {
    setProperty("quillTemplateId", IDD_HISTOGRAM);
}

QLabel* CDlg_Histogram::Label(int id) const {
    return m_controls.get<QLabel>(id);
}

bool CDlg_Histogram::OnInitDialog() {
    // The controls are made once, but the counting below runs on every call, so calling again
    // refreshes the histogram for the current layer.
    if (m_controls.size() == 0) {
        m_controls = dlg::BuildControls(this, kHistRows, dlg::FrameFonts(m_pFrame));
        dlg::PlaceUnderToolBar(*this, m_pFrame, kDialogX, 440, 180);
        for (int i = 0; i < 4; ++i) {
            auto* b = m_controls.get<QCheckBox>(kHistButtons[i]);
            b->setChecked(i == 0);
            connect(b, &QCheckBox::clicked, this, [this, i] { OnChannelButton(i); });
        }
        ConnectButtons(m_controls, this, IDC_HIST_OK, IDC_HIST_CANCEL, [this] { accept(); });
        // The markers and their values follow the mouse over the band; the dialog takes its clicks.
        for (int id : {IDC_HIST_LOW_MARKER, IDC_HIST_HIGH_MARKER, IDC_HIST_LOW_VALUE, IDC_HIST_HIGH_VALUE})
            Label(id)->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    // A current layer outside the layer chain also returns false; the counts and statistics then
    // stay as they were.
    if (!doc || !doc->IsLayerInChain(doc->m_nCurLayer)) return false;
    // Four blocks of 256 counts, one per channel in the order of kHistButtons: level 10 of block
    // 2, the green one, sits at 2 x 256 + 10 = 522.
    std::array<int, 1024> all{};
    doc->m_pImage->ComputeHistograms(doc->m_Layers, doc->m_nCurLayer, all.data());
    for (int c = 0; c < 4; ++c) {
        std::copy_n(all.begin() + 256 * c, 256, m_histograms[static_cast<std::size_t>(c)].begin());
        m_stats[static_cast<std::size_t>(c)] =
            histogram::StatsOf(m_histograms[static_cast<std::size_t>(c)].data());
    }
    ShowChannelValues();
    PlaceMarkers();
    return true;
}

void CDlg_Histogram::ShowChannelValues() {
    const histogram::ChannelStats& s = m_stats[static_cast<std::size_t>(m_nChannel)];
    Label(IDC_HIST_MAX_VALUE)->setText(QString::number(s.largest));
    Label(IDC_HIST_RANGE_VALUE)->setText(QStringLiteral("%1 ~ %2").arg(s.lowest).arg(s.highest));
}

void CDlg_Histogram::PlaceMarkers() {
    // A marker's left edge stands for its level, the same point MoveNearerMarker measures from.
    // Placing it by its centre here would make the nearer-marker choice disagree with what the
    // user sees.
    Label(IDC_HIST_LOW_MARKER)->move(m_nLow + histogram::kLeft, kMarkerY);
    Label(IDC_HIST_HIGH_MARKER)->move(m_nHigh + histogram::kLeft, kMarkerY);
    QLabel* low = Label(IDC_HIST_LOW_VALUE);
    QLabel* high = Label(IDC_HIST_HIGH_VALUE);
    low->setGeometry(m_nLow + histogram::kLeft, kValueY, kValueWidth, kValueHeight);
    high->setGeometry(m_nHigh + histogram::kLeft, kValueY, kValueWidth, kValueHeight);
    low->setText(QString::number(m_nLow));
    high->setText(QString::number(m_nHigh));
}

void CDlg_Histogram::OnChannelButton(int channel) {
    if (channel < 0 || channel > 3) return;
    m_nChannel = channel;
    // Makes four independent check boxes act as one choice. Clicking the box that is already
    // checked would clear it, and the loop sets it again.
    for (int i = 0; i < 4; ++i) {
        auto* b = m_controls.get<QCheckBox>(kHistButtons[i]);
        const QSignalBlocker block(b);
        b->setChecked(i == channel);
    }
    if (dlg::ActiveDocument(m_pDoc)) ShowChannelValues();
    update();
}

void CDlg_Histogram::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!dlg::ActiveDocument(m_pDoc)) return;
    QPainter p(this);
    const QColor frame(120, 140, 120);
    p.setPen(QPen(frame, 1));
    p.setBrush(Qt::NoBrush);
    // The frame covers x 10 to 265, which is 256 columns, one for each level.
    p.drawRect(histogram::kLeft, histogram::kTop, histogram::kRight - histogram::kLeft - 1,
               histogram::kBottom - histogram::kTop - 1);
    p.drawLine(histogram::kLeft, 145, histogram::kRight - 1, 145);
    p.drawLine(histogram::kLeft, 157, histogram::kRight - 1, 157);
    p.setPen(QPen(frame, 1, Qt::DotLine));
    // The dotted lines stand at levels 63, 127 and 191, each plus the left edge of 10, and so
    // divide the plot into quarters.
    for (int x : {73, 137, 201}) p.drawLine(x, histogram::kTop, x, histogram::kBottom - 1);
    const auto& counts = m_histograms[static_cast<std::size_t>(m_nChannel)];
    // Each channel is scaled by its own largest count, so bar heights cannot be compared between
    // channels.
    const int largest = m_stats[static_cast<std::size_t>(m_nChannel)].largest;
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < 256; ++i) {
        // Levels without pixels are skipped, since a height of 0 would still give a line at the
        // bottom edge.
        if (counts[static_cast<std::size_t>(i)] <= 0) continue;
        const int top =
            histogram::kBottom - histogram::BarHeight(counts[static_cast<std::size_t>(i)], largest);
        // The line from the top to y 131, the end excluded.
        p.drawLine(i + histogram::kLeft, top, i + histogram::kLeft, histogram::kBottom);
    }
}

void CDlg_Histogram::mousePressEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton && histogram::InBand(pt.x(), pt.y())) {
        // Remembered so that a release outside the band still applies the levels. Pressing and
        // dragging move the markers alone, which keeps the layer work out of every mouse move.
        m_bDragging = true;
        if (histogram::MoveNearerMarker(pt.x(), m_nLow, m_nHigh)) PlaceMarkers();
    }
    QDialog::mousePressEvent(event);
}

void CDlg_Histogram::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    // The equality demands the left button by itself; with a second button held down the markers
    // stay put.
    if (event->buttons() == Qt::LeftButton && histogram::InBand(pt.x(), pt.y())) {
        if (histogram::MoveNearerMarker(pt.x(), m_nLow, m_nHigh)) PlaceMarkers();
    }
    QDialog::mouseMoveEvent(event);
}

void CDlg_Histogram::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    // A drag that began on the band applies wherever it ends, so the preview always shows the markers.
    if (event->button() == Qt::LeftButton && (m_bDragging || histogram::InBand(pt.x(), pt.y()))) {
        m_bDragging = false;
        ApplyLevels();
    }
    QDialog::mouseReleaseEvent(event);
}

void CDlg_Histogram::ApplyLevels() {
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc) return;
    // The restore must precede LoadLayerToWorkImage, or the stretch would start from the last
    // preview and each release would stretch the layer further.
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    const layer_rebuild::WaitCursor wait(doc->Host());
    // The stretch happens on the document's work image and is then stored back into the layer. If
    // the load fails, both steps are skipped and the restored layer becomes the preview.
    if (doc->LoadLayerToWorkImage(-1)) {
        doc->m_pImage->StretchHistogram(doc->m_Layers, doc->m_nCurLayer, m_nChannel, m_nLow, m_nHigh);
        doc->StoreWorkImageToLayer(-1, true);
    }
    doc->StorePreviewSnapshot(doc->m_nCurLayer);
}
