// Opening and saving documents by the extension of their path: raster files become one base layer and
// are saved flattened, the native layered file keeps every layer, and the save-as flow picks the name.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/dorndoc.h"
#include "document/file_types.h"
#include "engine/color_quantizer.h"
#include "engine/psd_reader.h"
#include "measure/model/sco_format.h"
#include "platform/core/codepage.h"

namespace {

constexpr const char* kMsgNameTooLong = "그림파일명이 너무 깁니다.";
constexpr const char* kMsgCannotOpen = "해당 파일을 열 수 없습니다.";
constexpr const char* kMsgFlattenFailed = "변환을 성공하지 못했습니다.";
constexpr const char* kMsgSaveFailed = "파일을 저장하지 못했습니다.";
constexpr const char* kMsgCannotSaveType = "이 파일 형식으로는 저장할 수 없습니다.";
constexpr const char* kMsgNoPicture = "저장할 그림을 만들지 못했습니다.";
constexpr int kRenderForSave = 4016;
constexpr int kTitleSave = 61441;
constexpr int kTitleSaveCopy = 61444;
constexpr std::uint32_t kSaveDialogFlags = 0x804;
constexpr std::size_t kMaxFileNameChars = 100;

// A picture decoded at 32 bits a pixel (blue, green, red and a fourth byte: CMYK JPEG, BMP of four bytes
// a pixel) becomes 24 bits: a canvas holds true colour or an index, and every later step (flattening,
// each save) expects one of those. The fourth byte is dropped. False when the 24-bit copy cannot be
// had; the image is then unchanged.
bool NarrowToTrueColour(Plaxon& image) {
    if (!image.HasImage() || image.Bpp() != 32) return true;
    const int w = image.Width(), h = image.Height();
    Plaxon narrow(w, h, 24, image.Info.nFormat);
    if (!narrow.HasImage()) return false;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = image.pImageBits + static_cast<std::size_t>(y) * image.Info.nRowBytes;
        std::uint8_t* out = narrow.pImageBits + static_cast<std::size_t>(y) * narrow.Info.nRowBytes;
        for (int x = 0; x < w; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
    }
    const ImageInfo info = image.Info;
    image.TakeImageFrom(narrow);
    if (!image.HasImage()) return false;
    image.Info.nFrame = info.nFrame;
    image.Info.nFrameCount = info.nFrameCount;
    image.Info.nXOffset = info.nXOffset;
    image.Info.nYOffset = info.nYOffset;
    image.SetXDpi(info.nXDpi);
    image.SetYDpi(info.nYDpi);
    return true;
}

}  // namespace

CDornDoc::FileServices& CDornDoc::FileHooks() {
    static FileServices services;
    return services;
}

int CDornDoc::FileTypeFromExtension(std::u16string_view extension) {
    return ::FileTypeFromExtension(extension);
}

int CDornDoc::LayerRecordSizeForVersion(int version) {
    return ::LayerRecordSizeForVersion(version);
}

void CDornDoc::SetPathName(std::u16string_view path, bool addToRecent) {
    m_strPathName = std::u16string(path);
    m_strTitle = FileNamePart(path);
    if (addToRecent && FileHooks().pathChanged) FileHooks().pathChanged(*this, m_strPathName);
}

// ---- opening ----------------------------------------------------------------------------------------

bool CDornDoc::OnOpenDocument(std::u16string_view path) {
    if (path.empty()) return false;
    const std::u16string extension = GetFileExtension(path);
    if (extension.empty()) return false;
    const int type = ::FileTypeFromExtension(extension);
    if (type == kFileUnknown) return false;
    const std::u16string name = FileNamePart(path);
    if (name.size() >= kMaxFileNameChars) {
        Host().MessageBox(kMsgNameTooLong);
        return false;
    }
    std::fill(std::begin(m_szFileName), std::end(m_szFileName), u'\0');
    std::copy(name.begin(), name.end(), m_szFileName);
    const std::string file = Utf16ToUtf8(path);

    delete m_pImage;
    m_pImage = nullptr;
    bool ok = false;
    if (type == kFileMeasure) {
        m_pImage = new Plaxon(kFormatNone6);
        ok = FileHooks().readScoFile ? FileHooks().readScoFile(*this, file) : ReadScoFile(*this, file);
    } else if (type == kFileNative) {
        m_pImage = new Plaxon(kFormatNone5);
        ok = ReadNativeFile(file) && FinishOpen(m_nHeadLayer) != 0;
    } else {
        if (type == kFilePsd) {
            // The file being opened is decoded here, never a picture some preview left behind.
            PsdReader reader;
            m_pImage = new Plaxon(kFilePsd);
            if (reader.Load(file.c_str()) == PsdReader::kOk && m_pImage->CreateFromBitmap(reader.Bitmap())) {
                m_pImage->Info.nFormat = kFilePsd;
                m_pImage->DibHeader.biXPelsPerMeter = reader.Bitmap()->xPelsPerMeter;
                m_pImage->DibHeader.biYPelsPerMeter = reader.Bitmap()->yPelsPerMeter;
            }
        } else {
            m_pImage = new Plaxon(file.c_str(), type);
        }
        if (!m_pImage->HasImage() || !NarrowToTrueColour(*m_pImage)) {
            Host().MessageBox(kMsgCannotOpen);
            delete m_pImage;
            m_pImage = nullptr;
            return false;
        }
        ok = OpenRasterAsBackground(path) != 0;
    }
    if (ok) SetPathName(path, false);
    return ok;
}

// ---- saving -----------------------------------------------------------------------------------------

bool CDornDoc::OnSaveDocument(std::u16string_view path) {
    m_strSaveFailure.clear();
    const std::u16string extension = GetFileExtension(path);
    if (extension.empty()) {
        RecordSaveFailure(kMsgCannotSaveType);
        return false;
    }
    const int type = ::FileTypeFromExtension(extension);
    const std::string file = Utf16ToUtf8(path);
    switch (type) {
        case kFileNative: {
            RenderCompositeInView(kRenderForSave);
            if (!WriteNativeFile(file)) {
                RecordSaveFailure(kMsgNoPicture);  // when the writer gave no reason of its own
                return false;
            }
            m_bDocModified = 0;
            SetModifiedFlag(false);
            return true;
        }
        case kFileMeasure:
            if (FileHooks().writeScoFile ? FileHooks().writeScoFile(*this, file) : WriteScoFile(*this, file))
                return true;
            RecordSaveFailure(kMsgNoPicture);
            return false;
        case kFileJpeg:
        case kFileBmp:
        case kFileGif:
        case kFileTiff:
            return SaveRasterFile(file, type);
        default:
            RecordSaveFailure(
                kMsgCannotSaveType);  // PCX and PSD are read only; unknown types cannot be written
            return false;
    }
}

bool CDornDoc::SaveRasterFile(const std::string& utf8Path, int type) {
    if (!IsLayerInChain(m_nHeadLayer)) return SaveFailed(kMsgNoPicture);
    // The composite is converted to canvas rows of 1 or 3 bytes a pixel (or packed indices); any other
    // depth would give a white picture, so such a canvas is not saved at all.
    const int depth = m_Layers.nBpp;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return SaveFailed(kMsgNoPicture);
    RenderCompositeInView(kRenderForSave);
    // Without a composite the file would hold a white picture and the save would look successful.
    if (!m_pComposite) return SaveFailed(kMsgNoPicture);

    // The picture is flattened in the depth and palette it is written with; the document's own canvas
    // (depth, colour count and palette) stays as it is.
    LayerTable format;
    format.nWidth = m_Layers.nWidth;
    format.nHeight = m_Layers.nHeight;
    format.nBpp = m_Layers.nBpp;
    format.nPalColors = m_Layers.nPalColors;
    format.nImageType = m_Layers.nImageType;
    format.pPalette = m_Layers.pPalette;
    std::vector<RGBQUAD> gifPalette;
    if (type == kFileGif) {
        const std::int64_t size = Plaxon::CanvasDataSize(m_Layers);
        std::unique_ptr<std::uint8_t[]> rows(
            size > 0 ? AllocLayerBufferFilled(static_cast<std::size_t>(size), 0xFF) : nullptr);
        if (!rows) return SaveFailed(kMsgNoPicture);
        Plaxon::ConvertCompositeRows(m_Layers, m_Layers.nBpp, rows.get(),
                                     reinterpret_cast<const std::uint32_t*>(m_pComposite));
        CColorQuantizer quantizer(256, 8);
        if (!quantizer.ProcessCanvasBits(m_Layers, rows.get(), static_cast<std::size_t>(size)))
            return SaveFailed(kMsgNoPicture);
        gifPalette.assign(256, RGBQUAD{});
        quantizer.GetColorTable(gifPalette.data(), 256);
        format.nBpp = 8;
        format.nPalColors = 256;
        format.pPalette = gifPalette.data();
    }
    const bool flattened = FlattenInto(format);
    format.pPalette = nullptr;     // borrowed
    if (!flattened) return false;  // FlattenInto has said so
    m_pImage->SetLastError("");
    const bool saved = m_pImage->SaveFile(utf8Path.c_str(), type);
    ShowImageInfo();
    if (!saved) {
        RecordSaveFailure(*m_pImage->LastError() ? m_pImage->LastError() : kMsgSaveFailed);
        return false;
    }
    m_bDocModified = 0;
    SetModifiedFlag(false);
    return true;
}

bool CDornDoc::FlattenLayers() {
    LayerTable format;
    format.nWidth = m_Layers.nWidth;
    format.nHeight = m_Layers.nHeight;
    format.nBpp = m_Layers.nBpp;
    format.nPalColors = m_Layers.nPalColors;
    format.nImageType = m_Layers.nImageType;
    format.pPalette = m_Layers.pPalette;
    const bool ok = FlattenInto(format);
    format.pPalette = nullptr;
    return ok;
}

bool CDornDoc::FlattenInto(const LayerTable& format) {
    if (!IsValidLayerIndex(m_nHeadLayer)) return false;
    const std::int64_t size =
        DibRowBytes(format.nBpp, format.nWidth) * static_cast<std::int64_t>(format.nHeight);
    // A white image (what Create gives) that the composite's rows are converted into directly.
    auto image = std::make_unique<Plaxon>(format.nWidth, format.nHeight, format.nBpp, format.nImageType);
    if (size <= 0 || size > kMaxBufferBytes || !image->HasImage() ||
        image->DibHeader.biSizeImage != static_cast<std::uint64_t>(size)) {
        Host().MessageBox(kMsgFlattenFailed);
        return false;
    }
    if (m_pComposite)
        Plaxon::ConvertCompositeRows(format, format.nBpp, image->pImageBits,
                                     reinterpret_cast<const std::uint32_t*>(m_pComposite));
    if (format.nPalColors > 0 && format.pPalette) image->SetPalette(format.pPalette, format.nPalColors);
    if (!m_pImage) m_pImage = new Plaxon(format.nImageType);
    m_pImage->TakeImageFrom(*image);
    return m_pImage->HasImage();
}

void CDornDoc::RenderCompositeInView(int request) {
    if (request == kRenderForSave) {
        // Composed here rather than by a view's paint: the document being saved is the one composed,
        // whichever window is active or whether it is shown at all.
        FreeLayerBuffer(m_pComposite);
        m_pComposite = nullptr;
        if (!IsLayerInChain(m_nHeadLayer)) return;
        m_nRenderStart = m_nHeadLayer;
        m_nRenderLayer2 = -1;
        Plaxon composer;
        const std::vector<std::uint32_t> canvas =
            composer.ComposeCanvas(m_Layers, m_nHeadLayer, -1, m_nHeadLayer);
        if (!canvas.empty()) {
            m_pComposite = AllocLayerBuffer(canvas.size() * sizeof(std::uint32_t));
            if (m_pComposite) std::memcpy(m_pComposite, canvas.data(), canvas.size() * sizeof(std::uint32_t));
        }
        if (Host().HasLayerPanel()) Host().RefreshPanel();
        return;
    }
    if (!Host().IsActiveDocument(*this)) return;
    m_nRenderStart = m_nHeadLayer;
    m_nRenderLayer2 = -1;
    Host().ClearViewSelection(*this);
    Host().RequestPostOperation(*this, kPostFlatten);
    Host().InvalidateView(*this, false);
    if (Host().HasLayerPanel()) Host().RefreshPanel();
}

// ---- save as ----------------------------------------------------------------------------------------

bool CDornDoc::DoSave(std::u16string_view path, bool replace) {
    const bool wasModified = IsModified();
    const std::uint8_t wasDocModified = m_bDocModified;
    const int format = m_pImage ? static_cast<int>(m_pImage->Info.nFormat) : static_cast<int>(kFileJpeg);
    std::u16string name(path);
    if (name.empty() || !CanSaveFileType(format)) {
        name = m_strPathName;
        if (replace && name.empty()) {
            name = m_strTitle;
            if (name.find_first_of(u"#%;/\\") != std::u16string::npos) name = u"UntitledImage";
            if (format != kFileJpeg) name += DefaultExtensionOf(format);
        }
        if (!FileHooks().askSaveImagePath) return false;
        SaveDialogRequest request;
        request.name = name;
        request.titleId = replace ? kTitleSave : kTitleSaveCopy;
        request.flags = kSaveDialogFlags;
        request.preselectedType = format;
        request.chosenType = format;
        if (!FileHooks().askSaveImagePath(request)) return false;
        name = request.name;
        if (name.empty()) return false;
        const std::size_t tail = name.size() > 5 ? name.size() - 5 : 0;
        if (name.find(u'.', tail) == std::u16string::npos) name += DefaultExtensionOf(request.chosenType);
    }
    Host().BeginWaitCursor();
    const bool saved = OnSaveDocument(name);
    Host().EndWaitCursor();
    // A failed save wrote nothing over the target (saves go through a temporary file), so there is no
    // partly written file to remove, and an existing file is never deleted. The user is told which file
    // and why; the document stays as it was, modified.
    if (!saved) {
        if (!m_strSaveFailure.empty())
            Host().MessageBox(std::string(kMsgSaveFailed) + "\n" + Utf16ToUtf8(name) + "\n" +
                              m_strSaveFailure);
        return false;
    }
    if (replace) {
        SetPathName(name);
    } else {
        SetModifiedFlag(wasModified);
        m_bDocModified = wasDocModified;
    }
    return true;
}
