// Values the main frame keeps and the document reads or writes: the current tool, the tool-bar sliders,
// colours, the new-image request, the text settings and the internal clipboard mask. The shell owns one
// of these (its settings file fills part of it) and hands it to documents through DocumentHost::Frame().
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measure/model/measure_calibration.h"
#include "platform/core/colour.h"
#include "platform/core/geometry.h"

struct PlatformBitmap;

struct FrameValues {
    // ---- tools ------------------------------------------------------------------------------------
    int m_nCurTool = -1;   // current tool: its command id
    int m_nPrevTool = -1;  // previous tool id
    int m_nTolerance = 0;  // tool-bar slider 1
    int m_nEdgeSpread = 0;
    int m_nToolValue2 = 0;  // tool-bar slider 2
    int m_nBrushWidth = 1;  // brush width index 1..8
    int m_nBrushTip = 0;    // 0 or 1
    int m_nSelMode = 0;     // 0 rectangle, 1 free, 2 magic wand, 3 polygon, 5 path
    int m_nGradColors = 0;
    int m_nGradKind = 0;
    int m_nFaceTransMode = 0;
    int m_nFog = 0;
    // The tool bar's two option groups as the tool commands set them; the tool bar shows them and bumps
    // nothing itself. m_nOptionSerial changes at every setting so the tool bar knows to refresh.
    struct OptionGroup {
        bool enabled = false;
        std::string caption = "값지정";  // UTF-8
        int value = 0;
        int min = 0;
        int max = 99;
    };
    OptionGroup m_OptionGroup[2];
    int m_nOptionSerial = 0;

    // ---- colours (COLORREF) ---------------------------------------------------------------------------
    COLORREF m_clrFore = RGB(0, 0, 0);
    COLORREF m_clrBack = RGB(255, 255, 255);
    COLORREF m_clrPrevFore = RGB(0, 0, 0);
    COLORREF m_clrPrevBack = RGB(255, 255, 255);
    COLORREF m_clrText = RGB(0, 0, 0);
    COLORREF m_clrGrid = RGB(128, 128, 128);
    COLORREF m_clrOutline = RGB(0, 0, 0);
    COLORREF m_clrOutline2 = RGB(255, 255, 255);
    COLORREF m_clrRangePick = 0;
    int m_nFgValue = 0, m_nFgX = 0, m_nFgY = 0;
    int m_nBgValue = 0, m_nBgX = 0, m_nBgY = 0;
    int m_nTxValue = 0, m_nTxX = 0, m_nTxY = 0;

    // ---- the next new picture (New dialog, scans, captures) -------------------------------------------
    int m_nNewWidth = 0;
    int m_nNewHeight = 0;
    int m_nNewBpp = 0;
    int m_nNewBackground = -1;  // 0 white, 1 transparent, 2 background colour, -1 unset
    std::u16string m_strNewName;

    // ---- text settings ----------------------------------------------------------------------------
    int m_nFontSize = 20;  // pixels, at least 2
    int m_nTextAlign = 0;
    int m_nWidthRatio = 100;
    double m_dLineSpacing = 1.0;
    std::u16string m_strFontFace;
    std::u16string m_strFontStyle;
    int m_bStrikeOut = 0;
    int m_bUnderline = 0;

    // ---- grid and display -------------------------------------------------------------------------
    std::uint8_t m_bGridShown = 0;
    int m_nGridGap = -10;  // negative: grid hidden
    std::uint8_t m_nPointShape = 0;
    int m_nTranspHatch = 3;
    std::uint8_t m_nCursorType = 1;
    int m_bSelTone = 0;
    // Shown and stored by the measurement options; no measurement operation reads it.
    int m_bRedrawAll = 0;

    // ---- size requests and placement ----------------------------------------------------------------
    int m_nReqWidth = 0;
    int m_nReqHeight = 0;
    int m_nReqAnchor = 0;
    int m_nPopupX = 0;
    int m_nPopupY = 0;
    int m_aLayerEffectMemo[4] = {0, -1, 0, 0};

    // ---- state shared between documents -------------------------------------------------------------
    std::uint8_t m_bImageOpened = 0;  // some document finished opening
    std::uint8_t m_bDragOut = 0;
    int m_nImageCounter = 1;  // numbers pictures made without a file
    // Internal clipboard mask (one byte per pixel, storage order) that travels beside a -3 bitmap.
    std::vector<std::uint8_t> m_pClipMask;
    int m_nClipMaskW = 0;
    int m_nClipMaskH = 0;
    // The picture the Open dialog's preview decoded from a PSD file; an open of that file takes it.
    std::shared_ptr<PlatformBitmap> m_nOpenOption;

    // ---- measurement --------------------------------------------------------------------------------
    // The calibration shared by every document (not stored in the settings file nor in documents).
    MeasureCalibration m_Calibration;
    // How measurements are drawn (the measurement options dialog sets them).
    COLORREF m_clrMeasureLine = RGB(255, 0, 0);    // lines, outlines, markers
    COLORREF m_clrMeasureHilite = RGB(0, 0, 255);  // markers of the selected item
    COLORREF m_clrMeasureText = RGB(255, 0, 0);    // value labels
    std::u16string m_strMeasureLineWidth = u"2";   // decimal text, pixels
    std::u16string m_strMeasureFontSize = u"10";   // decimal text
    std::u16string m_strMeasureFontFace = u"돋움체";
    int m_bMeasureLabels = 1;  // 0: no value labels
    int m_bOneDecimal = 0;     // 1: values with one decimal, else two
};
