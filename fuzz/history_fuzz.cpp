// Feeds arbitrary bytes as the history files a document reads back on undo: the layer file of a step
// and the list file of the opened state. The first byte chooses the file and whether the input gets
// the CRC-32 it needs, so the reader behind the check is reached too. A refused file must leave the
// document as it was; an accepted one must give layers with the buffers their records give.
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "document/temp_folder.h"

namespace {

struct ActiveHost : DocumentHost {
    bool IsActiveDocument(const CDornDoc&) override { return true; }
};

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/quill_history_fuzz.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        SetInstanceTempFolder(pattern);
        return std::string(pattern);
    }();
    return folder;
}

void Replace(const std::string& path, const std::uint8_t* data, std::size_t size, bool withCrc) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (withCrc) {
        const uLong crc = crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Folder();
    const bool list = (data[0] & 1) != 0;
    const bool withCrc = (data[0] & 2) != 0;
    ActiveHost host;
    CDornDoc doc(&host);
    if (!doc.CreateBlankImage(4, 3, 24, 0)) std::abort();
    if (list) doc.PushUndo("Opening....", kUndoPixels, -1);
    LayerRecord& r = doc.m_Layers.rec[doc.m_nHeadLayer];
    std::memset(r.pBits, 1, static_cast<std::size_t>(r.nBitsSize));
    doc.PushUndo("a", kUndoPixels, doc.m_nHeadLayer);
    std::memset(r.pBits, 2, static_cast<std::size_t>(r.nBitsSize));
    doc.PushUndo("b", kUndoPixels, doc.m_nHeadLayer);
    const int before = doc.m_nUndoPos;
    // Undo to "a" reads its layer file; with the opened state pushed first, two undos read its list.
    Replace(list ? doc.LayerListName(0) : doc.UndoTempName(1, doc.m_nHeadLayer), data + 1, size - 1, withCrc);
    doc.OnEditUndo();
    if (list) doc.OnEditUndo();
    const LayerTable& t = doc.m_Layers;
    for (int i = doc.m_nHeadLayer, steps = 0; i != -1; i = t.rec[i].nNext) {
        if (i < 0 || i >= kMaxLayers || ++steps > kMaxLayers) std::abort();
        const LayerRecord& L = t.rec[i];
        if (!L.pBits || !L.pTrans || !L.pShadow) std::abort();
        volatile std::uint8_t last = L.pBits[L.nBitsSize - 1];
        (void)last;
    }
    if (doc.m_nUndoPos > before) std::abort();
    return 0;
}
