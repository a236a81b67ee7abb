/*
 * Shows the active document's layers and undo history in a floating tool window and edits the
 * layers from there. The panel keeps no document pointer: handlers ask Doc(), then change the
 * layer table or call the document. SyncRows draws the rows from the document; most requests go
 * through ScheduleSync, which folds many of them into one later pass, while showing the panel
 * syncs at once. The document's m_nPanelTopLayer is the layer of row 0, and scrolling, deleting
 * and reordering can move it. On the layer tab a press selects a layer, and a release over another
 * row swaps the two.
 */
#include "panels/layer_history_panel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

#include "document/dorndoc.h"
#include "platform/core/composite_surface.h"
#include "res/command_ids.h"
#include "res/icons.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"

namespace {

QString U8(const char* s) {
    return QString::fromUtf8(s);
}

QString FromU16(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// A layer name is kept NUL-terminated in a fixed array; never read past it.
std::u16string_view NameOf(const char16_t* name, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && name[n] != u'\0') ++n;
    return {name, n};
}

// Pads to at least `width` UTF-16 units on the left, as "%*s" would.
QString PadLeft(const QString& s, int width) {
    // Longer text is returned whole and not cut: 7 at width 3 becomes "  7", while 1234 stays
    // "1234".
    return s.size() >= width ? s : QString(width - s.size(), QLatin1Char(' ')) + s;
}

// Our own 25 history icons (25 x 23): a tinted tile per kind of step with a small mark.
std::vector<QPixmap> MakeHistoryIcons() {
    std::vector<QPixmap> icons;
    for (int i = 0; i < 25; ++i) {
        QPixmap pm(25, 23);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The hue moves 37 degrees per icon and wraps at 360, so icon 9 has hue 333 and icon 10
        // has hue 10. Neighbouring icons thus get clearly different tints.
        const QColor tint = QColor::fromHsv((i * 37) % 360, 120, 220);
        p.setPen(tint.darker(160));
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(2.5, 1.5, 20, 20), 4, 4);
        p.setPen(QPen(tint.darker(250), 2));
        const int kind = i % 4;
        if (kind == 0) p.drawLine(7, 11, 18, 11);
        if (kind == 1) p.drawEllipse(QRectF(8, 6, 9, 9));
        if (kind == 2) p.drawRect(QRectF(8, 6, 9, 9));
        if (kind == 3) p.drawLine(7, 16, 18, 6);
        icons.push_back(pm);
    }
    return icons;
}

// Draws the history lines: 25 pixels high, the icon 5 right and 2 down, the text 35 pixels in; the
// newest record (row 0) always shaded.
class IconListDelegate : public QStyledItemDelegate {
  public:
    explicit IconListDelegate(CIconListBox* list) : QStyledItemDelegate(list), m_pList(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height is fixed for each line, which the list relies on with its uniform item sizes.
        return QSize(option.rect.width(), CIconListBox::kItemHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const QPalette& pal = option.palette;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const bool enabled = (option.state & QStyle::State_Enabled) != 0;
        QColor fill = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        QColor ink = selected ? pal.color(QPalette::HighlightedText)
                              : (enabled ? pal.color(QPalette::Text) : pal.color(QPalette::PlaceholderText));
        // This comes after the selection colours and replaces them, so the newest record looks the
        // same whether it is selected or not.
        if (index.row() == 0) {
            fill = QColor(150, 180, 150);
            ink = pal.color(QPalette::HighlightedText);
        }
        p->fillRect(r, fill);
        const std::vector<QPixmap>* icons = m_pList->ImageList();
        int textLeft = r.left() + 2;
        if (icons) {
            // AddItem stores the icon number under Qt::UserRole. A number outside the image list
            // draws no icon, but the text keeps its indent so that the lines stay aligned.
            const int icon = index.data(Qt::UserRole).toInt();
            if (icon >= 0 && icon < static_cast<int>(icons->size()))
                p->drawPixmap(r.left() + 5, r.top() + 2, (*icons)[static_cast<std::size_t>(icon)]);
            textLeft = r.left() + 35;
        }
        p->setPen(ink);
        p->setFont(option.font);
        p->drawText(QRect(textLeft, r.top() + 2, r.right() - textLeft, r.height() - 2),
                    Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs,
                    index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(ink, 1, Qt::DotLine));
            // A one-pixel outline from drawRect reaches one pixel past the rectangle's width and
            // height, so the rectangle is made smaller to stay inside the line.
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

  private:
    CIconListBox* m_pList;
};

// A thumbnail box: clicking it toggles the row's layer, as the eye does.
class ThumbLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> onClick;

  protected:
    // Accepting the press keeps it from the panel, where PressAt would select the row and begin a
    // drag. It also makes the label receive the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // A release outside the box does nothing, so the user can still back out after pressing.
        if (onClick && rect().contains(e->position().toPoint())) onClick();
    }
};

constexpr std::array<const char*, 9> kBlendNames = {"표준상태",   "곱셈혼합", "화면혼합",
                                                    "어두운혼합", "밝은혼합", "차이혼합",
                                                    "역차이혼합", "제외혼합", "오버레이혼합"};
// Goes with kBlendNames by index, and the two must change together. The value 1 is not offered, so
// a combo index is not a blend value: index 1 stands for 2 and index 8 for 9.
constexpr std::array<int, 9> kBlendValues = {0, 2, 3, 4, 5, 6, 7, 8, 9};

struct IconName {
    const char* name;
    int icon;
};
// The names are keys compared with the whole recorded step name, spaces included. A step renamed
// where it is recorded must be renamed here too, or it gets the fallback icon; several steps share
// one icon, such as the turns and mirrors with 23.
constexpr IconName kHistoryIcons[] = {
    {"Opening....", 19},       {"자르기", 21},       {"레이어삭제", 3},       {"레이어효과(그림자)", 1},
    {"레이어추가", 4},         {"글자입력", 18},     {"색상조정", 7},         {"점찍기", 12},
    {"복사물 붙이기", 20},     {"이미지크기", 5},    {"레이어 위치 이동", 0}, {"선택영역 위치이동", 22},
    {"전체영상 위치이동", 22}, {"다각형그리기", 10}, {"영역지우기", 17},      {"채우기", 15},
    {"붓그리기", 13},          {"선그리기", 11},     {"물방울", 16},          {"스프레이", 14},
    {"원 그리기", 8},          {"떡그림", 2},        {"반전변환", 9},         {"거울변환", 23},
    {"수직제비회전", 23},      {"180 우회전", 23},   {"180 좌회전", 23},      {"90 좌회전", 23},
    {"90 우회전", 23},         {"자유회전", 23},
};

}  // namespace

// ---- the history list ------------------------------------------------------------------------------

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // The list is the delegate's parent and so deletes it.
    setItemDelegate(new IconListDelegate(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

int CIconListBox::AddItem(const QString& text, int icon) {
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, icon);
    addItem(item);
    // The new item is the last one, so its row is the count less one. FillHistoryList uses this
    // row to attach more data.
    return count() - 1;
}

// ---- the rules -------------------------------------------------------------------------------------

int CLayerHistoryPanel::VisibleRowsForHeight(int cy) {
    // C++ division truncates toward zero, as the rule asks.
    return std::clamp(1 + (cy - kRowTop) / kRowPitch, 0, kRows);
}

CLayerHistoryPanel::ThumbGeometry CLayerHistoryPanel::ThumbnailGeometry(int width, int height) {
    // An empty side would divide by zero; such a layer gets the smallest ratio both ways.
    const double wh = (width > 0 && height > 0) ? static_cast<double>(width) / height : 0.0;
    const double hw = (width > 0 && height > 0) ? static_cast<double>(height) / width : 0.0;
    // The factor 60 and the cap of 58 leave a margin in the box, and the floor of 0.3 keeps very
    // long or thin layers from shrinking to a line. A 100 x 50 layer gives ratios 2 and 0.5, so w
    // is 120 cut to 58 and h is 30.
    const int w = std::min(58, static_cast<int>(60.0 * std::max(wh, 0.3)));
    const int h = std::min(58, static_cast<int>(60.0 * std::max(hw, 0.3)));
    return ThumbGeometry{w, h, (kThumbBox - w) / 2, (kThumbBox - h) / 2};
}

// Builds a line from three padded columns joined by spaces. Record 3 with 16 colours and a
// three-letter name gives "  3", then the colour count in five units (wider than its column of 4,
// so kept whole), then ten spaces and the name. Zero colours leave four spaces.
QString CLayerHistoryPanel::FormatHistoryLine(int n, int palColors, std::u16string_view name) {
    const QString num = PadLeft(QString::number(n), 3);
    const QString pal = PadLeft(palColors != 0 ? QString::number(palColors) + U8(" 칼라") : QString(), 4);
    const QString shown = name == u"Opening...." ? U8("(처음영상)") : FromU16(name);
    return num + QLatin1Char(' ') + pal + QLatin1Char(' ') + PadLeft(shown, 13);
}

int CLayerHistoryPanel::HistoryIconIndex(std::u16string_view name) {
    const QString n = FromU16(name);
    for (const IconName& e : kHistoryIcons)
        if (n == U8(e.name)) return e.icon;
    // An unlisted name gets the last of the 25 icons made by MakeHistoryIcons, so the index stays
    // within the list.
    return 24;
}

const std::array<const char*, 9>& CLayerHistoryPanel::BlendNames() {
    return kBlendNames;
}

int CLayerHistoryPanel::BlendValueForName(const QString& name) {
    for (std::size_t i = 0; i < kBlendNames.size(); ++i)
        if (name == U8(kBlendNames[i])) return kBlendValues[i];
    // An unknown name counts as the first mode, whose value is 0.
    return 0;
}

// Exchanges the places of layers c and l by relinking their records; the records themselves stay
// in their slots, so slot numbers held elsewhere still mean the same layers. In this chain nPrev
// leads down, nNext leads up and -1 ends it, so the head is the bottom layer. An invalid index, or
// c equal to l, changes nothing.
void CLayerHistoryPanel::SwapChainLayers(LayerTable& table, std::int32_t& head, std::int32_t& panelTop, int c,
                                         int l) {
    const auto valid = [](int i) { return i >= 0 && i < kMaxLayers; };
    if (!valid(c) || !valid(l) || c == l) return;
    LayerRecord* R = table.rec;
    // The four neighbours are read before the first write, because the links they come from are
    // overwritten below.
    const int a = R[c].nPrev, d = R[c].nNext, f = R[l].nPrev, g = R[l].nNext;
    const auto link = [](std::int16_t& field, int v) { field = static_cast<std::int16_t>(v); };
    // Whichever layer ends up without a lower neighbour becomes the head. The panel's top row
    // moves with it, so the panel then shows the chain from its start.
    const auto newHead = [&](int v) {
        head = v;
        panelTop = v;
    };
    if (l == a) {  // L directly below C
        // Neighbours need their own case, as the general one would link each layer to itself. In
        // the chain 0-1-2-3 with c = 2 and l = 1, f is 0 and d is 3: layer 2 gets the links 0 and
        // 1, layer 1 gets 2 and 3, and the result is 0-2-1-3.
        link(R[c].nPrev, f);
        link(R[c].nNext, l);
        link(R[l].nPrev, c);
        link(R[l].nNext, d);
        if (valid(f))
            link(R[f].nNext, c);
        else if (f == -1)
            newHead(c);
        if (valid(d)) link(R[d].nPrev, l);
    } else if (l == d) {  // L directly above C
        // The mirror case: with c = 1 and l = 2 in 0-1-2-3, a is 0 and g is 3, and the result is
        // again 0-2-1-3.
        link(R[c].nPrev, l);
        link(R[c].nNext, g);
        link(R[l].nPrev, a);
        link(R[l].nNext, c);
        if (valid(g)) link(R[g].nPrev, c);
        if (valid(a))
            link(R[a].nNext, l);
        else if (a == -1)
            newHead(l);
    } else {
        // Each layer takes over the other's two neighbours. This also holds with one layer between
        // them: for c = 1 and l = 3 in 0-1-2-3-4, both d and f are 2, but different links of layer
        // 2 are written, giving 0-3-2-1-4.
        link(R[c].nPrev, f);
        link(R[c].nNext, g);
        link(R[l].nPrev, a);
        link(R[l].nNext, d);
        if (valid(a)) link(R[a].nNext, l);
        if (valid(d)) link(R[d].nPrev, l);
        if (valid(f)) link(R[f].nNext, c);
        if (valid(g)) link(R[g].nPrev, c);
        if (a == -1) newHead(l);
        if (f == -1) newHead(c);
    }
}

// ---- construction ----------------------------------------------------------------------------------

CLayerHistoryPanel::CLayerHistoryPanel(CMainFrame* frame)
    : QWidget(frame, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pFrame(frame) {
    setWindowTitle(U8("레이어.작업내역"));
    if (frame) setFont(frame->m_fontUI);
    m_historyIcons = MakeHistoryIcons();
    BuildControls();
    // A starting value for the loops over the rows; resizeEvent replaces it with the number that
    // fits the window.
    m_nVisibleRows = 4;
    m_bDragging = 0;
    m_nTab = 0;
    SwitchTab(0);
    if (CDornDoc* doc = Doc()) {
        // Row 0 starts at the first layer of the chain, whatever top layer the document held
        // before.
        doc->m_nPanelTopLayer = doc->LayerAtPosition(0).slot;
        UpdateLayerCount();
    }
}

CLayerHistoryPanel::~CLayerHistoryPanel() = default;

// The active document can change or close between two events, so it is asked for at each use and
// no pointer is stored. Callers must handle null, which also stands for a panel without a frame.
CDornDoc* CLayerHistoryPanel::Doc() const {
    return m_pFrame ? m_pFrame->GetActiveDoc() : nullptr;
}

// Creates the controls of both tabs once, at fixed places; SwitchTab later shows one set or the
// other. Places are written as left, top, right, bottom and turned into a position and size.
void CLayerHistoryPanel::BuildControls() {
    const auto place = [](QWidget* w, int l, int t, int r, int b) { w->setGeometry(l, t, r - l, b - t); };
    const auto label = [&](const QString& text, int l, int t, int r, int b) {
        auto* lb = new QLabel(text, this);
        place(lb, l, t, r, b);
        return lb;
    };
    // Icon buttons: the noise face of style 0, the icon centred.
    const auto button = [&](int id, int icon, const QString& tip, int l, int t, int r, int b) {
        auto* btn = MakeShadeButton(this, QRect(l, t, r - l, b - t), QString());
        btn->ApplyShadeStyle(0, 0, 0, 0, 0);
        btn->AssignIcons(icon, CShadeIconButton::kIconCentre);
        btn->SetTipTexts(tip);
        btn->setProperty("commandId", id);
        btn->setAutoDefault(false);
        return btn;
    };

    m_pHint = label(U8("右버튼클릭 → 메뉴"), 45, 5, 200, 20);
    auto* sizeToggle = MakeShadeButton(this, QRect(175, 5, 223 - 175, 23 - 5), U8("늘린창"));
    sizeToggle->ApplyShadeStyle(1, 0, 0, 0, 0);
    sizeToggle->SetTipTexts(U8("늘여 보기"));
    sizeToggle->setAutoDefault(false);
    m_pSizeToggle = sizeToggle;
    connect(m_pSizeToggle, &QPushButton::clicked, this, [this] { OnSizeToggle(); });
    m_pSizeLabel = label(QString(), 10, 50, 200, 65);
    m_pBitsLabel = label(QString(), 170, 50, 210, 65);

    m_pUndo = button(ID_EDIT_UNDO, IDI_EDIT_UNDO, U8("(Undo) 뒤로 회복"), 90, 50, 114, 68);
    m_pRedo = button(ID_EDIT_REDO, IDI_EDIT_REDO, U8("(Redo) 앞으로 회복"), 130, 50, 154, 68);
    // Undo and redo go to the main frame, which routes them to the active document.
    connect(m_pUndo, &QAbstractButton::clicked, this, [this] {
        if (m_pFrame) m_pFrame->SendCommand(ID_EDIT_UNDO);
    });
    connect(m_pRedo, &QAbstractButton::clicked, this, [this] {
        if (m_pFrame) m_pFrame->SendCommand(ID_EDIT_REDO);
    });

    m_pBlendLabel = label(U8("혼합"), 5, 70, 30, 88);
    m_pBlend = new QComboBox(this);
    for (const char* n : kBlendNames) m_pBlend->addItem(U8(n));
    m_pBlend->setCurrentIndex(0);
    place(m_pBlend, 30, 68, 125, 88);
    connect(m_pBlend, &QComboBox::currentIndexChanged, this, [this](int i) { OnBlendSelected(i); });

    m_pOpacityLabel = label(U8("투명"), 125, 70, 160, 85);
    m_pOpacityEdit = new QLineEdit(this);
    m_pOpacityEdit->setMaxLength(4);
    place(m_pOpacityEdit, 150, 68, 175, 86);
    connect(m_pOpacityEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { OnTransparencyText(t); });
    m_pOpacitySlider = new QSlider(Qt::Horizontal, this);
    m_pOpacitySlider->setRange(0, 255);
    m_pOpacitySlider->setPageStep(5);
    m_pOpacitySlider->setTickInterval(10);
    m_pOpacitySlider->setSingleStep(1);
    m_pOpacitySlider->setTickPosition(QSlider::TicksBelow);
    place(m_pOpacitySlider, 175, 73, 235, 88);
    // Only the user's moves write the layer; setting the slider from the layer does not.
    connect(m_pOpacitySlider, &QSlider::actionTriggered, this,
            [this](int) { OnSliderMoved(m_pOpacitySlider->sliderPosition()); });
    // On release the value is reported once more. If it was already taken during the move,
    // OnTransparencyText finds no difference and leaves the layer alone.
    connect(m_pOpacitySlider, &QSlider::sliderReleased, this,
            [this] { OnSliderMoved(m_pOpacitySlider->value()); });
    SetTransparencyControls(m_nTransparency);

    // A table row ties a button to the method it runs. m_layerButtons needs one place for each row
    // here.
    struct ButtonRow {
        int id;
        int icon;
        const char* tip;
        int l, t, r, b;
        void (CLayerHistoryPanel::*handler)();
    };
    const ButtonRow rows[] = {
        {ID_LAYER_ADD, IDI_LAYER_ADD, "레이어 더하기", 25, 88, 50, 110, &CLayerHistoryPanel::OnAddLayer},
        {ID_LAYER_DELETE, IDI_LAYER_DELETE, "레이어 삭제", 60, 88, 85, 110,
         &CLayerHistoryPanel::OnDeleteLayer},
        {ID_LAYER_MERGE_UP, IDI_LAYER_MERGE_UP, "위 레이어로 합병", 95, 88, 122, 110,
         &CLayerHistoryPanel::OnMergeUp},
        {ID_LAYER_MERGE_DOWN, IDI_LAYER_MERGE_DOWN, "아래 레이어로 합병", 130, 88, 157, 110,
         &CLayerHistoryPanel::OnMergeDown},
        {ID_LAYER_DUPLICATE, IDI_WINDOW_DUPLICATE, "레이어 복제", 165, 88, 188, 110,
         &CLayerHistoryPanel::OnDuplicateLayer},
        {kIdToRaster, IDI_LAYER_RASTERIZE, "레스터 형식으로 변환", 200, 88, 226, 110,
         &CLayerHistoryPanel::OnToRaster},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const ButtonRow& r = rows[i];
        CShadeIconButton* b = button(r.id, r.icon, U8(r.tip), r.l, r.t, r.r, r.b);
        // The handler is copied into the lambda, because the table and r are gone by the time a
        // button is clicked.
        connect(b, &QAbstractButton::clicked, this, [this, h = r.handler] { (this->*h)(); });
        m_layerButtons[i] = b;
    }

    m_pTabs = new QTabBar(this);
    m_pTabs->addTab(U8("레이어보기"));
    m_pTabs->addTab(U8("작업내역"));
    place(m_pTabs, 5, 25, 230, 48);
    // Connected after the tabs are added: a tab bar reports a change when its first tab arrives,
    // and SwitchTab would then use the list and scroll bar before they exist.
    connect(m_pTabs, &QTabBar::currentChanged, this, [this](int t) {
        m_nTab = t;
        SwitchTab(t);
    });

    m_pHistory = new CIconListBox(this);
    // The list gets the address of the panel's own icon vector, which the delegate reads while
    // painting, so the vector must stay alive as long as the list.
    m_pHistory->SetImageList(&m_historyIcons);
    place(m_pHistory, 10, 68, 225, 220);
    // Choosing a line (click, double click or Enter) only selects it; undo and redo are the buttons'.

    m_pScroll = new QScrollBar(Qt::Vertical, this);
    // The range stays empty until UpdateLayerCount sets it from the number of layers.
    m_pScroll->setRange(0, 0);
    m_pScroll->setSingleStep(1);
    m_pScroll->setPageStep(2);
    connect(m_pScroll, &QScrollBar::actionTriggered, this, [this](int a) { OnVScrollAction(a); });

    for (int k = 0; k < kRows; ++k) {
        Row& row = m_rows[static_cast<std::size_t>(k)];
        // PressAt and ReleaseAt compute the same row top and repeat these coordinates for their
        // hit tests. A control moved here must be moved there too.
        const int b = kRowTop + kRowPitch * k;
        row.number = label(QString(), 3, b + 5, 15, b + 20);
        row.number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (m_pFrame) row.number->setFont(m_pFrame->m_fontUI2);
        auto* thumb = new ThumbLabel(this);
        place(thumb, 16, b, 76, b + 60);
        thumb->setFrameShape(QFrame::Box);
        thumb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        thumb->onClick = [this, k] { ToggleLayerVisible(k); };
        row.thumb = thumb;
        row.eye = button(kIdEyeFirst + k, IDI_LAYER_VISIBLE, QString(), 79, b + 18, 102, b + 42);
        row.eye->setProperty("controlId", kIdEyeFirst + k);
        connect(row.eye, &QAbstractButton::clicked, this, [this, k] { ToggleLayerVisible(k); });
        row.frame = new QFrame(this);
        place(row.frame, 105, b, 225, b + 60);
        // The frame covers the area of the name and the text, so it is put beneath them. None of
        // the three handles the mouse itself, so presses on them reach the panel.
        row.frame->lower();
        row.name = label(QString(), 115, b + 10, 215, b + 25);
        row.text = label(QString(), 125, b + 40, 205, b + 55);
        SetRowFrameStyle(row, 0);
        for (QWidget* w : {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.thumb),
                           static_cast<QWidget*>(row.eye), static_cast<QWidget*>(row.frame),
                           static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.text)})
            w->hide();
    }
}

// Style 1 is the heavy box of the current layer, style 2 the double box of a floating layer, and
// other values give the plain look. The thumbnail's border changes for style 2 alone.
void CLayerHistoryPanel::SetRowFrameStyle(Row& row, int style) {
    row.frameStyle = style;
    if (style == 2) {
        row.frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        row.frame->setLineWidth(1);
        row.frame->setMidLineWidth(1);
        row.thumb->setFrameStyle(QFrame::Box | QFrame::Sunken);
    } else {
        row.frame->setFrameStyle(style == 1 ? (QFrame::Box | QFrame::Plain)
                                            : (QFrame::Panel | QFrame::Sunken));
        row.frame->setLineWidth(style == 1 ? 2 : 1);
        row.frame->setMidLineWidth(0);
        row.thumb->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
}

// ---- the document's callbacks --------------------------------------------------------------------------

void CLayerHistoryPanel::HideLayerRows() {
    // On the history tab SwitchTab has already hidden the rows, and there is nothing to rebuild.
    if (m_nTab == 1) return;
    for (Row& row : m_rows) {
        for (QWidget* w : {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.thumb),
                           static_cast<QWidget*>(row.eye), static_cast<QWidget*>(row.frame),
                           static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.text)})
            w->hide();
        row.layer = -1;
    }
    ScheduleSync();
}

// Recounts the layers and sets the scroll range. It returns true when the layers fill the visible
// rows, and then also hides the rows for a rebuild: with 4 visible rows, 3 layers return false and
// 4 return true. After false no sync has been asked for, so callers that need one ask themselves.
bool CLayerHistoryPanel::UpdateLayerCount() {
    CDornDoc* doc = Doc();
    if (!doc) return false;
    m_nLayerCount = doc->CountLayers();
    if (m_nLayerCount < m_nVisibleRows) {
        // The range still follows the count, so no place past the last layer stays reachable.
        m_pScroll->setRange(0, m_nLayerCount);
        return false;
    }
    HideLayerRows();
    m_pScroll->setRange(0, m_nLayerCount);
    return true;
}

void CLayerHistoryPanel::RefreshPanel() {
    CDornDoc* doc = Doc();
    if (!doc) return;
    if (m_nTab == 1) {
        FillHistoryList();
        return;
    }
    HideLayerRows();
    // -1 means that no top layer has been chosen yet, so the rows begin at the head.
    if (doc->m_nPanelTopLayer == -1) doc->m_nPanelTopLayer = doc->m_nHeadLayer;
    ScheduleSync();
}

void CLayerHistoryPanel::SetUndoEnabled(bool enable) {
    m_pUndo->setEnabled(enable);
}

void CLayerHistoryPanel::SetRedoEnabled(bool enable) {
    m_pRedo->setEnabled(enable);
}

void CLayerHistoryPanel::ScheduleSync() {
    update();
    if (m_bSyncPending) return;
    m_bSyncPending = true;
    // Many callbacks come in one command; the rows are rebuilt once, when the loop is idle again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // SyncNow may have done the work since this call was queued, and it clears the flag to
            // say so.
            if (!m_bSyncPending) return;
            // The flag is cleared before the sync, so a request that comes during it queues
            // another pass instead of being lost.
            m_bSyncPending = false;
            // A hidden panel skips the work; showEvent syncs when it appears again.
            if (isVisible()) SyncRows();
        },
        Qt::QueuedConnection);
}

void CLayerHistoryPanel::SyncNow() {
    m_bSyncPending = false;
    SyncRows();
}

// ---- tabs ------------------------------------------------------------------------------------------

void CLayerHistoryPanel::ShowLayerTabControls(bool show) {
    for (QWidget* w : m_layerButtons) w->setVisible(show);
    for (QWidget* w : {static_cast<QWidget*>(m_pBlend), static_cast<QWidget*>(m_pOpacityEdit),
                       static_cast<QWidget*>(m_pOpacitySlider), static_cast<QWidget*>(m_pBlendLabel),
                       static_cast<QWidget*>(m_pOpacityLabel), static_cast<QWidget*>(m_pScroll)})
        w->setVisible(show);
    // The rows are hidden here but not shown for true, because how many are needed depends on the
    // layers. SyncRows shows them.
    if (!show)
        for (Row& row : m_rows)
            for (QWidget* w : {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.thumb),
                               static_cast<QWidget*>(row.eye), static_cast<QWidget*>(row.frame),
                               static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.text)})
                w->hide();
}

void CLayerHistoryPanel::SwitchTab(int tab) {
    m_nTab = tab == 1 ? 1 : 0;
    // Both sets are hidden first and one is shown after, so the result does not depend on the tab
    // that was open before.
    ShowLayerTabControls(false);
    m_pUndo->hide();
    m_pRedo->hide();
    m_pHistory->hide();
    if (m_nTab == 0) {
        ShowLayerTabControls(true);
    } else {
        m_pUndo->show();
        m_pRedo->show();
        m_pHistory->show();
    }
    if (m_pTabs->currentIndex() != m_nTab) {
        // The tab bar's own signal would call SwitchTab a second time.
        const QSignalBlocker block(m_pTabs);
        m_pTabs->setCurrentIndex(m_nTab);
    }
    RefreshPanel();
}

// ---- painting the rows from the document ---------------------------------------------------------------

void CLayerHistoryPanel::RememberRect() {
    // The rectangle is saved while the panel is visible, so geometry changes on a hidden panel do
    // not replace the place that Toggle restores.
    if (m_pFrame && isVisible()) m_pFrame->m_rcLayerPanel = geometry();
}

void CLayerHistoryPanel::SetTransparencyControls(int value) {
    // These values come from the layer, so the controls must not report them back as changes made
    // by the user.
    const QSignalBlocker b1(m_pOpacitySlider);
    const QSignalBlocker b2(m_pOpacityEdit);
    m_pOpacitySlider->setValue(value);
    m_pOpacityEdit->setText(QString::number(value));
}

// Draws one layer, fitted by ThumbnailGeometry, onto a transparent square. The layer must be a
// valid index, as it is used on the record array unchecked; SyncRows calls this after its chain
// test. Without a picture the square stays empty.
QImage CLayerHistoryPanel::RenderThumbnail(CDornDoc& doc, int layer) const {
    QImage image(kThumbBox, kThumbBox, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!doc.m_pImage) return image;
    const LayerRecord& r = doc.m_Layers.rec[layer];
    const ThumbGeometry g = ThumbnailGeometry(r.nWidth, r.nHeight);
    // The surface draws directly into the image's memory, so no copy back is needed. The image
    // must live longer than the surface, which the order of declaration ensures.
    CompositeSurface surface(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                             static_cast<int>(image.bytesPerLine()));
    doc.m_pImage->DrawLayerToDC(&surface, doc.m_Layers, layer, g.w, g.h, g.x, g.y);
    return image;
}

void CLayerHistoryPanel::SyncRows() {
    RememberRect();
    CDornDoc* doc = Doc();
    if (!doc || !doc->HasImage()) return;
    const LayerTable& t = doc->m_Layers;
    if (m_nTab == 1) {
        FillHistoryList();
        return;
    }
    m_pSizeLabel->setText(QStringLiteral("(%1 x %2)").arg(t.nWidth).arg(t.nHeight));
    m_pBitsLabel->setText(QString::number(t.nBpp) + U8(" 비트"));
    // The frames are reset before the row loop and not inside it, because a floating layer can
    // mark a row further down that the loop has yet to reach.
    for (int k = 0; k < m_nVisibleRows; ++k) SetRowFrameStyle(m_rows[static_cast<std::size_t>(k)], 0);
    const int cur = doc->m_nCurLayer;
    if (CDornDoc::IsValidLayerIndex(cur)) {
        // Keeping the layer's value here matters for OnTransparencyText, which ignores a number
        // equal to m_nTransparency. A value left from another layer would make it drop a real
        // change.
        m_nTransparency = t.rec[cur].nTransparency;
        SetTransparencyControls(m_nTransparency);
        // The combo shows the current layer's mode, so choosing another layer never leaves a stale name.
        const int blend = t.rec[cur].nBlend;
        const auto it = std::find(kBlendValues.begin(), kBlendValues.end(), blend);
        const QSignalBlocker block(m_pBlend);
        // A stored mode that the table lacks is shown as the first entry; the layer's record is
        // not changed.
        m_pBlend->setCurrentIndex(it == kBlendValues.end() ? 0 : static_cast<int>(it - kBlendValues.begin()));
    }
    for (int k = 0; k < kRows; ++k) {
        Row& row = m_rows[static_cast<std::size_t>(k)];
        // Rows beyond the window's height are given -1, so the branch below hides them in the same
        // way as rows past the last layer.
        const int L = k < m_nVisibleRows ? doc->LayerAfter(doc->m_nPanelTopLayer, k) : -1;
        if (L == -1 || !doc->IsLayerInChain(L)) {
            row.layer = -1;
            for (QWidget* w : {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.thumb),
                               static_cast<QWidget*>(row.eye), static_cast<QWidget*>(row.frame),
                               static_cast<QWidget*>(row.name), static_cast<QWidget*>(row.text)})
                w->hide();
            continue;
        }
        row.layer = L;
        const LayerRecord& r = t.rec[L];
        const QString tag = r.nKind == kLayerText      ? U8("[글]")
                            : r.nKind == kLayerMeasure ? U8("[측정벡터표시]")
                                                       : QString();
        const std::u16string_view name = NameOf(r.szName, std::size(r.szName));
        QString shown;
        if (r.nKind == kLayerFloating) {
            shown = U8("[영역 이동 표시]");
            SetRowFrameStyle(row, 2);
        } else if (r.nKind == kLayerMeasure) {
            shown = PadLeft(tag, 7);
        } else {
            // Six units of the name leave room in the label for the text layer's tag.
            shown = FromU16(name.substr(0, 6)) + QLatin1Char(' ') + tag;
        }
        // This comes last, so the frame layer's label replaces whatever the kind of layer gave.
        if (name == u"[ImgFrame]") shown = U8("[사진액자]");
        row.name->setText(shown);
        if (L == cur) {
            if (r.nKind == kLayerFloating) {
                // A current floating layer marks the layer it is linked to. Rows above this one
                // already hold their layer from this pass.
                for (int j = 0; j < k; ++j)
                    if (m_rows[static_cast<std::size_t>(j)].layer == r.nLink && r.nLink != -1)
                        SetRowFrameStyle(m_rows[static_cast<std::size_t>(j)], 1);
                // Rows below are not filled yet, so their layer is asked from the document
                // instead. The mark lasts when the loop gets there, as it does not reset the
                // style.
                for (int j = k + 1; j < m_nVisibleRows; ++j)
                    if (doc->LayerAfter(doc->m_nPanelTopLayer, j) == r.nLink && r.nLink != -1)
                        SetRowFrameStyle(m_rows[static_cast<std::size_t>(j)], 1);
            } else {
                SetRowFrameStyle(row, 1);
            }
        }
        // The number is the distance from the head and not the row, so it stays with the layer
        // while the panel scrolls.
        row.number->setText(QString::number(doc->LayerDistance(doc->m_nHeadLayer, L)));
        row.thumb->show();
        row.name->show();
        row.number->show();
        row.frame->show();
        if (r.nKind == kLayerText) {
            QString text;
            if (r.pText && r.nTextBytes > 0) {
                // The text is UTF-16 in its buffer; read at most five units and never past its end.
                const int units = std::min(5, r.nTextBytes / 2);
                std::u16string s(static_cast<std::size_t>(units), u'\0');
                std::memcpy(s.data(), r.pText, static_cast<std::size_t>(units) * 2);
                // The text may end before the units read, so it is cut at the first NUL. For
                // example, 6 bytes give 3 units, and a NUL in the third leaves two characters.
                const std::size_t nul = s.find(u'\0');
                if (nul != std::u16string::npos) s.resize(nul);
                text = QString::fromStdU16String(s);
            }
            row.text->setText(text);
            row.text->show();
        } else {
            row.text->hide();
        }
        // A floating layer gets no eye button.
        row.eye->setVisible(r.nKind != kLayerFloating);
        const int eyeIcon = r.bVisible == 1 ? IDI_LAYER_VISIBLE : IDI_LAYER_HIDDEN;
        // The icon is assigned again only if it differs, which spares a needless change on each
        // sync.
        if (row.eye->IconId() != eyeIcon) row.eye->AssignIcons(eyeIcon, CShadeIconButton::kIconCentre);
        row.eye->SetTipTexts(r.bVisible == 1 ? U8("보임") : U8("숨김"));
        row.thumb->setPixmap(QPixmap::fromImage(RenderThumbnail(*doc, L)));
    }
}

// Lists the undo records from the current position down to 0, so row 0 is the current state, the
// one the delegate shades. Steps that were undone lie above the position and are left out.
void CLayerHistoryPanel::FillHistoryList() {
    CDornDoc* doc = Doc();
    m_pHistory->clear();
    if (!doc) return;
    // The position may stand past the last record, so it is held inside the array.
    const int top = std::min(doc->m_nUndoPos, kUndoRecords - 1);
    for (int n = top; n >= 0; --n) {
        const UndoRecord& r = doc->m_Undo[n];
        const std::u16string_view name = NameOf(r.szName, std::size(r.szName));
        const int i = m_pHistory->AddItem(FormatHistoryLine(n, r.nPalColors, name), HistoryIconIndex(name));
        // Qt::UserRole already holds the icon number, so the record number goes one role higher.
        m_pHistory->item(i)->setData(Qt::UserRole + 1, n);
    }
}

// ---- actions ---------------------------------------------------------------------------------------

void CLayerHistoryPanel::ToggleLayerVisible(int row) {
    CDornDoc* doc = Doc();
    if (!doc) return;
    // The layer is looked up in the chain and not in the row's stored layer, so a click before the
    // pending sync acts on the present order.
    const int L = doc->LayerAfter(doc->m_nPanelTopLayer, row);
    if (!doc->IsLayerInChain(L)) return;
    LayerRecord& r = doc->m_Layers.rec[L];
    r.bVisible = r.bVisible == 0 ? 1 : 0;
    // The picture must follow at once: a hidden layer that still shows would mislead.
    doc->m_bRecompose = 1;
    doc->Host().InvalidateView(*doc, true);
    ScheduleSync();
}

void CLayerHistoryPanel::ReopenEffectOfRow(int row) {
    CDornDoc* doc = Doc();
    if (!doc) return;
    const int L = doc->LayerAfter(doc->m_nPanelTopLayer, row);
    if (!doc->IsLayerInChain(L) || doc->m_Layers.rec[L].bEffect == 0) return;
    doc->ReopenLayerEffect();
    ScheduleSync();
}

void CLayerHistoryPanel::OnAddLayer() {
    CDornDoc* doc = Doc();
    if (!doc) return;
    doc->OnAddLayer();
    UpdateLayerCount();
    // Needed besides UpdateLayerCount, which asks for no sync while there are fewer layers than
    // visible rows.
    ScheduleSync();
}

void CLayerHistoryPanel::OnDeleteLayer() {
    CDornDoc* doc = Doc();
    if (!doc) return;
    doc->DeleteLayer(doc->m_nCurLayer, true);
    // The deleted layer may have been the panel's top one, so the top goes back to the first layer
    // before the rows are rebuilt.
    doc->m_nPanelTopLayer = doc->LayerAtPosition(0).slot;
    HideLayerRows();
    UpdateLayerCount();
    ScheduleSync();
}

void CLayerHistoryPanel::OnMergeUp() {
    if (CDornDoc* doc = Doc()) doc->OnMergeUp();
}

void CLayerHistoryPanel::OnMergeDown() {
    if (CDornDoc* doc = Doc()) doc->OnMergeDown();
}

void CLayerHistoryPanel::OnDuplicateLayer() {
    if (CDornDoc* doc = Doc()) {
        doc->OnDuplicateLayer();
        ScheduleSync();
    }
}

void CLayerHistoryPanel::OnToRaster() {
    if (CDornDoc* doc = Doc()) doc->OnRasterizeLayer();
}

// Switches the panel between a height of 320 and one that reaches the main frame's bottom. The
// button's text is itself the stored state, so its two captions must match the ones compared here.
// Setting the geometry leads to resizeEvent, which recounts the rows.
void CLayerHistoryPanel::OnSizeToggle() {
    QRect g = geometry();
    if (m_pSizeToggle->text() == U8("줄인창")) {
        m_pSizeToggle->setText(U8("늘린창"));
        g.setHeight(320);
    } else {
        m_pSizeToggle->setText(U8("줄인창"));
        const int bottom = m_pFrame ? m_pFrame->geometry().bottom() : g.bottom();
        // With the frame's bottom at 900 and the panel's top at 200 the height is 700. A panel
        // that lies below the frame's bottom would get a negative height, hence the minimum of 1.
        g.setHeight(std::max(1, bottom - g.top()));
    }
    setGeometry(g);
}

void CLayerHistoryPanel::OnTransparencyText(const QString& text) {
    CDornDoc* doc = Doc();
    if (!doc) return;
    // At most four characters, read as a leading integer ("12a" is 12, no digits is 0).
    const QByteArray s = text.left(4).trimmed().toLatin1();
    int value = 0;
    std::from_chars(s.constData(), s.constData() + s.size(), value);
    // A value outside 0..255 is ignored, so "300" stays in the edit while the layer keeps its old
    // value. An equal value returns early and saves a recompose. The range also makes the cast to
    // eight bits below exact.
    if (value == m_nTransparency || value < 0 || value > 255) return;
    m_nTransparency = value;
    {
        const QSignalBlocker block(m_pOpacitySlider);
        m_pOpacitySlider->setValue(value);
    }
    const int cur = doc->m_nCurLayer;
    if (!doc->IsLayerInChain(cur)) return;
    doc->m_Layers.rec[cur].nTransparency = static_cast<std::uint8_t>(value);
    doc->m_bRecompose = 1;
    // Only the current layer changed: the view keeps the layers below and above it.
    doc->Host().UpdateAllViews(*doc, kHintCurrentLayer);
}

// Slider moves take the same path as typed text, so the range check and the layer update exist
// once. The edit is filled here because OnTransparencyText sets only the slider.
void CLayerHistoryPanel::OnSliderMoved(int value) {
    const QString text = QString::number(value);
    {
        const QSignalBlocker block(m_pOpacityEdit);
        m_pOpacityEdit->setText(text);
    }
    OnTransparencyText(text);
}

void CLayerHistoryPanel::OnBlendSelected(int index) {
    CDornDoc* doc = Doc();
    if (!doc || index < 0) return;
    const int cur = doc->m_nCurLayer;
    if (!doc->IsLayerInChain(cur)) return;
    // The entry's text is translated into the stored value, since the combo index differs from it.
    doc->m_Layers.rec[cur].nBlend = static_cast<std::uint8_t>(BlendValueForName(m_pBlend->itemText(index)));
    doc->m_bRecompose = 1;
    doc->Host().UpdateAllViews(*doc, kHintCurrentLayer);
    ScheduleSync();
}

// Walks the history to the given record by repeated undo or redo: from 5 to 2 takes three undos. A
// position above m_nUndoTop has no record, and the call then changes nothing. At most one of the
// two loops has work to do.
void CLayerHistoryPanel::GoToHistoryPosition(int position) {
    CDornDoc* doc = Doc();
    if (!doc || position < 0 || position > doc->m_nUndoTop) return;
    // One step at a time, as the undo and redo buttons go; a step that fails stops the walk.
    while (doc->m_nUndoPos > position) {
        const int before = doc->m_nUndoPos;
        doc->OnEditUndo();
        if (doc->m_nUndoPos == before) break;
    }
    while (doc->m_nUndoPos < position) {
        const int before = doc->m_nUndoPos;
        doc->OnEditRedo();
        if (doc->m_nUndoPos == before) break;
    }
    if (m_nTab == 1) FillHistoryList();
}

// ---- the mouse on the rows ---------------------------------------------------------------------------

void CLayerHistoryPanel::PressAt(QPoint p) {
    m_bDragging = 1;
    CDornDoc* doc = Doc();
    if (!doc || m_nTab != 0) return;
    for (int k = 0; k < m_nVisibleRows; ++k) {
        const int L = doc->LayerAfter(doc->m_nPanelTopLayer, k);
        // The first row without a layer ends the search, as the rows after it are empty too.
        if (L == -1 || !doc->IsLayerInChain(L)) break;
        const int b = kRowTop + kRowPitch * k;
        // A rectangle made from two points includes both, so the -1 leaves x 105..224 and y
        // b..b+59, the exact area of the row's frame.
        if (QRect(QPoint(105, b), QPoint(225 - 1, b + 60 - 1)).contains(p)) {
            doc->SelectLayer(L);
            m_nTransparency = doc->m_Layers.rec[L].nTransparency;
            SetTransparencyControls(m_nTransparency);
        }
    }
    // This is reached by a press on the layer tab even where it hits no row.
    doc->MergeFloatingLayer();
    ScheduleSync();
}

void CLayerHistoryPanel::ReleaseAt(QPoint p) {
    if (!m_bDragging) return;
    // The flag is cleared before the checks, so an early return cannot leave a drag open.
    m_bDragging = 0;
    CDornDoc* doc = Doc();
    if (!doc || m_nTab != 0) return;
    // The outline waits while the order may change; it is ready again on every way out.
    struct OutlineHold {
        CDornDoc* d;
        explicit OutlineHold(CDornDoc* doc) : d(doc) { d->m_bOutlineReady = 0; }
        ~OutlineHold() { d->m_bOutlineReady = 1; }
    } hold(doc);
    if (doc->LastVisibleLayer() == -1) return;
    for (int k = 0; k < m_nVisibleRows; ++k) {
        const int L = doc->LayerAfter(doc->m_nPanelTopLayer, k);
        if (L == -1 || !doc->IsLayerInChain(L)) continue;
        const int b = kRowTop + kRowPitch * k;
        // This strip is the top 15 pixels above the eye button, which begins 18 pixels down and
        // takes its own clicks.
        if (QRect(QPoint(79, b), QPoint(102 - 1, b + 15 - 1)).contains(p)) {
            ReopenEffectOfRow(k);
            return;
        }
        if (QRect(QPoint(105, b), QPoint(225 - 1, b + 60 - 1)).contains(p)) {
            // A press on a row has made its layer the current one, so C is the layer being dragged
            // and L the one under the release.
            const int C = doc->m_nCurLayer;
            // A release on the row that was pressed is a plain click: nothing is swapped and no
            // undo record is written.
            if (L == C || !doc->IsLayerInChain(C)) return;
            // The two layers trade places; the ones between them keep theirs.
            SwapChainLayers(doc->m_Layers, doc->m_nHeadLayer, doc->m_nPanelTopLayer, C, L);
            // The step's name is also a key in kHistoryIcons, which gives it icon 0 in the history
            // list.
            doc->PushUndo("레이어 위치 이동", kUndoLayerOrder, -1);
            doc->m_bRecompose = 1;
            doc->Host().InvalidateView(*doc, true);
            ScheduleSync();
            return;
        }
    }
}

void CLayerHistoryPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Accepted, so the release comes back here wherever it happens.
    event->accept();
    PressAt(event->position().toPoint());
}

void CLayerHistoryPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    ReleaseAt(event->position().toPoint());
}

void CLayerHistoryPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    CDornDoc* doc = Doc();
    if (doc && doc->IsLayerInChain(doc->m_nCurLayer) &&
        doc->m_Layers.rec[doc->m_nCurLayer].nKind == kLayerText)
        doc->EditTextLayer(-1, -1, 1);
    // QWidget's version passes the event to mousePressEvent, so the second press of a double click
    // goes through PressAt as well.
    QWidget::mouseDoubleClickEvent(event);
}

void CLayerHistoryPanel::contextMenuEvent(QContextMenuEvent* event) {
    if (!Doc() || !m_pFrame || !m_pFrame->LayerContextMenu()) return;
    m_pFrame->LayerContextMenu()->exec(event->globalPos());
}

void CLayerHistoryPanel::keyPressEvent(QKeyEvent* event) {
    const bool inEdit = focusWidget() == m_pOpacityEdit;
    const bool cut = event->key() == Qt::Key_Delete ||
                     (event->key() == Qt::Key_X && (event->modifiers() & Qt::ControlModifier));
    // Keys typed into the transparency edit belong to it: never cut the picture or close the panel.
    if (cut && !inEdit) {
        if (CDornDoc* doc = Doc()) doc->OnEditCut();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !inEdit) {
        // Saved before hiding, since RememberRect ignores a hidden panel.
        RememberRect();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- scrolling and geometry ------------------------------------------------------------------------

void CLayerHistoryPanel::OnVScrollAction(int action) {
    CDornDoc* doc = Doc();
    if (!doc) return;
    // At this signal value() is still the old position, while the slider position has already
    // moved.
    const int old = m_pScroll->value();
    m_nLayerCount = doc->CountLayers();
    int p = old;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            p = old + 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            p = old - 1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            p = old + 2;
            break;
        case QAbstractSlider::SliderPageStepSub:
            p = old - 2;
            break;
        case QAbstractSlider::SliderMove:
            p = m_pScroll->sliderPosition();
            break;
        default:
            // Other actions do not change the top layer.
            return;
    }
    // The bar moves only where a layer is; anything else leaves it where it was.
    m_pScroll->setSliderPosition(old);
    if (p < 0) return;
    // From position 2 a page step asks for 4. If no layer stands there, the slot is -1, and both
    // the bar and the top layer stay.
    const int L = doc->LayerAtPosition(p).slot;
    if (L != -1 && L != doc->m_nPanelTopLayer) {
        m_pScroll->setSliderPosition(p);
        doc->m_nPanelTopLayer = L;
    }
    // Hiding the rows also schedules the sync that fills them from the new top layer.
    HideLayerRows();
}

void CLayerHistoryPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = width(), cy = height();
    m_pHistory->setGeometry(10, 68, std::max(1, cx - 20), std::max(1, cy - 75));
    m_pScroll->setGeometry(cx - 16, kRowTop, 16, std::max(1, cy - kRowTop));
    // The row count follows the height, and a row that is only partly visible counts too. The sync
    // at the end then fills or hides rows to match.
    m_nVisibleRows = VisibleRowsForHeight(cy);
    RememberRect();
    ScheduleSync();
}

void CLayerHistoryPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This sync runs at once, because queued ones are skipped while the panel is hidden and the
    // rows may be out of date.
    SyncNow();
}

void CLayerHistoryPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RememberRect();
}

// ---- the panel's life in the frame -------------------------------------------------------------------

CLayerHistoryPanel* CLayerHistoryPanel::Toggle(CMainFrame& frame) {
    auto* panel = qobject_cast<CLayerHistoryPanel*>(frame.m_pLayerPanel.data());
    if (panel && panel->isVisible()) {
        frame.m_rcLayerPanel = panel->geometry();
        panel->hide();
    } else if (panel) {
        // The place is restored before the panel is shown, so it does not appear elsewhere first.
        // A rectangle that was never set is invalid and is passed over.
        if (frame.m_rcLayerPanel.isValid()) panel->setGeometry(frame.m_rcLayerPanel);
        panel->show();
        panel->raise();
    } else {
        // The panel opens under the tool bar, at the window's right edge.
        const QRect bar = frame.ToolBarRect();
        frame.m_values.m_nPopupY = bar.top() + bar.height();
        panel = new CLayerHistoryPanel(&frame);
        // The panel's right edge lies 3 pixels inside the frame's, and its position is turned into
        // screen coordinates because the panel is a window of its own.
        panel->setGeometry(
            QRect(frame.PopupToScreen(frame.width() - kPanelWidth - 3, frame.m_values.m_nPopupY),
                  QSize(kPanelWidth, kPanelHeight)));
        frame.m_pLayerPanel = panel;
        frame.m_rcLayerPanel = panel->geometry();
    }
    return panel;
}

CLayerHistoryPanel* CLayerHistoryPanel::CreateAtStartup(CMainFrame& frame) {
    // With no panel in the frame yet, Toggle takes its creating branch. The rectangle is stored,
    // so the next Toggle shows the panel at that place.
    CLayerHistoryPanel* panel = Toggle(frame);
    panel->hide();
    frame.m_rcLayerPanel = panel->geometry();
    return panel;
}
