// Writes the slide-show movie: one AVI file with one MPEG-4 Part 2 video stream, 25 frames per second,
// every frame a key frame. Frames are appended one by one as raw bottom-up BGR rows of a fixed size; the
// first frame creates the file and sets up the stream. Every failure shows its message through the host,
// releases everything and makes the writer refuse further frames.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MovieHost;

// Results of the writer's operations, with the values of the system's status codes.
constexpr std::int32_t kMovieOk = 0;                                         // S_OK
constexpr std::int32_t kMovieFail = static_cast<std::int32_t>(0x80004005u);  // E_FAIL

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
constexpr std::uint32_t kFourCCXvid = MakeFourCC('X', 'V', 'I', 'D');

constexpr int kMovieFramesPerSecond = 25;

// The writer's messages (UTF-8), shown with one OK button.
namespace movie_text {
inline constexpr const char* kDeviceContext = "디바이스문맥(DC) 문제로 진행이 불가합니다.";
inline constexpr const char* kHeap = "Heap 생성 문제로 진행이 불가합니다.";
inline constexpr const char* kMemory = "메모리 배정 문제로 진행이 불가합니다.";
inline constexpr const char* kFileInUse = "현재 파일은 사용중입니다. 출력파일명을 변경하십시요.";
inline constexpr const char* kCreateStream = "Unable to Create Video Stream in the Movie File";
inline constexpr const char* kNoCodec =
    "무비작성에 필요한 코덱이 설치되어 있지 않습니다. \n\r상단의 [코덱 다운로드 및 설치] 버튼을 "
    "선택하십시요.";
inline constexpr const char* kFormatMismatch = "이미지와 코덱의 형식이 일치하지 않습니다.";
inline constexpr const char* kStreamWrite = "무비 파일에 스트림 출력 문제로 진행이 불가합니다.";
}  // namespace movie_text

class AviMovieWriter {
  public:
    enum State : int { kRefusing = 0, kWaitingFirstFrame = 1, kWriting = 2 };

    // `outputPath` is a UTF-8 file path (never a URL); `fourcc` names the compressor: the MPEG-4 Part 2
    // names (XVID, DIVX, DX50, FMP4, MP4V, in either case) are the ones installed, and are also the tag
    // stored in the file. `host` shows the messages and may be null (no messages).
    AviMovieWriter(std::string outputPath, std::uint32_t fourcc, MovieHost* host = nullptr);
    ~AviMovieWriter();  // closes the file when Close was not called
    AviMovieWriter(const AviMovieWriter&) = delete;
    AviMovieWriter& operator=(const AviMovieWriter&) = delete;

    // Appends one frame of `height` bottom-up rows of `width` pixels with 32 (B, G, R, unused) or 24
    // bits per pixel (rows padded to 4 bytes). The first frame fixes the size and depth; a later frame
    // of another size or depth fails like a write. Returns kMovieOk or kMovieFail (the message has been
    // shown and the file released; in the refusing state kMovieFail comes at once, without a message).
    std::int32_t AppendFrame(int width, int height, const std::uint8_t* rows, int bitsPerPixel);
    // Finishes the file (flushes the encoder, writes the index) and releases everything. kMovieFail,
    // with the stream-output message, when the end of the file could not be written.
    std::int32_t Close();

    int GetState() const { return m_state; }
    std::int64_t FrameCount() const { return m_frameCounter; }
    const std::string& OutputPath() const { return m_outputPath; }

    // Test hook: when set, called before each write to the file with the bytes written so far;
    // returning false makes that write fail as a full disk would.
    static std::function<bool(std::uint64_t written)>& WriteFailureHook();

  private:
    struct Stream;  // the open file, muxer, encoder and converter
    std::int32_t Open(int width, int height, int bitsPerPixel);
    std::int32_t WriteFrame(int width, int height, const std::uint8_t* rows, int bitsPerPixel);
    std::int32_t Fail(const char* message);
    void Release();

    std::string m_outputPath;
    std::uint32_t m_fourcc = 0;
    MovieHost* m_host = nullptr;
    std::int64_t m_frameCounter = 0;
    int m_state = kWaitingFirstFrame;
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    std::unique_ptr<Stream> m_stream;
};
