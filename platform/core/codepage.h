// Text conversions: code page 949 (Korean) and UTF-8 to and from UTF-16, over iconv.
// "The system code page" of the original is UTF-8 here.
#pragma once
#include <string>
#include <string_view>

// Invalid input sequences are replaced by U+FFFD (or '?' going to an 8-bit code page); never throws.
std::u16string Cp949ToUtf16(std::string_view bytes);
std::string Utf16ToCp949(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);
// Code page by number: 949 (Korean), 932 (Japanese), 65001 (UTF-8), 0 meaning the system page (UTF-8).
std::u16string CodePageToUtf16(int codePage, std::string_view bytes);
std::string Utf16ToCodePage(int codePage, std::u16string_view text);
