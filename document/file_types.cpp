/*
 * Answers file type questions from two constant tables, one of dialog rows and one of extensions.
 * A path is cut to its file name, then to its lower-cased extension, which the extension table
 * turns into a type code. That code then finds the dialog row that gives the patterns, the save
 * flag and the default extension. The functions change no shared state, so they can be called in
 * any order.
 */
#include "document/file_types.h"

#include <array>

namespace {

// DefaultExtensionOf takes four characters from the start of a row's patterns, so the first
// pattern needs a three-letter extension.
constexpr std::array<FileTypeRow, 8> kRows = {{
    {kFileJpeg, true, true, u"JPG", u"*.jpg;*.jpeg"},
    {kFileBmp, true, true, u"BMP", u"*.bmp"},
    {kFileGif, true, true, u"GIF", u"*.gif"},
    {kFileTiff, true, true, u"TIF", u"*.tif;*.tiff"},
    {kFilePcx, true, false, u"PCX", u"*.pcx"},
    {kFileNative, true, true, u"QLM", u"*.qlm"},
    {kFilePsd, true, false, u"PSD", u"*.psd"},
    {kFileAllPictures, true, true, u"모든그림형식", u"*.bmp;*.gif;*.jpg;*.tif;*.pcx;*.qlm;*.psd"},
}};

struct ExtensionCode {
    std::u16string_view extension;
    ImageFileType code;
};
// Keys must be lower case, as the lookup lowers its input first. "sco" has a code here but no
// dialog row.
constexpr std::array<ExtensionCode, 10> kExtensions = {{
    {u"jpg", kFileJpeg},
    {u"jpeg", kFileJpeg},
    {u"bmp", kFileBmp},
    {u"gif", kFileGif},
    {u"tif", kFileTiff},
    {u"tiff", kFileTiff},
    {u"pcx", kFilePcx},
    {u"qlm", kFileNative},
    {u"sco", kFileMeasure},
    {u"psd", kFilePsd},
}};

const FileTypeRow* RowOf(int code) {
    for (const FileTypeRow& r : kRows)
        if (r.code == code) return &r;
    return nullptr;
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

std::u16string FileNamePart(std::u16string_view path) {
    const std::size_t cut = path.find_last_of(u"/\\");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

std::u16string GetFileExtension(std::u16string_view path) {
    const std::u16string name = FileNamePart(path);
    // Searching the name alone keeps folder dots out: "v1.2/photo" has no extension.
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return {};
    std::u16string ext = name.substr(dot + 1);
    for (char16_t& c : ext) c = AsciiLower(c);
    return ext;
}

ImageFileType FileTypeFromExtension(std::u16string_view extension) {
    std::u16string lower(extension);
    for (char16_t& c : lower) c = AsciiLower(c);
    for (const ExtensionCode& e : kExtensions)
        if (e.extension == lower) return e.code;
    return kFileUnknown;
}

int LayerRecordSizeForVersion(int version) {
    switch (version) {
        case kMeasureDocVersion:
            return 685;
        case kNativeVersion31:
            return 397;
        case kNativeVersion36:
            return 384;
        default:
            return 396;
    }
}

std::span<const FileTypeRow> FileTypeTable() {
    return kRows;
}

std::u16string GetFileTypePattern(int code) {
    const FileTypeRow* r = RowOf(code);
    return r ? std::u16string(r->patterns) : std::u16string();
}

bool CanSaveFileType(int code) {
    const FileTypeRow* r = RowOf(code);
    return r && r->saveRow;
}

std::u16string DefaultExtensionOf(int code) {
    const std::u16string patterns = GetFileTypePattern(code);
    // For "*.tif;*.tiff" the star is at 0 and the four characters after it are ".tif". The
    // all-pictures row gives ".bmp", its first pattern.
    const std::size_t star = patterns.find(u'*');
    if (star == std::u16string::npos) return {};
    return patterns.substr(star + 1, 4);
}
