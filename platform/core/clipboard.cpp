/*
 * Packs a bitmap's mask into a flat byte block and unpacks it again, and supplies an in-process
 * clipboard plus the global slot through which callers reach the installed implementation. Storing
 * and loading mirror each other: a 3 x 2 mask becomes 14 bytes, an 8-byte head and six mask bytes.
 * The slot holds a bare pointer and starts out null.
 */
#include "platform/core/clipboard.h"

namespace {
Clipboard* g_clipboard = nullptr;

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

std::vector<std::uint8_t> StoreClipMaskBlock(const ClipboardBitmap& bitmap) {
    if (bitmap.mask.empty() || bitmap.maskWidth <= 0 || bitmap.maskHeight <= 0) return {};
    std::vector<std::uint8_t> block(8);
    for (int i = 0; i < 4; ++i) {
        block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bitmap.maskWidth >> (8 * i));
        block[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(bitmap.maskHeight >> (8 * i));
    }
    // The caller keeps the mask at maskWidth x maskHeight bytes, since LoadClipMaskBlock refuses a
    // block of any other length.
    block.insert(block.end(), bitmap.mask.begin(), bitmap.mask.end());
    return block;
}

bool LoadClipMaskBlock(const std::uint8_t* data, std::size_t size, ClipboardBitmap& out) {
    out.mask.clear();
    out.maskWidth = out.maskHeight = 0;
    if (!data || size < 8) return false;
    // size is at least 8 here, so the subtraction cannot wrap.
    const std::uint64_t w = U32(data), h = U32(data + 4), bytes = size - 8;
    // Each side is bounded by the bytes there before the product is formed.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || w > bytes || h > bytes || w * h != bytes)
        return false;
    out.maskWidth = static_cast<int>(w);
    out.maskHeight = static_cast<int>(h);
    out.mask.assign(data + 8, data + size);
    return true;
}

bool MemoryClipboard::PutBitmap(const ClipboardBitmap& bitmap) {
    if (refuse) return false;
    content = bitmap;
    held = true;
    return true;
}

bool MemoryClipboard::GetBitmap(ClipboardBitmap& out) {
    if (refuse || !held) return false;
    out = content;
    return true;
}

bool MemoryClipboard::HasBitmap() {
    return !refuse && held && !content.dib.empty();
}

Clipboard* GetClipboard() {
    return g_clipboard;
}

// Returning the old pointer lets a caller put it back later; c must stay alive while it is
// installed.
Clipboard* SetClipboard(Clipboard* c) {
    Clipboard* old = g_clipboard;
    g_clipboard = c;
    return old;
}
