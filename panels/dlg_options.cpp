/*
 * Edits the program's options on working copies and hands them to the frame in one go.
 * OnInitDialog copies the frame's values into the members, builds the widgets of all five tabs at
 * once and sorts them into one list per tab; OnTabChange then shows one list and hides the others.
 * Clicks change the members and the colour samples, while the grid spacing and the flags are read
 * from their controls when OnOK runs. OnInitDialog has to come before the other handlers, which
 * use its widgets. Leaving the dialog without OK drops the changes.
 */
#include "panels/dlg_options.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>
#include <climits>

#include "panels/dlg_filter_params.h"
#include "panels/dlg_new_image.h"
#include "shell/colour_button.h"
#include "shell/frame_helpers.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr int kOptionsX = 9, kOptionsWidth = 400, kOptionsHeight = 250;
// The spins keep to 4..40. OK also accepts 0 to 3 and raises them to 4.
constexpr int kGapMin = 4, kGapMax = 40, kGapCheckMax = 40;
// Must agree with the number of tab titles and with the size of m_tabControls.
constexpr int kTabCount = 5;

// OnInitDialog tells controls with the same id apart by their position here, both the labels and
// the two spin buttons, so their order matters. The OK button is put in no tab's list and
// therefore stays visible on all tabs.
constexpr ControlRow kOptionRows[] = {
    {IDC_OPTIONS_OK, ControlKind::ShadeButton, 323, 12, 368, 30, "확인"},
    // tab 0
    {IDC_POINTER_STYLE1 + 0, ControlKind::Check, 65, 130, 90, 160},
    {IDC_POINTER_STYLE1 + 1, ControlKind::Check, 115, 130, 140, 160},
    {IDC_POINTER_STYLE1 + 2, ControlKind::Check, 165, 130, 190, 160},
    {IDC_POINTER_STYLE1 + 3, ControlKind::Check, 215, 130, 240, 160},
    {IDC_POINTER_STYLE1 + 4, ControlKind::Check, 265, 130, 290, 160},
    {IDC_OPT_SEL_TONE, ControlKind::Check, 60, 170, 350, 190, "선택영역을 다른 톤으로 구별하여 나타내기", "",
     dlg::kStyleNone, FontRole::FrameUi},
    // tab 1
    {IDC_TRANSP_PATTERN1 + 0, ControlKind::Check, 75, 113, 95, 133},
    {IDC_TRANSP_PATTERN1 + 1, ControlKind::Check, 165, 113, 185, 133},
    {IDC_TRANSP_PATTERN1 + 2, ControlKind::Check, 255, 113, 275, 133},
    {IDC_TRANSP_PATTERN1 + 3, ControlKind::Check, 75, 198, 95, 218},
    {IDC_TRANSP_PATTERN1 + 4, ControlKind::Check, 165, 198, 185, 218},
    {IDC_TRANSP_PATTERN1 + 5, ControlKind::Check, 255, 198, 275, 218},
    // tabs 2 and 3: the labels in this order: colour choice, segment, point, grid spacing
    {IDC_OPT_STATIC, ControlKind::Label, 60, 90, 160, 108, "컬러지정"},
    {IDC_OPT_STATIC, ControlKind::Label, 220, 85, 270, 100, "경로선분", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_OPT_STATIC, ControlKind::Label, 220, 155, 270, 170, "경로점", "", dlg::kStyleNone,
     FontRole::FrameUi},
    // One line high, so that it covers neither the edit nor the spin below it.
    {IDC_OPT_STATIC, ControlKind::Label, 190, 150, 290, 165, "격자간격  "},
    {IDC_PATH_SEGMENT_PICK, ControlKind::Check, 280, 106, 300, 126},
    {IDC_PATH_POINT_PICK, ControlKind::Check, 280, 176, 300, 196},
    {IDC_GRID_GAP_EDIT, ControlKind::Edit, 193, 167, 213, 187, "", "", dlg::kTabStop},
    {IDC_GRID_GAP_SPIN, ControlKind::Button, 220, 165, 235, 177, "▲"},
    {IDC_GRID_GAP_SPIN, ControlKind::Button, 220, 177, 235, 189, "▼"},
    // tab 4
    {IDC_OPT_RESET_PARAMS, ControlKind::Check, 30, 100, 350, 120,
     "파라메터 초기화(전경· 배경색,붓굵기, 안개 ···)"},
    {IDC_OPT_UPDATE_CHECK, ControlKind::Check, 30, 120, 350, 140,
     "업데이트 여부를 시작시에 인터넷으로 점검함"},
    {IDC_OPT_SHOW_OPEN, ControlKind::Check, 30, 160, 350, 180, "프로그램 시작시 이미지 열기 창 보임"},
    {IDC_OPT_PREVIEW_AUTOCLOSE, ControlKind::Check, 30, 180, 350, 200, "QLM 파일 보기창 자동으로 사라지기"},
};

// A small picture of a hatch style: a checker of light and dark cells, finer for the higher styles.
QPixmap HatchPicture(int style, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // The style is used as an index and has to be 0 to 5. Styles 3 to 5 repeat the cell sizes of 0
    // to 2 in a darker grey.
    static constexpr int kCell[6] = {8, 4, 2, 8, 4, 2};
    const QColor dark = style < 3 ? QColor(192, 192, 192) : QColor(128, 128, 128);
    const int c = kCell[style];
    // A cell is dark when its column and row add up to an odd number: (1, 0) is painted, (1, 1)
    // stays white. Cells that reach past the edge are cut off by the pixmap.
    for (int y = 0; y < size.height(); y += c)
        for (int x = 0; x < size.width(); x += c)
            if (((x / c) + (y / c)) % 2) p.fillRect(x, y, c, c, dark);
    return pm;
}

}  // namespace

const COLORREF kOptionsPalette[16] = {
    RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 0),
    RGB(128, 0, 0),     RGB(255, 0, 0),     RGB(128, 128, 0),   RGB(255, 255, 0),
    RGB(0, 128, 0),     RGB(0, 255, 0),     RGB(0, 128, 128),   RGB(0, 255, 255),
    RGB(0, 0, 128),     RGB(0, 0, 255),     RGB(128, 0, 128),   RGB(255, 0, 255),
};

CDlg_Options::CDlg_Options(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {
    m_font = QFont(QStringLiteral("굴림"));
    m_font.setPixelSize(12);
    m_font.setFixedPitch(true);
}

QCheckBox* CDlg_Options::Check(int id) const {
    return m_controls.get<QCheckBox>(id);
}

QLineEdit* CDlg_Options::GapEdit() const {
    return m_controls.get<QLineEdit>(IDC_GRID_GAP_EDIT);
}

void CDlg_Options::OnInitDialog() {
    // The tab bar doubles as the sign that the dialog is built, so a second call does nothing.
    if (m_pTabs) return;
    FrameValues* v = m_pFrame ? &m_pFrame->Values() : nullptr;
    // Without a frame the members keep their initial values. The smallest int has no positive
    // counterpart, so its magnitude is taken as INT_MAX instead of being passed to abs.
    if (v) {
        m_nCursorType = v->m_nCursorType;
        m_nTranspHatch = v->m_nTranspHatch;
        // The first outline colour is the one for path points, the second the one for segments;
        // OnOK writes them back in the same pairing.
        m_clrPoint = v->m_clrOutline;
        m_clrSegment = v->m_clrOutline2;
        m_clrGrid = v->m_clrGrid;
        // A hidden grid keeps its spacing negative; the dialog shows the magnitude.
        m_nGridGap = v->m_nGridGap == INT_MIN ? INT_MAX : std::abs(v->m_nGridGap);
    }
    setFont(m_font);
    setFixedSize(kOptionsWidth, kOptionsHeight);
    const int y = m_pFrame ? m_pFrame->Values().m_nPopupY : 0;
    move(m_pFrame ? m_pFrame->PopupToScreen(kOptionsX, y) : QPoint(kOptionsX, y));

    m_pTabs = new QTabBar(this);
    m_pTabs->setProperty("quillControlId", IDC_OPTIONS_TAB);
    for (const char* t : {"커서/선택", "투명표시", "선택/경로", "격자표시", "기 타"})
        m_pTabs->addTab(QString::fromUtf8(t));
    m_pTabs->setGeometry(8, 8, 310, 26);

    const dlg::DialogFonts fonts =
        m_pFrame ? dlg::DialogFonts{&m_pFrame->m_fontUI, &m_pFrame->m_fontUI2, &m_pFrame->m_fontMid}
                 : dlg::DialogFonts{};
    // The whole set is assigned here, so the widgets made by hand below can be added to it only
    // after this line.
    m_controls = dlg::BuildControls(this, kOptionRows, fonts);

    auto& t = m_tabControls;
    // tab 0: cursor pictures and boxes, the tone box
    for (int i = 0; i < 5; ++i) {
        auto* icon = new QLabel(this);
        icon->setProperty("quillControlId", IDC_OPT_CURSOR_ICON0 + i);
        icon->setGeometry(60 + 50 * i, 85, 30, 35);
        const QPixmap pm = LoadCursorByType(i).pixmap();
        if (!pm.isNull()) icon->setPixmap(pm);
        m_controls.Add(IDC_OPT_CURSOR_ICON0 + i, icon);
        t[0].push_back(icon);
        t[0].push_back(Control(IDC_POINTER_STYLE1 + i));
        // clicked comes from the user's click and not from setChecked, so the handler can set the
        // boxes again without calling itself.
        connect(Check(IDC_POINTER_STYLE1 + i), &QCheckBox::clicked, this, [this, i] { OnCursorBox(i); });
    }
    t[0].push_back(Control(IDC_OPT_SEL_TONE));
    // tab 1: hatch pictures and boxes
    for (int k = 0; k < 6; ++k) {
        auto* pic = new QLabel(this);
        pic->setProperty("quillControlId", IDC_TRANSP_PICTURE1 + k);
        // Three pictures to a row: style 4 lands in the second column of the second row, at 150,
        // 145, above its box.
        pic->setGeometry(60 + 90 * (k % 3), k < 3 ? 60 : 145, 45, 50);
        // The picture is drawn to the label's size, so the geometry has to be set first.
        pic->setPixmap(HatchPicture(k, pic->size()));
        m_controls.Add(IDC_TRANSP_PICTURE1 + k, pic);
        t[1].push_back(pic);
        t[1].push_back(Control(IDC_TRANSP_PATTERN1 + k));
        connect(Check(IDC_TRANSP_PATTERN1 + k), &QCheckBox::clicked, this, [this, k] { OnHatchBox(k); });
    }
    // tabs 2 and 3: palette, samples, selectors, grid spacing
    const std::vector<QWidget*> labels = m_controls.controls(IDC_OPT_STATIC);
    if (auto* choose = qobject_cast<QLabel*>(labels.at(0)))
        choose->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (int k = 0; k < 16; ++k) {
        auto* b = new CHoverColorButton(this);
        b->setProperty("quillControlId", IDC_PALETTE_COLOR1 + k);
        // The palette runs down in columns of four: entry 6 is in column 1, row 2, at 90, 150.
        b->setGeometry(60 + 30 * (k / 4), 110 + 20 * (k % 4), 28, 18);
        b->SetFaceColor(kOptionsPalette[k]);
        connect(b, &QAbstractButton::clicked, this, [this, k] { OnPalette(k); });
        m_controls.Add(IDC_PALETTE_COLOR1 + k, b);
        m_palette[k] = b;
    }
    // Takes left, top, right and bottom and turns them into a width and height; 220, 100, 270, 130
    // gives 50 by 30. The three samples share one id, so the returned pointers are what tells them
    // apart.
    auto sample = [this](int l, int tp, int r, int b, COLORREF c) {
        auto* s = new CHoverColorButton(this);
        s->setProperty("quillControlId", IDC_OPT_SAMPLE);
        s->setGeometry(l, tp, r - l, b - tp);
        s->SetFaceColor(c);
        m_controls.Add(IDC_OPT_SAMPLE, s);
        return s;
    };
    m_pSegmentSample = sample(220, 100, 270, 130, m_clrSegment);
    m_pPointSample = sample(220, 170, 270, 200, m_clrPoint);
    m_pGridSample = sample(190, 110, 240, 140, m_clrGrid);
    t[2] = {labels.at(0),
            labels.at(1),
            labels.at(2),
            m_pSegmentSample,
            m_pPointSample,
            Control(IDC_PATH_SEGMENT_PICK),
            Control(IDC_PATH_POINT_PICK)};
    t[3] = {labels.at(0), labels.at(3), Control(IDC_GRID_GAP_EDIT), m_pGridSample};
    // The palette and the first label belong to tabs 2 and 3 alike, so the same widgets appear in
    // both lists.
    for (CHoverColorButton* b : m_palette) {
        t[2].push_back(b);
        t[3].push_back(b);
    }
    for (QWidget* w : m_controls.controls(IDC_GRID_GAP_SPIN)) t[3].push_back(w);
    connect(Check(IDC_PATH_POINT_PICK), &QCheckBox::clicked, this, [this] { OnPathPick(true); });
    connect(Check(IDC_PATH_SEGMENT_PICK), &QCheckBox::clicked, this, [this] { OnPathPick(false); });
    const std::vector<QWidget*> spin = m_controls.controls(IDC_GRID_GAP_SPIN);
    for (std::size_t i = 0; i < spin.size(); ++i) {
        auto* b = qobject_cast<QPushButton*>(spin[i]);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        // The first button in row order counts as up, the second as down.
        const bool up = i == 0;
        connect(b, &QPushButton::clicked, this, [this, up] { OnGridSpin(up); });
    }
    if (QLineEdit* e = GapEdit()) {
        e->setText(QString::number(m_nGridGap));
        // textEdited reports typing but not setText, which is why OnGridSpin calls the handler
        // itself.
        connect(e, &QLineEdit::textEdited, this, &CDlg_Options::OnGridGapChanged);
    }
    // tab 4: the flags (the reset box is shown and never read)
    for (int id : {IDC_OPT_RESET_PARAMS, IDC_OPT_UPDATE_CHECK, IDC_OPT_SHOW_OPEN, IDC_OPT_PREVIEW_AUTOCLOSE})
        t[4].push_back(Control(id));
    // v is non-null exactly when the frame is. The tone flag lives among the frame's values, the
    // other three on the frame itself.
    if (m_pFrame) {
        Check(IDC_OPT_SEL_TONE)->setChecked(v->m_bSelTone != 0);
        Check(IDC_OPT_UPDATE_CHECK)->setChecked(m_pFrame->m_bUpdateCheck != 0);
        Check(IDC_OPT_SHOW_OPEN)->setChecked(m_pFrame->m_bShowOpenAtStart != 0);
        Check(IDC_OPT_PREVIEW_AUTOCLOSE)->setChecked(m_pFrame->m_bPreviewAutoClose != 0);
    }
    // A stored number outside the range of boxes leaves them all unticked.
    SetOnlyChecked(IDC_POINTER_STYLE1, 5, m_nCursorType);
    SetOnlyChecked(IDC_TRANSP_PATTERN1, 6, m_nTranspHatch);
    OnPathPick(true);

    if (auto* ok = m_controls.get<QPushButton>(IDC_OPTIONS_OK)) {
        ok->setAutoDefault(false);
        connect(ok, &QPushButton::clicked, this, &CDlg_Options::OnOK);
    }
    // Connected only now because a tab bar already reports a change when its first tab is added,
    // before the lists exist. Tab 0 is current by then, so it has to be shown by a direct call.
    connect(m_pTabs, &QTabBar::currentChanged, this, &CDlg_Options::OnTabChange);
    OnTabChange(0);
}

// Makes separate check boxes behave as one choice. Clicking the ticked box would clear it; setting
// the whole group again from the chosen number ticks it once more.
void CDlg_Options::SetOnlyChecked(int firstId, int count, int chosen) {
    for (int i = 0; i < count; ++i)
        if (QCheckBox* b = Check(firstId + i)) b->setChecked(i == chosen);
}

void CDlg_Options::OnTabChange(int tab) {
    // A tab bar reports -1 when it has no current tab.
    if (tab < 0 || tab >= kTabCount) return;
    // Hiding everything first matters because some widgets are in two lists; hiding the old tab
    // after showing the new one would take the palette away.
    for (const auto& list : m_tabControls)
        for (QWidget* w : list) w->hide();
    m_nTab = tab;
    if (tab == 1) SetOnlyChecked(IDC_TRANSP_PATTERN1, 6, m_nTranspHatch);
    if (tab == 3 && m_pGridSample) m_pGridSample->SetFaceColor(m_clrGrid);
    for (QWidget* w : m_tabControls[tab]) w->show();
    // A direct call may name a tab the bar does not show yet. The bar is brought into line with
    // its signals held, so that it does not call this method again.
    if (m_pTabs && m_pTabs->currentIndex() != tab) {
        const QSignalBlocker block(m_pTabs);
        m_pTabs->setCurrentIndex(tab);
    }
}

void CDlg_Options::OnPalette(int index) {
    if (index < 0 || index >= 16) return;
    const COLORREF c = kOptionsPalette[index];
    // Tabs 2 and 3 share the palette, so the current tab decides which colour a click changes; on
    // tab 2 the point or segment box then decides. On other tabs the click has no effect.
    if (m_nTab == 3) {
        m_clrGrid = c;
        m_pGridSample->SetFaceColor(c);
    } else if (m_nTab == 2) {
        if (m_bPickPoint) {
            m_clrPoint = c;
            m_pPointSample->SetFaceColor(c);
        } else {
            m_clrSegment = c;
            m_pSegmentSample->SetFaceColor(c);
        }
    }
}

// The two boxes exclude each other, and clicking the one already ticked keeps it ticked.
void CDlg_Options::OnPathPick(bool point) {
    m_bPickPoint = point;
    Check(IDC_PATH_POINT_PICK)->setChecked(point);
    Check(IDC_PATH_SEGMENT_PICK)->setChecked(!point);
}

void CDlg_Options::OnCursorBox(int kind) {
    m_nCursorType = kind;
    SetOnlyChecked(IDC_POINTER_STYLE1, 5, kind);
}

void CDlg_Options::OnHatchBox(int style) {
    m_nTranspHatch = style;
    SetOnlyChecked(IDC_TRANSP_PATTERN1, 6, style);
}

void CDlg_Options::OnGridSpin(bool up) {
    QLineEdit* e = GapEdit();
    // Starts from the edit's text, so a typed number counts even though typing does not update the
    // member. A typed 2 stepped down gives 1, which is clamped to 4.
    const long long v = static_cast<long long>(ParseLeadingInt(e->text())) + (up ? 1 : -1);
    m_nGridGap = static_cast<int>(std::clamp<long long>(v, kGapMin, kGapMax));
    const QSignalBlocker block(e);
    e->setText(QString::number(m_nGridGap));
    OnGridGapChanged();
}

void CDlg_Options::OnGridGapChanged() {
    // Read at once; the range is checked at OK, so typing is never interrupted by a message.
    const int v = ParseLeadingInt(GapEdit()->text());
    // Typing only asks the sample to repaint, and only for a spacing within 4..40; the number is
    // not stored until a spin click or OK.
    if (v >= kGapMin && v <= kGapMax) m_pGridSample->update();
}

void CDlg_Options::OnOK() {
    // The text is read again because m_nGridGap may be older than what was typed.
    const int gap = ParseLeadingInt(GapEdit()->text());
    if (gap < 0 || gap > kGapCheckMax) {
        if (m_pFrame) m_pFrame->Ui().MessageBox(this, IntegerRangeMessage(0, kGapCheckMax), kMbOk);
        GapEdit()->setFocus();
        GapEdit()->selectAll();
        // Leaves before anything is written, so a refused spacing holds back all the other options
        // too.
        return;
    }
    // An accepted 0 to 3 becomes 4. This also keeps the value away from 0, where the sign used
    // below would be lost.
    m_nGridGap = std::max(gap, kGapMin);
    if (m_pFrame) {
        FrameValues& v = m_pFrame->Values();
        // The sign carries the visibility: a spacing of 12 is stored as 12 for a shown grid and as
        // -12 for a hidden one.
        v.m_nGridGap = v.m_bGridShown ? m_nGridGap : -m_nGridGap;
        v.m_clrGrid = m_clrGrid;
        v.m_clrOutline = m_clrPoint;
        v.m_clrOutline2 = m_clrSegment;
        v.m_nTranspHatch = m_nTranspHatch;
        // The five boxes give 0 to 4, which fits the byte it is narrowed to.
        v.m_nCursorType = static_cast<std::uint8_t>(m_nCursorType);
        v.m_bSelTone = Check(IDC_OPT_SEL_TONE)->isChecked() ? 1 : 0;
        m_pFrame->m_bUpdateCheck = Check(IDC_OPT_UPDATE_CHECK)->isChecked() ? 1 : 0;
        m_pFrame->m_bShowOpenAtStart = Check(IDC_OPT_SHOW_OPEN)->isChecked() ? 1 : 0;
        m_pFrame->m_bPreviewAutoClose = Check(IDC_OPT_PREVIEW_AUTOCLOSE)->isChecked() ? 1 : 0;
    }
    // Without a frame the dialog still closes with OK, and the choices remain in its members
    // alone.
    accept();
}
