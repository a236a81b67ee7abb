// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The history: 20 records, the opened state first. Each record holds the whole state of the document
// except pixels; the pixels of the layers a step changed go into one temporary file per layer and step
// ("UD_<doc>_<level>_<slot>.qlmtmp") in the instance's private temporary folder.
public:
// Records the step `name` (UTF-8, shown cut to 99 characters) of `kind` (UndoKind) for `layer` (-1: the
// current layer) and commits the document's state to snapshot A. "Opening...." restarts the history.
// Every layer whose pixels changed since the last record gets its file, whatever the kind says. A
// layer file that cannot be written is reported; that state then cannot be brought back later.
void PushUndo(std::string_view name, int kind, int layer);
void OnEditUndo();
void OnEditRedo();
// Enable rules of undo (position above 0) and redo (a later record exists); they also set the layers
// panel's buttons. Always true (decided).
bool OnUpdateEditUndo(CommandUi& ui);
bool OnUpdateEditRedo(CommandUi& ui);
// Brings the whole document back to the state of record `position`. False, with nothing changed and a
// message, when a temporary file is missing or damaged; false without a message when no window of
// this document is active or the position is not a record.
bool UndoStep(int position);
// Reloads one slot (pixels, planes, text and its stored fields) as it was at record `level`; false and
// unchanged when that is not possible.
bool ReadLayerUndo(int layer, int level);
// The canvas header, palette and every slot's geometry of record `record`, with their pixels.
bool RestoreCanvasFromUndo(int record);
// Writes every slot in use to its file at the current level (level 0 is the list file, which holds them).
void SaveAllLayersToUndo();
void SaveLayerOrder(int level);
void RestoreLayerOrder(int level);
// The layer file of `slot` at `level`: pixels (not for text layers), alpha, shadow, the selection mask
// and a text layer's text. False when it could not be written completely. A large file reports how far
// it is written to `progress` (from the calling thread, which must be the sink's).
bool WriteLayerUndoFile(int level, int slot, ProgressSink* progress = nullptr);
// The whole-document list file (which 0: the opened state, 1: the state kept for redo from 1 to 2):
// the canvas header, the palette, then for every layer of the chain "396 <pixel bytes> <plane bytes>"
// in UTF-16LE, its stored record, pixels, alpha, shadow and text.
bool WriteInitialLayerList(int which);
// Brings the opened state back from its list file (which 0), checking every number and record against
// the history; false, with nothing changed, when the file does not match.
bool ReadInitialLayerList(int which);

std::string UndoTempName(int level, int slot) const;
std::string LayerListName(int which) const;
// The folder of this document's temporary files; empty means the instance's folder.
void SetHistoryFolder(std::string folder) {
    m_strHistoryFolder = std::move(folder);
}
std::string HistoryFolder() const;

// Test hook: called before every write of a history file with the bytes written to it so far;
// returning false makes that write fail as on a full disk.
static std::function<bool(std::uint64_t)>& HistoryWriteFailureHook();

private:
std::string m_strHistoryFolder;
// Snapshot A's copy of the slot was written by the history and equals the state at m_nUndoPos.
bool m_bCommittedByHistory[kMaxLayers] = {};
bool m_bHistoryStoring = false;
// The opened state's list file is not written yet: snapshot A holds its pixels, and the list is written
// from there before they change (FlushOpeningList) or before any state is read back. An opening that is
// never changed writes no copy of itself.
bool m_bOpeningListPending = false;
// Writes the pending list of the opened state; on failure the states that needed it lose their level 0
// files and the failure is reported. True when nothing is pending or the list was written.
bool FlushOpeningList();
// FlushOpeningList in two steps, for a caller that writes the list beside other work: the file alone
// (no state changes, any thread), then on the document's thread what a failure to write it means.
bool WriteOpeningListFile();
void OpeningListWritten(bool ok);
// Writes a list file: `header` (its work fields zeroed), `palColors` palette entries (zero where `palette`
// has none), then every layer of the chain from `head` as WriteInitialLayerList describes, the stored
// fields taken from `fields` and the buffers from `buffers`. False when a buffer's record does not have
// the sizes of its fields or the file could not be written.
bool WriteLayerList(const std::string& path, std::array<std::uint8_t, kStoredCanvasHeaderSize> header,
                    int palColors, const RGBQUAD* palette, std::size_t paletteEntries, int head,
                    const LayerRecord* fields, const LayerRecord* buffers);
// The buffers of each slot and of its copy in snapshot A when the history last committed it; a slot whose
// two sides still have them, none marked as written since, still equals snapshot A without a comparison.
struct CommittedBuffers {
    const std::uint8_t* live[4] = {};
    const std::uint8_t* snap[4] = {};
};
CommittedBuffers m_CommittedBuffers[kMaxLayers] = {};
bool UnwrittenSinceCommit(int slot) const;
void NoteCommitted(int slot);
bool LayerMatchesSnapshotA(int slot) const;
// knownSame: 1 the pixels already equal snapshot A's, 0 they differ, -1 compare them.
void CommitSlotToSnapshotA(int slot, int knownSame);
void FillRecord(UndoRecord& r, int kind, int layer);
void FoldOldestStep();
bool RestoreState(int position);
bool LoadSlotFromFiles(const UndoRecord& r, int slot, LayerRecord& out, std::string& error) const;
bool LoadSlotFromList(int which, const UndoRecord& r, int slot, LayerRecord& out, std::string& error) const;
// The list file whose CRC-32 was last found right (device, inode, size, change time), so the layers of
// one undo do not read the whole list once each.
mutable std::array<std::int64_t, 5> m_listCheckedId = {};
void ReportHistoryError(bool writing, const std::string& detail);
void AfterHistoryMove();
void RemoveHistoryFiles();

public:
