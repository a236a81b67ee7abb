#include "platform/core/clipboard.h"

namespace {
Clipboard* g_clipboard = nullptr;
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

Clipboard* SetClipboard(Clipboard* c) {
    Clipboard* old = g_clipboard;
    g_clipboard = c;
    return old;
}
