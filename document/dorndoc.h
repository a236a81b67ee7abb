// The document: one open picture with its engine image, its layer table, the work image and the two
// snapshots, its history and the interaction state of the tools. The windows above it are reached only
// through DocumentHost.
//
// The class is one object whose operations come in families; each family declares its members in its
// own header, included inside the class body below, and defines them in its own source files. Only the
// owner of a family header edits it. Members a family adds should manage themselves (default member
// initialisers, std::vector / std::unique_ptr), so construction and destruction need no edit here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_host.h"
#include "document/undo_record.h"
#include "engine/layer_table.h"
#include "engine/plaxon.h"
#include "measure/model/measure_item.h"
#include "platform/core/clipboard.h"
#include "platform/core/geometry.h"

// A saved copy of the layer table: canvas header, palette and 40 records, each with its own buffers,
// owned by the document.
using LayerSnapshot = LayerTable;

// Command ids the document core decides on.
constexpr int kCmdEditCopy = 57634;
constexpr int kCmdAutoColor = 2076;
constexpr int kCmdEditUndo = 57643;
constexpr int kCmdEditRedo = 57644;

// State of a menu or tool-bar command, as the command router asks for it.
struct CommandUi {
    bool enabled = true;
    bool checked = false;
};

class CDornDoc {
  public:
    // The host must outlive the document; null gives a host with no windows.
    explicit CDornDoc(DocumentHost* host = nullptr);
    virtual ~CDornDoc();
    CDornDoc(const CDornDoc&) = delete;
    CDornDoc& operator=(const CDornDoc&) = delete;

    DocumentHost& Host() const { return *m_pHost; }
    FrameValues& Frame() const { return m_pHost->Frame(); }
    bool HasImage() const { return m_pImage != nullptr; }

    // ---- the framework's document protocol ------------------------------------------------------------
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // A new picture from the main frame's new-image request (m_nNewWidth, m_nNewHeight, m_nNewBpp,
    // m_nNewBackground, m_strNewName). False when it cannot be made.
    virtual bool OnNewDocument();
    virtual void OnCloseDocument();
    // Whether a command is enabled; true when the document decided, false to let the next handler decide.
    virtual bool OnUpdateCommand(int commandId, CommandUi& ui);

    // ---- new picture and the end of every open ---------------------------------------------------------
    // A width x height picture of `bits` per pixel (1, 4, 8, 24 or 32) with background 0 white,
    // 1 transparent, 2 the main frame's background colour. False (and no image) for sizes below 1, an
    // unsupported depth, or a failed creation.
    bool CreateBlankImage(int width, int height, int bits, int background);
    // The common end of every open and new picture: document number, current layer, history record 0.
    // Returns 1, or 0 when the head is not a layer.
    int FinishOpen(int head);

    // ---- the command path --------------------------------------------------------------------------
    // One engine operation on a layer with history: the work image is loaded from `layer` (-1 current),
    // `operation` runs on (image, table, layer) and writes the work image, the work image is stored back
    // with a repaint, and when `historyName` is not empty a step of `kind` is pushed. The main frame's
    // current tool becomes `toolId` first (unless -1). False, with nothing pushed, when there is no
    // image or layer, the operation reports false, or the store fails.
    using LayerOperation = std::function<bool(Plaxon& image, LayerTable& table, int layer)>;
    bool RunLayerCommand(int toolId, const LayerOperation& operation, std::string_view historyName,
                         int kind = kUndoPixels, int layer = -1);

    // ---- families ------------------------------------------------------------------------------------
#include "document/dorndoc_clipboard.h"
#include "document/dorndoc_colour.h"
#include "document/dorndoc_file.h"
#include "document/dorndoc_filters.h"
#include "document/dorndoc_free_transform.h"
#include "document/dorndoc_history.h"
#include "document/dorndoc_layers.h"
#include "document/dorndoc_measure.h"
#include "document/dorndoc_paths.h"
#include "document/dorndoc_selection.h"
#include "document/dorndoc_text.h"
#include "document/dorndoc_tools.h"
#include "document/dorndoc_transform.h"
#include "document/dorndoc_work.h"

  public:
    // ---- members shared between the families, in the original's order ------------------------------------
    Plaxon* m_pImage = nullptr;  // owned; none = no picture
    std::uint8_t m_bKeepWorkBuf = 0;
    std::int32_t m_ToolState[kToolStateSize] = {};
    std::uint8_t m_bPolyClosed = 0;
    std::int32_t m_rcSelection[4] = {};
    std::uint8_t m_bSelection = 0;
    std::uint8_t m_bSelSuspended = 0;
    std::uint8_t m_bRectSel = 0;
    std::uint8_t m_bBusy = 0;  // a push, undo, redo, layer or clipboard operation is half done
    UndoRecord m_Undo[kUndoRecords];
    LayerTable m_Layers;
    std::uint8_t m_bRecompose = 0;
    std::int32_t m_nHeadLayer = -1;
    LayerSnapshot m_SnapA;  // the committed state
    LayerSnapshot m_SnapB;  // the state a drag started from
    std::int32_t m_nUndoPos = -1;
    std::int32_t m_nUndoTop = 0;
    std::int32_t m_nPanelTopLayer = 0;
    char16_t m_szFileName[100] = {};
    float* m_pfWork = nullptr;  // width x height floats of some filters (new[] / delete[])
    std::int32_t m_nFilterParam[3] = {};
    std::int32_t m_nCurLayer = -1;
    std::int32_t m_nScrollY = 0;
    std::int32_t m_nScrollX = 0;
    std::int32_t m_nRenderStart = -1;
    std::int32_t m_nRenderLayer2 = -1;
    float m_fZoom = 1.0f;
    std::uint8_t m_bOutlineReady = 1;
    RectI m_rcView{0, 0, 0, -1};
    std::uint8_t m_bNoAutoResize = 0;
    std::uint8_t m_bShift = 0;
    std::uint8_t* m_pComposite = nullptr;  // width x height x 4 (AllocLayerBuffer)
    std::uint8_t m_bSelMoved = 0;
    PointI m_ptPaste;
    float m_fFocus[64] = {};
    double m_dRotateAngle = 0.0;
    std::uint8_t m_bDocModified = 0;
    std::uint8_t m_bNoZoom = 0;

  private:
    DocumentHost* m_pHost;
    NullDocumentHost m_nullHost;
    bool m_bModified = false;  // the framework's modified flag
    void ReleaseAll();
};

// Numbers documents for the names of their temporary files: 101, 102, ... within this process, never
// repeating (each running instance has its own temporary folder).
int NextDocumentNumber();
