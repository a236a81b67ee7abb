// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The layer table: creating, inserting, deleting, finding and selecting layers.
public:
// What CreateLayer makes of a slot.
struct NewLayerParams {
    std::u16string imageName;    // when not empty, becomes the canvas name (99 characters at most)
    std::uint8_t imageType = 0;  // ImageFormatId of the canvas
    int bpp = 24;                // canvas bits per pixel
    int palColors = 0;           // canvas palette entries, 0 = true colour
    std::uint8_t alphaFill = 0;  // the new alpha plane's value
    int slot = -1;
    int x = 0;
    int y = 0;
    int width = 0;  // at least 1; the layer is at least canvas-sized
    int height = 0;
    int paletteMode = 2;   // 0 copy the engine image's palette, 1 allocate unfilled, 2 keep the table's
    int canvasWidth = -1;  // -1: the canvas becomes the layer size
    int canvasHeight = -1;
    std::uint8_t resetSelection = 0;
    std::uint8_t painted = 0;
    std::uint8_t kind = kLayerRaster;
    std::int16_t link = -1;
    std::uint8_t centre = 0;
    // The caller writes every byte of pBits, pTrans and pShadow itself: they are left unset.
    std::uint8_t unfilled = 0;
};

// (Re)creates the slot's geometry and buffers; see NewLayerParams. False, with nothing changed, for an
// invalid slot, sizes below 1, a depth other than 1, 4, 8, 24 or 32, a size whose buffers would pass
// kMaxBufferBytes, or a failed allocation.
bool CreateLayer(NewLayerParams params);
// A canvas-sized raster layer in `slot`: white pixels, alpha `fill`.
bool NewBlankLayer(std::u16string_view name, int slot, std::uint8_t fill);
// Links `slot` (-1: the lowest free slot, placed directly above `after`) into the chain between `prev`
// and `next` and creates it blank and transparent. False when `after` is not a layer (slot -1), the
// slot is not free, the table is full (with the message), or creating fails (the slot is unlinked again).
bool InsertLayer(int after, int slot, int prev, int next);
// Unlinks a layer (its buffers stay until the history frees them); pushes "레이어삭제" when `push`.
// False for anything but a layer of the chain, or for the only layer (with the message).
bool DeleteLayer(int layer, bool push);
void SelectLayer(int layer);
bool AddLayer(int after);
virtual void OnAddLayer();
void OnDeleteLayer();
virtual void AddMeasureLayer();
// Builds the single base layer (slot 0) from the engine image, with alpha `alpha`, and finishes the
// open. 1 on success; 0 with the message and no engine image when the image holds no bitmap or the
// layer cannot be made.
int OpenRasterAsBackground(std::u16string_view path, std::uint8_t alpha = 255);
void FillLayerAlpha(int layer, std::uint8_t value);
// Every pixel of the engine image becomes `colour` (COLORREF).
void FillImageColor(COLORREF colour);

// ---- lookups (they change nothing; every walk stops at -1, at an index outside 0..39 or on a cycle) --
static bool IsValidLayerIndex(int index) {
    return index >= 0 && index < kMaxLayers;
}
bool IsLayerInChain(int index) const;
int LayerAfter(int layer, int n) const;
int LastLayer() const;
int LastVisibleLayer() const;
int FindImageLayer() const;
int FindFloatingLayer() const;
int FindMeasureLayer() const;
int FindPhotoFrameLayer() const;
int CountLayers() const;  // an empty chain counts as 1
struct LayerPosition {
    int slot;
    int steps;
};
LayerPosition LayerAtPosition(int n) const;
int LayerDistance(int a, int b) const;

// ---- buffer sets -------------------------------------------------------------------------------------
static void ClearLayerPointers(LayerRecord& rec);  // forgets without freeing
static void FreeLayerBuffers(LayerRecord& rec);    // frees without clearing
struct BufferSet {
    std::uint8_t* pBits = nullptr;
    std::uint8_t* pTrans = nullptr;
    std::uint8_t* pShadow = nullptr;
    std::uint8_t* pText = nullptr;
};
static void ClearBufferSet(BufferSet& set);
static void FreeBufferSet(BufferSet& set);
// Frees a record's buffers and clears its pointers.
static void ReleaseLayerBuffers(LayerRecord& rec);
// Frees the work image, selection mask, coverage planes, palette and every record's buffers of a table.
static void ReleaseTable(LayerTable& table);
