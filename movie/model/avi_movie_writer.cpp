#include "movie/model/avi_movie_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/image_info.h"
#include "engine/layer_table.h"
#include "movie/model/movie_host.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// A fixed quantiser: the stream's own "quality 0" would mean the coarsest pictures.
constexpr int kQuantiser = 3;

bool IsMpeg4Part2(std::uint32_t fourcc) {
    for (const char* name :
         {"XVID", "xvid", "DIVX", "divx", "DX50", "dx50", "FMP4", "fmp4", "MP4V", "mp4v"}) {
        if (MakeFourCC(name[0], name[1], name[2], name[3]) == fourcc) return true;
    }
    return false;
}

}  // namespace

// The open file and everything FFmpeg keeps for it. The file is ours (a plain descriptor behind a
// custom I/O context), so a path is never read as a URL and write failures can be injected.
struct AviMovieWriter::Stream {
    int fd = -1;
    std::uint64_t written = 0;
    bool ioFailed = false;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVStream* video = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;

    ~Stream() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_free_context(format);  // custom I/O: the context does not own `io`
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
    }

    int WriteBytes(const std::uint8_t* data, int size) {
        auto& hook = AviMovieWriter::WriteFailureHook();
        if (ioFailed || (hook && !hook(written))) {
            ioFailed = true;
            return AVERROR(ENOSPC);
        }
        int left = size;
        while (left > 0) {
            const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                ioFailed = true;
                return AVERROR(errno);
            }
            data += n;
            left -= static_cast<int>(n);
            written += static_cast<std::uint64_t>(n);
        }
        return size;
    }

#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int WritePacket(void* opaque, const std::uint8_t* data, int size){
#else
    static int WritePacket(void* opaque, std::uint8_t* data, int size) {
#endif
        return static_cast<Stream*>(opaque)->WriteBytes(data, size);
}

static std::int64_t
Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Stream*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(self->fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(self->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// Sends one frame (null: the end of the stream) and writes every packet the encoder gives back.
int Encode(AVFrame* input) {
    int r = avcodec_send_frame(codec, input);
    if (r < 0) return r;
    for (;;) {
        r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return r;
        av_packet_rescale_ts(packet, codec->time_base, video->time_base);
        packet->stream_index = video->index;
        r = av_interleaved_write_frame(format, packet);
        if (r < 0) return r;
    }
    return ioFailed ? AVERROR(EIO) : 0;
}
}
;

std::function<bool(std::uint64_t)>& AviMovieWriter::WriteFailureHook() {
    static std::function<bool(std::uint64_t)> hook;
    return hook;
}

AviMovieWriter::AviMovieWriter(std::string outputPath, std::uint32_t fourcc, MovieHost* host)
    : m_outputPath(std::move(outputPath)), m_fourcc(fourcc), m_host(host) {}

AviMovieWriter::~AviMovieWriter() {
    Close();
}

std::int32_t AviMovieWriter::AppendFrame(int width, int height, const std::uint8_t* rows, int bitsPerPixel) {
    if (m_state == kRefusing) return kMovieFail;
    if (m_state == kWaitingFirstFrame) {
        if (Open(width, height, bitsPerPixel) != kMovieOk) return kMovieFail;
        m_state = kWriting;
    }
    return WriteFrame(width, height, rows, bitsPerPixel);
}

std::int32_t AviMovieWriter::Open(int width, int height, int bitsPerPixel) {
    // A frame the stream cannot describe is refused before the file is touched.
    if (width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return Fail(movie_text::kFormatMismatch);
    if (static_cast<std::int64_t>(width) * height > kMaxBufferBytes / 4) return Fail(movie_text::kMemory);

    m_stream = std::make_unique<Stream>();
    Stream& s = *m_stream;
    if (avformat_alloc_output_context2(&s.format, nullptr, "avi", nullptr) < 0 || !s.format)
        return Fail(movie_text::kMemory);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) return Fail(movie_text::kMemory);

    s.fd = ::open(m_outputPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_outputPath.empty() || s.fd < 0) return Fail(movie_text::kFileInUse);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) return Fail(movie_text::kMemory);
    s.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &s, nullptr, &Stream::WritePacket, &Stream::Seek);
    if (!s.io) {
        av_free(buffer);
        return Fail(movie_text::kMemory);
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    s.video = avformat_new_stream(s.format, nullptr);
    if (!s.video) return Fail(movie_text::kCreateStream);
    av_dict_set(&s.video->metadata, "title", "Video Stream", 0);

    const AVCodec* encoder = IsMpeg4Part2(m_fourcc) ? avcodec_find_encoder_by_name("mpeg4") : nullptr;
    if (!encoder && IsMpeg4Part2(m_fourcc)) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return Fail(movie_text::kNoCodec);

    s.codec = avcodec_alloc_context3(encoder);
    if (!s.codec) return Fail(movie_text::kMemory);
    s.codec->width = width;
    s.codec->height = height;
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    s.codec->time_base = AVRational{1, kMovieFramesPerSecond};
    s.codec->framerate = AVRational{kMovieFramesPerSecond, 1};
    s.codec->gop_size = 1;  // every frame a key frame
    s.codec->max_b_frames = 0;
    s.codec->codec_tag = m_fourcc;
    s.codec->flags |= AV_CODEC_FLAG_QSCALE;
    s.codec->global_quality = FF_QP2LAMBDA * kQuantiser;
    if (avcodec_open2(s.codec, encoder, nullptr) < 0) return Fail(movie_text::kFormatMismatch);
    if (avcodec_parameters_from_context(s.video->codecpar, s.codec) < 0) return Fail(movie_text::kMemory);
    s.video->codecpar->codec_tag = m_fourcc;
    s.video->time_base = s.codec->time_base;
    s.video->avg_frame_rate = s.codec->framerate;
    s.video->r_frame_rate = s.codec->framerate;
    if (avformat_write_header(s.format, nullptr) < 0 || s.ioFailed) return Fail(movie_text::kFormatMismatch);
    s.headerWritten = true;

    s.scaler = sws_getContext(width, height, bitsPerPixel == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24, width,
                              height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler) return Fail(movie_text::kFormatMismatch);
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = width;
    s.frame->height = height;
    if (av_frame_get_buffer(s.frame, 0) < 0) return Fail(movie_text::kMemory);

    m_width = width;
    m_height = height;
    m_bpp = bitsPerPixel;
    return kMovieOk;
}

std::int32_t AviMovieWriter::WriteFrame(int width, int height, const std::uint8_t* rows, int bitsPerPixel) {
    if (!rows || width != m_width || height != m_height || bitsPerPixel != m_bpp)
        return Fail(movie_text::kStreamWrite);
    Stream& s = *m_stream;
    if (av_frame_make_writable(s.frame) < 0) return Fail(movie_text::kStreamWrite);
    // Bottom-up rows: start at the top row and walk the stride backwards.
    const int stride = static_cast<int>(DibRowBytes(bitsPerPixel, width));
    const std::uint8_t* top = rows + static_cast<std::ptrdiff_t>(height - 1) * stride;
    const int strides[1] = {-stride};
    sws_scale(s.scaler, &top, strides, 0, height, s.frame->data, s.frame->linesize);
    s.frame->pts = m_frameCounter;
    if (s.Encode(s.frame) < 0) return Fail(movie_text::kStreamWrite);
    ++m_frameCounter;
    return kMovieOk;
}

std::int32_t AviMovieWriter::Close() {
    std::int32_t result = kMovieOk;
    if (m_state == kWriting && m_stream) {
        Stream& s = *m_stream;
        bool ok = s.Encode(nullptr) >= 0;
        ok = av_write_trailer(s.format) >= 0 && ok;
        avio_flush(s.io);
        ok = ok && !s.ioFailed && s.io->error >= 0;
        const int fd = s.fd;
        s.fd = -1;
        ok = ::close(fd) == 0 && ok;
        if (!ok) result = Fail(movie_text::kStreamWrite);
    }
    Release();
    return result;
}

std::int32_t AviMovieWriter::Fail(const char* message) {
    if (m_host) m_host->MessageBox(message, kMbOk);
    Release();
    return kMovieFail;
}

void AviMovieWriter::Release() {
    m_state = kRefusing;
    m_stream.reset();
}
