// The history of a document.
#include "document/dorndoc.h"

void CDornDoc::PushUndo(std::string_view name, int kind, int layer) {
    if (layer == -1) layer = m_nCurLayer;
    m_PushLog.push_back(PushedStep{std::string(name), kind, layer});
    if (name != "Opening....") m_bDocModified = 1;
    // Every push commits the state of every layer.
    StoreCommittedSnapshotAll();
    if (Host().HasLayerPanel()) Host().RefreshPanel();
}
