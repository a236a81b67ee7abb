/*
 * Builds a floating palette from two tables of buttons, one per tab, and turns clicks into
 * commands. Toggle creates the palette on first use and afterwards only shows or hides it, so its
 * page and labels survive being closed. The buttons of both pages exist from the start and share
 * the same grid, and OnTabChange shows one set at a time. Every click ends in OnCommand, which
 * either calls the active document or passes an id to the main frame, using the frame's current
 * tool to hold back some repeated commands.
 */
#include "measure/ui/dlg_micro_tools.h"

#include <QLabel>
#include <QTabBar>
#include <algorithm>

#include "document/dorndoc.h"
#include "panels/dialog_builder.h"
#include "res/command_ids.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"

namespace {

// Row and column count from 1 and index the position tables below after subtracting 1. Row 4,
// column 5 gives x = 241 and y = 180.
struct PaletteButton {
    int row;     // 1..4
    int column;  // 1..5
    int id;
    const char* tip;
    int icon;
};

// Positions are given explicitly, so a slot can stay empty, as row 4, column 4 does here. Within
// one page no two entries may share a slot, or one button would cover the other.
constexpr PaletteButton kMeasurePage[] = {
    {1, 1, 3416, "선택과수정", 2610},       {1, 2, 3409, "점", 2596},
    {1, 3, 3455, "선분표시", 2609},         {1, 4, 3466, "평행선표시", 2604},
    {1, 5, 3457, "사각영역표시", 2598},     {2, 1, 3470, "선분사이거리", 2606},
    {2, 2, 3471, "원영역표시", 2601},       {2, 3, 3467, "사이각표시", 2605},
    {2, 4, 3462, "다각영역표시", 2599},     {2, 5, 3463, "다각선분표시", 2600},
    {3, 1, 3419, "다각형 점추가", 3300},    {3, 2, 3427, "다각형 점제거", 3301},
    {3, 3, 3306, "연속측정해제", 2721},     {3, 4, 3344, "영상의 패턴 측정", 3325},
    {4, 1, 2722, "영상 바로 세우기", 3322}, {4, 2, 3436, "측정기준설정", 2611},
    {4, 3, 3304, "자동측정기준", 3171},     {4, 5, 3318, "측정벡터 다시그리기", 3317},
};

constexpr PaletteButton kEditPage[] = {
    {1, 1, 1491, "90도 우회전", 3414},        {1, 2, 1492, "90도 좌회전", 3417},
    {1, 3, 4222, "180도 회전", 3454},         {1, 4, 1415, "자유회전", 3406},
    {1, 5, 5615, "경로설정", 4172},           {2, 1, 1431, "이미지 크기 조정", 3403},
    {2, 2, 1342, "사각 선택 지정", 4171},     {2, 3, 1482, "복사뒤 새로 만들기", 2617},
    {2, 4, 1432, "캔버스 크기 늘리기", 3456}, {2, 5, 1382, "글자입력", 2550},
    {4, 1, 3309, "다초점영상만들기", 3314},   {4, 2, 3453, "분석환경설정", 3172},
    {4, 3, 3445, "엑셀파일출력", 2618},
};

// Needs one entry for each column number used in the tables, as kRowY does for the rows; the
// lookup has no range check.
constexpr int kColumnX[] = {45, 94, 143, 192, 241};
constexpr int kRowY[] = {75, 105, 135, 180};
constexpr int kButtonSize = 24;

QString U8(const char* s) {
    return QString::fromUtf8(s);
}

}  // namespace

CDlg_MicroTools::CDlg_MicroTools(CMainFrame& frame) : QDialog(&frame, Qt::Tool), m_frame(frame) {
    setObjectName(QStringLiteral("IDD_MEASURE_TOOLS"));
    setWindowTitle(U8("測定道具"));
    setFont(frame.m_fontUI);
    resize(dlg::DialogUnitsToPixelsX(528), dlg::DialogUnitsToPixelsY(366));
    m_pTab = new QTabBar(this);
    m_pTab->setProperty("quillControlId", kTabId);
    m_pTab->addTab(U8(" 측정도구 및 환경"));
    m_pTab->addTab(U8(" 이미지편집 및 개선"));
    m_pTab->setGeometry(10, 40, 290, 26);
    connect(m_pTab, &QTabBar::currentChanged, this, [this](int page) { OnTabChange(page); });
    // Top and bottom of the two hint lines. They lie across the second and third button rows,
    // which start at 105 and 135.
    const int hintY[2][2] = {{115, 128}, {137, 151}};
    for (int i = 0; i < 2; ++i) {
        m_pHint[i] = new QLabel(QStringLiteral("*******"), this);
        m_pHint[i]->setGeometry(15, hintY[i][0], 250 - 15, hintY[i][1] - hintY[i][0]);
        m_pHint[i]->setFont(frame.m_fontUI);
        m_pHint[i]->hide();
    }
    m_pCalibLabel = new QLabel(U8("측정기준:"), this);
    m_pCalibLabel->setGeometry(10, 10, 290, 23);
    m_pCalibLabel->setFont(frame.m_fontUI);
    const auto make = [this](const PaletteButton& b, std::vector<CShadeIconButton*>& into) {
        const QRect r(kColumnX[b.column - 1], kRowY[b.row - 1], kButtonSize, kButtonSize);
        CShadeIconButton* button = MakeShadeButton(this, r, QString());
        button->setProperty("quillControlId", b.id);
        // Keeps a click on the palette from taking the keyboard focus away from where the user was
        // working.
        button->setFocusPolicy(Qt::NoFocus);
        button->ApplyShadeStyle(1, 1, 1, 0,
                                RGB(dlg::kShadeFaceRed, dlg::kShadeFaceGreen, dlg::kShadeFaceBlue));
        button->AssignIcons(b.icon, CShadeIconButton::kIconCentre);
        button->SetTipTexts(U8(b.tip), QString());
        const int id = b.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        into.push_back(button);
    };
    for (const PaletteButton& b : kMeasurePage) make(b, m_measure);
    for (const PaletteButton& b : kEditPage) make(b, m_edit);
    ShowEditPage(false);
    ShowMeasurePage(true);
    if (CDornDoc* doc = frame.GetActiveDoc()) doc->UpdateCalibrationLabel();
}

// Gives null both before the first Toggle and when the frame's pointer holds no object of this
// class.
CDlg_MicroTools* CDlg_MicroTools::Of(CMainFrame& frame) {
    return qobject_cast<CDlg_MicroTools*>(frame.m_pDlgMicroTools.data());
}

// accept() is overridden to hide, so a visible palette is kept rather than destroyed and the next
// call shows the same object again.
void CDlg_MicroTools::Toggle(CMainFrame& frame) {
    if (CDlg_MicroTools* p = Of(frame)) {
        if (p->isVisible())
            p->accept();
        else
            p->show();
        return;
    }
    // The main window's bottom edge becomes the place of the strips opened from the palette.
    frame.Values().m_nPopupY = frame.height();
    auto* palette = new CDlg_MicroTools(frame);
    frame.m_pDlgMicroTools = palette;
    // The palette itself sits at the window's right edge, under the tool bar.
    const QRect bar = frame.ToolBarRect();
    // The maximum with 0 covers a window narrower than the palette, whose x would otherwise be
    // negative.
    palette->move(frame.PopupToScreen(std::max(0, frame.width() - palette->width()), bar.bottom() + 1));
    palette->show();
}

CShadeIconButton* CDlg_MicroTools::Button(int id) const {
    for (const auto* list : {&m_measure, &m_edit})
        for (CShadeIconButton* b : *list)
            if (b->property("quillControlId").toInt() == id) return b;
    return nullptr;
}

// The hints are hidden even when `show` is true; only ShowRegisterHints makes them visible.
void CDlg_MicroTools::ShowMeasurePage(bool show) {
    for (CShadeIconButton* b : m_measure) b->setVisible(show);
    for (QLabel* h : m_pHint) h->hide();
}

void CDlg_MicroTools::ShowEditPage(bool show) {
    for (CShadeIconButton* b : m_edit) b->setVisible(show);
}

// Any page other than 1, including the -1 a tab bar reports for no tab, counts as page 0. Both
// sets are hidden first; this also clears the hints when switching to the editing page.
void CDlg_MicroTools::OnTabChange(int page) {
    m_nPage = page == 1 ? 1 : 0;
    ShowMeasurePage(false);
    ShowEditPage(false);
    if (m_nPage == 0)
        ShowMeasurePage(true);
    else
        ShowEditPage(true);
}

void CDlg_MicroTools::ShowCalibration(const QString& text) {
    m_pCalibLabel->setText(text);
}

void CDlg_MicroTools::ShowRegisterHints(const QString& first, const QString& second) {
    m_pHint[0]->setText(first);
    m_pHint[1]->setText(second);
    for (QLabel* h : m_pHint) h->show();
}

// Locks only the switching between pages; the buttons of the current page still work.
void CDlg_MicroTools::EnableTabs(bool enable) {
    m_pTab->setEnabled(enable);
}

void CDlg_MicroTools::OnCommand(int id) {
    CDornDoc* doc = m_frame.GetActiveDoc();
    FrameValues& v = m_frame.Values();
    // Commands that act on a document do nothing without one.
    const auto once = [&](int tool) {
        // Makes `id` the current tool and reports whether it was a change. A repeat of the same
        // command returns false and is dropped until another tool has become current.
        if (v.m_nCurTool == tool) return false;
        v.m_nCurTool = tool;
        return true;
    };
    switch (id) {
        case ID_MEASURE_REDRAW:
            // The document is tested first, so without one the current tool stays as it was.
            if (doc && once(id)) doc->RecomputeAllMeasurements();
            return;
        case ID_MEASURE_CALIBRATE:
            if (doc) doc->OnMeasureCalibrate();
            return;
        case ID_MEASURE_CALIBRATION_LABEL:
            if (doc) doc->UpdateCalibrationLabel();
            return;
        case ID_MEASURE_SAVE_AS:
            if (doc) doc->OnMeasureSaveAs();
            return;
        case ID_MEASURE_PATTERN:
            if (doc) doc->OnMeasurePattern();
            return;
        case ID_LAYER_FLATTEN:
            // The user is asked first, and only OK sends the command on to the frame.
            if (doc &&
                doc->Host().MessageBox("레이어를 모두 병합하여 레스터화 합니다.", kMbOkCancel) == kIdOk)
                m_frame.SendCommand(ID_LAYER_FLATTEN);
            return;
        case 1432:
        case 1431:
            if (doc && once(id)) m_frame.SendCommand(id);
            return;
        case 1491:
        case 1492:
        case 4222:
        case 1415:
            // Unlike the resize commands above, these only compare with the current tool and do
            // not set it here.
            if (doc && v.m_nCurTool != id) m_frame.SendCommand(id);
            return;
        // This id is translated: the frame receives ID_FILE_ACQUIRE instead, with or without a
        // document.
        case 2540:
            m_frame.SendCommand(ID_FILE_ACQUIRE);
            return;
        default:
            // Everything else is forwarded unchanged, even without a document, so the receiver has
            // to deal with that case.
            m_frame.SendCommand(id);
            return;
    }
}
