// The menu and accelerator tables against the program's published menus, and the menus built from them.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QWidget>
#include <set>

#include "res/command_ids.h"
#include "res/menus.h"
#include "shell/command_router.h"
#include "shell/menu_builder.h"

namespace {

// One expected row of the flattened menu. Ids are written as plain numbers, so a changed constant
// in the command list shows up as a difference here.
struct ExpectedItem {
    const char* path;  // popup titles from the menu bar down, joined by '/'
    const char* text;  // "-" for a separator
    // The text shown beside the item, empty when there is none. It is compared as a caption and
    // not parsed as a key, hence spellings such as "Ctrl + +".
    const char* shortcut;
    // 0 for separators, whose id is not compared.
    int id;
};

// Every row of the main menu as the program shows it.
const ExpectedItem kExpectedMainMenu[] = {
    {"파일(F)", "새파일(N)", "Ctrl+N", 57600},
    {"파일(F)", "열기(O)", "Ctrl+O", 57601},
    {"파일(F)", "닫기(C)", "", 57602},
    {"파일(F)", "저장하기(S)", "Ctrl+S", 57603},
    {"파일(F)", "새이름으로(A)", "Ctrl+Shift+S", 57604},
    {"파일(F)", "-", "", 0},
    {"파일(F)", "외부장치 선택...", "", 1474},
    {"파일(F)", "외부영상 입력 ", "", 1475},
    {"파일(F)", "Capture...", "", 1424},
    {"파일(F)", "-", "", 0},
    {"파일(F)", "인쇄(P)    ", "Ctrl+P", 57607},
    {"파일(F)", "프린터지정(R)", "", 57606},
    {"파일(F)", "-", "", 0},
    {"파일(F)", "환경설정", "", 1571},
    {"파일(F)", "종료(x)", "", 57665},
    {"파일(F)", "-", "", 0},
    {"파일(F)", "Recent File", "", 57616},
    {"편집(E)", "실행취소(Z)", "Ctrl+Z", 57643},
    {"편집(E)", "실행반복(Y)", "Ctrl+Y", 57644},
    {"편집(E)", "-", "", 0},
    {"편집(E)", "자르기(t)", "Ctrl+X", 57635},
    {"편집(E)", "복사(C)", "Ctrl+C", 57634},
    {"편집(E)", "붙이기(P)", "Ctrl+V", 57637},
    {"편집(E)", "-", "", 0},
    {"편집(E)", "잘라서새로만들기", "", 1482},
    {"그리기", "물방울", "", 1354},
    {"그리기", "붓 그리기", "", 1347},
    {"그리기", "선분", "", 1356},
    {"그리기", "원 그리기", "", 1380},
    {"그리기", "다각선", "", 1357},
    {"그리기", "스프레이", "", 1346},
    {"그리기", "지우개", "", 1355},
    {"그리기", "채우기", "", 1352},
    {"영상(I)", "명도·대비", "", 1450},
    {"영상(I)", "RGB색상조정", "", 1503},
    {"영상(I)", "픽셀분포조정", "", 2533},
    {"영상(I)", "RGB구분", "", 1441},
    {"영상(I)", "자동색상조정", "", 2076},
    {"영상(I)", "반전변환", "", 1413},
    {"영상(I)", "레이어 채도 감소", "", 4224},
    {"영상(I)", "-", "", 0},
    {"영상(I)", "그레이스케일 표현", "", 1414},
    {"영상(I)", "RGB컬러 표현", "", 2093},
    {"영상(I)", "이진영상 으로", "", 2113},
    {"영상(I)", "8 비트 컬러 표현", "", 2016},
    {"필터링(F)", "강조", "", 1455},
    {"필터링(F)", "흐리게", "", 1453},
    {"필터링(F)", "-", "", 0},
    {"필터링(F)", "물체축소", "", 1457},
    {"필터링(F)", "물체확장", "", 1460},
    {"필터링(F)", "-", "", 0},
    {"필터링(F)", "부드럽게", "", 1454},
    {"필터링(F)", "윤곽선", "", 1456},
    {"필터링(F)", "찍어붙이기", "", 1461},
    {"필터링(F)", "색종이뿌리기", "", 1462},
    {"필터링(F)", "선효과채색", "", 1463},
    {"필터링(F)", "수채화", "", 1465},
    {"필터링(F)", "잡영제거", "", 1469},
    {"필터링(F)", "경계강조", "", 1470},
    {"필터링(F)", "영역확장", "", 1473},
    {"필터링(F)", "방울채색", "", 1471},
    {"필터링(F)", "유화", "", 1472},
    {"필터링(F)", "한지효과", "", 1466},
    {"필터링(F)", "빗방울", "", 1467},
    {"필터링(F)", "유리성에", "", 1468},
    {"필터링(F)", "달마시안", "", 2106},
    {"필터링(F)", "엠보스", "", 1452},
    {"레이어(L)", "레이어추가", "", 1552},
    {"레이어(L)", "레이어삭제", "", 1553},
    {"레이어(L)", "복제 레이어 만들기", "", 3500},
    {"레이어(L)", "떡그림만들기", "", 1500},
    {"레이어(L)", "아래쪽 레이어로  합치기", "", 1557},
    {"레이어(L)", "위쪽 레이어로 합치기", "", 1555},
    {"레이어(L)", "레이어효과", "Ctrl+Shift+L", 1558},
    {"레이어(L)", "레스터 형식으로 변환", "", 1545},
    {"영역선택(S)", "이동", "", 1570},
    {"영역선택(S)", "사각선택", "", 1342},
    {"영역선택(S)", "다각형선택", "", 1345},
    {"영역선택(S)", "자유선택", "", 1343},
    {"영역선택(S)", "자동선택", "", 1344},
    {"영역선택(S)", "색상범위지정 선택", "", 3327},
    {"영역선택(S)", "선택반전", "", 2055},
    {"영역선택(S)", "선택/명령 해제", "Ctrl+D", 2058},
    {"변형 및 꾸미기", "그림크기조정", "", 1431},
    {"변형 및 꾸미기/레이어 회전..", "자유회전", "", 1415},
    {"변형 및 꾸미기/레이어 회전..", "90   시계방향", "", 4210},
    {"변형 및 꾸미기/레이어 회전..", "90   반시계방향", "", 4214},
    {"변형 및 꾸미기/레이어 회전..", "180  회전", "", 4221},
    {"변형 및 꾸미기/레이어 회전..", "수직제비회전", "", 4219},
    {"변형 및 꾸미기/레이어 회전..", "수평제비회전", "", 4220},
    {"변형 및 꾸미기/캔버스 회전", " 90  시계방향", "", 1491},
    {"변형 및 꾸미기/캔버스 회전", " 90  반시계방향", "", 1492},
    {"변형 및 꾸미기/캔버스 회전", "180  회전", "", 4222},
    {"변형 및 꾸미기/캔버스 회전", "수직제비회전", "", 1411},
    {"변형 및 꾸미기/캔버스 회전", "수평제비회전", "", 1410},
    {"변형 및 꾸미기/자유 변형", "크기", "", 4250},
    {"변형 및 꾸미기/자유 변형", "뒤틀림", "", 4251},
    {"변형 및 꾸미기/자유 변형", "원근감", "", 4252},
    {"변형 및 꾸미기", "-", "", 0},
    {"변형 및 꾸미기", "달력 넣기", "", 3379},
    {"변형 및 꾸미기", "사진틀 넣기", "", 3392},
    {"변형 및 꾸미기", "그라디언트", "", 1353},
    {"변형 및 꾸미기", "캔버스 크기 늘리기", "", 1432},
    {"변형 및 꾸미기", "늘리고쭈구리기", "", 3339},
    {"보기(V)", "레이어.작업내역보기(L)", "", 1554},
    {"보기(V)", "포토 간편 편집 창", "", 1511},
    {"보기(V)", "-", "", 0},
    {"보기(V)", "늘여보기(e)", "", 1405},
    {"보기(V)", "-", "", 0},
    {"보기(V)", "확대", "Ctrl + +", 1420},
    {"보기(V)", "축소", "Ctrl + -", 1421},
    {"보기(V)", "(1:1)보기 ", "Ctrl + 1", 1422},
    {"보기(V)", "격자보기", "", 1572},
    {"동영상", "무비만들기 ", "", 4201},
    {"윈도우(W)", "복제", "", 1412},
    {"윈도우(W)", "새창(N)", "", 57648},
    {"윈도우(W)", "계단식(C)", "", 57650},
    {"윈도우(W)", "타일(T)", "", 57651},
    {"윈도우(W)", "-", "", 0},
    {"윈도우(W)", "모두닫기", "", 1426},
    {"도움말(H)", "'Quillmere'에 관하여(A)...", "", 57664},
    {"도움말(H)", "'Quillmere' 웹사이트 연결", "", 2074},
};

// A built menu row in the same shape as an expected one, except that the text already contains the
// tab and shortcut.
struct Flat {
    QString path;
    QString text;
    int id;
};

// Walks the menu depth first, in display order. A popup adds no row of its own but lengthens the
// path of the rows below it, so an empty popup would leave no trace in the result.
void Flatten(QMenu* menu, const QString& path, std::vector<Flat>& out) {
    for (QAction* a : menu->actions()) {
        // Tested first, because an action that opens a popup carries no command and must not be
        // listed as an item.
        if (a->menu()) {
            // The title comes from the property and not from the action's text, since captions
            // carry an '&' before their letter while the expected paths do not.
            Flatten(a->menu(), path + QLatin1Char('/') + a->menu()->property("quillPopupTitle").toString(),
                    out);
        } else if (a->isSeparator()) {
            // Written exactly as the table writes a separator, so both lists keep the same
            // positions.
            out.push_back({path, QStringLiteral("-"), 0});
        } else {
            out.push_back({path, a->text(), MenuBuilder::CommandId(a)});
        }
    }
}

// The top title starts the path without a leading slash. An action on the bar that has no popup is
// passed over.
std::vector<Flat> FlattenBar(QMenuBar& bar) {
    std::vector<Flat> out;
    for (QAction* a : bar.actions())
        if (a->menu()) Flatten(a->menu(), a->menu()->property("quillPopupTitle").toString(), out);
    return out;
}

}  // namespace

TEST(MenuTables, MainMenuBuildsEveryItemWithItsTextShortcutAndId) {
    // Declared before the builder that takes it, so it is destroyed after the builder.
    CommandRouter router;
    MenuBuilder builder(router);
    QMenuBar bar;
    builder.BuildMenuBar(&bar, MainMenuRows());
    const std::vector<Flat> built = FlattenBar(bar);
    // The loop uses one index for both lists, so the sizes must agree before it starts; otherwise
    // it could read past the end of the table.
    ASSERT_EQ(built.size(), std::size(kExpectedMainMenu));
    for (std::size_t i = 0; i < built.size(); ++i) {
        const ExpectedItem& e = kExpectedMainMenu[i];
        // Names the row in the failure message; several rows share the same text, such as the
        // separators.
        SCOPED_TRACE(std::string(e.path) + " | " + e.text);
        EXPECT_EQ(built[i].path, QString::fromUtf8(e.path));
        // The view compares characters; comparing the two pointers would not. A separator stops
        // here because it has no caption or shortcut to build.
        if (std::string_view(e.text) == "-") {
            EXPECT_EQ(built[i].text, QStringLiteral("-"));
            continue;
        }
        // The expected caption is put together the way the menu shows it: "새파일(N)" with "Ctrl+N"
        // becomes "새파일(&N)", a tab and "Ctrl+N".
        QString expected = MenuCaption(e.text);
        // Looks at the first character, so an empty shortcut adds no tab either.
        if (*e.shortcut) expected += QLatin1Char('\t') + QString::fromUtf8(e.shortcut);
        EXPECT_EQ(built[i].text, expected);
        EXPECT_EQ(built[i].id, e.id);
    }
    // The twelve popups of the bar, in order.
    QStringList titles;
    // Every action on the bar must have a popup here, as its menu is used without a test. The
    // joined string checks number, names and order at once.
    for (QAction* a : bar.actions()) titles << a->menu()->property("quillPopupTitle").toString();
    EXPECT_EQ(titles.join(QLatin1Char('|')),
              QString::fromUtf8(
                  "파일(F)|편집(E)|그리기|영상(I)|필터링(F)|레이어(L)|영역선택(S)|변형 및 꾸미기|보기(V)|"
                  "동영상|윈도우(W)|도움말(H)"));
}

TEST(MenuTables, EveryMenuAndAcceleratorIdIsACommandOfTheTable) {
    std::set<int> ids;
    for (const CommandInfo& c : CommandTable()) {
        // insert() reports false when the id is already in the set, which is how a duplicate is
        // found.
        EXPECT_TRUE(ids.insert(c.id).second) << "id listed twice: " << c.id;
        EXPECT_NE(c.name, nullptr);
    }
    for (auto rows : {MainMenuRows(), ViewContextMenuRows(), LayerContextMenuRows()})
        for (const MenuRow& r : rows) {
            // Only item rows name a command; the other kinds of row are skipped.
            if (r.kind == MenuRowKind::Item) {
                EXPECT_NE(FindCommand(r.id), nullptr) << r.text << " " << r.id;
            }
        }
    for (const AccelRow& a : AcceleratorRows()) EXPECT_NE(FindCommand(a.id), nullptr) << a.keys;
    // An id outside the table must give null, or the checks above would prove nothing.
    EXPECT_EQ(FindCommand(12345), nullptr);
    // The recent-file names count from 1, so an offset of 4 from the first gives the fifth.
    EXPECT_STREQ(FindCommand(ID_FILE_MRU_FILE1 + 4)->name, "ID_FILE_MRU_FILE5");
}

// Context menus are compared caption by caption, tab and shortcut included. None of these captions
// has a letter in parentheses, so they can be written without any '&'.
TEST(MenuTables, ContextMenusHoldTheirItemsInOrder) {
    struct Case {
        std::span<const MenuRow> rows;
        const char* title;
        std::vector<std::pair<const char*, int>> items;
    };
    // The same command may be worded differently from the main menu: zooming in reads "Ctrl++"
    // here and "Ctrl + +" there.
    const Case cases[] = {
        {ViewContextMenuRows(),
         "rbtn",
         {{"확대\tCtrl++", 1420},
          {"축소\tCtrl--", 1421},
          {"선택/명령 해제\tCtrl+D", 2058},
          {"복사\tCtrl+C", 57634},
          {"붙이기\tCtrl+V", 57637},
          {"실행취소\tCtrl+Z", 57643},
          {"실행반복\tCtrl+Y", 57644}}},
        {LayerContextMenuRows(),
         "레이어",
         {{"복사", 57634},
          {"붙이기", 57637},
          {"레이어 복제", 3500},
          {"레이어 삭제", 1553},
          {"레이어 추가", 1552},
          {"레이어 이름 변경", 3994},
          {"떡 이미지 만들기", 1500},
          {"레스터 만들기", 1545}}},
    };
    for (const Case& c : cases) {
        CommandRouter router;
        MenuBuilder builder(router);
        // Declared last, so it goes away before the builder and the router.
        QWidget parent;
        QMenu* menu = builder.BuildContextMenu(c.rows, &parent);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->property("quillPopupTitle").toString(), QString::fromUtf8(c.title));
        const QList<QAction*> actions = menu->actions();
        // QList sizes are signed and vector sizes are not, hence the casts here and in the loop.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(c.items.size()));
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(actions[static_cast<qsizetype>(i)]->text(), QString::fromUtf8(c.items[i].first));
            EXPECT_EQ(MenuBuilder::CommandId(actions[static_cast<qsizetype>(i)]), c.items[i].second);
        }
    }
}

// Checks the rows first and then the actions built from them. Copy and cut have two keys each, so
// 18 rows give 16 actions.
TEST(MenuTables, EighteenAcceleratorKeysNoneBoundTwice) {
    struct Key {
        QKeyCombination keys;
        int id;
    };
    // Compared by position, so the order of the rows matters too. Delete has no modifier and is
    // wrapped by hand; the others become a combination through the '|'. Zooming in is bound to the
    // '=' key although the menu shows a plus.
    const Key expected[] = {
        {Qt::CTRL | Qt::SHIFT | Qt::Key_E, ID_LAYER_EFFECT_REMOVE},
        {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
        {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
        {QKeyCombination(Qt::Key_Delete), ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
        {Qt::CTRL | Qt::Key_Y, ID_EDIT_REDO},
        {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
        {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
        {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
        {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
        {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_S, ID_FILE_SAVE_AS},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_L, ID_LAYER_EFFECT},
        {Qt::CTRL | Qt::Key_D, ID_SELECT_CLEAR},
        {Qt::CTRL | Qt::Key_1, ID_VIEW_ZOOM_ACTUAL},
        {Qt::CTRL | Qt::Key_Equal, ID_VIEW_ZOOM_IN},
        {Qt::CTRL | Qt::Key_Minus, ID_VIEW_ZOOM_OUT},
    };
    const auto rows = AcceleratorRows();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Portable text is read the same way in every language, so the test does not depend on the
        // locale of the machine.
        const QKeySequence seq =
            QKeySequence::fromString(QString::fromLatin1(rows[i].keys), QKeySequence::PortableText);
        EXPECT_EQ(seq, QKeySequence(expected[i].keys)) << rows[i].keys;
        EXPECT_EQ(rows[i].id, expected[i].id) << rows[i].keys;
    }
    // Built into actions: one per command, all its keys on it, no key on two actions.
    CommandRouter router;
    MenuBuilder builder(router);
    QWidget window;
    const QList<QAction*> actions = builder.BuildAccelerators(&window, rows);
    // 16 and not 18: Ctrl+Insert joins Ctrl+C on the copy action, and Ctrl+X joins Delete on the
    // cut action.
    EXPECT_EQ(actions.size(), 16);
    // Holds the keys met so far on all actions together, so a key repeated on one action or shared
    // by two is found alike.
    QSet<QString> seen;
    int keys = 0;
    for (QAction* a : actions)
        for (const QKeySequence& k : a->shortcuts()) {
            EXPECT_FALSE(seen.contains(k.toString())) << k.toString().toStdString();
            seen.insert(k.toString());
            ++keys;
        }
    // The total shows that no key was lost when rows were merged into shared actions.
    EXPECT_EQ(keys, 18);
}

// The '&' goes in front of a single letter standing alone in parentheses, with its case and any
// trailing blanks kept. "(1:1)" is no such letter and stays as it is. An '&' already in the text
// is doubled, because Qt would otherwise take it for a mnemonic mark.
TEST(MenuTables, MnemonicGoesBeforeTheLetterInParentheses) {
    const std::pair<const char*, const char*> cases[] = {
        {"파일(F)", "파일(&F)"},
        {"종료(x)", "종료(&x)"},
        {"자르기(t)", "자르기(&t)"},
        {"그리기", "그리기"},
        {"(1:1)보기 ", "(1:1)보기 "},
        {"인쇄(P)    ", "인쇄(&P)    "},
        {"A&B", "A&&B"},
        {"'Quillmere'에 관하여(A)...", "'Quillmere'에 관하여(&A)..."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MenuCaption(in), QString::fromUtf8(out)) << in;
}
