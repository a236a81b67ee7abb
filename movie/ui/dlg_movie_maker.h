// The movie maker: a list of pictures with their frame and transition symbols, the zoom pad, the
// conversion into an AVI slide show and a player for the movie, a listed picture or any media file.
#pragma once
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "movie/model/movie_host.h"
#include "movie/model/slide_show_list.h"
#include "movie/ui/bitmap_background_dialog.h"
#include "panels/dialog_builder.h"

class CMainFrame;
class MoviePreviewWidget;
class PreviewPlayer;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class UiServices;
class ZoomPadWidget;

// The dialog's layout and control ids.
inline constexpr int IDD_MOVIE_MAKER = 4111;
inline constexpr int IDC_MOVIE_PREVIEW = 4102;
inline constexpr int IDC_MOVIE_PLAY_FILE = 4103;
inline constexpr int IDC_MOVIE_OUTPUT = 4104;
inline constexpr int IDC_MOVIE_STATUS = 4105;  // the zoom pad
inline constexpr int IDC_MOVIE_CODEC = 4107;
inline constexpr int IDC_MOVIE_FRAME_SPEED = 1245;
inline constexpr int IDC_MOVIE_TRANSITION_SPEED = 1252;
inline constexpr int IDC_MOVIE_IMAGE_LIST = 2025;
inline constexpr int IDC_MOVIE_FRAME_LIST = 1155;
inline constexpr int IDC_MOVIE_TRANSITION_LIST = 1156;
inline constexpr int IDC_MOVIE_FRAME_SIZE = 1209;
inline constexpr int IDC_MOVIE_CLOSE = 5365;
inline constexpr int IDC_MOVIE_CODEC_DOWNLOAD = 5395;
inline constexpr int IDC_MOVIE_OUTPUT_BROWSE = 5371;
inline constexpr int IDC_MOVIE_PLAY_BROWSE = 5370;
inline constexpr int IDC_MOVIE_PLAY = 5367;
inline constexpr int IDC_MOVIE_PAUSE = 5368;
inline constexpr int IDC_MOVIE_STOP = 5369;
inline constexpr int IDC_MOVIE_ADD_PICTURE = 5396;
inline constexpr int IDC_MOVIE_CLEAR_ALL = 5373;
inline constexpr int IDC_MOVIE_DELETE_LINE = 5394;
inline constexpr int IDC_MOVIE_CONVERT = 5372;
inline constexpr int IDC_DIR_ZOOM = 5282;
inline constexpr int IDC_DIR_UP = 5274;
inline constexpr int IDC_DIR_LEFT = 5276;
inline constexpr int IDC_DIR_HOLD = 5277;
inline constexpr int IDC_DIR_RIGHT = 5278;
inline constexpr int IDC_DIR_DOWN = 5280;
inline constexpr int IDC_MOVIE_HELP = 2074;  // sends the help web-site command
inline constexpr int IDC_MOVIE_STATIC = 5000;
inline constexpr int IDC_MOVIE_WORK_FOLDER = 0;  // the work-folder label has no id of its own

inline constexpr int kMovieMakerWidth = 800;
inline constexpr int kMovieMakerHeight = 560;

namespace movie_text {
inline constexpr const char* kBadPlayFile = "비디오파일명이 올바르지 않습니다.";
inline constexpr const char* kLoading = "로딩...";
inline constexpr const char* kReady = "준비";
inline constexpr const char* kRunning = "실행";
inline constexpr const char* kPaused = "일시정지";
inline constexpr const char* kStopped = "정지됨";
inline constexpr const char* kWorkFolderLabel = "파일작업폴더 : %1";
}  // namespace movie_text

// The work folder: "samples" inside the start folder when that folder exists, else the start folder.
QString MovieWorkFolder(const QString& startFolder);
// The default output name, "abs.avi" in the work folder.
QString DefaultMovieOutput(const QString& workFolder);
// The movie file an output name stands for: a relative name is taken in the work folder, and a name
// that does not end in ".avi" gets ".avi" appended, so no picture is ever overwritten by a movie.
QString MovieOutputPath(const QString& name, const QString& workFolder);

class CDlg_Movie_Maker : public BitmapBackgroundDialog, public MovieHost {
    Q_OBJECT
  public:
    enum PlayState : int { kStopped = 0, kPaused = 1, kRunning = 2 };

    struct Options {
        QString startFolder;
        dlg::DialogFonts fonts;
        // Sends an application command (the help and codec pages).
        std::function<void(int id)> sendCommand;
        // Makes the player; a null result (or no factory) leaves the dialog without one.
        std::function<std::unique_ptr<PreviewPlayer>()> makePlayer;
        // Where the player's diagnostic lines go; unset, they go to the program's log.
        std::function<void(const QString&)> debugLog;
        // The failure beep; unset, the system's.
        std::function<void()> beep;
    };

    CDlg_Movie_Maker(UiServices& ui, Options options, QWidget* parent = nullptr);
    ~CDlg_Movie_Maker() override;

    // Builds the controls and sets them up; called once before the dialog is shown.
    void OnInitDialog();

    // ---- the lists and symbols -------------------------------------------------------------------
    void OnAddPicture();
    void OnClearAll();
    void OnDeleteLine();
    void OnDirSymbol(int buttonId);
    void OnZoomSymbol();
    void OnZoomPadClick();
    void OnListSelect(int listBox, int row);
    void OnConvert();
    // ---- the player --------------------------------------------------------------------------------
    bool LoadMedia();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnChoosePlayFile();
    void OnEndOfMedia();
    // ---- the rest ----------------------------------------------------------------------------------
    void OnChooseOutput();
    void OnClose();

    // MovieHost
    int MessageBox(std::string_view text, int buttons = kMbOk) override;
    void SetStatusText(std::string_view text) override;
    void SetCaption(std::string_view text) override;
    void ShowPreview(const Plaxon& picture) override;
    void RedrawZoomPad() override;

    SlideShowList& List() { return m_list; }
    const QString& WorkFolder() const { return m_workFolder; }
    int PlayState() const { return m_nPlayState; }
    bool AudioOnly() const { return m_bAudioOnly; }
    PreviewPlayer* Player() const { return m_player.get(); }
    QWidget* Control(int id) const;
    QPushButton* Button(int id) const;
    QLineEdit* Edit(int id) const;
    QSlider* Slider(int id) const;
    QComboBox* Combo(int id) const;
    QListWidget* ListBox(int listBox) const;
    MoviePreviewWidget* Preview() const { return m_preview; }
    ZoomPadWidget* ZoomPad() const { return m_zoomPad; }
    QString StatusText() const;

  protected:
    QRegion BackgroundExclusion() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    void BuildControls();
    void ConnectControls();
    void RefreshLists();
    void ReleaseGraph();
    bool CreateGraph();
    bool RenderFile(const QString& path);
    void SetPlayControlsEnabled(bool on);
    void DebugLog(const QString& line);
    void Beep();
    void AppendPlayFileToList(const QString& path);

    UiServices& m_ui;
    Options m_options;
    SlideShowList m_list;
    dlg::ControlSet m_controls;
    QListWidget* m_lists[3] = {nullptr, nullptr, nullptr};
    MoviePreviewWidget* m_preview = nullptr;
    ZoomPadWidget* m_zoomPad = nullptr;
    std::unique_ptr<PreviewPlayer> m_player;
    bool m_bPlayerMade = false;
    int m_nPlayState = kStopped;
    bool m_bAudioOnly = false;
    bool m_bStill = false;  // the play file is a picture shown by the engine, not the player
    QString m_workFolder;
    QString m_strOutput;
    bool m_bInitialised = false;
};

// Runs the movie maker modally over the main frame.
void RunMovieMaker(CMainFrame& frame);
