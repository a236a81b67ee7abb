// The main window: the MDI area with the document windows, the menus, the shared tool values and the
// settings that persist between runs. Dialogs, panels and tools find the active document here.
#pragma once
#include <QCoreApplication>
#include <QFont>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "document/frame_values.h"
#include "platform/qt/app_paths.h"
#include "shell/command_router.h"
#include "shell/frame_settings.h"
#include "shell/krjp_table.h"
#include "shell/view_tools.h"

class CChildFrame;
class CDocTemplate;
class CDornDoc;
class CDornView;
class CToolDialogBar;
class QToolBar;
class MenuBuilder;
class PXMenu;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class ScannerSource;
class ShellDocumentHost;
class UiServices;

class CMainFrame : public QMainWindow, public CommandTarget {
    Q_OBJECT
  public:
    CMainFrame(UiServices& ui, const AppPaths& paths, CDocTemplate& docTemplate, CommandRouter& router);
    ~CMainFrame() override;
    // What a completed close does after the window is gone: leave the event loop. Tests, which run no
    // event loop of the application, replace it (an exit outside the loop makes every later local
    // event loop return at once).
    static inline std::function<void()> s_leaveEventLoop = [] { QCoreApplication::exit(0); };

    // Creation: fonts, settings, colour swatches, menus and accelerators (the window is not shown).
    bool OnCreate();
    // The close flow: asks about each modified document first; only when none stays open are the
    // settings written, the panels removed and the window closed. False when the program keeps running.
    bool OnClose();

    // Asks "[name] 파일을 저장하시겠습니까?" (the document's file or picture name) when the document is
    // modified or holds measurements, and acts on the answer (Yes saves as Save does: in place, or through
    // the save-as flow without a name). True when the document was closed.
    bool CloseDocumentAsking(CDornDoc* doc);
    // Whether closing the document needs the question.
    static bool NeedsSaveQuestion(const CDornDoc& doc);

    // ---- the active document ----------------------------------------------------------------------
    // The document of the active document window's view, or null. It stays valid while a panel or
    // dialog of the program has the focus.
    CDornDoc* GetActiveDoc() const;
    CDornView* GetActiveImageView() const;
    CChildFrame* GetActiveChild() const;
    void ActivateChild(CChildFrame* child);

    // ---- helpers other parts call -----------------------------------------------------------------
    int NextDocumentNumber();
    // The path of a history file: <instance folder>/UD_a_b_c.qlmtmp.
    std::string MakeUndoTempName(int a, int b, int c) const;
    std::u16string LookupJapaneseName(std::u16string_view korean) const {
        return m_krJp.LookupJapaneseName(korean);
    }
    void AllocClipboardMask(int w, int h);
    void SetForegroundColor(COLORREF c);
    void SetBackgroundColor(COLORREF c);
    void ShowCurrentLayerNumber(int n);
    // Asks to switch to tool `id`: false when an open strip refuses it; otherwise the tool buttons are
    // reset and the new tool's button is shown pressed. The caller stores the tool.
    bool SelectTool(int id);
    // The cursor of the tools without one of their own: the cursor kind of the settings.
    QCursor GetToolCursor() const;
    // The layer drag between document windows, shared by every view of this frame.
    LayerDragTracker& LayerDrag() { return m_layerDrag; }
    // Gives every tool button its normal look back and hides the strips the tool does not keep; -1 means
    // the current tool.
    void ResetToolButtons(int id = -1);
    // 1511: shows the quick-edit panel at its restore rectangle when the tool switch agrees, or records
    // its rectangle and hides it; the first call makes it, hidden.
    void OnToggleQuickEditPanel();
    // Shows the tool bar button of `id` pressed (its pressed icon, or held down).
    void ShowToolPressed(int id);
    // Re-applies the current tool's pressed icon (for the tools that keep it).
    void ShowCurrentToolPressed();
    // Creates the tool bar at the top of the window; false when it or its filter list cannot be made.
    bool BuildToolBar();
    void FillFilterCombo();
    CToolDialogBar* ToolBar() const { return m_pToolBar; }
    // The tool bar's window rectangle in main-window coordinates (empty without a tool bar).
    QRect ToolBarRect() const;
    // Where a strip, dialog or panel placed at (x, y) of the main window appears on the screen.
    QPoint PopupToScreen(int x, int y) const;
    static int GetBrushWidthIconId(int width, int tip);
    static QString GetPointShapeText(int shape);

    // ---- settings files ---------------------------------------------------------------------------
    void ReadSettings();
    bool WriteSettings();
    FrameSettings CurrentSettings() const;
    void ApplySettings(const FrameSettings& s);

    // ---- parts of the window ----------------------------------------------------------------------
    QMdiArea* MdiArea() const { return m_pMdiArea; }
    MenuBuilder* Menus() const { return m_pMenus; }
    QMenu* ViewContextMenu() const { return m_pViewContextMenu; }
    QMenu* LayerContextMenu() const { return m_pLayerContextMenu; }
    // The flat look of the main and context menus.
    PXMenu* MenuStyle() const { return m_pMenuStyle; }
    // The view's context menu while a measurement tool is current.
    QMenu* MeasureContextMenu() const { return m_pMeasureContextMenu; }
    UiServices& Ui() const { return m_ui; }
    CDocTemplate& DocTemplate() const { return m_docTemplate; }
    CommandRouter& Router() const { return m_router; }
    ShellDocumentHost* DocHost() const { return m_pDocHost.get(); }
    const AppPaths& Paths() const { return m_paths; }
    FrameValues& Values() { return m_values; }
    const KrJpNameTable& KrJpTable() const { return m_krJp; }
    void SetInstanceTempDir(const QString& dir) { m_strInstanceTempDir = dir; }

    // The options dialog (1571): placed under the tool bar, the view's outline paused while it is open,
    // the views repainted after OK.
    void OnPreferences();

    // Opens each local file of a drop (other addresses are ignored).
    void OpenDroppedFiles(const QList<QUrl>& urls);
    // Sends a command through the router (menus, keys and buttons do the same).
    bool SendCommand(int id);
    // Refreshes the enable and check states of every menu item.
    void UpdateCommandStates();
    // A document opened or closed: with none left, the stretch/squeeze strip, the layers panel and the
    // path strip cannot stay visible.
    void DocumentsChanged();
    // The status bar and the layers panel show the active document (its size and layers), or nothing
    // when no document is open.
    void ShowActiveDocumentState();
    // Shown in the window title; the MDI area adds the maximised document's name.
    void SetFrameTitle(const QString& title);

    // ---- pictures made without a file (scanner, window capture, focus stacking) --------------------
    // 1474: lists the scanner's devices and their sources and keeps the choice; false on Cancel.
    bool OnSelectScanSource();
    // 1475: scans from the chosen device (choosing first when none is), one page or a feeder's pages.
    void OnAcquire();
    // One scanned page (a packed 24-bit bitmap) becomes a new document "스캔영상_n".
    CDornDoc* OnScannedImage(std::span<const std::uint8_t> dib);
    // 1424: a top-level window (or the whole screen) copied into a new document.
    void OnCapture();
    // 3309: a new document from the sharpest of every 8 x 8 cell of the open documents.
    void OnMultiFocusCompose();
    // Button 3453 of the measurement palette: the measurement options dialog; on OK the active
    // document's items are drawn again.
    void OnEnvironmentParams();
    // The scanner the commands use (SANE unless replaced; tests install their own).
    ScannerSource& Scanner();
    void SetScanner(std::unique_ptr<ScannerSource> scanner);
    // The device and source chosen by 1474 (empty until chosen).
    std::string m_strScanDevice, m_strScanSource;

    // ---- members shared with dialogs and panels (named as the rest of the program knows them) ------
    FrameValues m_values;  // tools, colours, new-image request, text settings, clipboard mask
    int m_nVersion = 0;
    int m_nDocCounter = 100;
    QString m_strNewName;
    QFont m_fontUI, m_fontMid, m_fontUI2;
    QRect m_rcLayerPanel, m_rcQuickEdit;
    int m_bUpdateCheck = 0;
    int m_bFirstShow = 0;
    QString m_strSamplesDir;
    std::uint8_t m_bShowOpenAtStart = 0;
    std::uint8_t m_bPreviewAutoClose = 0;
    std::uint8_t m_bWsFlag3 = 0;
    QString m_szStartDir;
    // Panels and option strips, made once they exist.
    QPointer<QWidget> m_pLayerPanel, m_pQuickEdit, m_pDlgFreeTransform, m_pDlgRotateAngle, m_pDlgFaceTrans,
        m_pDlgAnchorLine, m_pDlgSimPixel, m_pDlgGradient, m_pDlgMicroTools;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BindCommands();
    void OnSubWindowActivated(QMdiSubWindow* window);
    void FillWindowMenu(QMenu* menu);
    void FillRecentFiles(QMenu* menu);
    void OnWindowNew();
    void BindInputCommands();
    // A new document built from a picture as a scan builds it; null when none could be made.
    // `built` tells whether the picture became its layer (an unreadable one leaves the document empty).
    CDornDoc* OpenPictureDocument(std::span<const std::uint8_t> dib, const std::u16string* name,
                                  bool* built = nullptr);
    // Command 2531: creates, hides or shows the measurement palette.
    void OnToggleMeasureTools();

    UiServices& m_ui;
    AppPaths m_paths;
    CDocTemplate& m_docTemplate;
    CommandRouter& m_router;
    std::unique_ptr<ShellDocumentHost> m_pDocHost;
    LayerDragTracker m_layerDrag;
    QMdiArea* m_pMdiArea = nullptr;
    MenuBuilder* m_pMenus = nullptr;
    CToolDialogBar* m_pToolBar = nullptr;
    QToolBar* m_pToolBarDock = nullptr;
    QMenu* m_pViewContextMenu = nullptr;
    QMenu* m_pLayerContextMenu = nullptr;
    QMenu* m_pMeasureContextMenu = nullptr;
    QPointer<CChildFrame> m_pLastActive;
    KrJpNameTable m_krJp;
    QString m_strInstanceTempDir;
    QString m_strBaseTitle;
    bool m_bClosing = false;
    bool m_bClosed = false;
    std::unique_ptr<ScannerSource> m_pScanner;
    PXMenu* m_pMenuStyle = nullptr;

    friend class CDocTemplate;
};

// The main frame of the running program (null before it exists and after it closed).
CMainFrame* TheMainFrame();
