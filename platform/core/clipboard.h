// The system clipboard as the document uses it: one bitmap at a time, as a packed device-independent
// bitmap (40-byte header, palette, bottom-up rows). Our own copies travel under a private type so the
// marker in their horizontal resolution field survives, together with the transparency mask that goes
// with a -3 copy; other programs see a standard image. The program installs an implementation at
// start-up; tests install a MemoryClipboard.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// What is put on or taken from the clipboard. `mask` is empty, or maskWidth x maskHeight bytes.
struct ClipboardBitmap {
    std::vector<std::uint8_t> dib;  // packed bitmap
    std::vector<std::uint8_t> mask;
    int maskWidth = 0;
    int maskHeight = 0;
};

// The private mask block that travels beside our own bitmaps: width and height (32-bit little-endian),
// then width x height bytes. Empty when the bitmap has no mask.
std::vector<std::uint8_t> StoreClipMaskBlock(const ClipboardBitmap& bitmap);
// Takes the mask, its width and height from a block. False, leaving them empty, unless the block holds
// exactly width x height bytes after its 8-byte head (it comes from another process: any bytes).
bool LoadClipMaskBlock(const std::uint8_t* data, std::size_t size, ClipboardBitmap& out);

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content by the bitmap. False when the clipboard cannot be had; its old
    // content then stays.
    virtual bool PutBitmap(const ClipboardBitmap& bitmap) = 0;
    // The bitmap on the clipboard: our own copy as it was put, or another program's image as a packed
    // bitmap (no mask). False when the clipboard cannot be had or holds no bitmap.
    virtual bool GetBitmap(ClipboardBitmap& out) = 0;
    // Whether the clipboard holds a bitmap that GetBitmap can return.
    virtual bool HasBitmap() = 0;
};

// A clipboard inside this process (for tests and for running without a window system). `refuse` makes
// every call fail as a clipboard held by another program would.
class MemoryClipboard : public Clipboard {
  public:
    bool refuse = false;
    bool held = false;
    ClipboardBitmap content;

    bool PutBitmap(const ClipboardBitmap& bitmap) override;
    bool GetBitmap(ClipboardBitmap& out) override;
    bool HasBitmap() override;
    void Clear() {
        held = false;
        content = ClipboardBitmap{};
    }
};

// The installed clipboard, or null when none is (copies then go nowhere and pastes find nothing).
Clipboard* GetClipboard();
// Installs c (not owned; null removes it) and returns the previous one.
Clipboard* SetClipboard(Clipboard* c);
