// The scanner over SANE (libsane). The library runs in a process of its own, quillmere-scan, started
// for each device list and each scan; it sends the devices, each page and the result back over a pipe.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/scanner_source.h"

// How long the scanner process may take to end after it has sent its result before it is killed.
inline constexpr std::chrono::milliseconds kScannerEndGrace{5000};

// The scanner of the running system: SANE through the scanner process when that program is found
// (beside the executable, installed under libexec, or in the build tree), else a NullScanner.
std::unique_ptr<ScannerSource> MakeSystemScanner(std::chrono::milliseconds endGrace = kScannerEndGrace);

// A scanner that runs `command` (the program and its first arguments; "list" or "scan DEVICE SOURCE"
// follow) as its scanner process.
std::unique_ptr<ScannerSource> MakeProcessScanner(std::vector<std::string> command,
                                                  std::chrono::milliseconds endGrace);

// The scanner process's program, or empty when it is nowhere to be found.
std::string FindScannerProgram();
