#include "shell/dornapp.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "movie/ui/dlg_movie_maker.h"
#include "panels/dlg_anchor_line.h"
#include "panels/dlg_gradient_bucket.h"
#include "panels/dlg_layer_dialogs.h"
#include "panels/dlg_new_image.h"
#include "panels/dlg_preview.h"
#include "panels/dlg_text_input.h"
#include "panels/layer_history_panel.h"
#include "panels/quick_edit_panel.h"
#include "res/command_ids.h"
#include "shell/childfrm.h"
#include "shell/doc_commands.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/file_dialogs.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/splash_dlg.h"
#include "shell/tool_bar.h"
#include "shell/ui_services.h"
#include "shell/update_check.h"
#include "shell/version.h"

#ifndef QUILL_UPDATE_WEB_ROOT
#define QUILL_UPDATE_WEB_ROOT ""
#endif

namespace {

CDornApp* g_app = nullptr;

// A path given in double quotes is accepted.
QString Unquoted(QString s) {
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    return s;
}

}  // namespace

CDornApp* CDornApp::Instance() {
    return g_app;
}

void OpenImageFiles(CMainFrame& frame) {
    CDornApp* app = CDornApp::Instance();
    if (!app) return;
    if (app->m_openDialog) {
        app->m_openDialog(frame);
        return;
    }
    const QString start = frame.m_strSamplesDir.isEmpty() ? frame.m_szStartDir : frame.m_strSamplesDir;
    for (const QString& path : frame.Ui().ChooseOpenFiles(&frame, start)) app->OpenDocumentFile(path);
}

CDornApp::CDornApp(UiServices& ui, AppPaths paths) : m_ui(ui), m_paths(std::move(paths)) {
    g_app = this;
    m_strWebRoot = QString::fromUtf8(QUILL_UPDATE_WEB_ROOT);
    m_router.SetChain([this] { return RoutingChain(); });
    m_router.SetAfterCommand([this] {
        if (!m_pMainFrame) return;
        m_pMainFrame->UpdateCommandStates();
        // A command may have opened, resized, undone or closed something the panel and status describe.
        m_pMainFrame->ShowActiveDocumentState();
    });
    BindCommands();
    // The picture Open dialog with its preview trigger.
    m_openDialog = OpenImageFilesWithDialog;
    m_movieMaker = RunMovieMaker;
    m_newImageDialog = RunNewImageDialog;
    // The Open dialog previews native and PSD files; opening still reads them afresh.
    SetFilePreviewHook([](QFileDialog&, const QString& path, PreviewKind kind) {
        if (kind != PreviewKind::None) RunFilePreview(path, kind == PreviewKind::Native);
    });
}

CDornApp::~CDornApp() {
    SetFilePreviewHook(nullptr);
    m_pMainFrame.reset();
    m_pDocTemplate.reset();
    if (g_app == this) g_app = nullptr;
}

std::vector<CommandTarget*> CDornApp::RoutingChain() {
    std::vector<CommandTarget*> chain;
    CMainFrame* frame = m_pMainFrame.get();
    if (frame) {
        CDornView* view = frame->GetActiveImageView();
        chain.push_back(view);
        if (view && view->GetDocument() && m_pDocTemplate)
            chain.push_back(m_pDocTemplate->CommandsOf(view->GetDocument()));
        chain.push_back(frame);
    }
    chain.push_back(this);
    return chain;
}

bool CDornApp::InitInstance(const QStringList& arguments) {
    // 1. The update check (it may end the program before any window exists).
    int version = kVersionCode;
    if (!CheckForUpdateAtStartup(UpdateCheckContext{m_ui, m_paths.configDir, m_strWebRoot, m_pUpdateFetch},
                                 version))
        return false;
    // 2.-4. The registry stand-in and the recent-file list of nine.
    m_pRecentFiles = std::make_unique<RecentFileList>(m_paths.configDir + QStringLiteral("/Quillmere.conf"),
                                                      kRecentFileCount);
    m_pRecentFiles->Load();
    // 5. The one document template.
    m_pDocTemplate = std::make_unique<CDocTemplate>(IDR_MAINFRAME);
    // 6.-7. The main frame with its settings, menus and accelerators.
    m_pMainFrame = std::make_unique<CMainFrame>(m_ui, m_paths, *m_pDocTemplate, m_router);
    if (!m_pMainFrame->OnCreate()) return false;
    CMainFrame& frame = *m_pMainFrame;
    InstallFileHooks();
    InstallTextDialogs(frame);
    // 8. Shown while the check ran (replaced below).
    frame.SetFrameTitle(QString::fromUtf8("[인터넷] 연결하여 업데이트 여부 확인..."));
    // 9. The command line: the files to open, without the options Qt took.
    QStringList files;
    for (const QString& arg : arguments) {
        const QString a = Unquoted(arg);
        if (!a.isEmpty() && !a.startsWith(QLatin1Char('-'))) files.push_back(a);
    }
    // 10. Maximised, accepting dropped files.
    frame.showMaximized();
    // 11.-12. The private temporary folder; leftovers of instances no longer running go.
    SetUpTempFolder();
    // 13. The files named on the command line.
    for (const QString& f : files) OpenDocumentFile(f);
    // 14. The splash.
    {
        CDlg_Splash splash(&frame);
        splash.m_nDisplayMs = m_nSplashMs;
        m_ui.RunModal(splash);
    }
    // 15. The version code.
    frame.m_nVersion = version;
    // 16.-17. The layers panel, made hidden at the frame's right edge under the menus, and the quick-edit
    // panel, made hidden under the tool bar.
    CLayerHistoryPanel::CreateAtStartup(frame);
    CQuickEditPanel::CreateAtStartup(frame);
    // 19. The title.
    frame.SetFrameTitle(QStringLiteral("Quillmere 3.7"));
    // 20. The path and gradient strips, made hidden; the colour-range strip waits for its first use.
    CDlg_AnchorLine::CreateAtStartup(frame);
    CDlg_GradientBucket::CreateAtStartup(frame);
    // 21. The Open dialog when nothing was named and the option asks for it.
    if (files.isEmpty() && frame.m_bShowOpenAtStart) m_router.Execute(ID_FILE_OPEN);
    frame.UpdateCommandStates();
    return true;
}

void CDornApp::SetUpTempFolder() {
    const std::string base = QFile::encodeName(m_paths.tmpBase).toStdString();
    InstanceFolder::RemoveStale(base);
    if (m_tempFolder.Create(base)) {
        // The history writes its files there.
        SetInstanceTempFolder(m_tempFolder.Path());
        m_pMainFrame->SetInstanceTempDir(QFile::decodeName(m_tempFolder.Path().c_str()));
    } else {
        qWarning("quillmere: no temporary folder: %s", m_tempFolder.Error().c_str());
    }
}

void CDornApp::InstallFileHooks() {
    CDornDoc::FileServices& hooks = CDornDoc::FileHooks();
    hooks.askSaveImagePath = [this](CDornDoc::SaveDialogRequest& request) {
        if (!m_pMainFrame) return false;
        const QString chosen =
            m_ui.ChooseSaveFile(m_pMainFrame.get(), QString::fromStdU16String(request.name));
        if (chosen.isEmpty()) return false;
        request.name = chosen.toStdU16String();
        const int dot = static_cast<int>(chosen.lastIndexOf(QLatin1Char('.')));
        if (dot > chosen.lastIndexOf(QLatin1Char('/')) && dot >= 0) {
            const int type = CDornDoc::FileTypeFromExtension(chosen.mid(dot + 1).toStdU16String());
            if (type >= 0) request.chosenType = type;
        }
        return true;
    };
    // Cut-to-new and window duplicate make their picture through the template, from the new-image values.
    CDornDoc::ClipboardHooks().openNewDocument = [this]() -> CDornDoc* {
        return m_pDocTemplate ? m_pDocTemplate->OpenNewDocument() : nullptr;
    };
    // The rename command's name dialog; the edit starts empty.
    CDornDoc::ClipboardHooks().askLayerName = [this](std::u16string& name) {
        if (!m_pMainFrame) return false;
        CDlg_Change_LayerName dlg(m_pMainFrame.get(), m_pMainFrame.get());
        dlg.OnInitDialog();
        if (m_ui.RunModal(dlg) != QDialog::Accepted) return false;
        name = dlg.m_strName.toStdU16String();
        return true;
    };
    hooks.pathChanged = [this](CDornDoc& doc, const std::u16string& path) {
        if (m_pDocTemplate) m_pDocTemplate->PathChanged(&doc);
        if (m_pRecentFiles && !path.empty()) {
            m_pRecentFiles->Add(QString::fromStdU16String(path));
            m_pRecentFiles->Save();
        }
    };
}

int CDornApp::ExitInstance() {
    // The hooks reach this object: they go before it does.
    CDornDoc::FileHooks().askSaveImagePath = nullptr;
    CDornDoc::FileHooks().pathChanged = nullptr;
    CDornDoc::ClipboardHooks().openNewDocument = nullptr;
    CDornDoc::ClipboardHooks().askLayerName = nullptr;
    RemoveTextDialogs();
    if (m_pRecentFiles) m_pRecentFiles->Save();
    m_pMainFrame.reset();
    m_pDocTemplate.reset();
    SetInstanceTempFolder(std::string());
    return 0;
}

CDornDoc* CDornApp::OpenDocumentFile(const QString& path) {
    if (!m_pDocTemplate || !m_pMainFrame) return nullptr;
    return m_pDocTemplate->OpenDocumentFile(path);
}

// ---- commands --------------------------------------------------------------------------------------

void CDornApp::BindCommands() {
    CommandMap& m = m_commandMap;
    m.On(ID_FILE_NEW, [this] { OnFileNew(); });
    m.On(ID_FILE_OPEN, [this] { OnFileOpen(); });
    m.On(ID_APP_ABOUT, [this] { OnAppAbout(); });
    m.On(ID_APP_EXIT, [this] { OnAppExit(); });
    m.On(ID_HELP_WEBSITE, [this] { CDlg_GoWeb(m_ui, m_strWebRoot).DoModal(); });
    m.On(ID_CODEC_PAGE, [this] {
        if (!m_strWebRoot.isEmpty())
            CDlg_URL_2(m_ui, m_strWebRoot + QStringLiteral("InstCodec.html")).DoModal();
    });
    m.On(ID_MOVIE_MAKER, [this] {
        if (m_pMainFrame && m_pMainFrame->SelectTool(ID_MOVIE_MAKER) && m_movieMaker)
            m_movieMaker(*m_pMainFrame);
    });
    m.On(ID_COLOR_FOREGROUND, [this] { OnColorDialog(true); });
    m.On(ID_COLOR_BACKGROUND, [this] { OnColorDialog(false); });
    m.On(ID_COLOR_SWAP, [this] { OnColorSwap(); });
    m.On(ID_WINDOW_CLOSE_ALL, [this] { OnWindowCloseAll(); });
    m.On(ID_TOOL_BRUSH_SIZE, [this] { OnBrushSize(); });
    m.On(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    m.OnRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE9, [this](int id) { OnOpenRecentFile(id); });
    m.OnUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE9, [this](CmdUI& ui) {
        ui.Enable(m_pRecentFiles && ui.id() - ID_FILE_MRU_FILE1 < m_pRecentFiles->Entries().size());
    });
    // Always enabled, so the tool-bar buttons bound to them never grey out.
    for (int id : {ID_COLOR_SWAP, ID_HELP_WEBSITE, ID_VIEW_MEASURE_TOOLS})
        m.OnUpdate(id, [](CmdUI& ui) { ui.Enable(true); });
}

void CDornApp::OnFileNew() {
    if (!m_pMainFrame) return;
    FrameValues& v = m_pMainFrame->Values();
    v.m_nNewWidth = 0;
    v.m_nNewHeight = 0;
    v.m_nNewBackground = -1;
    v.m_nNewBpp = 32;
    if (m_newImageDialog) {
        if (!m_newImageDialog(*m_pMainFrame)) return;
    } else {
        // Until the new-image dialog exists: a white true-colour picture of a common size.
        v.m_nNewWidth = 640;
        v.m_nNewHeight = 480;
        v.m_nNewBackground = 0;
        v.m_nNewBpp = 24;
    }
    m_pDocTemplate->OpenNewDocument();
}

void CDornApp::OnFileOpen() {
    if (m_pMainFrame) OpenImageFiles(*m_pMainFrame);
}

void CDornApp::OnAppAbout() {
    if (!m_pMainFrame) return;
    CAboutDlg about(m_pMainFrame->m_nVersion ? m_pMainFrame->m_nVersion : kVersionCode,
                    m_pMainFrame->m_fontUI, m_pMainFrame.get());
    m_ui.RunModal(about);
}

void CDornApp::OnAppExit() {
    if (m_pMainFrame) m_pMainFrame->close();
}

void CDornApp::OnColorDialog(bool foreground) {
    if (!m_pMainFrame) return;
    CMainFrame& f = *m_pMainFrame;
    FrameValues& v = f.Values();
    v.m_nPopupX = foreground ? 9 : 51;
    const QRect bar = f.ToolBarRect();
    v.m_nPopupY = bar.top() + bar.height() - bar.height() / 2 + 6;
    const COLORREF initial = foreground ? v.m_clrFore : v.m_clrBack;
    const QString title = QString::fromUtf8(foreground ? "  전경색의 지정" : "  배경색의 지정");
    const std::optional<COLORREF> chosen =
        m_ui.ChooseColor(&f, initial, title, f.PopupToScreen(v.m_nPopupX, v.m_nPopupY));
    if (!chosen) return;
    if (foreground)
        f.SetForegroundColor(*chosen);
    else
        f.SetBackgroundColor(*chosen);
}

void CDornApp::OnBrushSize() {
    if (!m_pMainFrame) return;
    CMainFrame& f = *m_pMainFrame;
    FrameValues& v = f.Values();
    const QRect bar = f.ToolBarRect();
    v.m_nPopupY = bar.top() + bar.height() - bar.height() / 2 + 6;
    if (!RunBrushPicker(f)) return;
    if (CToolDialogBar* toolBar = f.ToolBar())
        if (CShadeIconButton* brush = toolBar->Button(ID_TOOL_BRUSH_SIZE)) {
            brush->AssignIcons(CMainFrame::GetBrushWidthIconId(v.m_nBrushWidth, v.m_nBrushTip),
                               CShadeIconButton::kIconCentre);
            brush->SetPushed(true);
            brush->update();
        }
}

void CDornApp::OnColorSwap() {
    if (!m_pMainFrame) return;
    FrameValues& v = m_pMainFrame->Values();
    const COLORREF fore = v.m_clrFore, back = v.m_clrBack;
    std::swap(v.m_nFgValue, v.m_nBgValue);
    std::swap(v.m_nFgX, v.m_nBgX);
    std::swap(v.m_nFgY, v.m_nBgY);
    m_pMainFrame->SetBackgroundColor(fore);
    m_pMainFrame->SetForegroundColor(back);
}

void CDornApp::OnWindowCloseAll() {
    if (!m_pDocTemplate || !m_pMainFrame) return;
    // Each modified document is asked about first; one the user keeps stays open.
    for (CDornDoc* doc : m_pDocTemplate->Documents())
        if (m_pDocTemplate->Contains(doc)) m_pMainFrame->CloseDocumentAsking(doc);
}

void CDornApp::OnFilePrintSetup() {
    if (!m_pMainFrame) return;
    QPrinter printer;
    QPageSetupDialog dlg(&printer, m_pMainFrame.get());
    m_ui.RunModal(dlg);
}

void CDornApp::OnOpenRecentFile(int id) {
    const int index = id - ID_FILE_MRU_FILE1;
    if (!m_pRecentFiles || index < 0 || index >= m_pRecentFiles->Entries().size()) return;
    const QString path = m_pRecentFiles->Entries()[index];
    if (!OpenDocumentFile(path) && !QFileInfo::exists(path)) {
        // A file that is gone leaves the list.
        m_pRecentFiles->Remove(index);
        m_pRecentFiles->Save();
    }
}
