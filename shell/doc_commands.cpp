#include "shell/doc_commands.h"

#include "document/dorndoc.h"
#include "res/command_ids.h"
#include "shell/doc_features.h"
#include "shell/doc_template.h"
#include "shell/mainfrm.h"

namespace {

template <class D>
void BindHistory(CommandMap& map, D* doc) {
    if constexpr (docfeat::Undo<D>) map.On(ID_EDIT_UNDO, [doc] { doc->OnEditUndo(); });
    if constexpr (docfeat::Redo<D>) map.On(ID_EDIT_REDO, [doc] { doc->OnEditRedo(); });
}

template <class D>
void BindSave(CommandMap& map, D* doc, CMainFrame* frame) {
    if constexpr (docfeat::CanSave<D>()) {
        // Save keeps the name the document has; without one it asks as save-as does.
        map.On(ID_FILE_SAVE, [doc, frame] { docfeat::Save(*doc, frame->DocTemplate().PathName(doc), true); });
        map.On(ID_FILE_SAVE_AS, [doc] { docfeat::Save(*doc, QString(), true); });
    } else {
        (void)map, (void)doc, (void)frame;
    }
}

}  // namespace

DocCommandTarget::DocCommandTarget(CDornDoc* doc, CMainFrame* frame) : m_pDoc(doc), m_pFrame(frame) {
    CommandMap& m = m_commandMap;
    m.On(ID_FILE_CLOSE, [this] { m_pFrame->CloseDocumentAsking(m_pDoc); });
    BindSave(m, m_pDoc, m_pFrame);
    BindHistory(m, m_pDoc);
}

bool DocCommandTarget::UpdateCommand(CmdUI& ui) {
    CommandUi state;
    if (m_pDoc->OnUpdateCommand(ui.id(), state)) {
        ui.Enable(state.enabled);
        if (state.checked) ui.SetCheck(1);
        return true;
    }
    return m_commandMap.Update(ui);
}
