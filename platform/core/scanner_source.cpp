/*
 * Matches by a lower-cased substring test, so "ADF Duplex" and "Document Feeder" both count as
 * feeders.
 */
#include "platform/core/scanner_source.h"

#include <algorithm>
#include <cctype>

bool IsFeederSource(const std::string& source) {
    std::string s = source;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s.find("adf") != std::string::npos || s.find("feeder") != std::string::npos;
}
