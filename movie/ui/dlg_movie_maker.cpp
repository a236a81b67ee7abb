/*
 * Runs a dialog that collects pictures with their symbols, turns them into an AVI file and
 * previews movies and still pictures. OnInitDialog builds the controls, makes the player and
 * connects the buttons, so it has to run before the dialog is shown. User actions change the model
 * m_list, and RefreshLists copies the model back into the three list widgets. The model and the
 * conversion answer through the MovieHost methods implemented here. Files are opened by LoadMedia,
 * which takes the path from the play-file edit, so handlers that choose a file fill that edit
 * first.
 */
#include "movie/ui/dlg_movie_maker.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <cstdint>

#include "engine/image_info.h"
#include "engine/plaxon.h"
#include "movie/model/slide_show.h"
#include "movie/ui/movie_preview.h"
#include "movie/ui/movie_resources.h"
#include "movie/ui/preview_player.h"
#include "platform/qt/text_rasterizer_qt.h"
#include "res/command_ids.h"
#include "shell/command_router.h"
#include "shell/dornapp.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

// The failure code the player's diagnostics carry.
constexpr std::uint32_t kFailCode = 0x80004005u;
constexpr int kDebugLineMax = 1023;

// Bound controls of the template, in dialog units (left, top, right, bottom).
constexpr ControlRow kTemplateRows[] = {
    {IDC_MOVIE_STATIC, ControlKind::Frame, 23, 0, 23 + 481, 0 + 30},
    {IDC_MOVIE_STATIC, ControlKind::Frame, 229, 121, 229 + 276, 121 + 178},
    {IDC_MOVIE_STATIC, ControlKind::Frame, 23, 32, 23 + 482, 32 + 67},
    {IDC_MOVIE_STATIC, ControlKind::Frame, 229, 103, 229 + 276, 103 + 18},
    {IDC_MOVIE_STATIC, ControlKind::Frame, 415, 162, 415 + 84, 162 + 68},
    {IDC_MOVIE_PLAY_FILE, ControlKind::Edit, 26, 125, 26 + 156, 125 + 14, "", "", dlg::kTabStop},
    {IDC_MOVIE_OUTPUT, ControlKind::Edit, 60, 44, 60 + 369, 44 + 14, "", "", dlg::kTabStop},
    {IDC_MOVIE_FRAME_SPEED, ControlKind::Slider, 41, 80, 41 + 83, 80 + 8, "", "", dlg::kTabStop},
    {IDC_MOVIE_TRANSITION_SPEED, ControlKind::Slider, 141, 79, 141 + 83, 79 + 8, "", "", dlg::kTabStop},
    {IDC_MOVIE_FRAME_SIZE, ControlKind::Combo, 412, 77, 412 + 86, 77 + 12, "", "", dlg::kTabStop},
    {IDC_MOVIE_CODEC, ControlKind::Combo, 271, 77, 271 + 88, 77 + 14, "", "", dlg::kTabStop},
};

// The template's list boxes and owner-drawn areas, in dialog units (x, y, width, height).
struct UnitRect {
    // w and h are sizes, while the ControlRow tables of this file give right and bottom edges.
    int id, x, y, w, h;
};
constexpr UnitRect kPreviewRect{IDC_MOVIE_PREVIEW, 27, 141, 186, 156};
constexpr UnitRect kZoomPadRect{IDC_MOVIE_STATUS, 414, 234, 84, 53};
// The order is that of SlideShowList::ListBox: paths 0, frames 1, transitions 2. The position here
// becomes the index in m_lists, which is passed on as the list box number, so reordering the rows
// would mix up the lists.
constexpr UnitRect kListRects[3] = {
    {IDC_MOVIE_IMAGE_LIST, 241, 165, 111, 123},
    {IDC_MOVIE_FRAME_LIST, 354, 165, 27, 123},
    {IDC_MOVIE_TRANSITION_LIST, 381, 165, 27, 123},
};

// Across and down need separate converters: a dialog unit is a quarter of the average character
// width in x but an eighth of the character height in y.
QRect PixelRect(const UnitRect& r) {
    return QRect(dlg::DialogUnitsToPixelsX(r.x), dlg::DialogUnitsToPixelsY(r.y),
                 dlg::DialogUnitsToPixelsX(r.w), dlg::DialogUnitsToPixelsY(r.h));
}

// The labels and buttons made at start-up, in pixels.
constexpr ControlRow kRunTimeRows[] = {
    {IDC_MOVIE_STATIC, ControlKind::Label, 350, 22, 390, 37, "도움말", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_HELP, ControlKind::ShadeButton, 390, 15, 430, 35, "", "도움말"},
    {IDC_MOVIE_CLOSE, ControlKind::ShadeButton, 650, 15, 720, 35, " 닫 기 "},
    {IDC_MOVIE_CODEC_DOWNLOAD, ControlKind::ShadeButton, 480, 15, 610, 35, "코덱 다운로드 및 설치"},
    {IDC_MOVIE_STATIC, ControlKind::Label, 10, 22, 180, 40, "[Movie 만들기]", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_STATIC, ControlKind::Label, 55, 72, 80, 90, "출력", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_MOVIE_STATIC, ControlKind::Label, 25, 108, 220, 124, "느림  프레임   빠름", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_STATIC, ControlKind::Label, 175, 108, 370, 124, "느림   전환    빠름", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_STATIC, ControlKind::Label, 533, 233, 703, 251, "프레임  연결             방향지정", "",
     dlg::kStyleNone, FontRole::FrameUi},
    {IDC_MOVIE_OUTPUT_BROWSE, ControlKind::ShadeButton, 645, 65, 695, 85, "...", "출력 파일명 지정"},
    {IDC_MOVIE_STATIC, ControlKind::Label, 40, 170, 120, 185, "무비플레이어", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_STATIC, ControlKind::Label, 350, 165, 500, 185, "준비", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_PLAY_BROWSE, ControlKind::ShadeButton, 275, 187, 325, 209, "...", "재생 파일 선택"},
    {IDC_MOVIE_PLAY, ControlKind::ShadeButton, 90, 460, 140, 480, "▶", "재생"},
    {IDC_MOVIE_PAUSE, ControlKind::ShadeButton, 145, 460, 195, 480, "||", "일시정지"},
    {IDC_MOVIE_STOP, ControlKind::ShadeButton, 200, 460, 250, 480, "■", "정지"},
    {IDC_MOVIE_WORK_FOLDER, ControlKind::Label, 50, 520, 400, 540, "", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_ADD_PICTURE, ControlKind::ShadeButton, 360, 195, 460, 215, "이미지 추가..."},
    {IDC_MOVIE_CLEAR_ALL, ControlKind::ShadeButton, 465, 195, 545, 215, "전체 비움"},
    {IDC_MOVIE_DELETE_LINE, ControlKind::ShadeButton, 550, 195, 630, 215, "한줄 지움"},
    {IDC_MOVIE_CONVERT, ControlKind::ShadeButton, 640, 195, 750, 215, "이미지쇼 변환"},
    {IDC_DIR_ZOOM, ControlKind::ShadeButton, 637, 255, 660, 275, "z"},
    {IDC_DIR_UP, ControlKind::ShadeButton, 672, 265, 695, 285, "↑"},
    {IDC_DIR_LEFT, ControlKind::ShadeButton, 647, 287, 670, 307, "←"},
    {IDC_DIR_HOLD, ControlKind::ShadeButton, 672, 287, 695, 307, "="},
    {IDC_DIR_RIGHT, ControlKind::ShadeButton, 697, 287, 720, 307, "→"},
    {IDC_DIR_DOWN, ControlKind::ShadeButton, 672, 309, 695, 329, "↓"},
    {IDC_MOVIE_STATIC, ControlKind::Label, 403, 115, 443, 133, "코덱", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_STATIC, ControlKind::Label, 556, 115, 626, 133, "프레임 크기", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_MOVIE_STATIC, ControlKind::Label, 270, 465, 770, 483,
     "[무비만들기] 외부에서 오픈 상태인 영상은 작업 불가함                 Quillmere Inc.", "",
     dlg::kStyleNone, FontRole::FrameUi},
};

// Face colours of the buttons.
struct FaceColour {
    int id, r, g, b;
};
constexpr FaceColour kFaceColours[] = {
    {IDC_MOVIE_HELP, 190, 210, 190},
    {IDC_MOVIE_CLOSE, 190, 210, 190},
    {IDC_MOVIE_CODEC_DOWNLOAD, 190, 210, 190},
    {IDC_MOVIE_OUTPUT_BROWSE, 220, 220, 230},
    {IDC_MOVIE_PLAY_BROWSE, 220, 220, 230},
    {IDC_MOVIE_PLAY, 245, 230, 220},
    {IDC_MOVIE_PAUSE, 245, 230, 220},
    {IDC_MOVIE_STOP, 245, 230, 220},
    {IDC_MOVIE_ADD_PICTURE, 190, 210, 190},
    {IDC_MOVIE_CLEAR_ALL, 220, 220, 230},
    {IDC_MOVIE_DELETE_LINE, 220, 220, 230},
    {IDC_MOVIE_CONVERT, 190, 210, 190},
    {IDC_DIR_ZOOM, 220, 240, 250},
    {IDC_DIR_UP, 220, 220, 230},
    {IDC_DIR_LEFT, 220, 220, 230},
    {IDC_DIR_HOLD, 220, 220, 230},
    {IDC_DIR_RIGHT, 220, 220, 230},
    {IDC_DIR_DOWN, 220, 220, 230},
};

// The direction and hold buttons: symbol and status text.
struct DirButton {
    int id;
    std::string_view symbol;
    const char* status;
};
constexpr DirButton kDirButtons[] = {
    {IDC_DIR_UP, slide_symbol::kUp, "위쪽으로"},         {IDC_DIR_LEFT, slide_symbol::kLeft, "왼쪽으로"},
    {IDC_DIR_HOLD, slide_symbol::kHold, "전환패닝없음"}, {IDC_DIR_RIGHT, slide_symbol::kRight, "오른쪽으로"},
    {IDC_DIR_DOWN, slide_symbol::kDown, "아래쪽으로"},
};

// BuildControls selects the first entry, so 320 by 240 is the start size. OnConvert passes the
// entry's text to FrameSizeFromText; the sign between the numbers is the character ⅹ, not the
// letter x, and an entry has to be spelled the way that function expects.
constexpr const char* kFrameSizes[] = {"320ⅹ240", "640ⅹ480", "800ⅹ600", "240ⅹ180"};
constexpr const char* kCodecName = "Xvid Mpeg-4";

// The file choosers' texts.
constexpr const char* kOpenTitle = "열기";
constexpr const char* kSaveAsTitle = "다른 이름으로 저장";
constexpr const char* kAllFiles = "모든 파일 (*.*)";
constexpr const char* kPictureFilter = "이미지파일(*.jpg,*.bmp)";
constexpr const char* kMediaFilter = "미디파일(*.avi, *.mpg,*.wmv,*.bmp)";

// The model and its texts use UTF-8. The length is passed because a string_view need not end in a
// zero byte.
QString U(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Files the engine reads are shown as still pictures rather than played.
bool IsStillPicture(const QString& path) {
    static const QStringList kSuffixes = {
        QStringLiteral("bmp"),  QStringLiteral("dib"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("pcx"), QStringLiteral("psd")};
    // Only the name is judged: "A.JPG" gives "jpg" and counts as a picture, while a picture
    // without a suffix goes to the player.
    return kSuffixes.contains(QFileInfo(path).suffix().toLower());
}

}  // namespace

// A start folder "C:/app" gives "C:/app/samples" if that is a folder; a plain file of that name
// does not count and leaves "C:/app".
QString MovieWorkFolder(const QString& startFolder) {
    const QString samples = QDir(startFolder).filePath(QStringLiteral("samples"));
    return QFileInfo(samples).isDir() ? samples : startFolder;
}

// Derives the name from a fixed picture name that need not exist, since only the path text is
// worked on: "C:/app/samples" gives "C:/app/samples/abs.avi".
QString DefaultMovieOutput(const QString& workFolder) {
    const QString picture = QDir(workFolder).filePath(QStringLiteral("abs.bmp"));
    // Only the file name's own extension is replaced; dots in folder names stay.
    const QFileInfo info(picture);
    const QString suffix = info.suffix();
    // No dot at all (-1) or a dot at position 0 means there is no base name in front of an
    // extension.
    if (info.fileName().indexOf(QLatin1Char('.')) < 1) return QString();
    if (suffix != QStringLiteral("bmp") && suffix != QStringLiteral("jpg") &&
        suffix != QStringLiteral("BMP") && suffix != QStringLiteral("JPG"))
        return QString();
    return picture.left(picture.size() - suffix.size()) + QStringLiteral("avi");
}

// Turns a typed or chosen name into the path to write: "show" becomes show.avi in the work folder,
// "show.mpg" becomes show.mpg.avi, and "show.AVI" keeps its suffix. An empty result stands for an
// empty or blank name.
QString MovieOutputPath(const QString& name, const QString& workFolder) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QString();
    QString path = QDir::isAbsolutePath(trimmed) ? trimmed : QDir(workFolder).filePath(trimmed);
    if (QFileInfo(path).suffix().compare(QStringLiteral("avi"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".avi");
    return path;
}

// The model gets the dialog as its host, so its messages, status texts and captions come back to
// the MovieHost methods below. The widgets are made later, in OnInitDialog.
CDlg_Movie_Maker::CDlg_Movie_Maker(UiServices& ui, Options options, QWidget* parent)
    : BitmapBackgroundDialog(IDD_MOVIE_MAKER, parent), m_ui(ui), m_options(std::move(options)), m_list(this) {
    setWindowTitle(QString());
    // The controls are placed at fixed positions with no layout, so the window must not be
    // resized.
    setFixedSize(kMovieMakerWidth, kMovieMakerHeight);
    // The template's face, 9 points.
    QFont face(ResolveFontFamily(u"굴림체"));
    face.setPointSize(9);
    setFont(face);
}

CDlg_Movie_Maker::~CDlg_Movie_Maker() {
    // The filter was set on the application, so it is taken off before the members it uses are
    // destroyed. ReleaseGraph can still clear the preview here, because child widgets are deleted
    // later, by the QWidget destructor.
    qApp->removeEventFilter(this);
    ReleaseGraph();
}

void CDlg_Movie_Maker::OnInitDialog() {
    // A second call would build and connect the controls twice.
    if (m_bInitialised) return;
    m_bInitialised = true;
    // 1. The tiled background.
    SetBackgroundMode(kTiled);
    SetBackgroundBitmap(MovieBackgroundBitmap());
    // 2. Controls, labels and buttons; the two combos.
    BuildControls();
    // 3. The work folder; the output edit starts disabled.
    Edit(IDC_MOVIE_OUTPUT)->setEnabled(false);
    m_workFolder = MovieWorkFolder(m_options.startFolder);
    if (auto* label = qobject_cast<QLabel*>(Control(IDC_MOVIE_WORK_FOLDER)))
        label->setText(
            QString::fromUtf8(movie_text::kWorkFolderLabel).arg(QDir::toNativeSeparators(m_workFolder)));
    // 4. The speeds.
    QSlider* frameSpeed = Slider(IDC_MOVIE_FRAME_SPEED);
    QSlider* transitionSpeed = Slider(IDC_MOVIE_TRANSITION_SPEED);
    {
        // setValue clamps to the current range, so each range is set before its value.
        const QSignalBlocker b1(frameSpeed), b2(transitionSpeed);
        frameSpeed->setRange(kFrameSpeedMin, kFrameSpeedMax);
        frameSpeed->setValue(kFrameSpeedStart);
        transitionSpeed->setRange(kTransitionSpeedMin, kTransitionSpeedMax);
        transitionSpeed->setValue(kTransitionSpeedStart);
    }
    // 5. The default output name.
    m_strOutput = DefaultMovieOutput(m_workFolder);
    {
        QLineEdit* output = Edit(IDC_MOVIE_OUTPUT);
        const QSignalBlocker b(output);
        output->setText(m_strOutput);
        // With no default name the edit stays disabled until OnChooseOutput sets one.
        output->setEnabled(!m_strOutput.isEmpty());
    }
    // 6. The player. Without one the dialog still lists, converts and shows pictures.
    CreateGraph();
    // 8. The zoom pad and the press recorder.
    ConnectControls();
    // The filter compares widgets with m_lists, so it may only be installed after BuildControls
    // has filled that array.
    qApp->installEventFilter(this);
}

void CDlg_Movie_Maker::BuildControls() {
    m_controls = dlg::BuildControls(this, kTemplateRows, m_options.fonts, dlg::Units::DialogUnits);
    // Both tables end up in m_controls. Several frames and labels share IDC_MOVIE_STATIC, so a
    // lookup by that id cannot tell them apart.
    m_controls.Append(dlg::BuildControls(this, kRunTimeRows, m_options.fonts));
    for (const FaceColour& c : kFaceColours) {
        QWidget* w = Control(c.id);
        if (!w) continue;
        QPalette pal = w->palette();
        pal.setColor(QPalette::Button, QColor(c.r, c.g, c.b));
        w->setPalette(pal);
    }
    if (QPushButton* help = Button(IDC_MOVIE_HELP)) help->setIcon(MovieHelpIcon());

    QComboBox* codec = Combo(IDC_MOVIE_CODEC);
    codec->setGeometry(440, 110, 100, dlg::kComboClosedHeight);
    codec->addItem(QString::fromUtf8(kCodecName));
    codec->setCurrentIndex(0);
    QComboBox* sizes = Combo(IDC_MOVIE_FRAME_SIZE);
    sizes->setGeometry(630, 110, 100, dlg::kComboClosedHeight);
    for (const char* s : kFrameSizes) sizes->addItem(QString::fromUtf8(s));
    sizes->setCurrentIndex(0);

    m_preview = new MoviePreviewWidget(this);
    m_preview->setGeometry(PixelRect(kPreviewRect));
    m_preview->setProperty("quillControlId", IDC_MOVIE_PREVIEW);
    m_controls.Add(IDC_MOVIE_PREVIEW, m_preview);
    // One widget serves as zoom pad and status line, which is why it carries the status id:
    // SetStatusText writes on the same area in which the zoom centre is clicked.
    m_zoomPad = new ZoomPadWidget(this);
    m_zoomPad->setGeometry(PixelRect(kZoomPadRect));
    m_zoomPad->setProperty("quillControlId", IDC_MOVIE_STATUS);
    m_controls.Add(IDC_MOVIE_STATUS, m_zoomPad);
    for (int i = 0; i < 3; ++i) {
        auto* list = new QListWidget(this);
        list->setGeometry(PixelRect(kListRects[i]));
        list->setFocusPolicy(Qt::StrongFocus);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setProperty("quillControlId", kListRects[i].id);
        m_controls.Add(kListRects[i].id, list);
        m_lists[i] = list;
    }
}

void CDlg_Movie_Maker::ConnectControls() {
    // An id can belong to more than one control, so the handler is connected to each of them that
    // is a push button.
    const auto click = [this](int id, auto fn) {
        for (QWidget* w : m_controls.controls(id))
            if (auto* b = qobject_cast<QPushButton*>(w)) connect(b, &QPushButton::clicked, this, fn);
    };
    click(IDC_MOVIE_CLOSE, [this] { OnClose(); });
    click(IDC_MOVIE_HELP, [this] {
        if (m_options.sendCommand) m_options.sendCommand(ID_HELP_WEBSITE);
    });
    click(IDC_MOVIE_CODEC_DOWNLOAD, [this] {
        if (m_options.sendCommand) m_options.sendCommand(ID_CODEC_PAGE);
    });
    click(IDC_MOVIE_OUTPUT_BROWSE, [this] { OnChooseOutput(); });
    click(IDC_MOVIE_PLAY_BROWSE, [this] { OnChoosePlayFile(); });
    click(IDC_MOVIE_PLAY, [this] { OnPlay(); });
    click(IDC_MOVIE_PAUSE, [this] { OnPause(); });
    click(IDC_MOVIE_STOP, [this] { OnStop(); });
    click(IDC_MOVIE_ADD_PICTURE, [this] { OnAddPicture(); });
    click(IDC_MOVIE_CLEAR_ALL, [this] { OnClearAll(); });
    click(IDC_MOVIE_DELETE_LINE, [this] { OnDeleteLine(); });
    click(IDC_MOVIE_CONVERT, [this] { OnConvert(); });
    click(IDC_DIR_ZOOM, [this] { OnZoomSymbol(); });
    // The id is captured by value, since the reference d ends with its pass of the loop.
    for (const DirButton& d : kDirButtons) click(d.id, [this, id = d.id] { OnDirSymbol(id); });
    // Rows set by code would also arrive here, which is why RefreshLists and OnListSelect block
    // the signals of the lists they set.
    for (int i = 0; i < 3; ++i)
        connect(m_lists[i], &QListWidget::currentRowChanged, this,
                [this, i](int row) { OnListSelect(i, row); });
    m_zoomPad->clicked = [this] { OnZoomPadClick(); };
    m_zoomPad->markAt = [this](int w, int h) -> std::optional<QPoint> {
        const std::optional<PointI> at = m_list.ZoomMark(w, h);
        if (!at) return std::nullopt;
        return QPoint(at->x, at->y);
    };
}

// Installed on the application, this sees events for objects outside the dialog too, and sees them
// before the receiver does. A press is therefore already in the model when the pad reports its
// click. The ancestor test drops other windows, and nothing is swallowed here: the result is left
// to the base class.
bool CDlg_Movie_Maker::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget))) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Every left press inside the dialog, wherever it lands, in screen coordinates.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint p = mouse->globalPosition().toPoint();
                m_list.SetLastPress(PointI{p.x(), p.y()});
            }
        } else if (event->type() == QEvent::FocusIn) {
            for (int i = 0; i < 3; ++i)
                if (widget == m_lists[i]) m_list.FocusList(i);
        }
    }
    return BitmapBackgroundDialog::eventFilter(watched, event);
}

QRegion CDlg_Movie_Maker::BackgroundExclusion() const {
    return m_preview ? QRegion(m_preview->geometry()) : QRegion();
}

// accept and reject both end here, so the player is released when the dialog closes. The
// destructor repeats the call for a dialog that was never closed this way.
void CDlg_Movie_Maker::done(int result) {
    ReleaseGraph();
    BitmapBackgroundDialog::done(result);
}

// ---- controls ----------------------------------------------------------------------------------------

QWidget* CDlg_Movie_Maker::Control(int id) const {
    return m_controls.control(id);
}
QPushButton* CDlg_Movie_Maker::Button(int id) const {
    return m_controls.get<QPushButton>(id);
}
QLineEdit* CDlg_Movie_Maker::Edit(int id) const {
    return m_controls.get<QLineEdit>(id);
}
QSlider* CDlg_Movie_Maker::Slider(int id) const {
    return m_controls.get<QSlider>(id);
}
QComboBox* CDlg_Movie_Maker::Combo(int id) const {
    return m_controls.get<QComboBox>(id);
}
QListWidget* CDlg_Movie_Maker::ListBox(int listBox) const {
    return listBox >= 0 && listBox < 3 ? m_lists[listBox] : nullptr;
}
QString CDlg_Movie_Maker::StatusText() const {
    return m_zoomPad ? m_zoomPad->StatusText() : QString();
}

// Rebuilds the widgets from the model, never the other way round. The signals are blocked because
// clear() can report row -1 as current, and OnListSelect would pass that to the model and lose the
// selection before it is restored.
void CDlg_Movie_Maker::RefreshLists() {
    const std::vector<std::string>* lines[3] = {&m_list.Paths(), &m_list.FrameSymbols(),
                                                &m_list.TransitionSymbols()};
    for (int i = 0; i < 3; ++i) {
        QListWidget* list = m_lists[i];
        const QSignalBlocker block(list);
        list->clear();
        for (const std::string& s : *lines[i]) list->addItem(U(s));
        list->setCurrentRow(m_list.Selected());
    }
    if (m_zoomPad) m_zoomPad->update();
}

// ---- MovieHost ---------------------------------------------------------------------------------------

int CDlg_Movie_Maker::MessageBox(std::string_view text, int buttons) {
    return m_ui.MessageBox(this, U(text), buttons);
}

void CDlg_Movie_Maker::SetStatusText(std::string_view text) {
    if (m_zoomPad) m_zoomPad->SetStatusText(U(text));
}

void CDlg_Movie_Maker::SetCaption(std::string_view text) {
    setWindowTitle(U(text));
}

void CDlg_Movie_Maker::ShowPreview(const Plaxon& picture) {
    if (!m_preview) return;
    m_preview->SetFrame(PlaxonToImage(picture));
    // The conversion holds the event loop: the picture must show now.
    m_preview->repaint();
}

void CDlg_Movie_Maker::RedrawZoomPad() {
    if (m_zoomPad) m_zoomPad->update();
}

// ---- lists and symbols -------------------------------------------------------------------------------

void CDlg_Movie_Maker::OnAddPicture() {
    FileChooserRequest request;
    request.title = QString::fromUtf8(kOpenTitle);
    request.filters = {{QString::fromUtf8(kPictureFilter), QStringLiteral("*.jpg;*.bmp")},
                       {QString::fromUtf8(kAllFiles), QStringLiteral("*.*")}};
    request.start = m_workFolder;
    const QString path = m_ui.ChooseFile(this, request);
    if (path.isEmpty()) return;
    // LoadMedia below reads the path from this edit, so it is filled first.
    Edit(IDC_MOVIE_PLAY_FILE)->setText(path);
    m_list.AddPicture(path.toStdString());
    RefreshLists();
    LoadMedia();
}

void CDlg_Movie_Maker::OnClearAll() {
    if (m_list.ClearAll()) RefreshLists();
}

void CDlg_Movie_Maker::OnDeleteLine() {
    m_list.DeleteLastLine();
    RefreshLists();
}

void CDlg_Movie_Maker::OnDirSymbol(int buttonId) {
    for (const DirButton& d : kDirButtons) {
        if (d.id != buttonId) continue;
        m_list.Set_DirSymbol(d.symbol, d.status);
        RefreshLists();
        return;
    }
}

void CDlg_Movie_Maker::OnZoomSymbol() {
    const bool frameTarget = m_list.CurListBox() == SlideShowList::kFrameList;
    m_list.ZoomSymbol();
    RefreshLists();
    // If the frame list was the target it gets the focus back, ready for a click on the pad.
    // Otherwise the request to click that list is showing, and the focus stays where it is.
    if (frameTarget) m_lists[SlideShowList::kFrameListBox]->setFocus(Qt::OtherFocusReason);
}

void CDlg_Movie_Maker::OnZoomPadClick() {
    m_lists[SlideShowList::kFrameListBox]->setFocus(Qt::OtherFocusReason);
    // The press was recorded in screen coordinates, so the pad's rectangle has to be too. Its
    // right and bottom edges lie one past the last pixel: a pad at x 600 that is 120 wide gives
    // 600 and 720.
    const QPoint topLeft = m_zoomPad->mapToGlobal(QPoint(0, 0));
    m_list.ZoomPadClick(
        RectI{topLeft.x(), topLeft.y(), topLeft.x() + m_zoomPad->width(), topLeft.y() + m_zoomPad->height()});
    m_zoomPad->update();
}

void CDlg_Movie_Maker::OnListSelect(int listBox, int row) {
    const int before = m_list.Selected();
    m_list.Select(row);
    for (int i = 0; i < 3; ++i) {
        if (i == listBox) continue;
        const QSignalBlocker block(m_lists[i]);
        m_lists[i]->setCurrentRow(m_list.Selected());
    }
    m_zoomPad->update();
    if (listBox == SlideShowList::kPathListBox && m_list.Selected() >= 0 && m_list.Selected() != before) {
        Edit(IDC_MOVIE_PLAY_FILE)->setText(U(m_list.Paths()[static_cast<std::size_t>(m_list.Selected())]));
        LoadMedia();
    }
}

void CDlg_Movie_Maker::OnConvert() {
    // The movie may be the file being played: let it go first.
    Edit(IDC_MOVIE_PLAY_FILE)->clear();
    // With the edit empty, this call is made for the ReleaseGraph inside LoadMedia. Rendering the
    // empty path then fails as expected, and the result is ignored.
    LoadMedia();
    if (m_list.Count() == 0) return;

    const QString output = MovieOutputPath(Edit(IDC_MOVIE_OUTPUT)->text(), m_workFolder);
    if (!output.isEmpty()) {
        const QSignalBlocker block(Edit(IDC_MOVIE_OUTPUT));
        Edit(IDC_MOVIE_OUTPUT)->setText(output);
    }
    m_strOutput = output;
    SlideShowSettings settings;
    FrameSizeFromText(Combo(IDC_MOVIE_FRAME_SIZE)->currentText().toStdString(), settings.width,
                      settings.height);
    settings.frameSpeed = Slider(IDC_MOVIE_FRAME_SPEED)->value();
    settings.transitionSpeed = Slider(IDC_MOVIE_TRANSITION_SPEED)->value();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs to its end in this call, with the dialog as host for previews and messages. Override
    // cursors form a stack, so the restore has to come before the early return below.
    const SlideShowResult result = ConvertSlideShow(m_list.Lines(), settings, output.toStdString(), this);
    QApplication::restoreOverrideCursor();
    if (!result.ok) return;
    Edit(IDC_MOVIE_PLAY_FILE)->setText(output);
    LoadMedia();
    // Loading wrote its own texts over the conversion's.
    SetStatusText(slide_text::kConverted);
}

// ---- the player --------------------------------------------------------------------------------------

void CDlg_Movie_Maker::DebugLog(const QString& line) {
    const QString text = line.left(kDebugLineMax);
    if (m_options.debugLog)
        m_options.debugLog(text);
    else
        qDebug().noquote() << text;
}

void CDlg_Movie_Maker::Beep() {
    if (m_options.beep)
        m_options.beep();
    else
        QApplication::beep();
}

// m_bPlayerMade is set before the attempt, so a missing player is logged once and not tried again;
// later calls just tell whether there is one. The signals are connected in the same pass, which
// keeps a later load from connecting them twice.
bool CDlg_Movie_Maker::CreateGraph() {
    if (!m_bPlayerMade) {
        m_bPlayerMade = true;
        if (m_options.makePlayer) m_player = m_options.makePlayer();
        if (!m_player) {
            DebugLog(QStringLiteral("미디어 플레이어 초기화 실패!  hr=0x%1\r\n").arg(kFailCode, 0, 16));
            return false;
        }
        connect(m_player.get(), &PreviewPlayer::frameReady, this, [this](const QImage& frame) {
            // A frame still on its way from the player must not cover a still picture.
            if (!m_bStill && m_preview) m_preview->SetFrame(frame);
        });
        connect(m_player.get(), &PreviewPlayer::endOfMedia, this, [this] { OnEndOfMedia(); });
    }
    return m_player != nullptr;
}

// Puts playback back to stopped and empties the preview but keeps the player object, which the
// next LoadMedia uses again. It runs on each load, on closing and in the destructor, so it copes
// with a missing player or preview.
void CDlg_Movie_Maker::ReleaseGraph() {
    if (m_player) m_player->Release();
    m_nPlayState = kStopped;
    m_bStill = false;
    m_bAudioOnly = false;
    if (m_preview) m_preview->Clear();
}

bool CDlg_Movie_Maker::RenderFile(const QString& path) {
    SetStatusText(movie_text::kLoading);
    const auto failed = [this, &path] {
        DebugLog(QStringLiteral("*** Failed(%1) in RenderFile(%2)!\r\n")
                     .arg(kFailCode, 8, 16, QLatin1Char('0'))
                     .arg(path));
        return false;
    };
    if (path.isEmpty()) return failed();
    // Comes before the player test, so still pictures can be shown even when no player could be
    // made.
    if (IsStillPicture(path)) {
        // The player shows nothing for a still picture: the engine reads it.
        Plaxon picture;
        // LoadFile takes a narrow string, so the path goes over in the file system's 8-bit
        // encoding.
        const QByteArray local = QFile::encodeName(path);
        if (!picture.LoadFile(local.constData(), kFormatDetect) || !picture.HasImage()) return failed();
        const QImage image = PlaxonToImage(picture);
        if (image.isNull()) return failed();
        // From here on frames from the player are dropped, and OnStop and OnEndOfMedia do not
        // touch the player.
        m_bStill = true;
        m_preview->SetFrame(image);
        SetStatusText(movie_text::kReady);
        return true;
    }
    if (!m_player) return failed();
    QString error;
    if (!m_player->Render(path, &error)) {
        if (!error.isEmpty()) DebugLog(error);
        return failed();
    }
    m_bAudioOnly = !m_player->HasVideo();
    SetStatusText(movie_text::kReady);
    return true;
}

// Replaces what is loaded by the file named in the play-file edit. ReleaseGraph resets m_bStill
// and m_nPlayState first, so a caller that starts playback has to set its state afterwards. The
// result tells whether the file could be opened; a failure to show the first frame is only logged.
bool CDlg_Movie_Maker::LoadMedia() {
    const QString path = Edit(IDC_MOVIE_PLAY_FILE)->text();
    ReleaseGraph();
    CreateGraph();
    if (!RenderFile(path)) {
        Beep();
        return false;
    }
    // The first frame shows without playing.
    if (!m_bStill && !m_player->StopWhenReady())
        DebugLog(QStringLiteral("Failed in StopWhenReady!  hr=0x%1\r\n").arg(kFailCode, 0, 16));
    return true;
}

// Locks the file name and its browse button during playback. OnPause leaves the lock on; OnStop
// and OnEndOfMedia lift it.
void CDlg_Movie_Maker::SetPlayControlsEnabled(bool on) {
    Edit(IDC_MOVIE_PLAY_FILE)->setEnabled(on);
    Button(IDC_MOVIE_PLAY_BROWSE)->setEnabled(on);
}

// A paused movie resumes where it is. In the other states the file is loaded afresh from the edit,
// so pressing play during playback starts again from the beginning.
void CDlg_Movie_Maker::OnPlay() {
    m_preview->show();
    if (m_nPlayState == kPaused) {
        if (m_player && m_player->Run()) m_nPlayState = kRunning;
        SetStatusText(movie_text::kRunning);
        return;
    }
    if (!LoadMedia()) {
        MessageBox(movie_text::kBadPlayFile, kMbOk);
        return;
    }
    SetPlayControlsEnabled(false);
    if (m_bStill) {
        // A still picture has nothing to play: it ends at once and stays shown.
        m_nPlayState = kRunning;
        SetStatusText(movie_text::kRunning);
        // Needs the running state set above, because OnEndOfMedia returns at once when stopped.
        OnEndOfMedia();
        return;
    }
    // RenderFile succeeds without a player only for a still picture, which has returned above, so
    // m_player is set here.
    if (!m_player->Run())
        DebugLog(QStringLiteral("\r\n (%1)  Run() 오류\r\n").arg(kFailCode, 8, 16, QLatin1Char('0')));
    else
        m_nPlayState = kRunning;
    SetStatusText(movie_text::kRunning);
}

void CDlg_Movie_Maker::OnPause() {
    // The state becomes paused only when the player agrees, because OnPlay takes that state as
    // leave to resume without loading the file.
    if (m_nPlayState == kRunning && m_player) {
        if (!m_player->Pause())
            DebugLog(
                QStringLiteral("\r\n*** Failed(%1) in Pause()!\r\n").arg(kFailCode, 8, 16, QLatin1Char('0')));
        else
            m_nPlayState = kPaused;
    }
    SetStatusText(movie_text::kPaused);
}

// The state becomes stopped and the controls are unlocked whether or not the player succeeds.
// After the seek, StopWhenReady brings the first frame back to the preview; a still picture has
// nothing to rewind and stays.
void CDlg_Movie_Maker::OnStop() {
    if (m_player && m_nPlayState != kStopped && !m_bStill) {
        if (!m_player->Stop())
            DebugLog(
                QStringLiteral("\r\n*** Failed(%1) in Stop()!\r\n").arg(kFailCode, 8, 16, QLatin1Char('0')));
    }
    m_nPlayState = kStopped;
    SetPlayControlsEnabled(true);
    if (m_player && !m_bStill) {
        if (!m_player->SeekToStart())
            DebugLog(
                QStringLiteral("Failed to seek to beginning of media!  hr=0x%1\r\n").arg(kFailCode, 0, 16));
        if (!m_player->StopWhenReady())
            DebugLog(QStringLiteral("Failed in StopWhenReady!  hr=0x%1\r\n").arg(kFailCode, 0, 16));
    }
    SetStatusText(movie_text::kStopped);
}

// Reached from the player's endOfMedia signal, and directly from OnPlay for a still picture. The
// stopped test gives a signal that arrives after the stop button no effect. No seek follows, so
// the picture is not rewound.
void CDlg_Movie_Maker::OnEndOfMedia() {
    // As the stop button, except that the last frame stays shown.
    if (m_nPlayState == kStopped) return;
    if (m_player && !m_bStill) m_player->Stop();
    m_nPlayState = kStopped;
    SetPlayControlsEnabled(true);
    SetStatusText(movie_text::kStopped);
}

void CDlg_Movie_Maker::AppendPlayFileToList(const QString& path) {
    m_list.AddPicture(path.toStdString());
    RefreshLists();
}

void CDlg_Movie_Maker::OnChoosePlayFile() {
    FileChooserRequest request;
    request.title = QString::fromUtf8(kOpenTitle);
    request.filters = {{QString::fromUtf8(kMediaFilter), QStringLiteral("*.avi;*.mpg;*.wmv;*.bmp")},
                       {QString::fromUtf8(kAllFiles), QStringLiteral("*.*")}};
    request.start = m_workFolder;
    const QString path = m_ui.ChooseFile(this, request);
    if (path.isEmpty()) return;
    Edit(IDC_MOVIE_PLAY_FILE)->setText(path);
    // A file opened for playing also becomes a line of the picture list, with the default symbols.
    AppendPlayFileToList(path);
    LoadMedia();
}

// ---- the rest ----------------------------------------------------------------------------------------

void CDlg_Movie_Maker::OnChooseOutput() {
    FileChooserRequest request;
    request.save = true;
    request.title = QString::fromUtf8(kSaveAsTitle);
    request.filters = {{QString::fromUtf8(kSaveAsTitle) + QStringLiteral("(*.avi)"), QStringLiteral("*.avi")},
                       {QString::fromUtf8(kAllFiles), QStringLiteral("*.*")}};
    const QString current = MovieOutputPath(Edit(IDC_MOVIE_OUTPUT)->text(), m_workFolder);
    // With a usable name the chooser starts at that file, otherwise in the work folder.
    request.start = current.isEmpty() ? m_workFolder : current;
    const QString chosen = m_ui.ChooseFile(this, request);
    if (chosen.isEmpty()) return;
    // Adds .avi when the chosen name lacks it, by the same rule OnConvert uses, so the name shown
    // is the name written.
    m_strOutput = MovieOutputPath(chosen, m_workFolder);
    QLineEdit* output = Edit(IDC_MOVIE_OUTPUT);
    const QSignalBlocker block(output);
    output->setText(m_strOutput);
    output->setEnabled(true);
}

void CDlg_Movie_Maker::OnClose() {
    m_strOutput = Edit(IDC_MOVIE_OUTPUT)->text();
    accept();
}

// Builds the dialog on the stack and returns after it was closed. The controls must exist before
// RunModal shows it, hence the OnInitDialog call in between. The fonts are pointers into the
// frame, which is also the dialog's parent and has to outlive it.
void RunMovieMaker(CMainFrame& frame) {
    CDlg_Movie_Maker::Options options;
    options.startFolder = frame.m_szStartDir;
    options.fonts = dlg::DialogFonts{&frame.m_fontUI, &frame.m_fontUI2, &frame.m_fontMid};
    options.sendCommand = [](int id) {
        // The application is looked up at each command, and without one the command is dropped.
        if (CDornApp* app = CDornApp::Instance()) app->Router().Execute(id);
    };
    options.makePlayer = [] { return CreateMediaPlayer(); };
    CDlg_Movie_Maker dialog(frame.Ui(), std::move(options), &frame);
    dialog.OnInitDialog();
    frame.Ui().RunModal(dialog);
}
