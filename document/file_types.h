// File types of documents: the code taken from a path's extension, the picture dialogs' type table
// (which types can be opened and saved, with their patterns) and the stored layer record size of each
// native format version.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The document file type (codes 0 to 4 equal the engine's ImageFormatId).
enum ImageFileType : int {
    kFileUnknown = -1,
    kFileJpeg = 0,
    kFileBmp = 1,
    kFileGif = 2,
    kFileTiff = 3,
    kFilePcx = 4,
    kFileNative = 5,   // the layered format (.qlm)
    kFileMeasure = 6,  // the measurement document (.sco)
    kFilePsd = 7,
    kFileAllPictures = 8,  // only the dialogs' "all picture types" row
};

// Native format versions: the writer always writes kNativeVersion; the reader also accepts the two
// older ones. Version 10 is the measurement document's.
constexpr int kNativeVersion = 362;
constexpr int kNativeVersion36 = 36;
constexpr int kNativeVersion31 = 31;
constexpr int kMeasureDocVersion = 10;

// The text after the last '.' of the file-name part of `path` (folders may hold dots), lower-cased
// (ASCII only); empty when there is none.
std::u16string GetFileExtension(std::u16string_view path);
// The file-name part of `path`: the text after the last '/' (or '\', which a path from another
// system may use).
std::u16string FileNamePart(std::u16string_view path);
// The type of a lower- or mixed-case extension, compared exactly after lower-casing; -1 when unknown.
ImageFileType FileTypeFromExtension(std::u16string_view extension);
// Stored size of a layer record: 10 -> 685, 31 -> 397, 36 -> 384, any other version -> 396.
int LayerRecordSizeForVersion(int version);

// One row of the picture dialogs' type table.
struct FileTypeRow {
    ImageFileType code;
    bool openRow;
    bool saveRow;
    std::u16string_view typeName;
    std::u16string_view patterns;  // joined by ';'
};
std::span<const FileTypeRow> FileTypeTable();
// The pattern list of the first row with `code`; empty when no row has it.
std::u16string GetFileTypePattern(int code);
// Whether the first row with `code` is a save row; false for a code without a row (4, 6, 7).
bool CanSaveFileType(int code);
// The four characters after the first '*' of the code's pattern list (".bmp"); empty when none.
std::u16string DefaultExtensionOf(int code);
