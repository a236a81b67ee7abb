// The values the main frame keeps between runs, and the bytes of its settings files:
// "Veltmar_370.ini" (8-bit value lines with CR LF ends, then the font face and style names as raw
// UTF-16LE code units) and "FirstShow.ini" ("%d update %d").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/colour.h"

inline constexpr const char* kSettingsFileName = "Veltmar_370.ini";
inline constexpr const char* kFirstShowFileName = "FirstShow.ini";
inline constexpr int kMaxFontNameUnits = 100;

// Defaults are what a first start uses; a damaged file falls back to them value by value.
struct FrameSettings {
    COLORREF m_clrFore = RGB(0, 0, 0);
    COLORREF m_clrBack = RGB(255, 255, 255);
    COLORREF m_clrText = RGB(0, 0, 0);
    COLORREF m_clrPrevFore = RGB(0, 0, 0);
    COLORREF m_clrPrevBack = RGB(255, 255, 255);
    int m_nFgValue = 0, m_nFgX = 0, m_nFgY = 0;
    int m_nBgValue = 0, m_nBgX = 0, m_nBgY = 0;
    int m_nTxValue = 0, m_nTxX = 0, m_nTxY = 0;
    int m_nFontSize = 20;
    int m_bStrikeOut = 0;
    int m_bUnderline = 0;
    int m_nBrushWidth = 1;
    int m_nBrushTip = 0;
    int m_nGridGap = 10;  // magnitude; the frame keeps it negative while the grid is hidden
    COLORREF m_clrGrid = RGB(128, 128, 128);
    std::uint8_t m_nCursorType = 1;
    std::uint8_t m_nPointShape = 0;
    COLORREF m_clrOutline = RGB(0, 0, 0);
    COLORREF m_clrOutline2 = RGB(255, 255, 255);
    int m_nFog = 0;
    int m_nTranspHatch = 3;
    int m_bUpdateCheck = 0;
    int m_bSelTone = 0;
    std::uint8_t m_bWsFlag3 = 0;
    std::uint8_t m_bShowOpenAtStart = 0;
    std::uint8_t m_bPreviewAutoClose = 0;
    std::u16string m_strFontFace = u"굴림";
    std::u16string m_strFontStyle;

    friend bool operator==(const FrameSettings&, const FrameSettings&) = default;
};

// The bytes of "Veltmar_370.ini" for these values.
std::string SerializeFrameSettings(const FrameSettings& s);

// Reads the bytes of a settings file. Every value that is missing, unreadable or out of range keeps its
// default; `complete` (when given) says whether every line was read as written.
FrameSettings ParseFrameSettings(std::string_view bytes, bool* complete = nullptr);

// "FirstShow.ini": the first-start flag and the update-check flag.
struct FirstShowFlags {
    int firstShow = 0;
    int updateCheck = 0;
};
std::string SerializeFirstShow(int updateCheck);
// False (flags untouched) when the bytes do not hold "%d update %d".
bool ParseFirstShow(std::string_view bytes, FirstShowFlags& flags);
