/*
 * Keeps one process-wide, unlocked pointer; the previous one returned lets a caller restore it.
 */
#include "platform/core/text_rasterizer.h"

namespace {
TextRasterizer* g_rasterizer = nullptr;
}

TextRasterizer* GetTextRasterizer() {
    return g_rasterizer;
}

TextRasterizer* SetTextRasterizer(TextRasterizer* r) {
    TextRasterizer* old = g_rasterizer;
    g_rasterizer = r;
    return old;
}
