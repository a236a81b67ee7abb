/*
 * Fills a document's command map and answers for the state of its commands. The constructor binds
 * each id to a call on the document, the save helper or the main frame; the command router finds
 * the id in the map and runs that call. UpdateCommand asks the document first and the map second.
 * The handlers hold plain pointers to the document and the frame, so both must still exist
 * whenever a command is sent here.
 */
#include "shell/doc_commands.h"

#include "document/dorndoc.h"
#include "measure/model/measure_export.h"
#include "res/command_ids.h"
#include "shell/doc_features.h"
#include "shell/doc_template.h"
#include "shell/mainfrm.h"

namespace {

// The document's own command handlers by menu id.
#define QUILL_DOC_COMMAND(id, member) map.On(id, [doc] { doc->member(); })

// Binds the commands that need nothing but the document. The macro relies on the parameter names
// map and doc, and drops whatever the member returns. The member names are checked when the
// constructor below instantiates this template with CDornDoc, so a missing handler fails at build
// time. CommandMap::On replaces an earlier entry, so an id listed twice keeps only its last
// handler.
template <class D>
void BindDocumentHandlers(CommandMap& map, D* doc) {
    // The edit commands call the document's undo and redo directly; ID_VECTOR_UNDO and
    // ID_VECTOR_REDO are separate ids that go through OnMeasureCommand.
    QUILL_DOC_COMMAND(ID_EDIT_UNDO, OnEditUndo);
    QUILL_DOC_COMMAND(ID_EDIT_REDO, OnEditRedo);
    QUILL_DOC_COMMAND(ID_EDIT_CUT, OnEditCut);
    QUILL_DOC_COMMAND(ID_EDIT_COPY, CopyToClipboard);
    QUILL_DOC_COMMAND(ID_EDIT_PASTE, PasteFromClipboard);
    QUILL_DOC_COMMAND(ID_EDIT_CROP_TO_NEW, CutToNewDocument);
    QUILL_DOC_COMMAND(ID_LAYER_RASTERIZE, OnRasterizeLayer);
    QUILL_DOC_COMMAND(ID_INSERT_CALENDAR, OnInsertCalendar);
    QUILL_DOC_COMMAND(ID_TOOL_SPRAY, OnSprayTool);
    QUILL_DOC_COMMAND(ID_TOOL_BRUSH, OnBrushTool);
    QUILL_DOC_COMMAND(ID_TOOL_FILL, OnFillTool);
    QUILL_DOC_COMMAND(ID_TOOL_DROP, OnDropTool);
    QUILL_DOC_COMMAND(ID_TOOL_ERASER, OnEraserTool);
    QUILL_DOC_COMMAND(ID_TOOL_LINE, OnLineTool);
    QUILL_DOC_COMMAND(ID_TOOL_POLYLINE, OnPolygonTool);
    QUILL_DOC_COMMAND(ID_TOOL_CIRCLE, OnCircleTool);
    QUILL_DOC_COMMAND(ID_TOOL_GRADIENT, OnGradientTool);
    // Id and handler names do not match everywhere: ID_PATH_SETTINGS runs OnPathLengthTool,
    // ID_ADJUST_LEVELS runs OnPixelDistribution and ID_CHANNEL_VIEW_RGB runs OnSplitRgb. Look a
    // command up here by its id.
    QUILL_DOC_COMMAND(ID_PATH_SETTINGS, OnPathLengthTool);
    QUILL_DOC_COMMAND(ID_PATH_MAKE, OnGuidePathTool);
    QUILL_DOC_COMMAND(ID_PATH_MOVE_ANCHOR, OnGuidePointMoveTool);
    QUILL_DOC_COMMAND(ID_PATH_ADD_ANCHOR, OnGuidePointAddTool);
    QUILL_DOC_COMMAND(ID_PATH_REMOVE_ANCHOR, OnGuidePointRemoveTool);
    QUILL_DOC_COMMAND(ID_GUIDE_POINT_TOOL4, OnGuidePointTool4);
    QUILL_DOC_COMMAND(ID_VIEW_ZOOM_IN, OnZoomIn);
    QUILL_DOC_COMMAND(ID_VIEW_ZOOM_OUT, OnZoomOut);
    QUILL_DOC_COMMAND(ID_VIEW_ZOOM_ACTUAL, OnZoom100);
    QUILL_DOC_COMMAND(ID_VIEW_STRETCH, OnViewStretch);
    QUILL_DOC_COMMAND(ID_VIEW_GRID, OnToggleGrid);
    QUILL_DOC_COMMAND(ID_LAYER_ADD, OnAddLayer);
    QUILL_DOC_COMMAND(ID_LAYER_DELETE, OnDeleteLayer);
    QUILL_DOC_COMMAND(ID_LAYER_DUPLICATE, OnDuplicateLayer);
    QUILL_DOC_COMMAND(ID_LAYER_FLATTEN, OnFlattenImage);
    QUILL_DOC_COMMAND(ID_LAYER_MERGE_DOWN, OnMergeDown);
    QUILL_DOC_COMMAND(ID_LAYER_MERGE_UP, OnMergeUp);
    QUILL_DOC_COMMAND(ID_LAYER_RENAME, OnRenameLayer);
    QUILL_DOC_COMMAND(ID_LAYER_EFFECT, OnLayerEffect);
    QUILL_DOC_COMMAND(ID_LAYER_EFFECT_REMOVE, OnRemoveLayerEffect);
    QUILL_DOC_COMMAND(ID_INSERT_PHOTO_FRAME, OnInsertPhotoFrame);
    QUILL_DOC_COMMAND(ID_ADJUST_BRIGHTNESS_CONTRAST, OnBrightnessContrast);
    QUILL_DOC_COMMAND(ID_ADJUST_RGB, OnRgbAdjust);
    QUILL_DOC_COMMAND(ID_ADJUST_LEVELS, OnPixelDistribution);
    QUILL_DOC_COMMAND(ID_ADJUST_AUTO_COLOR, OnAutoColor);
    QUILL_DOC_COMMAND(ID_IMAGE_INVERT, OnInvert);
    QUILL_DOC_COMMAND(ID_LAYER_DESATURATE, OnLayerDesaturate);
    QUILL_DOC_COMMAND(ID_IMAGE_GRAYSCALE, OnGrayscale);
    QUILL_DOC_COMMAND(ID_IMAGE_TO_RGB, OnConvertToRgb);
    QUILL_DOC_COMMAND(ID_IMAGE_TO_BINARY, OnConvertToBinary);
    QUILL_DOC_COMMAND(ID_CHANNEL_VIEW_RGB, OnSplitRgb);
    QUILL_DOC_COMMAND(ID_IMAGE_SIZE, OnImageSize);
    QUILL_DOC_COMMAND(ID_CANVAS_SIZE, OnCanvasSize);
    QUILL_DOC_COMMAND(ID_CANVAS_FLIP_HORZ, OnFlipHorizontal);
    QUILL_DOC_COMMAND(ID_CANVAS_FLIP_VERT, OnFlipVertical);
    QUILL_DOC_COMMAND(ID_LAYER_FLIP_HORZ, OnLayerFlipHorizontal);
    QUILL_DOC_COMMAND(ID_LAYER_FLIP_VERT, OnLayerFlipVertical);
    // OnRunFilter is given no filter id; the filter menu ids bound at the end pass theirs to
    // OnFilterMenuCommand.
    QUILL_DOC_COMMAND(ID_FILTER_SETTINGS, OnRunFilter);
    map.On(ID_SELECT_RECT, [doc] { doc->OnSelectRect(); });
    map.On(ID_SELECT_FREE, [doc] { doc->OnSelectFree(); });
    map.On(ID_SELECT_MAGIC_WAND, [doc] { doc->OnSelectMagicWand(); });
    map.On(ID_SELECT_POLYGON, [doc] { doc->OnSelectPolygon(); });
    map.On(ID_SELECT_COLOR_RANGE, [doc] { doc->OnColorRangeSelect(); });
    map.On(ID_SELECT_INVERT, [doc] { doc->OnInvertSelection(); });
    map.On(ID_SELECT_CLEAR, [doc] { doc->OnDeselect(); });
    map.On(ID_TOOL_MOVE, [doc] { doc->OnMoveRasterTool(); });
    map.On(ID_TOOL_TEXT, [doc] { doc->OnTextTool(); });
    map.On(ID_TOOL_COLOR_PICKER, [doc] { doc->OnColorPickTool(); });
    // The measurement tools and commands, and the item-level undo and redo of the measurement menu.
    for (int id : {ID_MEASURE_POINT,
                   ID_MEASURE_SELECT,
                   ID_MEASURE_LINE,
                   ID_MEASURE_PARALLEL,
                   ID_MEASURE_RECT,
                   ID_MEASURE_SEGMENT_DISTANCE,
                   ID_MEASURE_CIRCLE,
                   ID_MEASURE_ANGLE,
                   ID_MEASURE_ELLIPSE,
                   ID_MEASURE_POLYGON,
                   ID_MEASURE_POLYLINE,
                   ID_MEASURE_ADD_NODE,
                   ID_MEASURE_REMOVE_NODE,
                   ID_MEASURE_TEXT,
                   ID_MEASURE_END_CONTINUOUS,
                   ID_MEASURE_PATTERN,
                   ID_MEASURE_CALIBRATE,
                   ID_MEASURE_REDRAW,
                   ID_MEASURE_SAVE_AS,
                   ID_MEASURE_CALIBRATION_LABEL,
                   ID_VECTOR_UNDO,
                   ID_VECTOR_REDO})
        map.On(id, [doc, id] { doc->OnMeasureCommand(id); });
    QUILL_DOC_COMMAND(ID_OPTION_CAPTION_TOGGLE, OnToggleOptionCaption);
    // The filter menu: each item picks its filter in the filter list and opens the filter strip.
    {
        // On takes a function without arguments, so each handler captures its id, by value because
        // the loop variable is gone when the command runs. Listing the ids one by one, instead of
        // using OnRange, asks for no consecutive values.
        for (int id :
             {ID_FILTER_EMPHASIZE,     ID_FILTER_BLUR,          ID_FILTER_SHRINK,    ID_FILTER_EXPAND,
              ID_FILTER_SOFTEN,        ID_FILTER_OUTLINE,       ID_FILTER_STAMP,     ID_FILTER_CONFETTI,
              ID_FILTER_LINE_PAINT,    ID_FILTER_WATERCOLOR,    ID_FILTER_DENOISE,   ID_FILTER_EDGE_EMPHASIZE,
              ID_FILTER_REGION_EXPAND, ID_FILTER_BUBBLE_PAINT,  ID_FILTER_OIL_PAINT, ID_FILTER_HANJI,
              ID_FILTER_RAINDROP,      ID_FILTER_FROSTED_GLASS, ID_FILTER_DALMATIAN, ID_FILTER_EMBOSS})
            map.On(id, [doc, id] { doc->OnFilterMenuCommand(id); });
    }
}

#undef QUILL_DOC_COMMAND

// The path is read when the command runs, not when it is bound, so a save uses the name the
// document has by then.
template <class D>
void BindSave(CommandMap& map, D* doc, CMainFrame* frame) {
    // Save keeps the name the document has; without one it asks as save-as does.
    map.On(ID_FILE_SAVE, [doc, frame] { docfeat::Save(*doc, frame->DocTemplate().PathName(doc), true); });
    // The empty path makes Save ask for a name even when the document has one.
    map.On(ID_FILE_SAVE_AS, [doc] { docfeat::Save(*doc, QString(), true); });
}

}  // namespace

DocCommandTarget::DocCommandTarget(CDornDoc* doc, CMainFrame* frame) : m_pDoc(doc), m_pFrame(frame) {
    CommandMap& m = m_commandMap;
    // Closing may destroy the document and this target with it. The handler touches no member
    // after the call, and CommandMap::Run works on a copy of it.
    m.On(ID_FILE_CLOSE, [this] { m_pFrame->CloseDocumentAsking(m_pDoc); });
    BindSave(m, m_pDoc, m_pFrame);
    BindDocumentHandlers(m, m_pDoc);
    // Turns, the 8-bit conversion and the window copy, bound by name so that a renamed handler fails to
    // build instead of leaving its menu item dead.
    CDornDoc* d = m_pDoc;
    m.On(ID_CANVAS_ROTATE_90CW, [d] { d->OnRotateCanvas90Cw(); });
    m.On(ID_CANVAS_ROTATE_90CCW, [d] { d->OnRotateCanvas90Ccw(); });
    m.On(ID_CANVAS_ROTATE_180, [d] { d->OnRotateCanvas180(); });
    m.On(ID_LAYER_ROTATE_90CW, [d] { d->OnRotateLayer90Cw(); });
    m.On(ID_LAYER_ROTATE_90CCW, [d] { d->OnRotateLayer90Ccw(); });
    m.On(ID_LAYER_ROTATE_180, [d] { d->OnRotateLayer180(); });
    m.On(ID_IMAGE_TO_8BIT, [d] { d->OnConvertTo8Bit(); });
    m.On(ID_WINDOW_DUPLICATE, [d] { d->DuplicateDocument(); });
    m.On(ID_FREE_TRANSFORM_SIZE, [d] { d->OnFreeTransformSize(); });
    m.On(ID_FREE_TRANSFORM_DISTORT, [d] { d->OnFreeTransformDistort(); });
    m.On(ID_FREE_TRANSFORM_PERSPECTIVE, [d] { d->OnFreeTransformPerspective(); });
    m.On(ID_LAYER_ROTATE_FREE, [d] { d->OnRotateTool(); });
    m.On(ID_STRETCH_SQUEEZE, [d] { d->OnStretchTool(); });
    // The measurement palette's automatic calibration, straightening and export.
    m.On(kCmdAutoCalibrate, [d] { d->OnAutoCalibrate(); });
    m.On(kCmdStraightenImage, [d] { d->OnStraightenImage(); });
    m.On(kCmdMeasureExport, [d] { d->OnMeasureExportExcel(); });
}

// True means the document has decided and the router asks no further target; that holds for a
// disabled command too, which Execute then refuses.
bool DocCommandTarget::UpdateCommand(CmdUI& ui) {
    CommandUi state;
    if (m_pDoc->OnUpdateCommand(ui.id(), state)) {
        ui.Enable(state.enabled);
        // SetCheck also makes the command checkable, so a command that is not checked is left
        // without that mark.
        if (state.checked) ui.SetCheck(1);
        return true;
    }
    // The constructor adds no update rules, so this returns false unless one was added through
    // Commands(). The router then asks the next targets, and if none decides, the handler bound
    // above is enough to enable the command.
    return m_commandMap.Update(ui);
}
