#include "engine/plaxon_stream.h"

// Placeholder until the stream lands: every operation fails.
PlaxonStream::PlaxonStream(std::int32_t mode) : nMode(mode) {}
PlaxonStream::~PlaxonStream() {}
void PlaxonStream::AttachFile(std::FILE*) {}
void PlaxonStream::AttachMemory(std::uint8_t*, std::int32_t) {}
void PlaxonStream::TakeFrom(PlaxonStream&) {}
std::size_t PlaxonStream::Read(void*, std::size_t, std::size_t) { return 0; }
std::size_t PlaxonStream::Write(const void*, std::size_t, std::size_t) { return 0; }
int PlaxonStream::PutC(int) { return -1; }
bool PlaxonStream::Reserve(std::int64_t) { return false; }
int PlaxonStream::Seek(std::int64_t, int) { return -1; }
std::int64_t PlaxonStream::Tell() const { return -1; }
int PlaxonStream::GetPos(std::int64_t*) const { return -1; }
std::int64_t PlaxonStream::Size() const { return -1; }
int PlaxonStream::Flush() { return 0; }
bool PlaxonStream::Eof() const { return true; }
bool PlaxonStream::Error() const { return true; }
int PlaxonStream::Close() { return 0; }
