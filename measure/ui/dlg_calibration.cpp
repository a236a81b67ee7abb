/*
 * Builds the calibration dialog from a control table and moves its contents to and from a plain
 * CalibrationFields value. The constructor fills the controls from the frame's calibration and the
 * request. OK and the reference drag both read the controls with Fields(), hand that value to the
 * calibration functions and let Finish() turn the answer into closing, a message or staying open.
 * The new-unit button passes the fields through a function and puts the result back with
 * SetFields(). The label check box bypasses this path and acts at once on the frame's values.
 */
#include "measure/ui/dlg_calibration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "measure/model/measure_calibrate.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using D = Dlg_Calibration;

// Template 3169, in dialog units.
constexpr ControlRow kRows[] = {
    {-1, ControlKind::Label, 7, 8, 60, 18, "단위 선택"},
    {D::kUnitChoice, ControlKind::Combo, 62, 6, 180, 80},
    {-1, ControlKind::Label, 7, 26, 60, 36, "단위 이름"},
    {D::kUnitName, ControlKind::Combo, 62, 24, 180, 98},
    {-1, ControlKind::Label, 7, 44, 60, 54, "기준 X (pixels)"},
    {D::kRefDx, ControlKind::Edit, 62, 42, 110, 54},
    {-1, ControlKind::Label, 115, 44, 130, 54, "Y"},
    {D::kRefDy, ControlKind::Edit, 132, 42, 180, 54},
    {-1, ControlKind::Label, 7, 62, 60, 72, "실제 길이"},
    {D::kLength, ControlKind::Edit, 62, 60, 120, 72},
    {D::kAttached, ControlKind::Edit, 125, 60, 180, 72, "", "", dlg::kHidden},
    {D::kSpareEdit1, ControlKind::Edit, 0, 0, 1, 1, "", "", dlg::kHidden},
    {D::kSpareEdit2, ControlKind::Edit, 0, 0, 1, 1, "", "", dlg::kHidden},
    {D::kShowLabel, ControlKind::Check, 7, 80, 180, 90, "측정도구에 측정기준 표시"},
    {D::kDragReference, ControlKind::Button, 7, 96, 90, 110, "선을 그어 기준 측정"},
    {D::kNewUnit, ControlKind::Button, 95, 96, 180, 110, "새 단위"},
    {D::kSpareButton1, ControlKind::Button, 0, 0, 1, 1, "", "", dlg::kHidden},
    {D::kSpareButton2, ControlKind::Button, 0, 0, 1, 1, "", "", dlg::kHidden},
    {D::kOkButton, ControlKind::Button, 62, 118, 118, 132, "확인"},
    {D::kCancelButton, ControlKind::Button, 124, 118, 180, 132, "취소"},
};

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}
std::u16string U(const QString& s) {
    return s.toStdU16String();
}

}  // namespace

Dlg_Calibration::Dlg_Calibration(CMainFrame& frame, const CalibrationRequest& request)
    : QDialog(&frame), m_frame(frame) {
    setObjectName(QStringLiteral("IDD_CALIBRATION"));
    setWindowTitle(QString::fromUtf8("측정기준설정"));
    setFixedSize(dlg::DialogUnitsToPixelsX(188), dlg::DialogUnitsToPixelsY(140));
    m_controls = dlg::BuildControls(this, kRows, {}, dlg::Units::DialogUnits);
    // This box is editable, so the four entries are only suggestions and a unit of another name
    // can be typed.
    if (auto* unit = m_controls.get<QComboBox>(kUnitName)) {
        unit->setEditable(true);
        unit->addItems(
            {QStringLiteral("um"), QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("pixels")});
    }
    if (auto* choice = m_controls.get<QComboBox>(kUnitChoice))
        choice->addItems(
            {QStringLiteral("um"), QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("pixels")});
    const MeasureCalibration& cal = frame.Values().m_Calibration;
    // Must come after both lists are filled: SetFields looks the unit choice up among the entries
    // and checks its index against their count.
    SetFields(CalibrationInitialFields(cal, request));
    if (auto* check = m_controls.get<QCheckBox>(kShowLabel)) {
        // setChecked does not emit clicked, so showing the stored state never runs OnShowLabel;
        // only the user's click does.
        check->setChecked(cal.m_bCalibLabel != 0);
        connect(check, &QCheckBox::clicked, this, [this] { OnShowLabel(); });
    }
    // A generic lambda, because each handler passed in has its own closure type. An id without a
    // push button is skipped.
    const auto bind = [this](int id, auto slot) {
        if (auto* b = m_controls.get<QPushButton>(id)) connect(b, &QPushButton::clicked, this, slot);
    };
    bind(kOkButton, [this] { OnOK(); });
    bind(kNewUnit, [this] { OnNewUnit(); });
    bind(kDragReference, [this] { OnStartReferenceDrag(); });
    bind(kCancelButton, [this] { reject(); });
}

// A control that is not found leaves its member at the CalibrationFields default. Texts are passed
// on exactly as typed, with no check or number conversion here.
CalibrationFields Dlg_Calibration::Fields() const {
    CalibrationFields f;
    if (auto* e = m_controls.get<QLineEdit>(kRefDx)) f.refDx = U(e->text());
    if (auto* e = m_controls.get<QLineEdit>(kRefDy)) f.refDy = U(e->text());
    if (auto* e = m_controls.get<QLineEdit>(kLength)) f.length = U(e->text());
    if (auto* c = m_controls.get<QComboBox>(kUnitName)) f.unit = U(c->currentText());
    if (auto* c = m_controls.get<QComboBox>(kUnitChoice)) {
        // With nothing selected the index is -1 and the text is empty, which SetFields turns back
        // into no selection.
        f.unitIndex = c->currentIndex();
        f.unitChoiceText = U(c->currentText());
    }
    return f;
}

void Dlg_Calibration::SetFields(const CalibrationFields& f) {
    const auto edit = [this](int id, const std::u16string& text) {
        if (auto* e = m_controls.get<QLineEdit>(id)) {
            const QSignalBlocker block(e);
            e->setText(Q(text));
        }
    };
    edit(kRefDx, f.refDx);
    edit(kRefDy, f.refDy);
    edit(kLength, f.length);
    if (auto* c = m_controls.get<QComboBox>(kUnitName)) {
        const QSignalBlocker block(c);
        c->setEditText(Q(f.unit));
    }
    if (auto* c = m_controls.get<QComboBox>(kUnitChoice)) {
        const QSignalBlocker block(c);
        // The text wins over the index when both are given. A text not in the list is appended
        // first: with the four initial entries, an unknown unit becomes index 4 and is selected.
        // findText matches case by default, so "MM" would be added beside "mm".
        if (!f.unitChoiceText.empty()) {
            int i = c->findText(Q(f.unitChoiceText));
            if (i < 0) {
                c->addItem(Q(f.unitChoiceText));
                i = c->count() - 1;
            }
            c->setCurrentIndex(i);
        } else {
            // An index past the end clears the selection: with four entries, 2 selects "cm" while
            // 4 gives -1.
            c->setCurrentIndex(f.unitIndex < c->count() ? f.unitIndex : -1);
        }
    }
}

// The error text is used only for a refusal; the other results ignore it.
void Dlg_Calibration::Finish(int result, const std::string& error) {
    switch (static_cast<CalibrationOkResult>(result)) {
        case CalibrationOkResult::kClose:
            accept();
            break;
        case CalibrationOkResult::kRefused:
            // The fields stay as typed, and nothing changed.
            m_frame.Ui().MessageBox(this, QString::fromStdString(error), kMbOk);
            break;
        case CalibrationOkResult::kStayOpen:
            break;
    }
}

void Dlg_Calibration::OnOK() {
    std::string error;
    Finish(static_cast<int>(CalibrationDialogOk(m_frame.Values(), Fields(), m_frame.GetActiveDoc(), &error)),
           error);
}

void Dlg_Calibration::OnNewUnit() {
    SetFields(CalibrationNewUnitFields(Fields()));
}

// Takes the same route as OK, so a refusal keeps the dialog and its fields, and kClose ends it
// with accept().
void Dlg_Calibration::OnStartReferenceDrag() {
    std::string error;
    Finish(static_cast<int>(
               CalibrationStartReferenceDrag(m_frame.Values(), Fields(), m_frame.GetActiveDoc(), &error)),
           error);
}

// Takes effect on the click itself; the Cancel button only calls reject(), which does not put the
// earlier setting back.
void Dlg_Calibration::OnShowLabel() {
    if (auto* check = m_controls.get<QCheckBox>(kShowLabel))
        CalibrationShowLabel(m_frame.Values(), check->isChecked());
}
