/*
 * Builds a fixed-size dialog with four tabs in code and lets the user edit working copies of the
 * frame's settings. OnInitDialog takes the copies, creates the widgets of all pages at once and
 * registers them through Add with an id and a page number, so changing tabs only changes
 * visibility. The handlers update the copies, and OnConfirm writes them back together once the
 * grid gap has passed its range check; the redraw check box alone writes to the frame at once.
 * CMainFrame::OnEnvironmentParams runs the dialog and refreshes the active document after
 * acceptance.
 */
#include "measure/ui/dlg_measure_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <algorithm>

#include "document/dorndoc.h"
#include "platform/core/codepage.h"
#include "shell/colour_button.h"
#include "shell/frame_helpers.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/ui_services.h"

// Listed column by column: each run of four fills one column of swatches from top to bottom.
// Column 2, row 1 (both from 0) is index 4 * 2 + 1 = 9, RGB(0, 255, 0), on control 5049.
const std::array<COLORREF, 16> kGridSwatchColours = {
    RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 0),
    RGB(128, 0, 0),     RGB(255, 0, 0),     RGB(128, 128, 0),   RGB(255, 255, 0),
    RGB(0, 128, 0),     RGB(0, 255, 0),     RGB(0, 128, 128),   RGB(0, 255, 255),
    RGB(0, 0, 128),     RGB(0, 0, 255),     RGB(128, 0, 128),   RGB(255, 0, 255),
};

namespace {

constexpr const char* kMsgGapRange = "4에서 40 사이의 정수를 입력하십시요.";
// The spin box, the edit handler, the clamps and OnConfirm all use these limits. The message above
// spells out the same two numbers, so change them together; the upper limit must also fit the
// std::uint8_t that holds the gap.
constexpr int kGapMin = 4, kGapMax = 40;
// The position in this table is the value stored as the point shape, so reordering the captions
// changes what a stored number selects.
const char* const kPointShapes[6] = {"⊙", "●", "▣", "○", "+", "."};

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QString U16(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// The transparency hatch as the view paints it, on a small white picture.
QPixmap HatchPicture(int index) {
    static const Qt::BrushStyle styles[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                             Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    QPixmap pm(45, 40);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // The clamp keeps the lookup inside the six styles whatever index is passed.
    p.fillRect(pm.rect(), QBrush(QColor(190, 190, 190), styles[std::clamp(index, 0, 5)]));
    p.setPen(Qt::black);
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height.
    // Shrinking it by 1 keeps the right and bottom borders inside the 45 x 40 picture.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return pm;
}

// A small drawing of each cursor kind: cross, arrow, up arrow, the program's cursor, text beam.
QPixmap CursorPicture(int kind) {
    QPixmap pm(30, 35);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    switch (kind) {
        case 1: {
            const QPointF arrow[] = {{8, 5}, {8, 27}, {13, 22}, {17, 30}, {20, 28}, {16, 20}, {23, 20}};
            p.setBrush(Qt::white);
            p.drawPolygon(arrow, 7);
            break;
        }
        case 2:
            p.drawLine(15, 6, 15, 30);
            p.drawLine(15, 6, 9, 13);
            p.drawLine(15, 6, 21, 13);
            break;
        case 3: {
            // The pixmap is null when the cursor carries no picture of its own; a plain circle
            // then stands in, so the choice never appears blank. A real pixmap is scaled to fill
            // the 30 x 35 area.
            const QPixmap own = LoadCursorByType(3).pixmap();
            if (!own.isNull())
                p.drawPixmap(pm.rect(), own);
            else
                p.drawEllipse(QPointF(15, 17), 8, 8);
            break;
        }
        case 4:
            p.drawLine(15, 6, 15, 29);
            p.drawLine(11, 6, 19, 6);
            p.drawLine(11, 29, 19, 29);
            break;
        // Kind 0, the cross, is drawn here along with any number outside 1 to 4.
        default:
            p.drawLine(15, 5, 15, 30);
            p.drawLine(3, 17, 27, 17);
            break;
    }
    return pm;
}

}  // namespace

CDlg_MeasureOptions::CDlg_MeasureOptions(CMainFrame& frame, QWidget* parent)
    : QDialog(parent), m_frame(frame) {}

// Every widget of the dialog has to pass through here: ShowPage, Control and CheckGroup find
// widgets only through this list. The list does not own them; their Qt parent, the dialog, deletes
// them.
void CDlg_MeasureOptions::Add(int id, int page, QWidget* w) {
    w->setProperty("quillControlId", id);
    m_entries.push_back(Entry{id, page, w});
}

// Returns the first entry with this id, so a second widget registered under the same id could not
// be reached.
QWidget* CDlg_MeasureOptions::Control(int id) const {
    for (const Entry& e : m_entries)
        if (e.id == id) return e.w;
    return nullptr;
}

// Returns -2 for an unknown id, because -1 already means a widget shown on every page.
int CDlg_MeasureOptions::Page(int id) const {
    for (const Entry& e : m_entries)
        if (e.id == id) return e.page;
    return -2;
}

// Makes the buttons with ids first to first + count - 1 act as radio buttons, which requires
// consecutive ids. A checkable button flips itself when clicked, so clicking the current choice
// would switch it off; this call switches it on again. Ids without a button are skipped.
void CDlg_MeasureOptions::CheckGroup(int first, int count, int index) {
    for (int k = 0; k < count; ++k)
        if (auto* b = qobject_cast<QAbstractButton*>(Control(first + k))) {
            // Keeps setChecked from emitting toggled while the group is being brought into line.
            const QSignalBlocker block(b);
            b->setChecked(k == index);
        }
}

// `colour` refers to one of the dialog's own copies, so the frame keeps its old colour until
// OnConfirm. Cancelling the colour chooser leaves both the copy and the button face as they were.
void CDlg_MeasureOptions::ChooseColour(int id, COLORREF& colour) {
    const auto chosen = m_frame.Ui().ChooseColor(this, colour, QString(), QPoint());
    if (!chosen) return;
    colour = *chosen;
    if (auto* b = qobject_cast<CHoverColorButton*>(Control(id))) {
        b->SetFaceColor(colour);
        b->update();
    }
}

// Refills the three combos from the string copies each time page 0 is shown. The current value
// goes in first and is selected by index 0, so a value missing from the standard list can still be
// shown and kept. For width "3" the items are 3, 1, 2, 3, 4, 5, 6, 7.
void CDlg_MeasureOptions::FillPage0Combos() {
    const auto fill = [](QComboBox* box, const QString& current, const QStringList& items) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(current);
        box->addItems(items);
        box->setCurrentIndex(0);
    };
    QStringList widths, sizes;
    for (int i = 1; i <= 7; ++i) widths << QString::number(i);
    for (int i = 5; i <= 24; ++i) sizes << QString::number(i);
    QStringList faces = QFontDatabase::families();
    faces.sort();
    fill(m_pWidth, m_strWidth, widths);
    fill(m_pSize, m_strSize, sizes);
    fill(m_pFace, m_strFace, faces);
}

// Must run once before the dialog is shown, since the constructor creates no controls. The copies
// are loaded first because the widgets below take their initial state from them.
void CDlg_MeasureOptions::OnInitDialog() {
    const FrameValues& v = m_frame.Values();
    m_clrLine = v.m_clrMeasureLine, m_clrHilite = v.m_clrMeasureHilite, m_clrText = v.m_clrMeasureText;
    m_strWidth = U16(v.m_strMeasureLineWidth), m_strSize = U16(v.m_strMeasureFontSize);
    m_strFace = U16(v.m_strMeasureFontFace);
    m_bOneDecimal = v.m_bOneDecimal, m_bLabels = v.m_bMeasureLabels;
    m_bUpdateCheck = m_frame.m_bUpdateCheck;
    // The frame stores a hidden grid as a negative gap, and the dialog works with the size alone:
    // -12 becomes 12, and 0 is raised to 4. OnConfirm puts the sign back.
    m_nGridGap = static_cast<std::uint8_t>(std::clamp(std::abs(v.m_nGridGap), kGapMin, kGapMax));
    m_clrGrid = v.m_clrGrid;
    // These three values are used as button indexes, so they are forced into the ranges of their
    // groups: six hatches, five cursors and six point shapes.
    m_nHatch = std::clamp(v.m_nTranspHatch, 0, 5);
    m_nCursor = std::clamp<int>(v.m_nCursorType, 0, 4);
    m_nPointShape = std::clamp<int>(v.m_nPointShape, 0, 5);
    m_bSelTone = v.m_bSelTone;

    setWindowTitle(LocalizeText(QStringLiteral("작업 환경 설정")));
    const QPoint at = m_frame.PopupToScreen(9, v.m_nPopupY);
    setGeometry(at.x(), at.y(), 420, 280);
    setFixedSize(420, 280);

    m_pTab = new QTabBar(this);
    m_pTab->setGeometry(10, 10, 280, 24);
    for (const char* t : {"측정도구", "격자", "투명", "커서/선택"})
        m_pTab->addTab(LocalizeText(QString::fromUtf8(t)));
    Add(IDC_MOPT_TAB, -1, m_pTab);
    const auto shade = [&](int id, int page, QRect r, const QString& text, bool checkable) {
        auto* b = new CShadeIconButton(this);
        b->setGeometry(r);
        b->setText(LocalizeText(text));
        b->setCheckable(checkable);
        b->ApplyShadeStyle(4, 1, 1, 0, RGB(200, 200, 200));
        Add(id, page, b);
        return b;
    };
    // Turns left, top, right, bottom into Qt's position and size: (303, 12, 348, 30) becomes a
    // rectangle 45 wide and 18 high.
    const auto rect = [](int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); };
    connect(shade(IDC_MOPT_OK, -1, rect(303, 12, 348, 30), QStringLiteral("확인"), false),
            &QPushButton::clicked, this, [this] { OnConfirm(); });
    connect(shade(IDC_MOPT_CANCEL, -1, rect(360, 12, 405, 30), QStringLiteral("취소"), false),
            &QPushButton::clicked, this, [this] { reject(); });

    // ---- 측정도구 ----
    const auto label = [&](int id, int page, QRect r, const QString& text) {
        auto* l = new QLabel(LocalizeText(text), this);
        l->setGeometry(r);
        Add(id, page, l);
    };
    label(3136, 0, rect(38, 58, 88, 75), QStringLiteral("선분색"));
    label(3140, 0, rect(118, 58, 158, 75), QStringLiteral("굵기"));
    label(3141, 0, rect(210, 58, 273, 75), QStringLiteral("선택지정"));
    label(3142, 0, rect(38, 103, 88, 120), QStringLiteral("글자색"));
    label(3143, 0, rect(118, 103, 188, 120), QStringLiteral("크기/글꼴"));
    label(3154, 0, rect(38, 140, 98, 157), QStringLiteral("점표시"));
    label(3156, 0, rect(38, 172, 98, 190), QStringLiteral("소수점"));
    const auto colour = [&](int id, QRect r, const QString& title, COLORREF& c) {
        auto* b = new CHoverColorButton(this);
        b->setGeometry(r);
        b->SetFaceColor(c);
        b->SetTipText(LocalizeText(title));
        b->setToolTip(LocalizeText(title));
        Add(id, 0, b);
        // The reference captured here names a member of the dialog, so it stays valid for as long
        // as the button can be clicked.
        connect(b, &QPushButton::clicked, this, [this, id, &c] { ChooseColour(id, c); });
    };
    colour(IDC_MOPT_LINE_COLOUR, rect(90, 55, 110, 75), QStringLiteral("선분색"), m_clrLine);
    colour(IDC_MOPT_HILITE_COLOUR, rect(275, 55, 295, 75), QStringLiteral("선택지정"), m_clrHilite);
    colour(IDC_MOPT_TEXT_COLOUR, rect(90, 100, 110, 120), QStringLiteral("글자색"), m_clrText);
    const auto combo = [&](int id, QRect r) {
        auto* c = new QComboBox(this);
        c->setGeometry(r.x(), r.y(), r.width(), 20);
        Add(id, 0, c);
        return c;
    };
    m_pWidth = combo(IDC_MOPT_LINE_WIDTH, QRect(160, 55, 40, 150));
    m_pSize = combo(IDC_MOPT_FONT_SIZE, QRect(190, 100, 40, 150));
    m_pFace = combo(IDC_MOPT_FONT_FACE, QRect(240, 100, 90, 150));
    for (int k = 0; k < 6; ++k) {
        auto* b = shade(IDC_MOPT_POINT_SHAPE0 + k, 0, rect(100 + 43 * k, 135, 130 + 43 * k, 160),
                        QString::fromUtf8(kPointShapes[k]), true);
        connect(b, &QPushButton::clicked, this, [this, k] {
            m_nPointShape = k;
            CheckGroup(IDC_MOPT_POINT_SHAPE0, 6, k);
        });
    }
    auto* one = shade(IDC_MOPT_ONE_DECIMAL, 0, rect(100, 170, 160, 190), QStringLiteral("0.0"), true);
    auto* two = shade(IDC_MOPT_TWO_DECIMALS, 0, rect(170, 170, 230, 190), QStringLiteral("0.00"), true);
    // The two decimal buttons form a group of two starting at IDC_MOPT_ONE_DECIMAL. Index 0 goes
    // with the flag being 1, and index 1 with the flag being 0.
    connect(one, &QPushButton::clicked, this, [this] {
        m_bOneDecimal = 1;
        CheckGroup(IDC_MOPT_ONE_DECIMAL, 2, 0);
    });
    connect(two, &QPushButton::clicked, this, [this] {
        m_bOneDecimal = 0;
        CheckGroup(IDC_MOPT_ONE_DECIMAL, 2, 1);
    });
    auto* labels = new QCheckBox(LocalizeText(QStringLiteral("값 표시")), this);
    labels->setGeometry(rect(250, 170, 350, 190));
    labels->setChecked(m_bLabels != 0);
    Add(IDC_MOPT_LABELS, 0, labels);
    connect(labels, &QCheckBox::toggled, this, [this](bool on) { m_bLabels = on ? 1 : 0; });
    auto* redraw = new QCheckBox(LocalizeText(QStringLiteral("벡터 추가시 전체 다시 그리기")), this);
    redraw->setGeometry(rect(38, 200, 350, 215));
    redraw->setChecked(v.m_bRedrawAll != 0);
    Add(IDC_MOPT_REDRAW_ALL, 0, redraw);
    // Connected to clicked rather than toggled, so only a user's click writes to the frame, not a
    // setChecked call.
    connect(redraw, &QCheckBox::clicked, this, [this](bool on) { OnRedrawAllCheck(on); });
    label(3157, 0, rect(38, 230, 120, 245), QString());
    label(3158, 0, rect(130, 230, 200, 245), QString());
    label(3163, 0, rect(210, 230, 280, 245), QString());
    label(3164, 0, rect(290, 230, 360, 245), QString());

    // ---- 격자 ----
    auto* update = new QCheckBox(LocalizeText(QStringLiteral("시작할 때 새 버전 확인")), this);
    update->setGeometry(rect(60, 40, 350, 58));
    update->setChecked(m_bUpdateCheck != 0);
    Add(IDC_MOPT_UPDATE_CHECK, 1, update);
    connect(update, &QCheckBox::toggled, this, [this](bool on) { m_bUpdateCheck = on ? 1 : 0; });
    auto* reset =
        new QCheckBox(LocalizeText(QStringLiteral("파라메터 초기화(전경· 배경색,붓굵기, 안개 ···)")), this);
    reset->setGeometry(rect(60, 60, 350, 80));
    Add(IDC_MOPT_RESET_PARAMS, 1, reset);
    label(5011, 1, rect(60, 90, 160, 108), QStringLiteral("격자칼라지정"));
    label(5012, 1, QRect(210, 160, 65, 18), QStringLiteral("격자간격 : "));
    m_pGap = new QLineEdit(QString::number(m_nGridGap), this);
    m_pGap->setGeometry(290, 157, 20, 20);
    Add(IDC_MOPT_GRID_GAP, 1, m_pGap);
    // Follows typing without disturbing it: unusable text is ignored and the last good gap stays.
    // Typing 12 first gives 1, which is below 4 and skipped, and then 12, which is taken.
    connect(m_pGap, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int g = t.toInt(&ok);
        if (!ok || g < kGapMin || g > kGapMax) return;
        m_nGridGap = static_cast<std::uint8_t>(g);
        // Without the blocker, moving the spin box would run OnGridGapSpin, which rewrites the
        // text of the edit the user is typing in.
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(g);
    });
    m_pSpin = new QSpinBox(this);
    m_pSpin->setRange(kGapMin, kGapMax);
    m_pSpin->setValue(m_nGridGap);
    m_pSpin->setGeometry(275, 155, 15, 24);
    Add(IDC_MOPT_GRID_SPIN, 1, m_pSpin);
    // The spin box reports its new value while the handler expects a change. With the gap at 10, a
    // step to 11 passes 1.
    connect(m_pSpin, &QSpinBox::valueChanged, this, [this](int value) { OnGridGapSpin(value - m_nGridGap); });
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const int idx = 4 * c + r;
            auto* s = new QPushButton(this);
            s->setGeometry(rect(60 + 30 * c, 110 + 20 * r, 88 + 30 * c, 128 + 20 * r));
            s->setFlat(true);
            s->setAutoFillBackground(true);
            QPalette pal = s->palette();
            pal.setColor(QPalette::Button, ToQColor(kGridSwatchColours[static_cast<std::size_t>(idx)]));
            s->setPalette(pal);
            Add(IDC_MOPT_SWATCH0 + idx, 1, s);
            connect(s, &QPushButton::clicked, this,
                    [this, idx] { m_clrGrid = kGridSwatchColours[static_cast<std::size_t>(idx)]; });
        }

    // ---- 투명 ----
    static const int kHatchIds[6] = {1114, 1115, 1116, 1117, 1120, 1121};
    // Three hatches to a row, each picture above its button. For k = 4 the column is 1 and the row
    // 1, so the picture is at (150, 135) and the button at y 178.
    for (int k = 0; k < 6; ++k) {
        const int col = k % 3, row = k / 3;
        const int x = 60 + 90 * col, y = row == 0 ? 60 : 135;
        auto* pic = new QLabel(this);
        pic->setPixmap(HatchPicture(k));
        pic->setGeometry(x, y, 45, 40);
        Add(kHatchIds[k], 2, pic);
        auto* b = shade(IDC_MOPT_HATCH0 + k, 2, QRect(x, row == 0 ? 103 : 178, 45, 20),
                        QString::number(k + 1), true);
        connect(b, &QPushButton::clicked, this, [this, k] {
            m_nHatch = k;
            CheckGroup(IDC_MOPT_HATCH0, 6, k);
        });
    }

    // ---- 커서/선택 ----
    for (int i = 0; i < 5; ++i) {
        auto* pic = new QLabel(this);
        pic->setPixmap(CursorPicture(i));
        pic->setGeometry(rect(60 + 50 * i, 85, 90 + 50 * i, 120));
        Add(5080 + i, 3, pic);
        auto* b = shade(IDC_MOPT_CURSOR0 + i, 3, rect(65 + 50 * i, 130, 90 + 50 * i, 160),
                        QString::number(i + 1), true);
        connect(b, &QPushButton::clicked, this, [this, i] {
            m_nCursor = i;
            CheckGroup(IDC_MOPT_CURSOR0, 5, i);
        });
    }
    auto* tone =
        new QCheckBox(LocalizeText(QStringLiteral("선택영역을 다른 톤으로 구별하여 나타내기")), this);
    tone->setGeometry(rect(70, 200, 350, 220));
    tone->setChecked(m_bSelTone != 0);
    Add(IDC_MOPT_SEL_TONE, 3, tone);
    connect(tone, &QCheckBox::toggled, this, [this](bool on) { m_bSelTone = on ? 1 : 0; });

    // The initial choices can be set only now, because CheckGroup finds the buttons through the
    // entries registered above.
    CheckGroup(IDC_MOPT_HATCH0, 6, m_nHatch);
    CheckGroup(IDC_MOPT_CURSOR0, 5, m_nCursor);
    CheckGroup(IDC_MOPT_POINT_SHAPE0, 6, m_nPointShape);
    CheckGroup(IDC_MOPT_ONE_DECIMAL, 2, m_bOneDecimal ? 0 : 1);
    // Connected after the tabs were added, because QTabBar already emits currentChanged for the
    // first one, when the page widgets did not exist yet.
    connect(m_pTab, &QTabBar::currentChanged, this, [this](int page) { OnTabChange(page); });
    {
        const QSignalBlocker block(m_pTab);
        m_pTab->setCurrentIndex(0);
    }
    // Needed explicitly: no tab signal reaches OnTabChange during setup, so without this call the
    // widgets of all four pages would show on top of each other and the combos would stay empty.
    ShowPage(0);
}

// Entries with page -1, the tab bar and the OK and Cancel buttons, are left alone.
void CDlg_MeasureOptions::ShowPage(int page) {
    for (const Entry& e : m_entries)
        if (e.page >= 0) e.w->setVisible(e.page == page);
    if (page == 0) FillPage0Combos();
}

void CDlg_MeasureOptions::OnTabChange(int page) {
    // The combos' texts are taken before page 0 refills them.
    if (m_pWidth) m_strWidth = m_pWidth->currentText(), m_strSize = m_pSize->currentText();
    if (m_pFace) m_strFace = m_pFace->currentText();
    ShowPage(page);
}

// Clamps the sum, then brings both controls into line with it. setText does not emit textEdited,
// so the edit's handler is not run again; the spin box would emit valueChanged, hence the blocker.
void CDlg_MeasureOptions::OnGridGapSpin(int delta) {
    m_nGridGap = static_cast<std::uint8_t>(std::clamp(m_nGridGap + delta, kGapMin, kGapMax));
    if (m_pGap) m_pGap->setText(QString::number(m_nGridGap));
    if (m_pSpin) {
        const QSignalBlocker block(m_pSpin);
        m_pSpin->setValue(m_nGridGap);
    }
}

// Goes straight into the frame's values, so the choice stands even when the dialog is cancelled
// afterwards.
void CDlg_MeasureOptions::OnRedrawAllCheck(bool checked) {
    m_frame.Values().m_bRedrawAll = checked ? 1 : 0;
}

// Checks the gap before the first write to the frame, so a refused value leaves the frame's
// settings unchanged.
bool CDlg_MeasureOptions::OnConfirm() {
    bool ok = false;
    // Reads the text rather than m_nGridGap, because the edit handler ignores bad input. Typing 50
    // leaves the copy at 5, from the first digit; checking the text refuses 50 instead of quietly
    // storing 5.
    const int gap = m_pGap ? m_pGap->text().trimmed().toInt(&ok) : m_nGridGap;
    if (m_pGap && (!ok || gap < kGapMin || gap > kGapMax)) {
        m_frame.Ui().MessageBox(this, QString::fromUtf8(kMsgGapRange), kMbOk);
        return false;
    }
    m_nGridGap = static_cast<std::uint8_t>(gap);
    if (m_pWidth && m_pWidth->isVisible()) {
        m_strWidth = m_pWidth->currentText(), m_strSize = m_pSize->currentText();
        m_strFace = m_pFace->currentText();
    } else if (m_pWidth && m_pWidth->count() > 0) {
        m_strWidth = m_pWidth->currentText(), m_strSize = m_pSize->currentText();
        m_strFace = m_pFace->currentText();
    }
    FrameValues& v = m_frame.Values();
    v.m_clrMeasureLine = m_clrLine, v.m_clrMeasureHilite = m_clrHilite, v.m_clrMeasureText = m_clrText;
    v.m_strMeasureLineWidth = m_strWidth.toStdU16String();
    v.m_strMeasureFontSize = m_strSize.toStdU16String();
    v.m_strMeasureFontFace = m_strFace.toStdU16String();
    v.m_bOneDecimal = m_bOneDecimal, v.m_bMeasureLabels = m_bLabels;
    m_frame.m_bUpdateCheck = m_bUpdateCheck;
    v.m_nPointShape = static_cast<std::uint8_t>(m_nPointShape);
    // The gap keeps its sign: negative while the grid is hidden.
    v.m_nGridGap = v.m_nGridGap < 0 ? -m_nGridGap : m_nGridGap;
    v.m_clrGrid = m_clrGrid;
    v.m_nTranspHatch = m_nHatch;
    v.m_nCursorType = static_cast<std::uint8_t>(m_nCursor);
    v.m_bSelTone = m_bSelTone;
    accept();
    return true;
}

// The settings are already in the frame when RunModal returns Accepted, so they are kept even with
// no document open; the steps after that only refresh the active document.
void CMainFrame::OnEnvironmentParams() {
    CDlg_MeasureOptions dlg(*this, this);
    dlg.OnInitDialog();
    if (m_ui.RunModal(dlg) != QDialog::Accepted) return;
    CDornDoc* doc = GetActiveDoc();
    if (!doc) return;
    // The recomputation comes before the snapshot and the redraw so that both follow the new
    // settings.
    doc->RecomputeAllMeasurements();
    if (CDornDoc::IsValidLayerIndex(doc->m_nCurLayer)) doc->StoreCommittedSnapshot(doc->m_nCurLayer);
    doc->InvalidateActiveView();
    doc->UpdateCalibrationLabel();
}
