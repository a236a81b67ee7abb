// The layers-and-history panel: a modeless tool window listing the active document's layers as up to
// eleven rows (number, thumbnail, eye, name) with the blend mode and transparency of the current layer,
// and, on its second tab, the document's history, newest first. It edits layer-record fields directly
// or calls the document's layer commands; it rebuilds its rows from the document whenever it is asked
// to refresh.
#pragma once
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layer_table.h"

class CDornDoc;
class CMainFrame;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QTabBar;
class CShadeIconButton;

// The history list: one 25-pixel line per record with its icon; the newest record (item 0) is always
// shaded.
class CIconListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit CIconListBox(QWidget* parent = nullptr);
    // Adds `text` with icon `icon` (-1: none) kept as the item's data; returns the new item's index.
    int AddItem(const QString& text, int icon);
    // The icon strip (25 icons of 25 x 23); empty until attached.
    void SetImageList(const std::vector<QPixmap>* icons) { m_pImageList = icons; }
    const std::vector<QPixmap>* ImageList() const { return m_pImageList; }
    static constexpr int kItemHeight = 25;

  private:
    const std::vector<QPixmap>* m_pImageList = nullptr;
};

class CLayerHistoryPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRows = 11;
    static constexpr int kPanelWidth = 260, kPanelHeight = 280;
    static constexpr int kRowTop = 112;
    static constexpr int kRowPitch = 65;
    static constexpr int kThumbBox = 60;
    // Control ids the panel answers to.
    static constexpr int kIdSizeToggle = 1548;
    static constexpr int kIdToRaster = 1549;
    static constexpr int kIdBlendCombo = 1151;
    static constexpr int kIdOpacityEdit = 1230;
    static constexpr int kIdOpacitySlider = 1224;
    static constexpr int kIdPanelTab = 3324;
    static constexpr int kIdHistoryList = 1154;
    static constexpr int kIdEyeFirst = 5400;
    static constexpr int kIdThumbFirst = 5500;

    // The panel of `frame` (which finds the active document); made as a tool window of the frame.
    explicit CLayerHistoryPanel(CMainFrame* frame);
    ~CLayerHistoryPanel() override;

    // ---- the document's callbacks --------------------------------------------------------------------
    // Hides every control of the eleven rows (nothing on the history tab) and schedules a refresh.
    void HideLayerRows();
    // Counts the active document's layers; false when fewer than the visible rows (the scroll range
    // is then cut to the count, so no stale range stays). Otherwise hides the rows, sets the scroll
    // range to 0..count and returns true.
    bool UpdateLayerCount();
    // History tab: rebuilds the list. Layers tab: hides the rows and shows them again from the document.
    void RefreshPanel();
    // Brings the rows up to date with the document now (what a paint of the panel shows).
    void SyncNow();
    void SetUndoEnabled(bool enable);
    void SetRedoEnabled(bool enable);

    // ---- actions (the panel's controls call these; tests too) ------------------------------------------
    void SwitchTab(int tab);
    void ToggleLayerVisible(int row);
    void ReopenEffectOfRow(int row);
    void OnAddLayer();
    void OnDeleteLayer();
    void OnMergeUp();
    void OnMergeDown();
    void OnDuplicateLayer();
    void OnToRaster();
    void OnSizeToggle();
    // The transparency text as typed (at most four characters are read).
    void OnTransparencyText(const QString& text);
    void OnSliderMoved(int value);
    void OnBlendSelected(int index);
    // Undoes or redoes one step at a time until the document is at history record `position`.
    void GoToHistoryPosition(int position);
    // A press and a release at panel point `p` (rows are hit-tested as the mouse handlers do).
    void PressAt(QPoint p);
    void ReleaseAt(QPoint p);
    // The show-panel command: hides a visible panel (remembering its place), shows a hidden one at the
    // remembered place, and makes it the first time (hidden). Returns the panel.
    static CLayerHistoryPanel* Toggle(CMainFrame& frame);
    // Start-up: makes the panel hidden at the frame's right edge under its menus, 260 x 280.
    static CLayerHistoryPanel* CreateAtStartup(CMainFrame& frame);

    // ---- state, for the callbacks and tests ---------------------------------------------------------
    int m_nVisibleRows = 4;
    int m_nLayerCount = 0;
    int m_nTab = 0;
    int m_nTransparency = 0;
    std::uint8_t m_bDragging = 0;

    // Row controls, by row.
    struct Row {
        QLabel* number = nullptr;
        QLabel* thumb = nullptr;
        CShadeIconButton* eye = nullptr;
        QFrame* frame = nullptr;
        QLabel* name = nullptr;
        QLabel* text = nullptr;
        int layer = -1;      // the layer the row showed at the last refresh, -1 none
        int frameStyle = 0;  // 0 plain border, 1 black (current), 2 etched (floating selection)
    };
    const Row& RowAt(int k) const { return m_rows[static_cast<std::size_t>(k)]; }
    QComboBox* BlendCombo() const { return m_pBlend; }
    QLineEdit* OpacityEdit() const { return m_pOpacityEdit; }
    QSlider* OpacitySlider() const { return m_pOpacitySlider; }
    QTabBar* Tabs() const { return m_pTabs; }
    CIconListBox* HistoryList() const { return m_pHistory; }
    QPushButton* SizeToggle() const { return m_pSizeToggle; }
    QScrollBar* RowScroll() const { return m_pScroll; }
    QLabel* SizeLabel() const { return m_pSizeLabel; }
    QLabel* BitsLabel() const { return m_pBitsLabel; }
    CShadeIconButton* UndoButton() const { return m_pUndo; }
    CShadeIconButton* RedoButton() const { return m_pRedo; }
    CShadeIconButton* LayerButton(int i) const { return m_layerButtons[static_cast<std::size_t>(i)]; }

    // ---- the rules, as plain functions ---------------------------------------------------------------
    // Visible rows for a client height: min(11, 1 + (cy - 112) / 65), truncating toward zero, never below 0.
    static int VisibleRowsForHeight(int cy);
    struct ThumbGeometry {
        int w, h, x, y;
    };
    // Size and place of a W x H layer's thumbnail in the 60 x 60 box (empty layers get the 0.3 ratio).
    static ThumbGeometry ThumbnailGeometry(int width, int height);
    // One history line: "%3d %4s %13s" of the record number, "%d 칼라" (empty for 0) and the name, with
    // "Opening...." shown as "(처음영상)". Widths count UTF-16 units.
    static QString FormatHistoryLine(int n, int palColors, std::u16string_view name);
    // The icon of a history name (24 for names not in the table).
    static int HistoryIconIndex(std::u16string_view name);
    // The blend value of a combo text (0 for a text found nowhere).
    static int BlendValueForName(const QString& name);
    static const std::array<const char*, 9>& BlendNames();
    // Exchanges layers `c` and `l` in the chain of `table`; `head` and `panelTop` follow when the bottom
    // layer changes. Nothing for c == l or indices outside 0..39.
    static void SwapChainLayers(LayerTable& table, std::int32_t& head, std::int32_t& panelTop, int c, int l);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CDornDoc* Doc() const;
    void BuildControls();
    void ShowLayerTabControls(bool show);
    void ScheduleSync();
    void SyncRows();
    void FillHistoryList();
    void SetRowFrameStyle(Row& row, int style);
    QImage RenderThumbnail(CDornDoc& doc, int layer) const;
    void OnVScrollAction(int action);
    void RememberRect();
    void SetTransparencyControls(int value);

    CMainFrame* m_pFrame;
    std::array<Row, kRows> m_rows{};
    std::vector<QPixmap> m_historyIcons;
    QLabel* m_pHint = nullptr;
    QLabel* m_pSizeLabel = nullptr;
    QLabel* m_pBitsLabel = nullptr;
    QLabel* m_pBlendLabel = nullptr;
    QLabel* m_pOpacityLabel = nullptr;
    QComboBox* m_pBlend = nullptr;
    QLineEdit* m_pOpacityEdit = nullptr;
    QSlider* m_pOpacitySlider = nullptr;
    QTabBar* m_pTabs = nullptr;
    CIconListBox* m_pHistory = nullptr;
    QPushButton* m_pSizeToggle = nullptr;
    CShadeIconButton* m_pUndo = nullptr;
    CShadeIconButton* m_pRedo = nullptr;
    std::array<CShadeIconButton*, 6> m_layerButtons{};
    QScrollBar* m_pScroll = nullptr;
    bool m_bSyncPending = false;
};
