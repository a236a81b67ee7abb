// The flat menu look: colour lightening, the icon variants, the icon table, and menus grabbed offscreen.
#include "shell/pxmenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "res/menu_icons.h"
#include "shell/command_router.h"
#include "shell/menu_builder.h"

namespace {

// Checks the flat menu look from single colours up to whole menus. The first tests call the colour
// blend, the icon variants and the icon table directly. The FlatMenu fixture then builds a real
// menu from rows through a command router, gives it the PXMenu style and pops it up, so that tests
// can grab it and compare single pixels. Expected colours come from BlendWithWhite and the menu's
// palette, so the menu tests lean on the blend test being right. Handlers on the fixture's target
// decide which items are enabled, checked or run.
QRgb Rgb(int r, int g, int b) {
    return qRgb(r, g, b);
}

}  // namespace

TEST(PXMenuColours, BlendWithWhite) {
    struct Case {
        int c;
        double f;
        int want;
    };
    // Each channel moves the fraction f of its way to 255 and is then truncated: 200 + 0.85 * 55 =
    // 246.75 gives 246. Outside the range the formula would darken or overflow (100 at 1.5 gives
    // 332), so the colour must come back as it was.
    const Case cases[] = {
        {100, 0.5, 177},  // 177.5 truncated
        {0, 0.3, 76},     {255, 0.3, 255}, {200, 0.85, 246},
        {10, 1.0, 255},   {100, 0.0, 100},  // outside (0, 1]: unchanged
        {100, -0.2, 100}, {100, 1.5, 100},
    };
    for (const Case& k : cases) {
        const QColor out = BlendWithWhite(QColor(k.c, k.c, k.c), k.f);
        EXPECT_EQ(out.red(), k.want) << k.c << " " << k.f;
        EXPECT_EQ(out.green(), k.want);
        EXPECT_EQ(out.blue(), k.want);
    }
    // Channels move independently.
    EXPECT_EQ(BlendWithWhite(QColor(100, 50, 0), 0.3).rgb(), Rgb(146, 111, 76));
}

TEST(PXMenuIcons, PaleShadowAndGreyVariants) {
    // A 4 x 4 icon on a face of (212, 208, 200); pixel (1, 1) is the face.
    QImage icon(4, 4, QImage::Format_RGB32);
    // Pixels left in this fill colour must come out transparent in the three variants; only the
    // three set below count as drawing.
    icon.fill(QColor(212, 208, 200));
    icon.setPixel(0, 0, Rgb(100, 50, 0));
    icon.setPixel(2, 2, Rgb(30, 60, 90));
    icon.setPixel(3, 1, Rgb(255, 255, 255));
    const QColor shadow(128, 128, 128);
    struct Case {
        int x, y;
        // Zero is free to act as a marker, because qRgb sets alpha to 255 and even black is
        // therefore not 0.
        QRgb pale, shadow, grey;  // 0: transparent
    };
    // Pale is a blend of 0.3: 30 becomes 30 + 0.3 * 225 = 97.5, cut to 97. The shadow ignores the
    // icon's colours, so white gets 190 as well: 128 + 0.49 * 127 = 190.23. Grey keeps the order
    // of brightness: channel means of 50 and 60 give 152 and 157, and white stays 255.
    const Case cases[] = {
        {0, 0, Rgb(146, 111, 76), Rgb(190, 190, 190), Rgb(152, 152, 152)},
        {2, 2, Rgb(97, 118, 139), Rgb(190, 190, 190), Rgb(157, 157, 157)},
        {3, 1, Rgb(255, 255, 255), Rgb(190, 190, 190), Rgb(255, 255, 255)},
        {1, 1, 0, 0, 0},
        {3, 3, 0, 0, 0},
    };
    const QImage pale = MakePaleIcon(icon), sh = MakeShadowIcon(icon, shadow),
                 grey = MakeGreyIcon(icon, shadow);
    for (const Case& c : cases) {
        for (auto [img, want] : {std::pair{&pale, c.pale}, {&sh, c.shadow}, {&grey, c.grey}}) {
            const QRgb got = img->pixel(c.x, c.y);
            if (want == 0) {
                // Only alpha is compared, since the colour stored under a transparent pixel does
                // not show.
                EXPECT_EQ(qAlpha(got), 0) << c.x << "," << c.y;
            } else {
                EXPECT_EQ(got, want) << c.x << "," << c.y << " " << std::hex << got;
            }
        }
    }
}

TEST(PXMenuIcons, TableNamesIconsAndOtherCommandsUseTheirOwnId) {
    EXPECT_EQ(MenuIconId(1475), 2540);
    EXPECT_EQ(MenuIconId(3309), 3314);
    // Two commands may share one icon, as 1412 and 3500 do. An id without a table entry, such as
    // 1424, comes back unchanged.
    EXPECT_EQ(MenuIconId(1412), 2588);
    EXPECT_EQ(MenuIconId(3500), 2588);
    EXPECT_EQ(MenuIconId(57665), 2553);
    EXPECT_EQ(MenuIconId(1424), 1424);
    EXPECT_EQ(MenuIconId(12345), 12345);
    // Pins the table's size, so adding or removing an entry has to be matched here.
    EXPECT_EQ(MenuIconTable().size(), 97u);
}

namespace {

// A small menu built from rows, drawn in the flat look, with one command that has a drawing.
class FlatMenu : public ::testing::Test {
  protected:
    struct Target : CommandTarget {};
    void SetUp() override {
        // A null image means that the icon has no drawing. Only 2536 has one: a red square over
        // pixels 4 to 19 of a 24 x 24 transparent picture.
        SetMenuIconDrawings([](int iconId) {
            if (iconId != 2536) return QImage();
            QImage img(24, 24, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            // The painter is a temporary that ends with this statement, so it has let go of the
            // image before the image is returned.
            QPainter(&img).fillRect(QRect(4, 4, 16, 16), QColor(255, 0, 0));
            return img;
        });
        router.SetChain([this] { return std::vector<CommandTarget*>{&target}; });
        // 57602 is left out on purpose: with no handler in the chain its item becomes disabled,
        // which the hover test needs.
        for (int id : {57601, 57603, 57600}) target.Commands().On(id, [this, id] { ran.push_back(id); });
        // "새파일" shows as checked.
        target.Commands().OnUpdate(57600, [](CmdUI& ui) { ui.SetCheck(1); });
        builder = std::make_unique<MenuBuilder>(router);
        menu = builder->BuildContextMenu(kRows, nullptr);
        // Set before the popup, so the menu is laid out with the sizes of this style.
        menu->setStyle(&style);
        menu->popup(QPoint(10, 10));
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The menu has no parent and only points to the style member, so it must go while the
        // fixture's members still exist.
        delete menu;
        // The drawing source is set through a free function and captures nothing of the fixture,
        // so it is reset here to keep it from reaching later tests.
        SetMenuIconDrawings(nullptr);
    }
    QAction* Action(int id) const { return builder->FindMenuAction(id); }
    QImage Grab() { return menu->grab().toImage(); }
    QColor Highlight() const { return menu->palette().color(QPalette::Active, QPalette::Highlight); }

    // The order counts: the separator is the second action, and a test fetches it by index 1.
    static constexpr MenuRow kRows[] = {
        {MenuRowKind::Popup, "x"},
        {MenuRowKind::Item, "열기(O)", "Ctrl+O", 57601, CommandOwner::App},
        {MenuRowKind::Separator},
        {MenuRowKind::Item, "저장하기...(S)", "", 57603, CommandOwner::App},
        {MenuRowKind::Item, "새파일(N)", "", 57600, CommandOwner::App},
        {MenuRowKind::Item, "닫기(C)", "", 57602, CommandOwner::App},  // nothing handles it
        {MenuRowKind::EndPopup},
    };
    CommandRouter router;
    Target target;
    std::vector<int> ran;
    std::unique_ptr<MenuBuilder> builder;
    PXMenu style;
    QMenu* menu = nullptr;
};

}  // namespace

TEST_F(FlatMenu, BackgroundGutterAndSizes) {
    const QImage shot = Grab();
    for (int id : {57601, 57603, 57600, 57602}) {
        const QRect r = menu->actionGeometry(Action(id));
        EXPECT_GE(r.height(), 31) << id;
        // Right of the text: the background; the gutter is 31 pixels wide.
        EXPECT_EQ(shot.pixel(r.right() - 3, r.top() + 2), PXMenu::Background().rgb()) << id;
        // Gutter columns run from 0 to 30, so 30 is the last and 31 already shows the background.
        // Column 30 also lies clear of the check box, which ends at column 28.
        EXPECT_EQ(shot.pixel(r.left() + 30, r.top() + 1), PXMenu::GutterColor().rgb()) << id;
        EXPECT_EQ(shot.pixel(r.left() + 31, r.top() + 1), PXMenu::Background().rgb()) << id;
    }
    QAction* sep = menu->actions().at(1);
    ASSERT_TRUE(sep->isSeparator());
    EXPECT_EQ(menu->actionGeometry(sep).height(), 3);
}

TEST_F(FlatMenu, OnlyACommandWithADrawingHasAnIcon) {
    const QImage shot = Grab();
    // "열기" (57601) has drawing 2536: its pale variant in the gutter; the others show none.
    const QRect open = menu->actionGeometry(Action(57601));
    // Centres 24 pixels in the 31 wide gutter, rounding up: (31 - 24 + 1) / 2 = 4. The sample at
    // (12, 12) falls inside the red square.
    const int iconLeft = open.left() + (31 - 24 + 1) / 2;
    const int iconTop = open.top() + (open.height() - 24 + 1) / 2;
    EXPECT_EQ(shot.pixel(iconLeft + 12, iconTop + 12), BlendWithWhite(QColor(255, 0, 0), 0.3).rgb());
    // 57600 is not in this list because its check box is drawn in the gutter.
    for (int id : {57603, 57602}) {
        const QRect r = menu->actionGeometry(Action(id));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + 31; ++x)
                ASSERT_EQ(shot.pixel(x, y), PXMenu::GutterColor().rgb()) << id << " " << x << "," << y;
    }
}

TEST_F(FlatMenu, HoveredItemIsPaleFramedInTheHighlightAndDisabledStaysPlain) {
    const QColor h = Highlight();
    const QColor pale = BlendWithWhite(h, 0.85);
    menu->setActiveAction(Action(57603));
    QImage shot = Grab();
    QRect r = menu->actionGeometry(Action(57603));
    EXPECT_EQ(shot.pixel(r.center()), pale.rgb());
    // This point lies in the gutter, so the pale fill must cover the gutter as well as the text
    // side.
    EXPECT_EQ(shot.pixel(r.left() + 5, r.top() + 2), pale.rgb());
    EXPECT_EQ(shot.pixel(r.left(), r.center().y()), h.rgb());
    EXPECT_EQ(shot.pixel(r.right(), r.center().y()), h.rgb());
    EXPECT_EQ(shot.pixel(r.center().x(), r.top()), h.rgb());
    // A hovered item with a picture: the normal picture one pixel up and left over the shadow.
    menu->setActiveAction(Action(57601));
    shot = Grab();
    r = menu->actionGeometry(Action(57601));
    const int iconLeft = r.left() + 4, iconTop = r.top() + (r.height() - 24 + 1) / 2;
    // The red square spans 4 to 19 and moves to 3 to 18, so 10 is on the picture. At 20 only the
    // shadow can show, one pixel beyond the square's unshifted edge.
    EXPECT_EQ(shot.pixel(iconLeft + 10, iconTop + 10), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(iconLeft + 20, iconTop + 20),
              BlendWithWhite(menu->palette().color(QPalette::Dark), 0.49).rgb());
    // "닫기" has no handler, so it is disabled: hovered, it shows as not selected.
    ASSERT_FALSE(Action(57602)->isEnabled());
    // Making it the active action imitates hovering; both the text side and the gutter must keep
    // their plain colours.
    menu->setActiveAction(Action(57602));
    shot = Grab();
    r = menu->actionGeometry(Action(57602));
    EXPECT_EQ(shot.pixel(r.right() - 3, r.center().y()), PXMenu::Background().rgb());
    EXPECT_EQ(shot.pixel(r.left() + 2, r.center().y()), PXMenu::GutterColor().rgb());
}

TEST_F(FlatMenu, TypedMnemonicRunsItsItem) {
    // The letter comes from the "(S)" in the item's text. The handler records its id, so the list
    // also shows that it ran once and that no other command did.
    QTest::keyClick(menu, Qt::Key_S);
    EXPECT_EQ(ran, std::vector<int>{57603});
}

TEST_F(FlatMenu, CheckedItemWithoutPictureHasAFramedCheckBox) {
    const QColor h = Highlight();
    // Runs the update handlers, which is where 57600 gets its check mark.
    builder->UpdateMenu(menu);
    ASSERT_TRUE(Action(57600)->isChecked());
    for (bool hovered : {false, true}) {
        // For the unhovered pass another item is made active, so the highlight is surely not on
        // the checked one.
        menu->setActiveAction(hovered ? Action(57600) : Action(57602));
        const QImage shot = Grab();
        const QRect r = menu->actionGeometry(Action(57600));
        // The box starts one pixel inside the item and is 28 wide, so it covers columns 1 to 28 of
        // the gutter.
        const QRect cell(r.left() + 1, r.top() + 1, 31 - 3, r.height() - 2);
        EXPECT_EQ(shot.pixel(cell.topLeft()), h.rgb()) << hovered;
        EXPECT_EQ(shot.pixel(cell.bottomRight()), h.rgb()) << hovered;
        // Hovering makes the fill stronger: it goes only 0.55 of the way to white instead of 0.85.
        EXPECT_EQ(shot.pixel(cell.left() + 2, cell.top() + 2), BlendWithWhite(h, hovered ? 0.55 : 0.85).rgb())
            << hovered;
        // The mark's middle stroke covers rows y + 2 to y + 4 (one higher than the plain mark).
        const int x = cell.left() + cell.width() / 2 - 3, y = cell.top() + cell.height() / 2 - 3;
        const QRgb mark = QApplication::palette().color(QPalette::Text).rgb();
        // Rows 2 and 4 must be marked and rows 1 and 5 not, which fixes both the stroke's height
        // of three and its position.
        EXPECT_EQ(shot.pixel(x + 3, y + 2), mark) << hovered;
        EXPECT_EQ(shot.pixel(x + 3, y + 4), mark) << hovered;
        EXPECT_NE(shot.pixel(x + 3, y + 5), mark) << hovered;
        EXPECT_NE(shot.pixel(x + 3, y + 1), mark) << hovered;
    }
}
