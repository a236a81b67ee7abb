// The scanner over SANE (libsane): devices from sane_get_devices with the values of their source
// option; a scan reads every frame of a page through ScanPageAssembler.
#pragma once
#include <memory>

#include "platform/core/scanner_source.h"

// The scanner of the running system: SANE when its library starts, else a NullScanner. Only one may
// exist at a time (the library is process-wide).
std::unique_ptr<ScannerSource> MakeSystemScanner();

// Whether a source value names a document feeder (such a source is scanned until it runs empty).
bool IsFeederSource(const std::string& source);
