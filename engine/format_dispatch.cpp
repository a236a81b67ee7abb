// Format dispatch and the file entry points of the engine image.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/bmp_codec.h"
#include "engine/gif_codec.h"
#include "engine/jpeg_codec.h"
#include "engine/pcx_codec.h"
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"
#include "engine/tiff_codec.h"
#include "platform/core/file_writer.h"

namespace {

// Routes images between files, memory and resources and the codec classes by format number. Public
// entry points wrap a path, an open file or resource bytes in a PlaxonStream, then Encode or
// Decode picks the codec. A decode runs in a temporary codec object whose image is handed over
// only on success, and an encode lends the image to a codec unless the object is already of that
// type. Saving goes through SafeFileWriter, so the target changes only at Commit. The two resource
// hooks are shared by all objects and must be set before LoadFromResource can work.
constexpr char kUnsupported[] = "Unsupported operation for this format";
constexpr std::int64_t kSaveChunk = PlaxonStream::kSinkChunk;

Plaxon::ResourceLookupFn g_resourceLookup = nullptr;
Plaxon::ResourceNoticeFn g_resourceNotice = nullptr;

// The codec text is copied to self only for the temporary codec, because an object that encodes
// itself sets its own.
template <class Codec>
bool EncodeWith(Plaxon& self, PlaxonStream& stream) {
    // A format object encodes itself, so what was set on it (a GIF comment, disposal) reaches the file.
    if (auto* own = dynamic_cast<Codec*>(&self)) return own->Encode(stream);
    Codec codec;
    // Lending avoids copying the pixels, so self must keep its image until Encode returns.
    codec.ShareImageOf(&self);  // lent: the codec never releases it
    if (codec.Encode(stream)) return true;
    self.SetLastError(codec.LastError());
    return false;
}

// Decodes with a fresh format object; on success the caller takes its image.
template <class Codec>
bool DecodeWith(Plaxon& self, PlaxonStream& stream, bool passFrame, bool reportError) {
    Codec codec;
    // The fresh codec starts with its own Info, so a frame number chosen by the caller has to be
    // carried over before decoding. DecodeById asks for this for GIF and TIFF.
    if (passFrame) codec.Info.nFrame = self.Info.nFrame;
    if (codec.Decode(stream)) {
        self.TakeImageFrom(codec);
        return self.HasImage();
    }
    // Detection passes false here, so a codec that merely fails to recognise the data leaves no
    // text on self.
    if (reportError) self.SetLastError(codec.LastError());
    return false;
}

bool DecodeById(Plaxon& self, PlaxonStream& stream, int format, bool reportError) {
    switch (format) {
        case kFormatJpeg:
            return DecodeWith<PlaxonJpg>(self, stream, false, reportError);
        case kFormatBmp:
            return DecodeWith<PlaxonBmp>(self, stream, false, reportError);
        case kFormatGif:
            return DecodeWith<PlaxonGif>(self, stream, true, reportError);
        case kFormatTiff:
            return DecodeWith<PlaxonTif>(self, stream, true, reportError);
        case kFormatPcx:
            return DecodeWith<PlaxonPcx>(self, stream, false, reportError);
        default:
            return false;
    }
}

}  // namespace

// There is no PCX or detect case, so both end in the unsupported text. The two kFormatNone values
// succeed without writing a byte.
bool Plaxon::Encode(PlaxonStream& stream, int format) {
    switch (format) {
        case kFormatJpeg:
            return EncodeWith<PlaxonJpg>(*this, stream);
        case kFormatBmp:
            return EncodeWith<PlaxonBmp>(*this, stream);
        case kFormatGif:
            return EncodeWith<PlaxonGif>(*this, stream);
        case kFormatTiff:
            return EncodeWith<PlaxonTif>(*this, stream);
        case kFormatNone5:
        case kFormatNone6:
            return true;
        default:
            SetLastError(kUnsupported);
            return false;
    }
}

bool Plaxon::Decode(PlaxonStream& stream, int format) {
    switch (format) {
        case kFormatJpeg:
        case kFormatBmp:
        case kFormatGif:
        case kFormatTiff:
        case kFormatPcx:
            return DecodeById(*this, stream, format, true);
        case kFormatNone5:
        case kFormatNone6:
            return true;
        // The codecs are tried in turn and the first one that decodes wins. If none does, the
        // result is false without an error text.
        case kFormatDetect: {
            // Detection starts at the current position, not at byte 0, so an image that begins at
            // offset 100 is tried at 100 each time.
            const std::int64_t start = stream.Tell();
            if (start < 0) return false;
            static constexpr int kOrder[] = {kFormatBmp, kFormatJpeg, kFormatGif, kFormatTiff, kFormatPcx};
            for (int id : kOrder) {
                // A failed attempt has already consumed bytes, so each codec needs the stream put
                // back before it looks for its signature.
                if (stream.Seek(start, 0) != 0) return false;
                if (DecodeById(*this, stream, id, false)) return true;
            }
            return false;
        }
        default:
            SetLastError(kUnsupported);
            return false;
    }
}

// The caller keeps ownership of the file, which stays open on success and on failure.
bool Plaxon::EncodeFile(std::FILE* file, int format) {
    if (!file) return false;
    PlaxonStream stream(PlaxonStream::kFile);
    stream.AttachFile(file);
    if (!Encode(stream, format)) return false;
    // stdio may still hold the last bytes in its buffer, so a full disk can show up only at this
    // flush. Without the check a cut-off file would count as written.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        SetLastError("Can't write file");
        return false;
    }
    return true;
}

bool Plaxon::DecodeFile(std::FILE* file, int format) {
    if (!file) return false;
    PlaxonStream stream(PlaxonStream::kFile);
    stream.AttachFile(file);
    return Decode(stream, format);
}

bool Plaxon::SaveFile(const char* path, int format) {
    if (!path || !*path) return false;
    if (format == kFormatBmp || format == kFormatJpeg || format == kFormatGif || format == kFormatTiff) {
        // Their bytes go through a buffer straight into the temporary file, which replaces the target
        // only once the whole file is written. These writers only append, but the TIFF writer seeks back
        // to patch its header, so its bytes are written where it puts them.
        SafeFileWriter writer(path);
        if (!writer.Ok()) {
            SetLastError(writer.Error().c_str());
            return false;
        }
        // The lambda captures nothing, so it converts to a plain function pointer, and the writer
        // travels as the context argument.
        const PlaxonStream::SinkFn toWriter = [](void* context, const std::uint8_t* data, std::size_t n) {
            return static_cast<SafeFileWriter*>(context)->Write(data, n);
        };
        const PlaxonStream::PositionalSinkFn toWriterAt = [](void* context, std::int64_t offset,
                                                             const std::uint8_t* data, std::size_t n) {
            // The sign is tested before the cast, since an offset of -1 would otherwise turn into
            // a huge unsigned position.
            return offset >= 0 && static_cast<SafeFileWriter*>(context)->WriteAt(
                                      static_cast<std::uint64_t>(offset), data, n);
        };
        bool ok = false;
        {
            // The inner scope ends the stream before the writer is committed, and the writer is
            // declared outside it because the sinks hold its address.
            PlaxonStream out;
            const bool attached = format == kFormatTiff ? out.AttachPositionalSink(toWriterAt, &writer)
                                                        : out.AttachSink(toWriter, &writer);
            if (!attached) {
                SetLastError("Out of memory");
                return false;
            }
            // Bytes may still sit in the stream's buffer after Encode, so a save counts as good
            // only when Flush has passed them on too.
            ok = Encode(out, format) && out.Flush() == 0;
        }
        // A failed write is told by the writer's reason (a full disk), not by the codec's.
        if (!writer.Error().empty()) {
            SetLastError(writer.Error().c_str());
            return false;
        }
        // The writer had no complaint here, so any text the codec set is left for the caller.
        if (!ok) return false;
        if (!writer.Commit()) {
            SetLastError(writer.Error().empty() ? "Can't write file" : writer.Error().c_str());
            return false;
        }
        return true;
    }
    // Encode into memory first, so nothing touches the disk unless the whole file is ready.
    PlaxonStream memory(PlaxonStream::kMemory);
    if (!Encode(memory, format)) return false;
    SafeFileWriter writer(path);
    if (!writer.Ok()) {
        SetLastError(writer.Error().c_str());
        return false;
    }
    bool ok = true;
    // Writes whole chunks and then the rest: a size of two and a half chunks gives two full writes
    // and one half. The loop stops at the first failed write, and Commit is then not called.
    for (std::int64_t done = 0; ok && done < memory.nSize; done += kSaveChunk) {
        const std::int64_t n = std::min<std::int64_t>(kSaveChunk, memory.nSize - done);
        ok = writer.Write(memory.Data() + done, static_cast<std::size_t>(n));
    }
    if (!ok || !writer.Commit()) {
        SetLastError(writer.Error().empty() ? "Can't write file" : writer.Error().c_str());
        return false;
    }
    return true;
}

bool Plaxon::LoadFile(const char* path, int format) {
    if (!path || !*path) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    bool ok = DecodeFile(file, format);
    // A detect request is not repeated, because the content has already been tried against every
    // decoder.
    if (!ok && format != kFormatDetect && format != kFormatNone5 && format != kFormatNone6) {
        // The extension may lie: read again, letting the content name the format.
        if (std::fseek(file, 0, SEEK_SET) == 0) {
            // fseek clears the end-of-file mark but not the error mark, so both are reset before
            // the second read.
            std::clearerr(file);
            // Detection reports no text of its own, so if it fails too, the text from the first
            // attempt remains.
            ok = DecodeFile(file, kFormatDetect);
        }
    }
    std::fclose(file);
    return ok;
}

Plaxon::Plaxon(const char* path, int format) {
    // The fields need their starting values before LoadFile decodes into this object. The load
    // result is dropped, as a constructor can't return it.
    ResetFields(format);
    LoadFile(path, format);
}

// Replaces both hooks for the whole process. With a null lookup every LoadFromResource call fails,
// while a null notice is simply not called.
void Plaxon::SetResourceHooks(ResourceLookupFn lookup, ResourceNoticeFn notice) {
    g_resourceLookup = lookup;
    g_resourceNotice = notice;
}

bool Plaxon::LoadFromResource(int resource, int format, const void* module) {
    ResourceBytes bytes;
    // The tests run left to right, so bytes is looked at only after a successful lookup. The size
    // limit comes before the narrowing to 32 bits further down.
    if (!g_resourceLookup || !g_resourceLookup(resource, module, &bytes) || !bytes.data ||
        bytes.size > static_cast<std::size_t>(kMaxBufferBytes)) {
        SetLastError("Unable to load resource!");
        if (g_resourceNotice) g_resourceNotice("fail");
        return false;
    }
    PlaxonStream stream(PlaxonStream::kMemory);
    // The stream only reads; the resource bytes stay where the platform keeps them.
    stream.AttachMemory(const_cast<std::uint8_t*>(bytes.data), static_cast<std::int32_t>(bytes.size));
    return Decode(stream, format);
}
