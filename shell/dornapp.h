// The application object: start-up in its fixed order, the application commands, and shutdown.
#pragma once
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/core/instance_temp.h"
#include "platform/qt/app_paths.h"
#include "shell/command_router.h"
#include "shell/recent_files.h"

class CDocTemplate;
class CDornDoc;
class CMainFrame;
class HttpFetch;
class UiServices;

class CDornApp : public QObject, public CommandTarget {
    Q_OBJECT
  public:
    CDornApp(UiServices& ui, AppPaths paths);
    ~CDornApp() override;

    // The whole start-up; false ends the program before its loop runs. `arguments` are the
    // command-line arguments after the program name (the Qt options already taken out).
    bool InitInstance(const QStringList& arguments);
    int ExitInstance();

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CDocTemplate* DocTemplate() const { return m_pDocTemplate.get(); }
    CommandRouter& Router() { return m_router; }
    RecentFileList& RecentFiles() { return *m_pRecentFiles; }
    InstanceFolder& TempFolder() { return m_tempFolder; }
    UiServices& Ui() const { return m_ui; }
    const AppPaths& Paths() const { return m_paths; }

    // Opens the file as a document in a new window; null when it cannot be opened.
    CDornDoc* OpenDocumentFile(const QString& path);

    // ---- hooks for the dialogs later parts bring; each does nothing while unset -------------------
    // The new-image dialog: fills the main frame's new-image request; false on Cancel.
    std::function<bool(CMainFrame&)> m_newImageDialog;
    // The Open dialog (OpenImageFiles): true when it ran. Unset, a plain file chooser is used.
    std::function<void(CMainFrame&)> m_openDialog;
    // The movie maker.
    std::function<void(CMainFrame&)> m_movieMaker;
    // The splash's display time in milliseconds.
    int m_nSplashMs = 700;
    // The update check's web root (empty: no check) and the maker's site.
    QString m_strWebRoot;
    // The update check's HTTP fetch (not owned); null uses the network's own.
    HttpFetch* m_pUpdateFetch = nullptr;

    // The counter of pictures made without a file is FrameValues::m_nImageCounter, beside the other
    // values the document reads.

    static CDornApp* Instance();

  private:
    void BindCommands();
    void OnFileNew();
    void OnFileOpen();
    void OnAppAbout();
    void OnAppExit();
    void OnColorDialog(bool foreground);
    void OnColorSwap();
    void OnBrushSize();
    void OnWindowCloseAll();
    void OnFilePrintSetup();
    void OnOpenRecentFile(int id);
    std::vector<CommandTarget*> RoutingChain();
    void SetUpTempFolder();
    // The document's save dialog and path bookkeeping go through this program's windows.
    void InstallFileHooks();

    UiServices& m_ui;
    AppPaths m_paths;
    CommandRouter m_router;
    std::unique_ptr<RecentFileList> m_pRecentFiles;
    std::unique_ptr<CDocTemplate> m_pDocTemplate;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    InstanceFolder m_tempFolder;
};

// The Open dialog at start and for 57601; a named function so the start-up can call it directly.
void OpenImageFiles(CMainFrame& frame);
