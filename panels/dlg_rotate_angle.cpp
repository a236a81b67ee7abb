/*
 * Keeps an angle box, a dial needle and fAngle in step, and hands finished turns to the active
 * document. Dial drags and the spin arrows write the angle into the box first and then call
 * OnAngleChanged, which reads it back, limits it, and sets fAngle and the needle. While the dial
 * is dragged only the strip changes; the layer is turned on release. OK and Cancel hide the strip
 * rather than end it, so the same window can be shown again.
 */
#include "panels/dlg_rotate_angle.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "document/dorndoc.h"
#include "panels/option_strip.h"
#include "res/command_ids.h"
#include "shell/mainfrm.h"
#include "shell/shell_host.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

// The two factors cut pi differently: this one is 180 / 3.14, the other 3.141592 / 180. They are
// not exact inverses, and the whole-degree results of DialAngle depend on this one.
constexpr double kDialToDegrees = 57.324840764331206;
constexpr double kDegreesToRadians = 0.01745328888888889;

constexpr ControlRow kRows[] = {
    {-1, ControlKind::Label, 110, 8, 225, 24, "회전각지정", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_ROTATE_ANGLE_EDIT, ControlKind::Edit, 110, 28, 170, 50},
    {IDC_ROTATE_ANGLE_SPIN_UP, ControlKind::Button, 172, 28, 190, 39, "▲"},
    {IDC_ROTATE_ANGLE_SPIN_DOWN, ControlKind::Button, 172, 39, 190, 50, "▼"},
    {IDC_ROTATE_OK, ControlKind::ShadeButton, 110, 75, 160, 97, "확인"},
    {IDC_ROTATE_CANCEL, ControlKind::ShadeButton, 170, 75, 220, 97, "취소"},
};

}  // namespace

CDlg_RotateAngle::CDlg_RotateAngle(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {
    // The frame is handed over only when there is no parent, which is how CreateAtStartup builds
    // the strip.
    strip::MakeStripWindow(*this, parent ? nullptr : frame, false);
    setProperty("quillTemplateId", IDD_ROTATE_ANGLE);
    setFixedSize(kWidth, kHeight);
    dlg::DialogFonts fonts;
    if (m_pFrame) fonts.ui = &m_pFrame->m_fontUI;
    m_controls = dlg::BuildControls(this, kRows, fonts);
    connect(Button(IDC_ROTATE_OK), &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(Button(IDC_ROTATE_CANCEL), &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(Button(IDC_ROTATE_ANGLE_SPIN_UP), &QAbstractButton::clicked, this, [this] { OnSpin(true); });
    connect(Button(IDC_ROTATE_ANGLE_SPIN_DOWN), &QAbstractButton::clicked, this, [this] { OnSpin(false); });
    if (QLineEdit* e = Edit()) connect(e, &QLineEdit::editingFinished, this, [this] { OnAngleChanged(); });
    SetAngleText(QString::number(static_cast<double>(fAngle), 'f', 1));
    OnAngleChanged();
    bHighlight = 0;
}

CDlg_RotateAngle* CDlg_RotateAngle::CreateAtStartup(CMainFrame& frame) {
    auto* strip = new CDlg_RotateAngle(&frame);
    strip->hide();
    frame.m_pDlgRotateAngle = strip;
    return strip;
}

void CDlg_RotateAngle::ShowAtPopup() {
    const int popupY = m_pFrame ? m_pFrame->m_values.m_nPopupY : 0;
    strip::PlaceAt(*this, m_pFrame, 0, popupY);
    show();
}

CDornDoc* CDlg_RotateAngle::ActiveDoc() const {
    // A function set in m_activeDoc takes precedence over the frame, even when it returns null.
    if (m_activeDoc) return m_activeDoc();
    return m_pFrame ? m_pFrame->GetActiveDoc() : nullptr;
}

// ---- plain functions -------------------------------------------------------------------------------------

int CDlg_RotateAngle::DialAngle(int x, int y) {
    double dy = kDialY - y;
    // A point level with the centre is lifted slightly. At (25, 40), left of the centre, dy
    // becomes 0.1, atan2 gives about 0.004 and the result is 179; a dy of 0 would give 180.
    if (std::fabs(dy) < 0.01) dy = 0.1;
    return static_cast<int>(180.0 - std::atan2(dy, static_cast<double>(kDialX - x)) * kDialToDegrees);
}

PointI CDlg_RotateAngle::NeedlePoint(double a) {
    if (a < 0) a += 360.0;
    const double r = a * kDegreesToRadians;
    // Screen y grows downwards, hence the negative factor for the sine. For 90 degrees the end is
    // (50, 15), straight above the centre.
    return PointI{static_cast<int>(std::cos(r) * 25 + 50), static_cast<int>(std::sin(r) * -25 + 40)};
}

int CDlg_RotateAngle::TextAsInteger(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// ---- steps -----------------------------------------------------------------------------------------------

QString CDlg_RotateAngle::AngleText() const {
    QLineEdit* e = Edit();
    return e ? e->text() : QString();
}

void CDlg_RotateAngle::SetAngleText(const QString& text) {
    if (QLineEdit* e = Edit()) {
        // Setting the text changes neither fAngle nor the needle; callers that want them to follow
        // call OnAngleChanged next.
        const QSignalBlocker block(e);
        e->setText(text);
    }
}

void CDlg_RotateAngle::OnAngleChanged() {
    // The box is rewritten only at a limit: 400 becomes 359 there, while "12.7" stays as typed and
    // fAngle takes 12.
    int a = TextAsInteger(AngleText());
    if (a > 359) {
        a = 359;
        SetAngleText(QStringLiteral("359"));
    } else if (a < -359) {
        a = -359;
        SetAngleText(QStringLiteral("-359"));
    }
    fAngle = static_cast<float>(a);
    ptNeedle = NeedlePoint(a);
    update();
}

void CDlg_RotateAngle::OnSpin(bool up) {
    int v = TextAsInteger(AngleText()) + (up ? 1 : -1);
    // Round the dial: 359 goes on to 0 and 0 back to 359.
    if (v > 359) v -= 360;
    // A negative angle comes out as its positive equal: -90 and the up arrow give -89, then 271.
    // One turn is enough for the limited range, as -359 less 1 gives -360 and so 0.
    if (v < 0) v += 360;
    SetAngleText(QString::number(static_cast<double>(v), 'f', 1));
    OnAngleChanged();
}

void CDlg_RotateAngle::DialStep(int x, int y) {
    if (!bDialDrag) return;
    const int a = DialAngle(x, y);
    fAngle = static_cast<float>(a);
    SetAngleText(QString::number(static_cast<double>(a), 'f', 1));
    // The text must be set first, as this reads it back. It also catches a drag far outside the
    // dial: the point (1050, 41) gives 360, which is brought down to 359.
    OnAngleChanged();
}

void CDlg_RotateAngle::DialPress(int x, int y) {
    // Squares are compared, so no root is needed, and the rim counts as inside: (75, 40) gives 625
    // against 625.
    const int dx = x - kDialX, dy = y - kDialY;
    // Only a press on the dial turns anything.
    if (dx * dx + dy * dy > kDialRadius * kDialRadius) return;
    bDialDrag = true;
    DialStep(x, y);
}

void CDlg_RotateAngle::DialMove(int x, int y) {
    DialStep(x, y);
}

void CDlg_RotateAngle::DialRelease() {
    // A release without a drag must not touch the layer; mouseReleaseEvent passes on each left
    // release, wherever the press was.
    if (!bDialDrag) return;
    bDialDrag = false;
    fAngle = static_cast<float>(TextAsInteger(AngleText()));
    if (CDornDoc* doc = ActiveDoc()) {
        doc->PreviewRotation(-1, -1, fAngle);
        doc->CommitRotation(0);
    }
}

void CDlg_RotateAngle::OnOk() {
    // The box may show an angle from ShowDraggedAngle that fAngle does not hold, so the box is
    // read again before the document is called.
    fAngle = static_cast<float>(TextAsInteger(AngleText()));
    if (CDornDoc* doc = ActiveDoc()) doc->ApplyFreeRotate();
    hide();
}

void CDlg_RotateAngle::OnCancel() {
    // The state the tool found comes back (a released turn is not left in the layer unrecorded).
    if (CDornDoc* doc = ActiveDoc()) doc->CancelFreeTransform();
    hide();
}

void CDlg_RotateAngle::ShowDraggedAngle(const QString& text) {
    SetAngleText(text);
    // OnAngleChanged is not called here, as it would overwrite fAngle, the offset. The needle uses
    // the fraction too, and text that is no number points it at 0.
    ptNeedle = NeedlePoint(text.toDouble());
    update();
}

QAbstractButton* CDlg_RotateAngle::Button(int id) const {
    return qobject_cast<QAbstractButton*>(m_controls.control(id));
}

QLineEdit* CDlg_RotateAngle::Edit() const {
    return m_controls.get<QLineEdit>(IDC_ROTATE_ANGLE_EDIT);
}

// ---- painting and the mouse ------------------------------------------------------------------------------

void CDlg_RotateAngle::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    const QPoint c(kDialX, kDialY);
    p.setPen(QPen(QColor(100, 100, 100), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 5, 5);
    p.drawEllipse(c, 15, 15);
    p.setPen(QPen(QColor(10, 10, 10), 1));
    p.drawLine(75, 35, 75, 45);
    p.drawLine(25, 37, 25, 43);
    p.drawLine(47, 65, 53, 65);
    p.drawLine(47, 15, 53, 15);
    p.setPen(QPen(QColor(100, 150, 100), 1));
    p.drawLine(52, 40, 73, 40);
    p.drawLine(47, 40, 27, 40);
    p.drawLine(50, 43, 50, 63);
    p.drawLine(50, 37, 50, 17);
    p.setPen(QPen(bHighlight ? QColor(0, 0, 105) : QColor(200, 200, 200), 2));
    p.drawLine(c, QPoint(ptNeedle.x, ptNeedle.y));
    // The pie of the inner circle from the right (the direction of (95, 41)) to the needle.
    const double start = std::atan2(-(41.0 - kDialY), 95.0 - kDialX) * 180.0 / M_PI;
    // The end comes from the needle and not from fAngle, so an angle shown by ShowDraggedAngle is
    // drawn as well. Both y differences are negated to make angles grow counter-clockwise, as
    // drawPie expects.
    double end = std::atan2(-(ptNeedle.y - kDialY), static_cast<double>(ptNeedle.x - kDialX)) * 180.0 / M_PI;
    double span = end - start;
    // atan2 gives negative angles below the centre; an end of -90 makes the span about -88.7, and
    // a full turn more gives 271.3, so the pie still runs counter-clockwise.
    if (span < 0) span += 360.0;
    p.setPen(QPen(QColor(10, 10, 10), 1));
    p.setBrush(QColor(10, 10, 10));
    // drawPie takes sixteenths of a degree. With the needle at (50, 15) the start is about -1.27
    // degrees and the span 91.27, passed as -20 and 1460.
    p.drawPie(QRect(kDialX - 15, kDialY - 15, 30, 30), static_cast<int>(start * 16),
              static_cast<int>(span * 16));
}

void CDlg_RotateAngle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        DialPress(event->position().toPoint().x(), event->position().toPoint().y());
    QDialog::mousePressEvent(event);
}

void CDlg_RotateAngle::mouseMoveEvent(QMouseEvent* event) {
    // The drag goes on outside the dial's circle, since only the press is tested against the
    // radius.
    if (bDialDrag) DialMove(event->position().toPoint().x(), event->position().toPoint().y());
    QDialog::mouseMoveEvent(event);
}

void CDlg_RotateAngle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) DialRelease();
    QDialog::mouseReleaseEvent(event);
}
