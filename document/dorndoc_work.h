// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The work image (the scratch copy of one layer engine operations write) and the two snapshots.
public:
// Copies the layer (-1: current) into the work image, resizing it when the sizes differ. 1 when copied,
// 0 for an invalid or empty slot or a failed allocation.
int LoadLayerToWorkImage(int layer);
// Copies the work image into the layer (-1: current). False, with nothing copied, when the work image
// does not have the layer's pixel and alpha sizes.
bool StoreWorkImageToLayer(int layer, bool repaint);
// Keeps a copy of a chain layer (record, buffers, canvas header values and palette) in the snapshot.
// False, with the snapshot unchanged, for a layer outside the chain or a failed allocation.
bool StoreSnapshot(LayerSnapshot* snapshot, int layer);
// Brings a chain layer back from the snapshot, keeping its links, opacity, kind, visibility and use.
// Nothing when the snapshot never stored that slot, or no window of this document is active.
void RestoreSnapshot(bool repaint, int layer, LayerSnapshot* snapshot);
void StoreCommittedSnapshot(int layer) {
    StoreSnapshot(&m_SnapA, layer);
}
void RestoreCommittedSnapshot(bool repaint, int layer) {
    RestoreSnapshot(repaint, layer, &m_SnapA);
}
void StorePreviewSnapshot(int layer) {
    StoreSnapshot(&m_SnapB, layer);
}
void RestorePreviewSnapshot(bool repaint, int layer) {
    RestoreSnapshot(repaint, layer, &m_SnapB);
}
// Snapshot A for every slot in use.
void StoreCommittedSnapshotAll();

// The work image's buffers are allocated and released only through these, which keep nWorkSize and
// m_nWorkPlaneSize equal to what pWorkBits and pWorkTrans hold. False (and no work image) on a failure.
bool AllocWorkImage(std::int64_t bitsSize, std::int64_t planeSize);
void FreeWorkImage();
// The byte size of pWorkTrans; 0 when there is no work image.
std::int32_t m_nWorkPlaneSize = 0;

private:
// Copies a slot (stored fields and buffers) into a snapshot whether or not it is in the chain.
bool CopyLayerIntoSnapshot(LayerSnapshot& snapshot, int layer);

public:
