// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// Opening and saving: the file type from the extension, the native layered format, raster files
// opened as one base layer and saved flattened, and the save-as flow.
public:
// The framework's open: by the extension of `path`. False (with the reason shown where there is one)
// when the file cannot be opened; the framework then discards the document.
virtual bool OnOpenDocument(std::u16string_view path);
// The framework's save into `path`, by its extension. Every save goes through a temporary file renamed
// over the target only when it was written completely, so a failure leaves the old file whole and the
// document marked modified.
virtual bool OnSaveDocument(std::u16string_view path);
// The save and save-as flow: an empty path, or an engine format that cannot be saved, asks for a name;
// `replace` makes the saved path the document's own. False when nothing was saved.
virtual bool DoSave(std::u16string_view path, bool replace);

static int FileTypeFromExtension(std::u16string_view extension);
static int LayerRecordSizeForVersion(int version);

// Request 4016 composes every visible layer into m_pComposite (canvas width x height 32-bit pixels,
// bottom-up) at once, whatever window is active. Any other request asks the active view of this
// document to flatten in its next paint, and does nothing without one.
void RenderCompositeInView(int request);
// Replaces the engine image with the flattened canvas (m_pComposite, or white where it is missing) at
// the canvas depth and palette. False, with the message and the image unchanged, when it cannot be made.
bool FlattenLayers();

// The native layered file. The writer always writes the current version; false when a link of the
// chain is broken or anything could not be written (the target is then as it was). The reader accepts
// versions 362, 36 and 31, checks everything it reads and leaves no layer behind when it fails.
bool WriteNativeFile(const std::string& utf8Path);
bool ReadNativeFile(const std::string& utf8Path);

// The framework's path name and title (the title is the file-name part of the path, or the name of a
// picture made without a file).
const std::u16string& GetPathName() const {
    return m_strPathName;
}
void SetPathName(std::u16string_view path, bool addToRecent = true);
const std::u16string& GetTitle() const {
    return m_strTitle;
}
void SetTitle(std::u16string_view title) {
    m_strTitle = std::u16string(title);
}

// What the save-as flow asks of the user interface (installed by the shell; tests script it).
struct SaveDialogRequest {
    std::u16string name;  // in: the suggested name; out: the chosen path
    int titleId = 0;      // 61441 save, 61444 save a copy
    std::uint32_t flags = 0;
    int preselectedType = 0;  // ImageFileType
    int chosenType = 0;       // out: ImageFileType of the chosen row
};
struct FileServices {
    // The picture Save dialog; false on Cancel. Unset: nothing can be chosen.
    std::function<bool(SaveDialogRequest&)> askSaveImagePath;
    // The framework's bookkeeping of a new path (recent-file list, window titles).
    std::function<void(CDornDoc&, const std::u16string&)> pathChanged;
    // The measurement document's reader and writer; unset: such files cannot be opened or saved.
    std::function<bool(CDornDoc&, const std::string&)> readScoFile;
    std::function<bool(CDornDoc&, const std::string&)> writeScoFile;
};
static FileServices& FileHooks();

// Why the last save into a file failed (UTF-8, Korean: the reason from the system's error), or empty
// when it succeeded or failed for a reason already shown. Writers record it with RecordSaveFailure.
const std::string& SaveFailure() const {
    return m_strSaveFailure;
}
void RecordSaveFailure(std::string_view reason) {
    if (m_strSaveFailure.empty()) m_strSaveFailure = std::string(reason);
}
bool SaveFailed(std::string_view reason) {
    RecordSaveFailure(reason);
    return false;
}

private:
std::u16string m_strPathName;
std::u16string m_strTitle;
std::string m_strSaveFailure;
bool SaveRasterFile(const std::string& utf8Path, int type);
bool FlattenInto(const LayerTable& format);
// FlattenInto with the layers composed band by band straight into the new image's rows instead of from
// m_pComposite, the old engine picture released first. 1 done; 0 the image could not be made (said so);
// -1 the layers could not be composed. With `rowsLater` the rows are left for the caller to compose.
int FlattenComposedInto(const LayerTable& format, bool rowsLater = false);
void DiscardAllLayers();

public:
