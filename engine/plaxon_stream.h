// The one stream type every codec reads and writes through: an open C file or a block of memory.
// Mode 0 forwards to the C library. Mode 1 owns a malloc'd block that grows by doubling (in 4 KB
// grains) up to 2^31 - 1 bytes, unless the block was attached, in which case it is only borrowed and
// never grows or is freed. Mode 2 only appends: writes gather in a buffer of kSinkChunk bytes that is
// handed to a sink function whenever it is full (and on Flush), so a whole file is never held at once.
// Mode 3 writes at any offset (a writer that seeks back to patch what it wrote first): runs of adjacent
// writes gather in a buffer of kSinkChunk bytes that is handed, with its offset, to a positional sink;
// a gap left by a seek past the end reads as zeros, as a file's hole does. It reads nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

class PlaxonStream {
  public:
    enum Mode : std::int32_t { kFile = 0, kMemory = 1, kSink = 2, kPositionalSink = 3 };
    // Receives the bytes of a sink stream in order; false when they could not be kept (the stream then
    // fails every later write).
    using SinkFn = bool (*)(void* context, const std::uint8_t* data, std::size_t n);
    // Every hand-over but the last is exactly this long.
    static constexpr std::size_t kSinkChunk = 256 * 1024;
    // Receives bytes of a positional sink stream to be stored at `offset`; false as for SinkFn.
    using PositionalSinkFn = bool (*)(void* context, std::int64_t offset, const std::uint8_t* data,
                                      std::size_t n);

    explicit PlaxonStream(std::int32_t mode = kMemory);
    ~PlaxonStream();
    PlaxonStream(const PlaxonStream&) = delete;
    PlaxonStream& operator=(const PlaxonStream&) = delete;

    void AttachFile(std::FILE* file);
    void AttachMemory(std::uint8_t* data, std::int32_t size);
    // Makes the stream an appending one that hands its bytes to sink(context, ...). False (the stream
    // unchanged) when its buffer cannot be had.
    bool AttachSink(SinkFn sink, void* context);
    // Makes the stream a positional one that hands its bytes to sink(context, offset, ...). False (the
    // stream unchanged) when its buffer cannot be had.
    bool AttachPositionalSink(PositionalSinkFn sink, void* context);
    void TakeFrom(PlaxonStream& other);

    // Items read; a memory read is cut to the bytes left and returns bytes copied / itemSize.
    std::size_t Read(void* buffer, std::size_t itemSize, std::size_t count);
    // Items written (count for memory); 0 when a memory block cannot grow. A gap left by a seek
    // past the end reads as zeros.
    std::size_t Write(const void* data, std::size_t itemSize, std::size_t count);
    int PutC(int c);
    bool Reserve(std::int64_t n);
    // Origins 0 start, 1 current, 2 end; -1 for another origin or a negative target. A sink stream
    // reads nothing and seeks only to where it is.
    int Seek(std::int64_t offset, int origin);
    std::int64_t Tell() const;
    int GetPos(std::int64_t* out) const;
    std::int64_t Size() const;
    int Flush();
    bool Eof() const;
    bool Error() const;
    // -1 when attached (the handle stays open), 0 for no handle, else fclose's result / 0 after free.
    int Close();

    // Memory mode: the data block and its valid size.
    const std::uint8_t* Data() const { return static_cast<const std::uint8_t*>(pHandle); }

    void* pHandle = nullptr;
    std::int32_t nMode = kMemory;
    std::int32_t nPos = 0;
    std::int32_t nSize = 0;
    std::int32_t nCapacity = 0;
    std::int32_t bAttached = 0;
    // Sink mode: where the bytes go, how many were handed over, and whether a hand-over failed.
    SinkFn pSink = nullptr;
    void* pSinkContext = nullptr;
    std::int64_t nSent = 0;
    bool bSinkFailed = false;
    // Positional sink mode: where the stream is, where its bytes end, and the offset of the buffer's
    // first byte (the buffer holds nPos bytes).
    PositionalSinkFn pPositionalSink = nullptr;
    std::int64_t nAt = 0;
    std::int64_t nEnd = 0;
    std::int64_t nBufferAt = 0;

  private:
    bool SendBuffered();
    bool SendPositioned();
    std::size_t WritePositioned(const std::uint8_t* data, std::size_t bytes);
    std::size_t WriteToSink(const std::uint8_t* data, std::size_t bytes);
};
