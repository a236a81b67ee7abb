/*
 * Runs the main window: it keeps the current drawing values, follows which document window is
 * active, and connects menus, tool bar and panels to commands. The constructor only sets up the
 * document area, and OnCreate then loads the settings and builds the menus and the tool bar from
 * them. Commands travel through the router, while changes in the open documents come back as
 * refreshes of the menus, panels and status bar. Closing asks about unsaved documents first, and
 * settings are written only after the last one has gone.
 */
#include "shell/mainfrm.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QUrl>
#include <cstdlib>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "measure/model/measure_export.h"
#include "measure/ui/frame_measure_ui.h"
#include "panels/layer_history_panel.h"
#include "panels/quick_edit_panel.h"
#include "platform/core/file_writer.h"
#include "platform/core/scanner_source.h"
#include "res/command_ids.h"
#include "res/icons.h"
#include "res/menus.h"
#include "shell/childfrm.h"
#include "shell/doc_features.h"
#include "shell/doc_template.h"
#include "shell/dornapp.h"
#include "shell/dornview.h"
#include "shell/frame_helpers.h"
#include "shell/menu_builder.h"
#include "shell/pxmenu.h"
#include "shell/shell_host.h"
#include "shell/strip_host.h"
#include "shell/tool_bar.h"
#include "shell/ui_services.h"

namespace {

// Set by the constructor and cleared by the destructor, so TheMainFrame returns null outside the
// frame's lifetime.
CMainFrame* g_mainFrame = nullptr;

constexpr qint64 kMaxSettingsBytes = 1 << 20;
// These two properties mark the menu entries made at run time, so that the next opening of the
// menu can find and remove them without touching the fixed ones.
constexpr const char* kRecentActionProperty = "quillRecentEntry";
constexpr const char* kWindowListProperty = "quillWindowEntry";

// `exists` reports whether the file could be opened, not whether its bytes were used: a file above
// the cap gives empty bytes with `exists` true. A file that is there but cannot be opened counts
// as missing.
QByteArray ReadSmallFile(const QString& path, qint64 cap, bool* exists = nullptr) {
    QFile f(path);
    if (exists) *exists = false;
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (exists) *exists = true;
    // A file far larger than any the program writes is damaged: nothing of it is used.
    if (f.size() > cap) return {};
    return f.read(cap);
}

// The steps stop at the first failure, so Commit is not reached after a failed write.
bool WriteWholeFile(const QString& path, const std::string& bytes) {
    SafeFileWriter w(QFile::encodeName(path).toStdString());
    return w.Ok() && w.Write(bytes.data(), bytes.size()) && w.Commit();
}

// Picture 3305: the tile behind the document windows (our own drawing).
QPixmap MakeBackdropTile() {
    QPixmap tile(64, 64);
    tile.fill(QColor(176, 190, 196));
    QPainter p(&tile);
    p.setPen(QColor(166, 180, 186));
    // Each line rises 64 pixels over a run of 64. Starting at -64 fills the upper left half as
    // well, and because the step of 8 divides 64, the lines meet at the tile edges.
    for (int i = -64; i < 64; i += 8) p.drawLine(i, 64, i + 64, 0);
    return tile;
}

// Accepts either a general picture or a format with the program's own prefix, since the latter
// need not also be offered as an image.
bool ClipboardHasDib() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    if (data->hasImage()) return true;
    for (const QString& f : data->formats())
        if (f.startsWith(QLatin1String("application/x-quillmere"))) return true;
    return false;
}

}  // namespace

CMainFrame* TheMainFrame() {
    return g_mainFrame;
}

CMainFrame::CMainFrame(UiServices& ui, const AppPaths& paths, CDocTemplate& docTemplate,
                       CommandRouter& router)
    : m_ui(ui),
      m_paths(paths),
      m_docTemplate(docTemplate),
      m_router(router),
      m_pDocHost(std::make_unique<ShellDocumentHost>(this)) {
    g_mainFrame = this;
    m_szStartDir = paths.startDir;
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setBackground(QBrush(MakeBackdropTile()));
    setCentralWidget(m_pMdiArea);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);
    setAcceptDrops(true);
    resize(1024, 768);
    m_docTemplate.SetMainFrame(this);
}

// The order matters: signals are cut first, then the menus go, then the documents, which are
// destroyed while the template still knows this frame.
CMainFrame::~CMainFrame() {
    // The base class deletes the children after this body: nothing they signal may reach this object.
    disconnect(m_pMdiArea, nullptr, this, nullptr);
    if (m_pMenus) {
        // The popups' aboutToShow handlers capture this frame, so they are disconnected before the
        // builder is deleted.
        for (QMenu* menu : m_pMenus->Popups()) disconnect(menu, nullptr, this, nullptr);
        delete m_pMenus;
        m_pMenus = nullptr;
    }
    m_docTemplate.DestroyAll();
    m_docTemplate.SetMainFrame(nullptr);
    // The test keeps a frame that registered itself later from being forgotten.
    if (g_mainFrame == this) g_mainFrame = nullptr;
}

// Settings are read before anything is built, because the colours, the grid state and the effect
// memo below are derived from them. The tool bar must exist before its rectangle can place the
// strips.
bool CMainFrame::OnCreate() {
    const QStringList faces{QStringLiteral("Gulim"), QStringLiteral("NanumGothic"),
                            QStringLiteral("Noto Sans CJK KR")};
    // Qt tries the families in the listed order, so the later names serve systems without the
    // first font. Sizes are in pixels and do not follow the screen's DPI.
    for (auto [font, px] : {std::pair<QFont*, int>{&m_fontUI, 12}, {&m_fontMid, 16}, {&m_fontUI2, 11}}) {
        font->setFamilies(faces);
        font->setPixelSize(px);
    }
    m_values.m_nTranspHatch = 3;
    ReadSettings();
    SetForegroundColor(m_values.m_clrFore);
    SetBackgroundColor(m_values.m_clrBack);
    // The grid starts hidden.
    m_values.m_nGridGap = -std::abs(m_values.m_nGridGap);
    m_values.m_bGridShown = 0;
    m_values.m_nNewBackground = -1;
    m_values.m_nEdgeSpread = 0;
    m_values.m_aLayerEffectMemo[0] = 0;
    m_values.m_aLayerEffectMemo[1] = -1;
    // The last two slots copy the foreground position just loaded, so this has to stay after
    // ReadSettings.
    m_values.m_aLayerEffectMemo[2] = m_values.m_nFgX;
    m_values.m_aLayerEffectMemo[3] = m_values.m_nFgY;

    m_pMenus = new MenuBuilder(m_router, this);
    m_pMenus->BuildMenuBar(menuBar(), MainMenuRows());
    BuildToolBar();
    // Strips open under the tool bar: its vertical middle plus 6.
    {
        // Subtracting the halved height rounds the middle up: a bar with top 0 and height 41 gives
        // 41 - 20 + 6 = 27.
        const QRect bar = ToolBarRect();
        m_values.m_nPopupY = bar.top() + bar.height() - bar.height() / 2 + 6;
    }
    m_pViewContextMenu = m_pMenus->BuildContextMenu(ViewContextMenuRows(), this);
    m_pLayerContextMenu = m_pMenus->BuildContextMenu(LayerContextMenuRows(), this);
    m_pMeasureContextMenu = m_pMenus->BuildContextMenu(MeasureContextMenuRows(), this);
    m_pMenus->BuildAccelerators(this, AcceleratorRows());
    // The popup is found by its caption, so this text must match the menu rows exactly. When it is
    // not found, the recent-file list is simply not connected.
    if (QMenu* file = m_pMenus->FindPopup(QString::fromUtf8("파일(F)")))
        connect(file, &QMenu::aboutToShow, this, [this, file] { FillRecentFiles(file); });
    if (QMenu* window = m_pMenus->FindPopup(QString::fromUtf8("윈도우(W)")))
        connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowMenu(window); });
    BindCommands();
    // Made last, so it outlives the menus it draws when the window's children go.
    // The menus draw the program's own icon drawings.
    SetMenuIconDrawings([](int iconId) {
        const QPixmap icon = LoadIconResource(iconId);
        return icon.isNull() ? QImage() : icon.toImage();
    });
    m_pMenuStyle = new PXMenu();
    m_pMenuStyle->setParent(this);
    // QWidget::setStyle does not take ownership, which is why the style was given this frame as
    // parent. Popups added to the builder after this loop would not get the style.
    for (QMenu* menu : m_pMenus->Popups()) menu->setStyle(m_pMenuStyle);
    return true;
}

void CMainFrame::BindCommands() {
    CommandMap& m = m_commandMap;
    m.On(ID_FRAME_CLOSE, [this] { close(); });
    m.On(ID_WINDOW_NEW, [this] { OnWindowNew(); });
    m.On(ID_PREFERENCES, [this] { OnPreferences(); });
    // A second window shows an existing document, so the command needs an active one.
    m.OnUpdate(ID_WINDOW_NEW, [this](CmdUI& ui) { ui.Enable(GetActiveDoc() != nullptr); });
    m.On(ID_WINDOW_CASCADE, [this] { m_pMdiArea->cascadeSubWindows(); });
    m.On(ID_WINDOW_TILE_HORZ, [this] { m_pMdiArea->tileSubWindows(); });
    // Paste needs a picture on the clipboard; with one, whoever handles paste decides.
    m.OnUpdate(ID_EDIT_PASTE, [](CmdUI& ui) {
        if (ClipboardHasDib())
            ui.ContinueRouting();
        else
            ui.Enable(false);
    });
    m.OnUpdate(IDC_TOOLBAR_INFO, [this](CmdUI& ui) { ui.Enable(GetActiveImageView() != nullptr); });
    m.OnUpdate(IDC_FILTER_COMBO, [](CmdUI& ui) { ui.Enable(true); });
    m.On(ID_VIEW_LAYER_PANEL, [this] { CLayerHistoryPanel::Toggle(*this); });
    BindInputCommands();
    m.On(ID_VIEW_QUICK_EDIT, [this] { OnToggleQuickEditPanel(); });
    m.On(ID_VIEW_MEASURE_TOOLS, [this] { OnToggleMeasureTools(); });
    // The tools window may not have been created yet, hence the null test before asking whether it
    // is visible.
    m.OnUpdate(ID_VIEW_MEASURE_TOOLS, [this](CmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_pDlgMicroTools && m_pDlgMicroTools->isVisible() ? 1 : 0);
    });
    new FrameMeasureUi(*this);
    m.On(kCmdEnvironmentParams, [this] { OnEnvironmentParams(); });
}

// ---- the active document ---------------------------------------------------------------------------

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
    // A null activation means the main window lost the focus to a panel or dialog; the document
    // window it had stays the active one.
    if (auto* child = qobject_cast<CChildFrame*>(window); child && !child->IsDetached()) {
        // Compared before the assignment, so that activating the same window again does not
        // refresh the status bar and panel.
        const bool changed = m_pLastActive != child;
        m_pLastActive = child;
        if (changed) ShowActiveDocumentState();
    }
}

// Tries three sources in turn and skips detached windows in each, so callers get either a window
// still attached to its document area or null.
CChildFrame* CMainFrame::GetActiveChild() const {
    if (m_pLastActive && !m_pLastActive->IsDetached()) return m_pLastActive.data();
    // The remembered window closed: the MDI area's current one, if any.
    if (auto* child = qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow());
        child && !child->IsDetached())
        return child;
    // Otherwise the most recently active one still open.
    const QList<QMdiSubWindow*> order = m_pMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    // Qt lists the windows in the order they were activated, so walking backwards meets the latest
    // one first.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (auto* child = qobject_cast<CChildFrame*>(*it); child && !child->IsDetached()) return child;
    return nullptr;
}

CDornView* CMainFrame::GetActiveImageView() const {
    CChildFrame* child = GetActiveChild();
    return child ? child->GetActiveView() : nullptr;
}

CDornDoc* CMainFrame::GetActiveDoc() const {
    CDornView* view = GetActiveImageView();
    return view ? view->GetDocument() : nullptr;
}

// The remembered window is set before Qt is told. The activation signal that follows then finds no
// change, and the state is shown once, by the last line here.
void CMainFrame::ActivateChild(CChildFrame* child) {
    if (!child) return;
    const bool changed = m_pLastActive != child;
    m_pLastActive = child;
    m_pMdiArea->setActiveSubWindow(child);
    if (changed) ShowActiveDocumentState();
}

// ---- closing ---------------------------------------------------------------------------------------

bool CMainFrame::NeedsSaveQuestion(const CDornDoc& doc) {
    // Measurements count as unsaved work even when the picture itself is unmodified.
    return doc.m_bDocModified != 0 || doc.IsModified() || docfeat::MeasureItemCount(doc) > 0;
}

// Returns true only when the document was closed. The Contains test comes before the pointer is
// used, so a document already gone from the template is not touched.
bool CMainFrame::CloseDocumentAsking(CDornDoc* doc) {
    if (!doc || !m_docTemplate.Contains(doc)) return false;
    if (!NeedsSaveQuestion(*doc)) {
        m_docTemplate.CloseDocument(doc);
        return true;
    }
    // The document's own file: the canvas header keeps the name of the picture a layered document was
    // first made from, which is another file.
    QString name = m_docTemplate.Title(doc);
    // An untitled document falls back to the name kept in its layer table. That name must be
    // zero-terminated, as its length is found by searching for the end.
    if (name.isEmpty())
        name = QString::fromStdU16String(
            std::u16string(doc->m_Layers.szName, std::char_traits<char16_t>::length(doc->m_Layers.szName)));
    const int answer =
        m_ui.MessageBox(this, QString::fromUtf8("[%1] 파일을 저장하시겠습니까?").arg(name), kMbYesNoCancel);
    if (answer == kIdYes) {
        // Yes saves as Save does: in place under the document's name, asking for one only when it has
        // none. Only a document really saved is closed.
        if (!docfeat::Save(*doc, m_docTemplate.PathName(doc), true)) return false;
        m_docTemplate.CloseDocument(doc);
        return true;
    }
    if (answer == kIdNo) {
        m_docTemplate.CloseDocument(doc);
        return true;
    }
    // Cancel, or any answer other than yes and no, leaves the document open.
    return false;
}

bool CMainFrame::OnClose() {
    // After a successful close, further calls return true without asking or writing again.
    if (m_bClosed) return true;
    // The message box runs its own event loop, so another close request can arrive while a
    // question is open; it is refused instead of starting a second round.
    if (m_bClosing) return false;
    m_bClosing = true;
    // The questions come first; nothing is written or released while a document may stay open.
    const std::vector<CDornDoc*> docs = m_docTemplate.Documents();
    // The list is a copy, because closing a document changes the template's own. Contains is
    // checked each time since a document may have gone while an earlier question was open. A
    // cancelled question does not end the loop: the remaining documents are still asked about.
    for (CDornDoc* doc : docs)
        if (m_docTemplate.Contains(doc)) CloseDocumentAsking(doc);
    m_bClosing = false;
    if (!m_docTemplate.Documents().empty()) {
        UpdateCommandStates();
        return false;
    }
    // The result is not used, so a failed write does not keep the window open.
    WriteSettings();
    // The scanner library is let go once no document can be open any more.
    m_pScanner.reset();
    for (QPointer<QWidget>* panel : {&m_pQuickEdit, &m_pLayerPanel, &m_pDlgFreeTransform, &m_pDlgSimPixel,
                                     &m_pDlgAnchorLine, &m_pDlgGradient}) {
        // Deletion waits for the event loop, but the pointer is cleared at once, so later code
        // already sees the panel as gone.
        if (*panel) (*panel)->deleteLater();
        *panel = nullptr;
    }
    m_bClosed = true;
    return true;
}

// An ignored event keeps the window open. The event loop is left only after OnClose has agreed,
// and only if a callback was set.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (OnClose()) {
        event->accept();
        if (s_leaveEventLoop) s_leaveEventLoop();
    } else {
        event->ignore();
    }
}

// ---- dropped files ---------------------------------------------------------------------------------

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is accepted here; OpenDroppedFiles later passes over those that are not local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    OpenDroppedFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

void CMainFrame::OpenDroppedFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        if (url.isLocalFile() && CDornApp::Instance())
            CDornApp::Instance()->OpenDocumentFile(url.toLocalFile());
}

// ---- menus -----------------------------------------------------------------------------------------

bool CMainFrame::SendCommand(int id) {
    return m_router.Execute(id);
}

// Menus, tool bar and quick-edit panel are each tested, so this can be called before they exist or
// after they are gone.
void CMainFrame::UpdateCommandStates() {
    if (m_pMenus) m_pMenus->UpdateAll();
    if (m_pToolBar) {
        m_pToolBar->SyncOptionGroups();
        m_pToolBar->UpdateControlStates(m_router);
    }
    ShowCurrentToolPressed();
    // The quick-edit panel gets no update rules of its own: its tool buttons and undo and redo follow here.
    if (auto* quick = qobject_cast<CQuickEditPanel*>(m_pQuickEdit.data())) quick->RefreshState();
}

// With no document left, the strips that work on one are hidden, not destroyed. Menu states and
// the status display are refreshed in either case.
void CMainFrame::DocumentsChanged() {
    if (m_docTemplate.Documents().empty())
        for (QWidget* strip : {m_pDlgFaceTrans.data(), m_pLayerPanel.data(), m_pDlgAnchorLine.data()})
            if (strip && strip->isVisible()) strip->hide();
    UpdateCommandStates();
    ShowActiveDocumentState();
}

void CMainFrame::ShowActiveDocumentState() {
    auto* panel = qobject_cast<CLayerHistoryPanel*>(m_pLayerPanel.data());
    CDornDoc* doc = GetActiveDoc();
    // A document without an image is treated like no document: the old text and layer rows are
    // cleared so that they do not describe a picture no longer shown.
    if (!doc || !doc->HasImage()) {
        statusBar()->clearMessage();
        if (panel) {
            panel->HideLayerRows();
            panel->SizeLabel()->clear();
            panel->BitsLabel()->clear();
        }
        return;
    }
    doc->ShowImageInfo();
    if (panel) panel->RefreshPanel();
}

void CMainFrame::SetFrameTitle(const QString& title) {
    m_strBaseTitle = title;
    setWindowTitle(title);
}

void CMainFrame::FillRecentFiles(QMenu* menu) {
    // Runs at each opening of the menu. actions() returns a copy of the list, so entries can be
    // removed while looping over it.
    for (QAction* a : menu->actions())
        if (a->property(kRecentActionProperty).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    QAction* placeholder = nullptr;
    for (QAction* a : menu->actions())
        if (MenuBuilder::CommandId(a) == ID_FILE_MRU_FILE1) placeholder = a;
    CDornApp* app = CDornApp::Instance();
    if (!placeholder || !app) return;
    const QStringList& entries = app->RecentFiles().Entries();
    // The list takes the place of "Recent File"; an empty list shows the placeholder greyed.
    placeholder->setVisible(entries.isEmpty());
    for (int i = 0; i < entries.size(); ++i) {
        auto* a = new QAction(app->RecentFiles().MenuText(i), menu);
        a->setProperty(kRecentActionProperty, true);
        // Entry 2 sends ID_FILE_MRU_FILE1 + 2, so the recent-file command ids must be consecutive.
        const int id = ID_FILE_MRU_FILE1 + i;
        connect(a, &QAction::triggered, this, [this, id] { m_router.Execute(id); });
        // Inserting before the fixed placeholder keeps the entries in list order.
        menu->insertAction(placeholder, a);
    }
}

void CMainFrame::FillWindowMenu(QMenu* menu) {
    for (QAction* a : menu->actions())
        if (a->property(kWindowListProperty).toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    QList<CChildFrame*> children;
    for (QMdiSubWindow* w : m_pMdiArea->subWindowList())
        if (auto* c = qobject_cast<CChildFrame*>(w); c && !c->IsDetached()) children.push_back(c);
    // The old entries are already removed here, so with no windows the menu keeps only its fixed
    // part, without a separator.
    if (children.isEmpty()) return;
    QAction* sep = menu->addSeparator();
    sep->setProperty(kWindowListProperty, true);
    CChildFrame* active = GetActiveChild();
    for (int i = 0; i < children.size(); ++i) {
        QString title = children[i]->windowTitle();
        // A single '&' would mark a shortcut letter: "A&B" has to become "A&&B" to be shown as
        // written.
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The title is filled in last, so a "%1" inside it is not taken for a place marker. The
        // '&' covers only the first digit, so window 10 shares the key 1 with window 1.
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        a->setProperty(kWindowListProperty, true);
        a->setCheckable(true);
        a->setChecked(children[i] == active);
        // The window can close before the entry is chosen. The guarded pointer then turns null and
        // the click does nothing.
        QPointer<CChildFrame> target = children[i];
        connect(a, &QAction::triggered, this, [this, target] {
            if (target && !target->IsDetached()) ActivateChild(target);
        });
    }
}

void CMainFrame::OnWindowNew() {
    if (CDornDoc* doc = GetActiveDoc()) m_docTemplate.CreateNewFrame(doc);
}

// ---- helpers ---------------------------------------------------------------------------------------

int CMainFrame::NextDocumentNumber() {
    // Numbers never repeat in one run, so two documents never share history files.
    m_nDocCounter = ::NextDocumentNumber();
    return m_nDocCounter;
}

// The values 1, 2 and 3 give "UD_1_2_3.qlmtmp" inside this run's temporary folder.
std::string CMainFrame::MakeUndoTempName(int a, int b, int c) const {
    return (m_strInstanceTempDir + QStringLiteral("/UD_%1_%2_%3.qlmtmp").arg(a).arg(b).arg(c)).toStdString();
}

// The old mask is released first, so a size that is not positive or is too large leaves an empty
// mask of 0 by 0, not the previous one.
void CMainFrame::AllocClipboardMask(int w, int h) {
    m_values.m_pClipMask.clear();
    m_values.m_pClipMask.shrink_to_fit();
    m_values.m_nClipMaskW = m_values.m_nClipMaskH = 0;
    if (w <= 0 || h <= 0) return;
    // Widened before multiplying: 65536 by 65536 is 4294967296, which does not fit in 32 bits.
    const std::uint64_t bytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (bytes > kMaxBufferBytes) return;
    m_values.m_pClipMask.assign(static_cast<std::size_t>(bytes), 0);
    // The size is set only after the memory is there, so a failed allocation leaves 0 by 0.
    m_values.m_nClipMaskW = w;
    m_values.m_nClipMaskH = h;
}

// Works without a tool bar too: the colour is stored and just the repainting is skipped.
void CMainFrame::SetForegroundColor(COLORREF c) {
    m_values.m_clrFore = c;
    if (m_pToolBar) m_pToolBar->PaintSwatches();
}
void CMainFrame::SetBackgroundColor(COLORREF c) {
    m_values.m_clrBack = c;
    if (m_pToolBar) m_pToolBar->PaintSwatches();
}
void CMainFrame::ShowCurrentLayerNumber(int n) {
    if (m_pToolBar) m_pToolBar->ShowLayerNumber(n);
}

QCursor CMainFrame::GetToolCursor() const {
    return LoadCursorByType(m_values.m_nCursorType);
}

// Width 3 gives 1074 for tip 1 and 2205 for tip 0. A width outside 1 to 8, or another tip, comes
// back as the width itself, so callers must not take every result for an icon number.
int CMainFrame::GetBrushWidthIconId(int width, int tip) {
    static constexpr int kTip1[8] = {1077, 1075, 1074, 1073, 1071, 1070, 1076, 3358};
    static constexpr int kTip0[8] = {2207, 2206, 2205, 2204, 2203, 2202, 2201, 2208};
    if (width < 1 || width > 8) return width;
    if (tip == 1) return kTip1[width - 1];
    if (tip == 0) return kTip0[width - 1];
    return width;
}

QString CMainFrame::GetPointShapeText(int shape) {
    switch (shape) {
        case 0:
            return QString(QChar(0x2299));
        case 1:
            return QString(QChar(0x25CF));
        case 2:
            return QString(QChar(0x25A3));
        case 3:
            return QString(QChar(0x25CB));
        case 5:
            return QStringLiteral(".");
        // Shape 4 has no case of its own and shares the plus sign with unknown values.
        default:
            return QStringLiteral("+");
    }
}

// ---- settings --------------------------------------------------------------------------------------

FrameSettings CMainFrame::CurrentSettings() const {
    // The counterpart of ApplySettings: a new setting must be added to both, or it is lost between
    // runs.
    const FrameValues& v = m_values;
    FrameSettings s;
    s.m_clrFore = v.m_clrFore, s.m_clrBack = v.m_clrBack, s.m_clrText = v.m_clrText;
    s.m_clrPrevFore = v.m_clrPrevFore, s.m_clrPrevBack = v.m_clrPrevBack;
    s.m_nFgValue = v.m_nFgValue, s.m_nFgX = v.m_nFgX, s.m_nFgY = v.m_nFgY;
    s.m_nBgValue = v.m_nBgValue, s.m_nBgX = v.m_nBgX, s.m_nBgY = v.m_nBgY;
    s.m_nTxValue = v.m_nTxValue, s.m_nTxX = v.m_nTxX, s.m_nTxY = v.m_nTxY;
    s.m_nFontSize = v.m_nFontSize;
    s.m_strFontFace = v.m_strFontFace, s.m_strFontStyle = v.m_strFontStyle;
    s.m_bStrikeOut = v.m_bStrikeOut, s.m_bUnderline = v.m_bUnderline;
    s.m_nBrushWidth = v.m_nBrushWidth, s.m_nBrushTip = v.m_nBrushTip;
    // The sign only tells whether the grid is hidden, so a live value of -10 is saved as 10.
    s.m_nGridGap = std::abs(v.m_nGridGap), s.m_clrGrid = v.m_clrGrid;
    s.m_nCursorType = v.m_nCursorType, s.m_nPointShape = v.m_nPointShape;
    s.m_clrOutline = v.m_clrOutline, s.m_clrOutline2 = v.m_clrOutline2;
    s.m_nFog = v.m_nFog, s.m_nTranspHatch = v.m_nTranspHatch;
    s.m_bUpdateCheck = m_bUpdateCheck, s.m_bSelTone = v.m_bSelTone;
    s.m_bWsFlag3 = m_bWsFlag3, s.m_bShowOpenAtStart = m_bShowOpenAtStart,
    s.m_bPreviewAutoClose = m_bPreviewAutoClose;
    return s;
}

// Only copies values. It repaints nothing and leaves the grid gap as a positive number; OnCreate
// afterwards sets the colours through their setters and hides the grid.
void CMainFrame::ApplySettings(const FrameSettings& s) {
    FrameValues& v = m_values;
    v.m_clrFore = s.m_clrFore, v.m_clrBack = s.m_clrBack, v.m_clrText = s.m_clrText;
    v.m_clrPrevFore = s.m_clrPrevFore, v.m_clrPrevBack = s.m_clrPrevBack;
    v.m_nFgValue = s.m_nFgValue, v.m_nFgX = s.m_nFgX, v.m_nFgY = s.m_nFgY;
    v.m_nBgValue = s.m_nBgValue, v.m_nBgX = s.m_nBgX, v.m_nBgY = s.m_nBgY;
    v.m_nTxValue = s.m_nTxValue, v.m_nTxX = s.m_nTxX, v.m_nTxY = s.m_nTxY;
    v.m_nFontSize = s.m_nFontSize;
    v.m_strFontFace = s.m_strFontFace, v.m_strFontStyle = s.m_strFontStyle;
    v.m_bStrikeOut = s.m_bStrikeOut, v.m_bUnderline = s.m_bUnderline;
    v.m_nBrushWidth = s.m_nBrushWidth, v.m_nBrushTip = s.m_nBrushTip;
    v.m_nGridGap = s.m_nGridGap, v.m_clrGrid = s.m_clrGrid;
    v.m_nCursorType = s.m_nCursorType, v.m_nPointShape = s.m_nPointShape;
    v.m_clrOutline = s.m_clrOutline, v.m_clrOutline2 = s.m_clrOutline2;
    v.m_nFog = s.m_nFog, v.m_nTranspHatch = s.m_nTranspHatch;
    m_bUpdateCheck = s.m_bUpdateCheck, v.m_bSelTone = s.m_bSelTone;
    m_bWsFlag3 = s.m_bWsFlag3, m_bShowOpenAtStart = s.m_bShowOpenAtStart,
    m_bPreviewAutoClose = s.m_bPreviewAutoClose;
}

void CMainFrame::ReadSettings() {
    // A missing or damaged settings file still leaves the other files read and every value sensible.
    bool exists = false;
    const QByteArray bytes = ReadSmallFile(
        m_paths.configDir + QLatin1Char('/') + QLatin1String(kSettingsFileName), kMaxSettingsBytes, &exists);
    // An oversized file arrives here as empty bytes with `exists` true, and the parser then
    // supplies the defaults.
    ApplySettings(exists ? ParseFrameSettings(
                               std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
                         : FrameSettings{});

    m_bFirstShow = 0;
    bool firstExists = false;
    const QByteArray first = ReadSmallFile(
        m_paths.configDir + QLatin1Char('/') + QLatin1String(kFirstShowFileName), 4096, &firstExists);
    // Starts from the value in the main settings, which were therefore read first. A readable
    // second file overrides it; otherwise it stays.
    FirstShowFlags flags{0, m_bUpdateCheck};
    if (firstExists &&
        ParseFirstShow(std::string_view(first.constData(), static_cast<std::size_t>(first.size())), flags)) {
        m_bFirstShow = flags.firstShow;
        m_bUpdateCheck = flags.updateCheck;
    }
    // Only the value 1 selects the samples folder; anything else leaves the path empty.
    m_strSamplesDir = m_bFirstShow == 1 ? m_szStartDir + QStringLiteral("/Samples") : QString();
    // The width tables in GetBrushWidthIconId start at 1.
    if (m_values.m_nBrushWidth < 1) m_values.m_nBrushWidth = 1;

    // The translation table: the user's copy in the settings folder wins over the one installed.
    QString table = m_paths.configDir + QLatin1Char('/') + QLatin1String(kKrJpFileName);
    if (!QFileInfo::exists(table)) table = FindDataFile(m_paths, QLatin1String(kKrJpFileName));
    // When no table is found, Load receives no bytes and empties the name table.
    const QByteArray tableBytes = table.isEmpty() ? QByteArray() : ReadSmallFile(table, kMaxSettingsBytes);
    m_krJp.Load(std::string_view(tableBytes.constData(), static_cast<std::size_t>(tableBytes.size())));
}

// Returns false when the folder or the main file could not be written. The first-start file is
// attempted only after the main one succeeded, and its own failure does not change the result.
bool CMainFrame::WriteSettings() {
    if (!QFileInfo(m_paths.configDir).isDir()) {
        if (!QDir().mkpath(m_paths.configDir)) return false;
        // Owner-only access is set just when the folder is created here; an existing folder keeps
        // its permissions.
        QFile::setPermissions(m_paths.configDir,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (!WriteWholeFile(m_paths.configDir + QLatin1Char('/') + QLatin1String(kSettingsFileName),
                        SerializeFrameSettings(CurrentSettings())))
        return false;
    WriteWholeFile(m_paths.configDir + QLatin1Char('/') + QLatin1String(kFirstShowFileName),
                   SerializeFirstShow(m_bUpdateCheck));
    return true;
}
