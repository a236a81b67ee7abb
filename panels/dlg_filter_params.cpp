/*
 * Shows a modal strip that edits up to three integers and runs a named filter with them on the
 * current layer. OnInitDialog builds the controls once; LayoutForFilter then finds the parameter
 * set for the filter and method names and passes it to SetParameterRows, which sets ranges,
 * defaults and positions. m_values holds what a run uses: edits and sliders both write to it and
 * update each other with signals blocked, so neither echoes back. Restoring and filtering happen
 * only while the strip's document is the active one.
 */
#include "panels/dlg_filter_params.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <climits>

#include "document/dorndoc.h"
#include "shell/frame_helpers.h"
#include "shell/mainfrm.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr std::string_view kThresholdName = "임계치변환";
// The position in this list is the method number passed to ApplyFilterByName, so reordering the
// names changes which number each one sends.
constexpr const char* kMethodNames[3] = {"FS 디더링", "OR 디더링", "절대변환"};
constexpr std::u16string_view kNoJapaneseName = u"........";

constexpr int kStripX = 564;
constexpr int kStripHeight = 50;
constexpr int kFrameX = 145, kFrameY = 5, kFrameHeight = 32;

// The buttons made first, then the other fixed controls.
constexpr ControlRow kButtons[] = {
    {IDC_FILTER_CLOSE, ControlKind::ShadeButton, 5, 2, 39, 19, "닫기"},
    {ID_FILTER_RUN, ControlKind::ShadeButton, 70, 2, 130, 19, "실행"},
};
constexpr ControlRow kFixedControls[] = {
    {IDC_DITHER_METHOD_COMBO, ControlKind::Combo, 5, 20, 100, 120, "", "", dlg::kDisabled, FontRole::FrameUi},
    {ID_VIEW_ORIGINAL, ControlKind::ShadeButton, 106, 22, 129, 38, "⇔", "시작 영상"},
    {IDC_PARAM_FRAME, ControlKind::Frame, kFrameX, kFrameY, kFrameX + 452, kFrameY + kFrameHeight},
};

// Row k's controls, the value they edit, where they are created and where a laid-out row sits.
struct ParamRowBinding {
    int editId, sliderId, captionId;
    // A pointer to member, so the row index alone picks p1, p2 or p3; Value() applies it to
    // m_values.
    int FilterParams::*value;
    int createEditX, createSliderX, createCaptionX;
    // The caption has no layout position of its own: it goes under the slider, at layoutSliderX.
    int layoutEditX, layoutSliderX;
};
// The creation positions hold only until SetParameterRows moves the row; row 0's edit goes from
// 190 to 155.
constexpr ParamRowBinding kRowBindings[3] = {
    {IDC_PARAM1_EDIT, IDC_PARAM1_SLIDER, IDC_PARAM1_CAPTION, &FilterParams::p1, 190, 220, 220, 155, 185},
    {IDC_PARAM2_EDIT, IDC_PARAM2_SLIDER, IDC_PARAM2_CAPTION, &FilterParams::p2, 335, 365, 365, 305, 335},
    {IDC_PARAM3_EDIT, IDC_PARAM3_SLIDER, IDC_PARAM3_CAPTION, &FilterParams::p3, 480, 510, 510, 450, 480},
};
constexpr int kEditY = 11, kEditWidth = 30, kEditHeight = 20;
constexpr int kSliderY = 9, kSliderWidth = 100, kSliderHeight = 8;
constexpr int kCaptionY = 22, kCaptionWidth = 100, kCaptionHeight = 12;

int StripWidthFor(int n) {
    switch (n) {
        case 3:
            return 610;
        case 2:
            return 510;
        case 1:
            return 330;
        // 150 is narrower than the first row's left edge at 155, so a filter without parameters
        // shows only the buttons and the method list.
        default:
            return 150;
    }
}

QString RowCaptionText(const FilterParamRow& row) {
    // A label "A" with range 0 to 255 reads "A(0‥255)", with the single two-dot character U+2025.
    // The label is a string_view, so its size is passed along and no terminator is assumed.
    return QString::fromUtf8(row.label.data(), static_cast<qsizetype>(row.label.size())) + QLatin1Char('(') +
           QString::number(row.minimum) + QChar(0x2025) + QString::number(row.maximum) + QLatin1Char(')');
}

bool IsKoreanFilterName(std::string_view name) {
    // The threshold conversion is tested apart from the command table, so it counts as known
    // whether or not the table lists it.
    return name == kThresholdName || CDornDoc::FindFilterCommand(name) != nullptr;
}

}  // namespace

int ParseLeadingInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Space and the control characters from tab to carriage return; other Unicode spaces end the
    // parse with 0.
    auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < n && space(text[i].unicode())) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The sign is applied after the digits: " -12abc" gives -12, and "-" or "abc" gives 0.
    long long v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') break;
        // Saturate once past int, so a long run of digits cannot overflow.
        v = std::min(v * 10 + (c - u'0'), static_cast<long long>(INT_MAX) + 1);
    }
    // The cap of INT_MAX + 1 leaves room for the most negative int: "-2147483648" comes through
    // exactly, while "2147483648" is clamped to 2147483647.
    if (negative) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

std::string ResolveFilterName(std::string_view name,
                              const std::function<std::u16string(std::u16string_view)>& japaneseOf) {
    if (name.empty()) return {};
    // A Korean name is returned before japaneseOf is used, so it resolves even without a
    // translator.
    if (IsKoreanFilterName(name)) return std::string(name);
    if (!japaneseOf) return {};
    const std::u16string wanted =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdU16String();
    // One lookup that stops at the first match, so a name never runs two filters.
    auto matches = [&](std::string_view korean) {
        const QString k = QString::fromUtf8(korean.data(), static_cast<qsizetype>(korean.size()));
        const std::u16string japanese = japaneseOf(k.toStdU16String());
        // Without the placeholder test, a name of "........" would match the first filter that has
        // no Japanese name.
        return !japanese.empty() && japanese != kNoJapaneseName && japanese == wanted;
    };
    for (const CDornDoc::FilterCommand& f : CDornDoc::FilterCommands())
        if (matches(f.name)) return std::string(f.name);
    // Tried after the table, so a filter with the same Japanese name wins over the threshold
    // conversion.
    if (matches(kThresholdName)) return std::string(kThresholdName);
    return {};
}

CDlg_FilterParams::CDlg_FilterParams(CMainFrame* frame, CDornDoc* doc, QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame), m_pDoc(doc) {
    // The document is fixed here. If another one becomes active later the strip does not follow
    // it; ActiveDocument returns null instead.
    if (!m_pDoc && m_pFrame) m_pDoc = m_pFrame->GetActiveDoc();
    // A strip under the tool bar, not a framed window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setProperty("quillTemplateId", IDD_FILTER_PARAMS);
}

CDlg_FilterParams::~CDlg_FilterParams() = default;

void CDlg_FilterParams::showEvent(QShowEvent* event) {
    OnInitDialog();
    QDialog::showEvent(event);
    // OnInitDialog returns at once on later showings, so the focus is set here as well.
    if (m_pRun) m_pRun->setFocus();
}

void CDlg_FilterParams::OnInitDialog() {
    if (m_bInitDone) return;
    // Set before anything is built, so a second call cannot create the controls twice.
    m_bInitDone = true;
    m_controls = dlg::BuildControls(this, kButtons);
    m_pClose = m_controls.get<QPushButton>(IDC_FILTER_CLOSE);
    m_pRun = m_controls.get<QPushButton>(ID_FILTER_RUN);
    connect(m_pClose, &QPushButton::clicked, this, [this] { OnCloseButton(); });
    // The name is read at the click, not when the connection is made.
    connect(m_pRun, &QPushButton::clicked, this, [this] { ApplyFilter(m_strFilterName); });
    // Enter runs the filter, as the focused "실행" button takes it.
    m_pRun->setDefault(true);
    // The rows must exist before the layout, because SetParameterRows skips a row that has no
    // edit.
    CreateControls();
    LayoutForFilter();
    m_pRun->setFocus();
}

void CDlg_FilterParams::CreateControls() {
    dlg::DialogFonts fonts;
    if (m_pFrame) fonts.ui = &m_pFrame->m_fontUI;
    const dlg::ControlSet fixed = dlg::BuildControls(this, kFixedControls, fonts);
    m_controls.Append(fixed);
    m_pMethod = fixed.get<QComboBox>(IDC_DITHER_METHOD_COMBO);
    m_pCompare = fixed.get<QPushButton>(ID_VIEW_ORIGINAL);
    // Looked up in the local set, not in m_controls: the first row's caption has the same id as
    // this frame, and only the frame is in the local set.
    m_pFrameBox = qobject_cast<QFrame*>(fixed.control(IDC_PARAM_FRAME));
    connect(m_pCompare, &QPushButton::clicked, this, [this] { OnViewOriginal(); });

    const std::string name = ResolveFilterName(m_strFilterName.toStdString(), [this](std::u16string_view k) {
        return m_pFrame ? m_pFrame->LookupJapaneseName(k) : std::u16string();
    });
    // For other filters the list stays empty and disabled, and ApplyFilter then sends method 0.
    if (name == kThresholdName) {
        const QSignalBlocker block(m_pMethod);
        m_pMethod->setEnabled(true);
        // When m_strMethodName matches none of the three, the list opens on the first.
        int selected = 0;
        for (int i = 0; i < 3; ++i) {
            const QString method = QString::fromUtf8(kMethodNames[i]);
            m_pMethod->addItem(method);
            // The list opens on the method the rows are laid out for, so the two always agree.
            if (method == LocalizeText(m_strMethodName)) selected = i;
        }
        m_pMethod->setCurrentIndex(selected);
    }
    // activated fires only when the user picks an entry, so filling the list or setting its index
    // does not trigger a new layout.
    connect(m_pMethod, &QComboBox::activated, this, [this](int) { OnMethodChanged(); });

    for (int k = 0; k < 3; ++k) {
        const ParamRowBinding& b = kRowBindings[k];
        CreateParamRow(k, b.createEditX, kEditWidth, b.createSliderX, kSliderWidth, b.createCaptionX,
                       kCaptionWidth);
    }
}

void CDlg_FilterParams::CreateParamRow(int row, int editX, int editWidth, int sliderX, int sliderWidth,
                                       int captionX, int captionWidth) {
    const ParamRowBinding& b = kRowBindings[row];
    const ControlRow rows[] = {
        {b.editId, ControlKind::Edit, editX, kEditY, editX + editWidth, kEditY + kEditHeight, "", "",
         dlg::kTabStop, FontRole::FrameUi},
        {b.sliderId, ControlKind::Slider, sliderX, kSliderY, sliderX + sliderWidth, kSliderY + kSliderHeight,
         "", "", dlg::kAutoTicks, FontRole::FrameUi},
        {b.captionId, ControlKind::Label, captionX, kCaptionY, captionX + captionWidth,
         kCaptionY + kCaptionHeight, "조정값", "", dlg::kCentred, FontRole::FrameUi},
    };
    dlg::DialogFonts fonts;
    if (m_pFrame) fonts.ui = &m_pFrame->m_fontUI;
    // A set of this row's own controls, so the first caption is found by its id without meeting
    // the frame that shares it.
    const dlg::ControlSet made = dlg::BuildControls(this, rows, fonts);
    m_controls.Append(made);
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.edit = made.get<QLineEdit>(b.editId);
    r.slider = made.get<QSlider>(b.sliderId);
    r.caption = made.get<QLabel>(b.captionId);
    {
        const QSignalBlocker block(r.slider);
        // Stand-by limits until SetParameterRows sets the filter's own. The page step of 10 set
        // below stays in force for rows 1 and 2, since only row 0 gets a new one.
        r.slider->setRange(0, 99);
        r.slider->setTickInterval(10);
        r.slider->setPageStep(10);
    }
    // textEdited reports typing only, so the setText in WriteEdit does not come back here.
    connect(r.edit, &QLineEdit::textEdited, this, [this, row] { OnEditChanged(row); });
    // A drag counts when the handle is let go; keys, paging and the wheel count at once.
    connect(r.slider, &QSlider::sliderReleased, this, [this, row] { OnSliderChanged(row); });
    connect(r.slider, &QSlider::valueChanged, this, [this, row] {
        if (!RowSlider(row)->isSliderDown()) OnSliderChanged(row);
    });
}

void CDlg_FilterParams::LayoutForFilter() {
    // The rows do not depend on the document, so the strip lays them out even without one.
    const std::string name = ResolveFilterName(m_strFilterName.toStdString(), [this](std::u16string_view k) {
        return m_pFrame ? m_pFrame->LookupJapaneseName(k) : std::u16string();
    });
    const std::string method = LocalizeText(m_strMethodName).toStdString();
    // An unresolved name is still looked up in its localized form, so the parameter table has the
    // last word on which rows appear.
    const FilterParamSet& set =
        FindFilterParamSet(name.empty() ? LocalizeText(m_strFilterName).toStdString() : name, method);
    SetParameterRows(set.count, set.rows);
}

void CDlg_FilterParams::SetParameterRows(int n, const std::array<FilterParamRow, 3>& rows) {
    m_nStripWidth = StripWidthFor(n);
    const int popupY = m_pFrame ? m_pFrame->Values().m_nPopupY : 0;
    setFixedSize(m_nStripWidth, kStripHeight);
    move(m_pFrame ? m_pFrame->PopupToScreen(kStripX, popupY) : QPoint(kStripX, popupY));

    for (int k = 0; k < 3; ++k) {
        const FilterParamRow& row = rows[static_cast<std::size_t>(k)];
        Row& r = m_rows[static_cast<std::size_t>(k)];
        // Before CreateControls has run there are no rows, and only the strip's size and position
        // take effect.
        if (!r.edit) continue;
        const bool enabled = row.Used();
        // Unused rows take their default too, so values from an earlier layout do not reach the
        // next run.
        Value(k) = row.defaultValue;
        if (enabled) WriteEdit(k, row.defaultValue);
        {
            // Changing the range can move the slider's value and emit valueChanged.
            // OnSliderChanged would then replace the default just stored in Value(k).
            const QSignalBlocker block(r.slider);
            // The range goes first, because setValue clamps to the range in force.
            r.slider->setRange(row.minimum, row.maximum);
            // A range of 0 to 255 gives a tick every 12. A span under 20 divides to 0 and is
            // raised to 1.
            r.slider->setTickInterval(std::max((row.maximum - row.minimum) / 20, 1));
            // For 0 to 255 this is 26; the added 1 keeps the step above zero for spans under 10.
            if (k == 0) r.slider->setPageStep((row.maximum - row.minimum) / 10 + 1);
            r.slider->setValue(row.defaultValue);
        }
        r.caption->setText(RowCaptionText(row));
        r.edit->setEnabled(enabled);
        r.slider->setEnabled(enabled);
        r.caption->setEnabled(enabled);
    }

    // Zero rows also falls into the 3 case. The rows are then marked visible, but they start
    // beyond the 150 pixel wide strip and cannot be seen.
    const int shown = n == 1 ? 1 : (n == 2 ? 2 : 3);
    const int frameWidth = n == 1 ? 150 : (n == 2 ? 310 : 452);
    if (m_pFrameBox) m_pFrameBox->setGeometry(kFrameX, kFrameY, frameWidth, kFrameHeight);
    for (int k = 0; k < 3; ++k) {
        Row& r = m_rows[static_cast<std::size_t>(k)];
        if (!r.edit) continue;
        const bool visible = k < shown;
        const ParamRowBinding& b = kRowBindings[k];
        r.edit->setGeometry(b.layoutEditX, kEditY, kEditWidth, kEditHeight);
        r.slider->setGeometry(b.layoutSliderX, kSliderY, kSliderWidth, kSliderHeight);
        r.caption->setGeometry(b.layoutSliderX, kCaptionY, kCaptionWidth, kCaptionHeight);
        r.edit->setVisible(visible);
        r.slider->setVisible(visible);
        r.caption->setVisible(visible);
    }
}

void CDlg_FilterParams::OnMethodChanged() {
    if (!m_pMethod) return;
    m_strMethodName = m_pMethod->currentText();
    // Picking an entry, even the one already chosen, lays the rows out again, and typed values
    // give way to the defaults.
    LayoutForFilter();
}

void CDlg_FilterParams::ApplyFilter(const QString& name) {
    CDornDoc* doc = ActiveDocument();
    if (!doc || !m_pFrame || !m_pFrame->Values().m_bImageOpened) return;
    // Rewrites each box from its stored number, so "12abc" becomes "12" and the user sees what the
    // run uses.
    for (int k = 0; k < 3; ++k) WriteEdit(k, Value(k));
    // The restore comes before the name is resolved, so an unknown name leaves the layer in its
    // committed state.
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    ResetProgress();
    // Paired with EndWaitCursor at the end; a return added in between would have to end the wait
    // cursor too.
    doc->Host().BeginWaitCursor();
    const std::string korean =
        ResolveFilterName(LocalizeText(name).toStdString(),
                          [this](std::u16string_view k) { return m_pFrame->LookupJapaneseName(k); });
    if (!korean.empty()) {
        // currentIndex is -1 when nothing is selected, and max turns that into method 0.
        const int method = m_pMethod && m_pMethod->isEnabled() ? std::max(m_pMethod->currentIndex(), 0) : 0;
        doc->ApplyFilterByName(korean, m_values.p1, m_values.p2, m_values.p3, method);
    }
    doc->Host().EndWaitCursor();
}

void CDlg_FilterParams::OnCloseButton() {
    ResetProgress();
    // The layer keeps the result of the last run; nothing is restored on this path.
    done(QDialog::Accepted);
}

void CDlg_FilterParams::OnCancelCommand() {
    ResetProgress();
    // When another document is active no layer is touched, but the dialog still closes as
    // rejected.
    if (CDornDoc* doc = ActiveDocument()) doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    done(QDialog::Rejected);
}

void CDlg_FilterParams::OnViewOriginal() {
    // The rows and m_values are left alone, so the next run uses the same numbers.
    if (CDornDoc* doc = ActiveDocument()) doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
}

int& CDlg_FilterParams::Value(int row) {
    // Returns a reference into m_values, so assigning to Value(row) changes what the next run
    // uses. row must be 0 to 2.
    return m_values.*(kRowBindings[row].value);
}

void CDlg_FilterParams::OnEditChanged(int row) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    // The box is not rewritten while the user types, so a lone "-" can stand, read as 0, until
    // digits follow.
    Value(row) = ParseLeadingInt(r.edit->text());
    // The slider shows the value clamped to its range; the value itself stays as typed.
    const QSignalBlocker block(r.slider);
    // With a range up to 255, typing 500 puts the slider at 255. Unblocked, that move would reach
    // OnSliderChanged and overwrite the typed 500.
    r.slider->setValue(Value(row));
}

void CDlg_FilterParams::OnSliderChanged(int row) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    // From here the slider's value replaces whatever was typed, even a number outside the range.
    Value(row) = r.slider->value();
    WriteEdit(row, Value(row));
    r.edit->update();
}

void CDlg_FilterParams::WriteEdit(int row, int value) {
    QLineEdit* edit = m_rows[static_cast<std::size_t>(row)].edit;
    // ApplyFilter writes all three rows, including any that were not built.
    if (!edit) return;
    const QSignalBlocker block(edit);
    edit->setText(QString::number(value));
}

void CDlg_FilterParams::ResetProgress() {
    // Uses m_pDoc directly, not ActiveDocument, so the progress returns to 0 even when another
    // document is active.
    if (!m_pDoc) return;
    if (ProgressSink* p = m_pDoc->Host().Progress()) p->SetProgress(0);
}

CDornDoc* CDlg_FilterParams::ActiveDocument() const {
    if (!m_pFrame || !m_pDoc) return nullptr;
    // m_pDoc is only compared here; the restoring and filtering code works on it only after the
    // match.
    return m_pFrame->GetActiveDoc() == m_pDoc ? m_pDoc : nullptr;
}
