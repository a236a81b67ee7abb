// Decoding one baseline JPEG picture in bands of rows on several cores, with the library's own calls.
// Each band has a decoder of its own over the file's bytes; it skips the rows above its band (the
// library then only entropy-decodes them) and decodes its rows straight into the image. Later bands pay
// for the rows they skip, so they are made shorter, and all bands end at about the same time. The bytes
// are those of one decoder reading every row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <thread>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

// Most bands one picture is split into.
constexpr int kMaxJpgBands = 8;

// Where the file's bytes are, from the picture's start-of-image marker: in memory, or in a file that is
// read by position (its own position never moves).
struct JpgBytes {
    const std::uint8_t* data = nullptr;
    int fd = -1;
    std::int64_t from = 0;  // the picture's offset in the file
    std::size_t size = 0;
};

// Bytes a decoder over a file reads at once.
constexpr std::size_t kJpgChunk = 256 * 1024;

// A decoder's source over JpgBytes. Past the end comes a fake end-of-image marker with a warning, as a
// stream gives.
struct JpgRangeSource {
    jpeg_source_mgr pub;  // first, so the library's source pointer is also ours
    JpgBytes bytes;
    JOCTET* buffer;  // kJpgChunk bytes, for a file
    std::size_t at;  // bytes read into the buffer so far, or skipped
    bool reachedEnd;
};

// Makes `source` the source of `cinfo`, handing out the bytes from `taken` on. buffer: kJpgChunk bytes
// when the bytes are in a file.
void StartJpgRangeSource(JpgRangeSource& source, j_decompress_ptr cinfo, const JpgBytes& bytes,
                         JOCTET* buffer, std::size_t taken);
// Bytes the decoder has taken, from the picture's start.
std::size_t JpgRangeUsed(const JpgRangeSource& source);

// Where a band decoder finds the file and puts its rows.
struct JpgBandTarget {
    JpgBytes bytes;
    bool bgr = false;  // colour read as blue, green, red; else one grey component
    long maxMemory = 0;
    std::uint8_t* bottomRow = nullptr;  // picture row y is at bottomRow + (height - 1 - y) * rowBytes
    std::size_t rowBytes = 0;
    int width = 0;
    int height = 0;
};

// How many bands a picture whose header `cinfo` has read (output dimensions known) is worth: 1 when
// it is better read by one decoder (progressive or multi-scan files, arithmetic coding, scaled output,
// small pictures, one core).
int JpgBandsWanted(const jpeg_decompress_struct& cinfo);

// Splits that picture into at most `bands` bands: fills starts[0..n] with the first row of each band
// (starts[0] = 0, ascending multiples of the rows of one row of MCUs, starts[n] = height) and returns n.
// fileBytes: the coded file's size.
int PlanJpgBands(const jpeg_decompress_struct& cinfo, int bands, std::int64_t fileBytes,
                 int starts[kMaxJpgBands + 1]);

// The band starts for `bands` bands of a picture of `height` rows in groups of `groupRows`, when
// skipping a row costs `skipShare` of decoding it; the count actually used is returned.
int SplitJpgBands(int height, int groupRows, int bands, double skipShare, int starts[kMaxJpgBands + 1]);

// Forces the band count of later decodes on this thread (0: chosen by the picture); for tests.
void ForceJpgBands(int count);
// Bands the last decode on this thread ran in (1 for one decoder); while a decode makes its picture's
// rows, the bands it means to run in.
int LastJpgBands();
void NoteJpgBands(int count);

// Decodes picture rows [first, last) into the target (buffer: kJpgChunk bytes when the bytes are in a
// file). False after any warning or error of the library's, the rows then being unspecified.
bool DecodeJpgBand(const JpgBandTarget& target, int first, int last, JOCTET* buffer);

// Threads decoding bands 0 .. count-1 (band i is rows starts[i] .. starts[i + 1]) while the caller
// decodes the rest.
class JpgBandCrew {
  public:
    JpgBandCrew(const JpgBandTarget& target, const int* starts, int count);
    ~JpgBandCrew() { Join(); }
    JpgBandCrew(const JpgBandCrew&) = delete;
    JpgBandCrew& operator=(const JpgBandCrew&) = delete;
    // Waits for every band; true when each decoded cleanly.
    bool Join();

  private:
    JpgBandTarget target_;
    int count_ = 0;
    std::thread threads_[kMaxJpgBands];
    bool clean_[kMaxJpgBands] = {};
};
