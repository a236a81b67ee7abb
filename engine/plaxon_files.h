// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
// ---- file entry points and format dispatch (format ids: 0 JPEG, 1 BMP, 2 GIF, 3 TIFF, 4 PCX,
// 5 and 6 accepted without work, -1 detects when reading) ----------------------------------------------

// Writes the image in the format; false with the codec's text in szLastError. PCX, -1 and unknown
// ids give "Unsupported operation for this format".
bool Encode(class PlaxonStream& stream, int format);
// Reads an image; -1 tries BMP, JPEG, GIF, TIFF, PCX from the current position and leaves
// szLastError unchanged when none reads it. On success this object holds the decoded image.
bool Decode(class PlaxonStream& stream, int format);
bool EncodeFile(std::FILE* file, int format);
bool DecodeFile(std::FILE* file, int format);
// Saves to a UTF-8 path through a temporary file renamed over the target, so a failed save (full
// disk, encoder failure) returns false and leaves any existing file as it was. An unopenable target
// leaves szLastError unchanged; a write failure puts the system's text there.
bool SaveFile(const char* path, int format);
// Opens a UTF-8 path; when the named format fails, the file is read again with detection.
bool LoadFile(const char* path, int format);

// Program resources: the platform installs a lookup that hands out a resource's bytes (they stay
// valid for the program's life) and, optionally, a notice shown when loading fails.
struct ResourceBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
using ResourceLookupFn = bool (*)(int resource, const void* module, ResourceBytes* out);
using ResourceNoticeFn = void (*)(const char* text);
static void SetResourceHooks(ResourceLookupFn lookup, ResourceNoticeFn notice);
bool LoadFromResource(int resource, int format, const void* module = nullptr);

// Converts `Height()` rows of 16- or 32-bit pixels at `source` (rows of DibRowBytes(bits, width)
// bytes) into this 24-bit image's rows. source may be the image's own rows: the conversion runs
// from the last pixel backwards. Each mask picks its channel wherever it lies and is scaled to 8
// bits; a zero mask gives 0 (for 32 bits, zero masks take the first three bytes as blue, green, red).
void ExpandBitfieldsTo24(const std::uint8_t* source, std::uint32_t redMask, std::uint32_t greenMask,
                         std::uint32_t blueMask, int bits);
