/*
 * Builds the two-row tool bar from position tables and keeps it in step with the frame's values.
 * Button clicks go to the frame as command ids, while the two option groups copy between box,
 * slider and frame values, with signals blocked so that one update does not set off another.
 * Build() has to run before the controls exist, and several methods do nothing until then. During
 * long operations SetProgress lets the event loop run briefly; eventFilter holds user input back
 * in that time, and event() posts it again once the operation no longer passes events.
 */
#include "shell/tool_bar.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <cmath>

#include "document/dorndoc.h"
#include "panels/dialog_builder.h"
#include "res/command_ids.h"
#include "shell/command_router.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"

void ReleaseSlider::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first so the slider has finished its own handling before receivers of
    // the signal read its value.
    QSlider::mouseReleaseEvent(event);
    emit captureReleased();
}

namespace {

QString U8(const char* s) {
    return QString::fromUtf8(s);
}

// One icon button of the bar: command id, left edge, top edge, width, height, icon and tooltip.
struct BarButton {
    int id;
    int left, top, width, height;
    // Zero means no icon from the table: Build() then assigns none, as for the brush size button,
    // which gets its icon afterwards.
    int icon;
    const char* tip;
};

constexpr int kRow1Top = 5, kRow2Top = 42, kSide = 24;

// Ids must be unique across all the button tables and the two swatches, because Build() files
// buttons in a map by id and a repeated id would replace the earlier entry. The order of the rows
// is also the order of creation.
constexpr BarButton kRow1[] = {
    {57600, 10, kRow1Top, kSide, kSide, 3307, "새 문서를 작성합니다"},
    {57601, 39, kRow1Top, kSide, kSide, 2536, "이미지 열기"},
    {57603, 68, kRow1Top, kSide, kSide, 2535, "이미지 저장"},
    {1475, 97, kRow1Top, kSide, kSide, 2540, "외부장치로 부터 읽어들임"},
    {57643, 136, kRow1Top, kSide, kSide, 2542, "실행 취소"},
    {57644, 165, kRow1Top, kSide, kSide, 2541, "다시 실행"},
    {1342, 204, kRow1Top, kSide, kSide, 2543, "마우스드래깅으로 사각영역을 지정함"},
    {1345, 233, kRow1Top, kSide, kSide, 2567, "다각형 형태의 영역 지정"},
    {1343, 262, kRow1Top, kSide, kSide, 2544, "마우스 이동 경로가 만드는 영역을 선택함"},
    {1344, 291, kRow1Top, kSide, kSide, 2545, "클릭지점과 같은 색상의 영역을 자동으로 선택"},
    {2058, 320, kRow1Top, kSide, kSide, 3312, "영역/명령 선택을 해제함"},
    {1570, 349, kRow1Top, kSide, kSide, 2546, "이동(레스터형식)"},
    {1482, 378, kRow1Top, kSide, kSide, 2586, "복사뒤 새로 만들기"},
    {1415, 417, kRow1Top, kSide, kSide, 2573, "자유회전"},
    {4251, 446, kRow1Top, kSide, kSide, 3389, "자유변형"},
    {3392, 475, kRow1Top, kSide, kSide, 3433, "사진액자만들기"},
    {3339, 504, kRow1Top, kSide, kSide, 3481, "늘리고쭈구리기"},
    {4201, 533, kRow1Top, kSide, kSide, 4120, "동영상 만들기"},
    {1356, 572, kRow1Top, kSide, kSide, 2562, "선그리기"},
    {1347, 601, kRow1Top, kSide, kSide, 2558, "붓으로 그리기"},
    {1352, 630, kRow1Top, kSide, kSide, 2556, "채우기"},
    {1353, 659, kRow1Top, kSide, kSide, 2555, "그라디언트"},
    {1354, 688, kRow1Top, kSide, kSide, 2554, "물방울 효과"},
    {1355, 717, kRow1Top, kSide, kSide, 2551, "지우개"},
    {1382, 746, kRow1Top, kSide, kSide, 2550, "글자입력"},
    {1420, 772, kRow1Top, kSide, kSide, 2564, "화면 확대"},
    {1421, 797, kRow1Top, kSide, kSide, 2565, "화면 축소"},
    {1422, 826, kRow1Top, kSide, kSide, 2566, "화면 보기를 1:1 로"},
    {2074, 860, kRow1Top, 32, kSide, 2570, "Quillmere 웹사이트"},
};

// Row 2's icon buttons; the swatches, option groups, filter list and layer label are made in code.
constexpr BarButton kRow2[] = {
    {1386, 37, kRow2Top, 14, kSide, 4154, "전경,배경색 교환"},
    {2097, 74, kRow2Top, kSide, kSide, 2547, "픽셀값 추출"},
    {1510, 103, kRow2Top, kSide, kSide, 0, "붓굵기"},
    {1509, 349, kRow2Top, kSide, kSide, 4151, "경로설정"},
    {1450, 394, kRow2Top, kSide, kSide, 2715, "명도·대비"},
    {1503, 423, kRow2Top, kSide, kSide, 2615, "색조정"},
    {1431, 452, kRow2Top, kSide, kSide, 2518, "이미지크기"},
    {4250, 481, kRow2Top, kSide, kSide, 4601, "자유변형 크기"},
    {1432, 510, kRow2Top, kSide, kSide, 3468, "캔버스 크기 조정"},
    {1505, 549, 45, 25, 20, 2114, "필터링설정"},
};

// Row 2 after the filter list.
constexpr BarButton kRow2Tail[] = {
    {1511, 689, kRow2Top, kSide, kSide, 2519, "디카편집창"},
    {1554, 718, kRow2Top, kSide, kSide, 2569, "레이어보기창"},
    {1500, 803, kRow2Top, kSide, kSide, 2581, "떡영상 만들기"},
    {1558, 832, kRow2Top, kSide, kSide, 2580, "레이어 효과"},
    {1571, 871, kRow2Top, kSide, kSide, 2524, "환경설정"},
};

// Holds edges, not sizes: 126 to 129 and 5 to 29 make a line box 3 pixels wide and 24 high.
struct BarSeparator {
    int left, right, top, bottom;
    // Shared by the separators that name no id, so this id does not pick out a single one.
    int id = IDC_TOOLBAR_SEPARATOR;
};

constexpr BarSeparator kSeparatorsBeforeList[] = {
    {126, 129, 5, 29},  {194, 197, 5, 29},  {407, 410, 5, 29},  {562, 565, 5, 29},
    {742, 745, 5, 29},  {855, 858, 5, 29},  {895, 898, 5, 29},  {132, 135, 42, 66},
    {339, 342, 42, 66}, {384, 387, 42, 66}, {539, 542, 42, 66},
};
constexpr BarSeparator kSeparatorsAfterList[] = {
    {679, 682, 42, 66},
    {793, 796, 42, 66},
    {861, 864, 40, 66},
    {900, 903, 42, 66, ID_LAYER_EFFECT},
};

// The position of a name is its index in the filter list, counted from 0, so 흐리게 is entry 3.
// Inserting or moving a name shifts the index of those after it.
constexpr const char* kFilterNames[] = {
    "경계강조",     "강조",       "윤곽선", "흐리게",   "부드럽게", "물체축소", "물체확장", "찍어붙이기",
    "색종이뿌리기", "선효과채색", "수채화", "한지효과", "빗방울",   "유리성에", "잡영제거", "영역확장",
    "방울채색",     "유화",       "엠보스", "달마시안", "렌즈효과", "욕실효과",
};

// The C library's atoi: leading blanks, an optional sign, then digits; 0 when there are none.
int LeadingInt(const QString& text) {
    // Parsing stops at the first character that does not fit and keeps what came before: " 12px"
    // gives 12, "-7" gives -7 and "abc" gives 0.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    bool negative = false;
    // Takes one sign at most and skips no blanks after it, so "- 5" finds no digit and gives 0.
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long long v = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        v = v * 10 + (text[i].unicode() - '0');
        if (v > 1000000000LL) break;
    }
    return static_cast<int>(negative ? -v : v);
}

}  // namespace

// The list is built on the first call and kept until the program ends, so callers may hold on to
// the reference.
const std::vector<QString>& ToolBarFilterNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> v;
        for (const char* n : kFilterNames) v.push_back(U8(n));
        return v;
    }();
    return names;
}

// Makes no controls; that is left to Build(). The frame is kept by reference and must outlive the
// bar.
CToolDialogBar::CToolDialogBar(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    setObjectName(QStringLiteral("ToolDialogBar"));
    setProperty("quillControlId", IDD_TOOL_BAR);
}

CToolDialogBar::~CToolDialogBar() = default;

QSize CToolDialogBar::sizeHint() const {
    return {dlg::DialogUnitsToPixelsX(kWidthDu), dlg::DialogUnitsToPixelsY(kHeightDu)};
}

QSize CToolDialogBar::minimumSizeHint() const {
    // The bar may be narrower than its rows; the controls past the window's edge are clipped.
    return {0, dlg::DialogUnitsToPixelsY(kHeightDu)};
}

// Creates all controls once; a filled button map marks the work as done, and a second call returns
// true without adding anything. It reads the frame's fonts and values, so those must be set up
// beforehand.
bool CToolDialogBar::Build() {
    if (!m_buttons.empty()) return true;
    setMinimumHeight(dlg::DialogUnitsToPixelsY(kHeightDu));
    const auto addButton = [this](const BarButton& b) {
        auto* button = MakeShadeButton(this, QRect(b.left, b.top, b.width, b.height), QString());
        button->setProperty("quillControlId", b.id);
        button->setFocusPolicy(Qt::NoFocus);
        button->ApplyShadeStyle(0, 0, 0, 0, 0);
        if (b.icon) button->AssignIcons(b.icon, CShadeIconButton::kIconCentre);
        button->SetTipTexts(U8(b.tip), QString());
        // Copied because the click handler outlives `b`, which for the swatches is a temporary
        // object. Capturing `b` by reference would leave the handler with a dangling one.
        const int id = b.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { m_frame.SendCommand(id); });
        m_buttons[id] = button;
        m_buttonOrder.push_back(id);
        return button;
    };
    const auto addSeparator = [this](const BarSeparator& s) {
        auto* sep = new QLabel(this);
        sep->setGeometry(s.left, s.top, s.right - s.left, s.bottom - s.top);
        sep->setFrameShape(QFrame::VLine);
        sep->setFrameShadow(QFrame::Sunken);
        sep->setEnabled(false);
        sep->setAlignment(Qt::AlignCenter);
        sep->setProperty("quillControlId", s.id);
        m_separators.push_back(sep);
    };

    for (const BarButton& b : kRow1) addButton(b);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setProperty("quillControlId", IDC_TOOLBAR_PROGRESS);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 800;
    // The right edge comes from the primary screen, not from the window, and is set only here. A
    // width of 1920 gives 1909.8, cut to 1909, so the progress bar is 1900 pixels wide; with no
    // screen, 800 gives an edge of 801.
    const int progressRight = static_cast<int>(std::trunc(screenWidth * 0.99 + 9));
    m_pProgress->setGeometry(9, 33, progressRight - 9, 38 - 33);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);

    // The swatches: plain faces of the current colours, in the interface font.
    for (auto [id, left, right, tip] :
         {std::tuple{1384, 9, 37, "전경색"}, std::tuple{1385, 51, 69, "배경색"}}) {
        CShadeIconButton* sw = addButton(BarButton{id, left, kRow2Top, right - left, kSide, 0, tip});
        sw->m_font = m_frame.m_fontUI;
    }
    for (const BarButton& b : kRow2) addButton(b);
    // This icon depends on the current brush width and tip, so it is looked up from the frame's
    // values instead of the table.
    if (CShadeIconButton* brush = Button(ID_TOOL_BRUSH_SIZE)) {
        const FrameValues& v = m_frame.Values();
        brush->AssignIcons(CMainFrame::GetBrushWidthIconId(v.m_nBrushWidth, v.m_nBrushTip),
                           CShadeIconButton::kIconCentre);
        brush->SetPushed(true);
    }

    struct GroupPlace {
        int boxLeft, boxRight, sliderLeft, sliderRight, captionLeft, captionRight;
        int boxId, sliderId;
    };
    const GroupPlace groups[2] = {{142, 167, 166, 216, 176, 221, IDC_VALUE1_COMBO, IDC_VALUE1_SLIDER},
                                  {236, 261, 264, 314, 274, 319, IDC_VALUE2_COMBO, IDC_VALUE2_SLIDER}};
    for (int g = 0; g < 2; ++g) {
        const GroupPlace& p = groups[g];
        auto* box = new QComboBox(this);
        box->setEditable(true);
        box->setGeometry(p.boxLeft, 45, p.boxRight - p.boxLeft, 60 - 45);
        box->setFont(m_frame.m_fontUI);
        // The box is only 15 pixels high: no padding, so its two digits stay readable.
        box->setStyleSheet(
            QStringLiteral("QComboBox { padding: 0px; } QComboBox::drop-down { width: 6px; } QLineEdit { "
                           "padding: 0px; margin: 0px; }"));
        // Set before the signal is connected, so this first text does not run OnValueEdited while
        // the group's slider is still to be made.
        box->setEditText(QStringLiteral("00"));
        box->setEnabled(false);
        box->setProperty("quillControlId", p.boxId);
        connect(box, &QComboBox::editTextChanged, this, [this, g](const QString& t) { OnValueEdited(g, t); });
        m_pValueBox[g] = box;

        auto* slider = new ReleaseSlider(Qt::Horizontal, this);
        slider->setGeometry(p.sliderLeft, 42, p.sliderRight - p.sliderLeft, 57 - 42);
        slider->setRange(0, 99);
        slider->setTickInterval(10);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setPageStep(10);
        slider->setEnabled(false);
        slider->setProperty("quillControlId", p.sliderId);
        // Listens to the release and not to each change of value, so the frame's value is written
        // once at the end of a drag.
        connect(slider, &ReleaseSlider::captureReleased, this, [this, g] { OnSliderReleased(g); });
        m_pSlider[g] = slider;

        auto* caption = new QLabel(U8("값지정"), this);
        caption->setGeometry(p.captionLeft, 57, p.captionRight - p.captionLeft, 67 - 57);
        caption->setFont(m_frame.m_fontUI2);
        caption->setEnabled(false);
        caption->setProperty("quillControlId", p.sliderId);
        m_pCaption[g] = caption;
    }

    for (const BarSeparator& s : kSeparatorsBeforeList) addSeparator(s);

    m_pFilterList = new QComboBox(this);
    m_pFilterList->setEditable(false);
    m_pFilterList->setGeometry(576, 45, 676 - 576, dlg::kComboClosedHeight);
    m_pFilterList->setFocusPolicy(Qt::StrongFocus);
    m_pFilterList->setProperty("quillControlId", IDC_FILTER_COMBO);
    // Only a user's choice runs a filter; the filter commands set the index themselves.
    connect(m_pFilterList, &QComboBox::activated, this, [this](int) { OnFilterSelChange(); });

    for (const BarButton& b : kRow2Tail) {
        CShadeIconButton* button = addButton(b);
        // The two panel buttons take the small font.
        if (b.id == ID_VIEW_QUICK_EDIT || b.id == ID_VIEW_LAYER_PANEL) button->m_font = m_frame.m_fontUI2;
    }
    m_pLayerLabel = new QLabel(this);
    m_pLayerLabel->setGeometry(743, 50, 783 - 743, 66 - 50);
    m_pLayerLabel->setAlignment(Qt::AlignCenter);
    m_pLayerLabel->setFont(m_frame.m_fontUI);
    m_pLayerLabel->setEnabled(false);
    m_pLayerLabel->setProperty("quillControlId", IDC_TOOLBAR_INFO);
    for (const BarSeparator& s : kSeparatorsAfterList) addSeparator(s);

    PaintSwatches();
    FillFilterCombo();
    // These three calls need the controls above to exist. The update is forced because the stored
    // serial could already equal the frame's, and the groups would then keep their placeholder
    // texts.
    SyncOptionGroups(true);
    return true;
}

// Can be called again, for instance after a font change: the old entries are cleared first, and
// the selection goes back to the first filter.
void CToolDialogBar::FillFilterCombo() {
    if (!m_pFilterList) return;
    const QSignalBlocker block(m_pFilterList);
    m_pFilterList->setFont(m_frame.m_fontUI);
    m_pFilterList->clear();
    for (const QString& name : ToolBarFilterNames()) m_pFilterList->addItem(name);
    if (auto* view = qobject_cast<QListView*>(m_pFilterList->view())) view->setUniformItemSizes(true);
    // Gives each entry a row height of 17 pixels in the open list.
    for (int i = 0; i < m_pFilterList->count(); ++i)
        m_pFilterList->setItemData(i, QSize(0, 17), Qt::SizeHintRole);
    m_pFilterList->setCurrentIndex(0);
}

// Returns null for an id that is not on the bar, and for every id before Build(), so callers must
// test the result.
CShadeIconButton* CToolDialogBar::Button(int id) const {
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CToolDialogBar::PaintSwatches() {
    const FrameValues& v = m_frame.Values();
    if (CShadeIconButton* fore = ForegroundSwatch()) fore->ApplyShadeStyle(0, 0, 0, 100, v.m_clrFore);
    if (CShadeIconButton* back = BackgroundSwatch()) back->ApplyShadeStyle(0, 0, 0, 100, v.m_clrBack);
}

// Copies the frame's option groups into the controls, but only if the serial has moved since the
// last copy or `force` is set. Code that changes a group must therefore also change
// `m_nOptionSerial`, or the bar goes on showing the old values.
void CToolDialogBar::SyncOptionGroups(bool force) {
    const FrameValues& v = m_frame.Values();
    if (!force && v.m_nOptionSerial == m_nShownSerial) return;
    m_nShownSerial = v.m_nOptionSerial;
    for (int g = 0; g < 2; ++g) {
        if (!m_pSlider[g]) continue;
        const FrameValues::OptionGroup& o = v.m_OptionGroup[g];
        // Without the blockers, setting the box text would call OnValueEdited, which would move
        // the slider in turn.
        const QSignalBlocker b1(m_pValueBox[g]), b2(m_pSlider[g]);
        m_pCaption[g]->setText(QString::fromStdString(o.caption));
        m_pCaption[g]->setEnabled(o.enabled);
        m_pSlider[g]->setEnabled(o.enabled);
        m_pValueBox[g]->setEnabled(o.enabled);
        // A group that is switched off still gets its caption but keeps its last range and number,
        // shown greyed.
        if (!o.enabled) continue;
        // The range has to come before the value, because QSlider cuts a value to its current
        // range: with 0 to 99 still set, a new value of 150 would end up as 99.
        m_pSlider[g]->setRange(o.min, o.max);
        m_pSlider[g]->setValue(o.value);
        m_pValueBox[g]->setEditText(QString::number(o.value));
    }
}

void CToolDialogBar::ShowLayerNumber(int n) {
    if (m_pLayerLabel) m_pLayerLabel->setText(U8("레 %1").arg(n));
}

// The label and the filter list are not in the button map, so the router is asked about them
// separately. The option groups are left out here; SyncOptionGroups sets their state.
void CToolDialogBar::UpdateControlStates(const CommandRouter& router) {
    for (const auto& [id, button] : m_buttons) button->setEnabled(router.Query(id).enabled());
    if (m_pLayerLabel) m_pLayerLabel->setEnabled(router.Query(IDC_TOOLBAR_INFO).enabled());
    if (m_pFilterList) m_pFilterList->setEnabled(router.Query(IDC_FILTER_COMBO).enabled());
}

// Follows typing in the box. With a maximum of 99, typing "150" turns the box and the slider to
// 99, and an emptied box counts as 0. A number below the minimum stays in the box as typed, while
// QSlider raises its own position to the minimum.
void CToolDialogBar::OnValueEdited(int group, const QString& text) {
    QSlider* slider = m_pSlider[group];
    if (!slider) return;
    int value = LeadingInt(text);
    if (value > slider->maximum()) {
        value = slider->maximum();
        // Correcting the text would otherwise emit editTextChanged and enter this method again
        // from within itself.
        const QSignalBlocker block(m_pValueBox[group]);
        m_pValueBox[group]->setEditText(QString::number(value));
    }
    // The frame's value follows only when the slider is next released.
    const QSignalBlocker block(slider);
    slider->setValue(value);
    slider->update();
}

// This is where a group's number reaches the frame: the first group writes `m_nTolerance`, the
// second `m_nToolValue2`. The slider's position is the source, so a number that was only typed
// counts from the next release.
void CToolDialogBar::OnSliderReleased(int group) {
    QSlider* slider = m_pSlider[group];
    if (!slider) return;
    FrameValues& v = m_frame.Values();
    const int position = slider->value();
    (group == 0 ? v.m_nTolerance : v.m_nToolValue2) = position;
    {
        const QSignalBlocker block(m_pValueBox[group]);
        m_pValueBox[group]->setEditText(QString::number(position));
    }
    // The caption decides whether the number is also the edge spread, for either group. The text
    // must match exactly, so changing this caption where the option groups are filled means
    // changing it here too.
    if (m_pCaption[group]->text() == U8("경계퍼짐")) v.m_nEdgeSpread = position;
}

void CToolDialogBar::OnFilterSelChange() {
    // Without an active document the choice only stays selected in the list and nothing runs.
    if (CDornDoc* doc = m_frame.GetActiveDoc()) doc->OnRunFilter();
}

// Returns a reference to the stored function, so the clock can be replaced. The default counts
// milliseconds from its first call; a replacement must count in milliseconds too, since
// SetProgress compares the differences with limits in that unit.
std::function<std::int64_t()>& CToolDialogBar::ProgressClock() {
    static std::function<std::int64_t()> clock = [] {
        static QElapsedTimer timer;
        if (!timer.isValid()) timer.start();
        return static_cast<std::int64_t>(timer.elapsed());
    };
    return clock;
}

void CToolDialogBar::SetProgress(int percent) {
    if (m_pProgress) m_pProgress->setValue(std::clamp(percent, 0, 100));
    const std::int64_t now = ProgressClock()();
    // Nobody announces the start of an operation, so it is inferred: the first report ever, or one
    // after a gap longer than `kNewOperationAfterMs`, begins a new one. Both waiting times below
    // then start afresh.
    if (m_nOperationStart < 0 || now - m_nLastReport > kNewOperationAfterMs) {
        m_nOperationStart = now;
        m_nLastPump = now;
    }
    m_nLastReport = now;
    // Operations run on this thread: without this the window would stay unpainted until they end. Input
    // is held (see eventFilter), so nothing can start another operation or change the document meanwhile;
    // only Esc gets through, as a request to stop.
    if (m_bPumping || now - m_nOperationStart < kPaintAfterMs || now - m_nLastPump < kPaintEveryMs) return;
    // Set before the filter goes in, because eventFilter acts only while this flag is true. It
    // also stops a progress report made during processEvents() from pumping a second time inside
    // the first.
    m_bPumping = true;
    m_nLastPump = now;
    ++m_nProgressPumps;
    ProgressEventsPassing() = true;
    // A filter on the application object sees events for the objects of the main thread, not just
    // the bar's own. It is taken out right after the pump, so input at other times does not pass
    // through it.
    qApp->installEventFilter(this);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    ProgressEventsPassing() = false;
    m_bPumping = false;
    // One posted event is enough for everything held; the flag keeps further pumps from queuing
    // more until event() has handled it.
    if (!m_heldInput.empty() && !m_bReleasePosted) {
        m_bReleasePosted = true;
        QCoreApplication::postEvent(this, new QEvent(HeldInputEvent()));
    }
}

namespace {

// Names the event types that eventFilter keeps from their receivers during a pump. A type not
// listed, such as a paint or timer event, goes through at once, which is what keeps the window
// drawn.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

QEvent::Type CToolDialogBar::HeldInputEvent() {
    // Registered once and kept, so the posting code and event() compare against the same number;
    // registering on each call would give a new type every time.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Returning true stops an event from reaching its receiver. Outside a pump, and for events that
// are not user input, the base class decides.
bool CToolDialogBar::eventFilter(QObject* watched, QEvent* event) {
    if (!m_bPumping || !IsUserInput(event->type())) return QWidget::eventFilter(watched, event);
    // The type tests must stay ahead of the cast: only for these three types is the event really a
    // QKeyEvent.
    const bool esc = (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                      event->type() == QEvent::ShortcutOverride) &&
                     static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken as a plain key, so no shortcut fires now; the key press itself follows.
        event->accept();
        return true;
    }
    if (esc) {
        // Only records the wish to stop. Both press and release of Esc are swallowed and not held,
        // so Esc does not reach a window later, when input is sent again.
        if (event->type() == QEvent::KeyPress) m_bStopRequested = true;
        return true;
    }
    // A drop carries data that does not outlive its drag: refused, not held.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop) {
        event->ignore();
        return true;
    }
    // Held, not dropped: the event is sent again once the operation has ended.
    m_heldInput.emplace_back(QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone()));
    return true;
}

// Handles the bar's own event, which sends the held input on its way; other events go to the base
// class.
bool CToolDialogBar::event(QEvent* event) {
    if (event->type() != HeldInputEvent()) return QWidget::event(event);
    if (ProgressEventsPassing()) {
        // Still inside an operation: the next pass of the event loop looks again.
        QCoreApplication::postEvent(this, new QEvent(HeldInputEvent()));
        return true;
    }
    // Cleared first, so that input held in a later operation can ask for its own release.
    m_bReleasePosted = false;
    // Moved into a local list so the member is free to collect again; the clear() makes sure it is
    // empty, which a move alone does not promise in general.
    auto held = std::move(m_heldInput);
    m_heldInput.clear();
    // Posting in list order keeps a press ahead of its release. postEvent takes ownership of the
    // event, hence release(); if the receiver has been deleted in the meantime, its QPointer is
    // null and the copy is freed with the list.
    for (auto& [receiver, e] : held)
        if (receiver) QCoreApplication::postEvent(receiver, e.release());
    return true;
}
