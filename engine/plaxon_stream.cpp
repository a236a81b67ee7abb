#include "engine/plaxon_stream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr std::int64_t kStep = 4096;
constexpr std::int64_t kMaxMemory = std::numeric_limits<std::int32_t>::max();

std::FILE* AsFile(void* handle) {
    return static_cast<std::FILE*>(handle);
}

// A read this long from a plain file goes to several cores, each reading its own slices at their place
// in the file (the kernel's copy out of the page cache is what a long read spends its time on).
constexpr std::size_t kParallelReadBytes = 16u << 20;
constexpr std::size_t kReadSlice = 4u << 20;

// Reads `bytes` at the file's position into `out` as fread would, over four cores, and leaves the
// position after what was read (at the end of the file the end-of-file flag is set, as by fread). -1,
// with nothing read or moved, where the file is not a plain file or its position is unknown; the caller
// then reads as before. A slice that fails makes the whole read go the plain way again, so errors are
// told as fread tells them.
std::int64_t ReadFileInSlices(std::FILE* file, std::uint8_t* out, std::size_t bytes) {
    const int fd = fileno(file);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    const off_t start = ftello(file);  // counts what stdio has buffered
    if (start < 0) return -1;
    const auto slices = static_cast<std::int64_t>((bytes + kReadSlice - 1) / kReadSlice);
    std::vector<std::int64_t> got(static_cast<std::size_t>(slices), 0);
    bool failed = false;
#pragma omp parallel for schedule(dynamic) num_threads(4)
    for (std::int64_t i = 0; i < slices; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kReadSlice;
        const std::size_t want = std::min(kReadSlice, bytes - at);
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n = pread(fd, out + at + done, want - done, start + static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
#pragma omp atomic write
                failed = true;
            }
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        got[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(done);
    }
    if (failed) return -1;
    // What was read without a gap from the start: a slice cut short ends it (the file's end).
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < slices; ++i) {
        total += got[static_cast<std::size_t>(i)];
        if (got[static_cast<std::size_t>(i)] <
            static_cast<std::int64_t>(std::min(kReadSlice, bytes - static_cast<std::size_t>(i) * kReadSlice)))
            break;
    }
    if (fseeko(file, start + static_cast<off_t>(total), SEEK_SET) != 0) return -1;
    if (static_cast<std::size_t>(total) < bytes) {
        // As fread at the end of the file: the flag set, no byte taken.
        const int c = std::fgetc(file);
        if (c != EOF) std::ungetc(c, file);
    }
    return total;
}

}  // namespace

PlaxonStream::PlaxonStream(std::int32_t mode) : nMode(mode) {}

PlaxonStream::~PlaxonStream() {
    if (!bAttached) Close();
}

void PlaxonStream::AttachFile(std::FILE* file) {
    if (!bAttached) Close();
    pHandle = file;
    nMode = kFile;
    nPos = nSize = nCapacity = 0;
    bAttached = 1;
}

void PlaxonStream::AttachMemory(std::uint8_t* data, std::int32_t size) {
    if (!bAttached) Close();
    pHandle = data;
    nMode = kMemory;
    nPos = 0;
    nSize = nCapacity = size < 0 ? 0 : size;
    bAttached = 1;
}

bool PlaxonStream::AttachSink(SinkFn sink, void* context) {
    if (!sink) return false;
    void* buffer = std::malloc(kSinkChunk);
    if (!buffer) return false;
    if (!bAttached) Close();
    pHandle = buffer;
    nMode = kSink;
    nPos = nSize = 0;
    nCapacity = static_cast<std::int32_t>(kSinkChunk);
    bAttached = 0;  // the buffer is ours
    pSink = sink;
    pSinkContext = context;
    nSent = 0;
    bSinkFailed = false;
    return true;
}

bool PlaxonStream::AttachPositionalSink(PositionalSinkFn sink, void* context) {
    if (!sink) return false;
    void* buffer = std::malloc(kSinkChunk);
    if (!buffer) return false;
    if (!bAttached) Close();
    pHandle = buffer;
    nMode = kPositionalSink;
    nPos = nSize = 0;
    nCapacity = static_cast<std::int32_t>(kSinkChunk);
    bAttached = 0;  // the buffer is ours
    pSink = nullptr;
    pPositionalSink = sink;
    pSinkContext = context;
    nSent = 0;
    nAt = nEnd = nBufferAt = 0;
    bSinkFailed = false;
    return true;
}

void PlaxonStream::TakeFrom(PlaxonStream& other) {
    if (&other == this) return;
    if (!bAttached) Close();
    pHandle = other.pHandle;
    nMode = other.nMode;
    nPos = other.nPos;
    nSize = other.nSize;
    nCapacity = other.nCapacity;
    bAttached = other.bAttached;
    pSink = other.pSink;
    pSinkContext = other.pSinkContext;
    nSent = other.nSent;
    bSinkFailed = other.bSinkFailed;
    pPositionalSink = other.pPositionalSink;
    nAt = other.nAt;
    nEnd = other.nEnd;
    nBufferAt = other.nBufferAt;
    other.pHandle = nullptr;
}

bool PlaxonStream::SendBuffered() {
    if (bSinkFailed) return false;
    if (nPos == 0) return true;
    if (!pSink(pSinkContext, static_cast<const std::uint8_t*>(pHandle), static_cast<std::size_t>(nPos))) {
        bSinkFailed = true;
        return false;
    }
    nSent += nPos;
    nPos = 0;
    return true;
}

std::size_t PlaxonStream::WriteToSink(const std::uint8_t* data, std::size_t bytes) {
    if (bSinkFailed || !pHandle) return 0;
    auto* buffer = static_cast<std::uint8_t*>(pHandle);
    std::size_t left = bytes;
    // The buffer is topped up to a whole chunk first, so the sink sees the same chunks however the
    // writes were cut; whole chunks of a long write then go straight from the caller's bytes.
    const std::size_t room = kSinkChunk - static_cast<std::size_t>(nPos);
    const std::size_t first = left < room ? left : room;
    std::memcpy(buffer + nPos, data, first);
    nPos += static_cast<std::int32_t>(first);
    data += first;
    left -= first;
    if (static_cast<std::size_t>(nPos) < kSinkChunk) return bytes;  // all of it fitted
    if (!SendBuffered()) return 0;
    while (left >= kSinkChunk) {
        if (!pSink(pSinkContext, data, kSinkChunk)) {
            bSinkFailed = true;
            return 0;
        }
        nSent += static_cast<std::int64_t>(kSinkChunk);
        data += kSinkChunk;
        left -= kSinkChunk;
    }
    std::memcpy(buffer, data, left);
    nPos = static_cast<std::int32_t>(left);
    return bytes;
}

bool PlaxonStream::SendPositioned() {
    if (bSinkFailed) return false;
    if (nPos == 0) return true;
    if (!pPositionalSink(pSinkContext, nBufferAt, static_cast<const std::uint8_t*>(pHandle),
                         static_cast<std::size_t>(nPos))) {
        bSinkFailed = true;
        return false;
    }
    nSent += nPos;
    nPos = 0;
    return true;
}

std::size_t PlaxonStream::WritePositioned(const std::uint8_t* data, std::size_t bytes) {
    if (bSinkFailed || !pHandle) return 0;
    // Only a write that continues the buffered run joins it; any other sends the run first.
    const bool joins = nPos > 0 && nAt == nBufferAt + nPos;
    if (!joins || static_cast<std::size_t>(nPos) + bytes > kSinkChunk) {
        if (!SendPositioned()) return 0;
    }
    if (nPos == 0) nBufferAt = nAt;
    if (bytes >= kSinkChunk) {
        // A long write goes straight from the caller's bytes.
        if (!pPositionalSink(pSinkContext, nAt, data, bytes)) {
            bSinkFailed = true;
            return 0;
        }
        nSent += static_cast<std::int64_t>(bytes);
    } else {
        std::memcpy(static_cast<std::uint8_t*>(pHandle) + nPos, data, bytes);
        nPos += static_cast<std::int32_t>(bytes);
    }
    nAt += static_cast<std::int64_t>(bytes);
    if (nAt > nEnd) nEnd = nAt;
    return bytes;
}

std::size_t PlaxonStream::Read(void* buffer, std::size_t itemSize, std::size_t count) {
    if (nMode == kFile) {
        if (!pHandle || !buffer || itemSize == 0 || count == 0) return 0;
        const std::size_t bytes = itemSize * count;
        if (bytes / itemSize == count && bytes >= kParallelReadBytes) {
            const std::int64_t got =
                ReadFileInSlices(AsFile(pHandle), static_cast<std::uint8_t*>(buffer), bytes);
            if (got >= 0) return static_cast<std::size_t>(got) / itemSize;
        }
        return std::fread(buffer, itemSize, count, AsFile(pHandle));
    }
    if (nMode == kSink || nMode == kPositionalSink || !pHandle || !buffer || itemSize == 0 || count == 0 ||
        nPos >= nSize)
        return 0;
    std::size_t bytes = itemSize * count;
    if (bytes / itemSize != count) bytes = std::numeric_limits<std::size_t>::max();  // overflow: cut below
    const std::size_t left = static_cast<std::size_t>(nSize - nPos);
    if (bytes > left) bytes = left;
    std::memcpy(buffer, static_cast<const std::uint8_t*>(pHandle) + nPos, bytes);
    nPos += static_cast<std::int32_t>(bytes);
    return bytes / itemSize;
}

std::size_t PlaxonStream::Write(const void* data, std::size_t itemSize, std::size_t count) {
    if (nMode == kFile) {
        if (!pHandle || !data || itemSize == 0 || count == 0) return 0;
        return std::fwrite(data, itemSize, count, AsFile(pHandle));
    }
    if (!data || itemSize == 0 || count == 0) return 0;
    const std::size_t bytes = itemSize * count;
    if (bytes / itemSize != count || bytes > static_cast<std::size_t>(kMaxMemory)) return 0;
    if (nMode == kSink)
        return WriteToSink(static_cast<const std::uint8_t*>(data), bytes) == bytes ? count : 0;
    if (nMode == kPositionalSink)
        return WritePositioned(static_cast<const std::uint8_t*>(data), bytes) == bytes ? count : 0;
    const std::int64_t end = static_cast<std::int64_t>(nPos) + static_cast<std::int64_t>(bytes);
    if (!Reserve(end)) return 0;
    auto* block = static_cast<std::uint8_t*>(pHandle);
    // A seek past the end leaves a gap; it is zeroed so no stale heap bytes reach a file.
    if (nPos > nSize) std::memset(block + nSize, 0, static_cast<std::size_t>(nPos - nSize));
    std::memcpy(block + nPos, data, bytes);
    nPos = static_cast<std::int32_t>(end);
    if (nPos > nSize) nSize = nPos;
    return count;
}

int PlaxonStream::PutC(int c) {
    if (nMode == kFile) {
        if (!pHandle) return -1;
        return std::fputc(c, AsFile(pHandle));
    }
    const std::uint8_t byte = static_cast<std::uint8_t>(c);
    if (Write(&byte, 1, 1) != 1) return -1;
    return byte;
}

bool PlaxonStream::Reserve(std::int64_t n) {
    if (nMode != kMemory) return false;
    if (n <= nCapacity) return true;
    // A block lent to the stream is not ours to reallocate.
    if (bAttached || n > kMaxMemory) return false;
    // Doubling keeps long runs of small writes linear; the 4 KB grain keeps small streams small.
    std::int64_t want = static_cast<std::int64_t>(nCapacity) * 2;
    if (want < n) want = n;
    want = (want + kStep - 1) / kStep * kStep;
    if (want > kMaxMemory) want = kMaxMemory;
    void* grown = std::realloc(pHandle, static_cast<std::size_t>(want));
    if (!grown) return false;  // the old block stays valid and owned
    pHandle = grown;
    nCapacity = static_cast<std::int32_t>(want);
    return true;
}

int PlaxonStream::Seek(std::int64_t offset, int origin) {
    if (nMode == kFile) {
        if (!pHandle) return -1;
        const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
        if (whence < 0) return -1;
        return fseeko(AsFile(pHandle), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
    }
    if (nMode == kSink) {
        // The end is where it is: only a seek that stays there succeeds.
        if (origin != 0 && origin != 1 && origin != 2) return -1;
        return (origin == 0 ? offset == Tell() : offset == 0) ? 0 : -1;
    }
    if (nMode == kPositionalSink) {
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? nAt : origin == 2 ? nEnd : -1;
        if (base < 0 || offset > kMaxMemory || offset < -kMaxMemory) return -1;
        const std::int64_t target = base + offset;
        if (target < 0 || target > kMaxMemory) return -1;
        nAt = target;
        return 0;
    }
    std::int64_t base = 0;
    if (origin == 0)
        base = 0;
    else if (origin == 1)
        base = nPos;
    else if (origin == 2)
        base = nSize;
    else
        return -1;
    if (offset > kMaxMemory || offset < -kMaxMemory) return -1;
    const std::int64_t target = base + offset;
    if (target < 0 || target > kMaxMemory) return -1;
    nPos = static_cast<std::int32_t>(target);
    return 0;
}

std::int64_t PlaxonStream::Tell() const {
    if (nMode == kFile) {
        if (!pHandle) return -1;
        return static_cast<std::int64_t>(ftello(AsFile(pHandle)));
    }
    if (nMode == kSink) return nSent + nPos;
    if (nMode == kPositionalSink) return nAt;
    return nPos;
}

int PlaxonStream::GetPos(std::int64_t* out) const {
    if (!out) return -1;
    const std::int64_t pos = Tell();
    if (pos < 0) return -1;
    *out = pos;
    return 0;
}

std::int64_t PlaxonStream::Size() const {
    if (nMode == kFile) {
        if (!pHandle) return -1;
        std::FILE* f = AsFile(pHandle);
        const off_t here = ftello(f);
        if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
        const off_t end = ftello(f);
        fseeko(f, here, SEEK_SET);
        return static_cast<std::int64_t>(end);
    }
    if (nMode == kSink) return Tell();
    if (nMode == kPositionalSink) return nEnd;
    return nSize;
}

int PlaxonStream::Flush() {
    if (nMode == kFile) {
        if (!pHandle) return -1;
        return std::fflush(AsFile(pHandle));
    }
    if (nMode == kSink) return SendBuffered() ? 0 : -1;
    if (nMode == kPositionalSink) return SendPositioned() ? 0 : -1;
    return 0;
}

bool PlaxonStream::Eof() const {
    if (nMode == kFile) return !pHandle || std::feof(AsFile(pHandle)) != 0;
    if (nMode == kSink || nMode == kPositionalSink) return true;
    return nPos >= nSize;
}

bool PlaxonStream::Error() const {
    if (nMode == kFile) return !pHandle || std::ferror(AsFile(pHandle)) != 0;
    if (nMode == kSink || nMode == kPositionalSink) return bSinkFailed;
    return false;
}

int PlaxonStream::Close() {
    if (bAttached) return -1;
    if (!pHandle) return 0;
    int result = 0;
    if (nMode == kFile) {
        result = std::fclose(AsFile(pHandle));
    } else {
        // What a sink stream still holds is handed over first.
        if (nMode == kSink && !SendBuffered()) result = -1;
        if (nMode == kPositionalSink && !SendPositioned()) result = -1;
        std::free(pHandle);
    }
    pHandle = nullptr;
    nPos = nSize = nCapacity = 0;
    return result;
}
