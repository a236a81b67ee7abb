// Feeds arbitrary bytes to the native layered file reader. Whatever it accepts must be a sound chain
// of layers whose buffers have the sizes their records give, and must write and read back the same.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/dorndoc.h"

namespace {

std::string MemoryFile(const std::uint8_t* data, std::size_t size, int& fd) {
    fd = memfd_create("qlm_fuzz", 0);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

void CheckSound(const CDornDoc& doc) {
    const LayerTable& t = doc.m_Layers;
    bool inChain[kMaxLayers] = {};
    int steps = 0;
    for (int i = doc.m_nHeadLayer; i != -1; i = t.rec[i].nNext) {
        if (i < 0 || i >= kMaxLayers || inChain[i] || ++steps > kMaxLayers) std::abort();
        inChain[i] = true;
        const LayerRecord& r = t.rec[i];
        if (!r.bUsed || !r.pBits || !r.pTrans || !r.pShadow || r.nWidth < t.nWidth || r.nHeight < t.nHeight)
            std::abort();
        if (static_cast<std::int64_t>(r.nWidth) * r.nHeight != r.nPlaneSize) std::abort();
        if (r.nKind == kLayerText && (!r.pText || r.nTextBytes < 0 || r.nTextBytes > 700)) std::abort();
    }
    for (int i = 0; i < kMaxLayers; ++i)
        if (t.rec[i].bUsed && !inChain[i]) std::abort();
    if (doc.m_nCurLayer != -1 && !inChain[doc.m_nCurLayer]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = -1;
    const std::string path = MemoryFile(data, size, fd);
    CDornDoc doc;
    const bool ok = doc.ReadNativeFile(path);
    close(fd);
    if (!ok) {
        if (doc.m_nHeadLayer != -1) std::abort();  // a refused file leaves no layer behind
        return 0;
    }
    CheckSound(doc);
    // What was read writes and reads back with the same chain and pixels.
    const std::string again =
        (std::filesystem::temp_directory_path() / ("qlm_fuzz_" + std::to_string(getpid()) + ".qlm")).string();
    if (!doc.WriteNativeFile(again)) std::abort();
    CDornDoc back;
    const bool reread = back.ReadNativeFile(again);
    std::remove(again.c_str());
    if (!reread) std::abort();
    for (int i = doc.m_nHeadLayer, j = back.m_nHeadLayer; i != -1 || j != -1;
         i = doc.m_Layers.rec[i].nNext, j = back.m_Layers.rec[j].nNext) {
        if (i != j) std::abort();
        const LayerRecord& a = doc.m_Layers.rec[i];
        const LayerRecord& b = back.m_Layers.rec[j];
        if (a.nBitsSize != b.nBitsSize ||
            std::memcmp(a.pBits, b.pBits, static_cast<std::size_t>(a.nBitsSize)) != 0)
            std::abort();
    }
    return 0;
}
