// The one numbering of commands, tools and resources shared by menus, accelerators, the tool bar and the
// panels. The values are part of the program's interface: panels and stored tool states use them.
#pragma once
#include <span>

// ---- resources ------------------------------------------------------------------------------------
inline constexpr int IDR_MAINFRAME = 3315;       // main menu, accelerator table, main window title
inline constexpr int IDR_VIEW_CONTEXT = 2051;    // the view's context menu
inline constexpr int IDR_LAYER_CONTEXT = 4004;   // the layers panel's context menu
inline constexpr int IDR_ACCEL_SPARE = 3320;     // a copy of the accelerator table, never loaded
inline constexpr int AFX_IDS_APP_TITLE = 57344;  // application title string
inline constexpr int IDD_ABOUTBOX = 1001;
inline constexpr int IDD_SPLASH = 1035;
inline constexpr int IDB_SPLASH = 2109;
inline constexpr int IDB_ABOUT = 1131;
inline constexpr int IDB_MDI_BACKDROP = 3305;
inline constexpr int IDC_ABOUT_OK = 5489;
inline constexpr int IDC_VERSION_LABEL = 5000;
inline constexpr int IDD_PICK_WINDOW = 1013;  // the window picker of capture
inline constexpr int IDC_WINDOW_LIST = 1154;
inline constexpr int IDC_DIALOG_OK = 1;  // the OK and Cancel buttons of small dialogs
inline constexpr int IDC_DIALOG_CANCEL = 2;
inline constexpr int IDC_SCAN_SOURCE_LIST = 1155;  // the scanner chooser's list (ours)

// ---- main menu commands ---------------------------------------------------------------------------
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_SELECT_SOURCE = 1474;
inline constexpr int ID_FILE_ACQUIRE = 1475;
inline constexpr int ID_FILE_CAPTURE = 1424;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_PREFERENCES = 1571;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_CROP_TO_NEW = 1482;
inline constexpr int ID_TOOL_DROP = 1354;
inline constexpr int ID_TOOL_BRUSH = 1347;
inline constexpr int ID_TOOL_LINE = 1356;
inline constexpr int ID_TOOL_CIRCLE = 1380;
inline constexpr int ID_TOOL_POLYLINE = 1357;
inline constexpr int ID_TOOL_SPRAY = 1346;
inline constexpr int ID_TOOL_ERASER = 1355;
inline constexpr int ID_TOOL_FILL = 1352;
inline constexpr int ID_ADJUST_BRIGHTNESS_CONTRAST = 1450;
inline constexpr int ID_ADJUST_RGB = 1503;
inline constexpr int ID_ADJUST_LEVELS = 2533;
inline constexpr int ID_ADJUST_AUTO_COLOR = 2076;
inline constexpr int ID_IMAGE_INVERT = 1413;
inline constexpr int ID_LAYER_DESATURATE = 4224;
inline constexpr int ID_IMAGE_GRAYSCALE = 1414;
inline constexpr int ID_IMAGE_TO_RGB = 2093;
inline constexpr int ID_IMAGE_TO_BINARY = 2113;
inline constexpr int ID_IMAGE_TO_8BIT = 2016;
inline constexpr int ID_FILTER_EMPHASIZE = 1455;
inline constexpr int ID_FILTER_BLUR = 1453;
inline constexpr int ID_FILTER_SHRINK = 1457;
inline constexpr int ID_FILTER_EXPAND = 1460;
inline constexpr int ID_FILTER_SOFTEN = 1454;
inline constexpr int ID_FILTER_OUTLINE = 1456;
inline constexpr int ID_FILTER_STAMP = 1461;
inline constexpr int ID_FILTER_CONFETTI = 1462;
inline constexpr int ID_FILTER_LINE_PAINT = 1463;
inline constexpr int ID_FILTER_WATERCOLOR = 1465;
inline constexpr int ID_FILTER_DENOISE = 1469;
inline constexpr int ID_FILTER_EDGE_EMPHASIZE = 1470;
inline constexpr int ID_FILTER_REGION_EXPAND = 1473;
inline constexpr int ID_FILTER_BUBBLE_PAINT = 1471;
inline constexpr int ID_FILTER_OIL_PAINT = 1472;
inline constexpr int ID_FILTER_HANJI = 1466;
inline constexpr int ID_FILTER_RAINDROP = 1467;
inline constexpr int ID_FILTER_FROSTED_GLASS = 1468;
inline constexpr int ID_FILTER_DALMATIAN = 2106;
inline constexpr int ID_FILTER_EMBOSS = 1452;
inline constexpr int ID_FILTER_SETTINGS = 1505;  // the tool bar's filter button: runs the listed filter
// Flips the caption the tool bar keeps for the option toggle.
inline constexpr int ID_OPTION_CAPTION_TOGGLE = 1507;
inline constexpr int ID_LAYER_ADD = 1552;
inline constexpr int ID_LAYER_DELETE = 1553;
inline constexpr int ID_LAYER_DUPLICATE = 3500;
inline constexpr int ID_LAYER_FLATTEN = 1500;
inline constexpr int ID_LAYER_MERGE_DOWN = 1557;
inline constexpr int ID_LAYER_MERGE_UP = 1555;
inline constexpr int ID_LAYER_EFFECT = 1558;
inline constexpr int ID_LAYER_RASTERIZE = 1545;
inline constexpr int ID_TOOL_MOVE = 1570;
inline constexpr int ID_TOOL_TEXT = 1382;
inline constexpr int ID_TOOL_COLOR_PICKER = 2097;
inline constexpr int ID_SELECT_RECT = 1342;
inline constexpr int ID_SELECT_POLYGON = 1345;
inline constexpr int ID_SELECT_FREE = 1343;
inline constexpr int ID_SELECT_MAGIC_WAND = 1344;
inline constexpr int ID_SELECT_COLOR_RANGE = 3327;
inline constexpr int ID_SELECT_INVERT = 2055;
inline constexpr int ID_SELECT_CLEAR = 2058;
inline constexpr int ID_IMAGE_SIZE = 1431;
inline constexpr int ID_LAYER_ROTATE_FREE = 1415;
inline constexpr int ID_LAYER_ROTATE_90CW = 4210;
inline constexpr int ID_LAYER_ROTATE_90CCW = 4214;
inline constexpr int ID_LAYER_ROTATE_180 = 4221;
inline constexpr int ID_LAYER_FLIP_VERT = 4219;
inline constexpr int ID_LAYER_FLIP_HORZ = 4220;
inline constexpr int ID_CANVAS_ROTATE_90CW = 1491;
inline constexpr int ID_CANVAS_ROTATE_90CCW = 1492;
inline constexpr int ID_CANVAS_ROTATE_180 = 4222;
inline constexpr int ID_CANVAS_FLIP_VERT = 1411;
inline constexpr int ID_CANVAS_FLIP_HORZ = 1410;
inline constexpr int ID_FREE_TRANSFORM_SIZE = 4250;
inline constexpr int ID_FREE_TRANSFORM_DISTORT = 4251;
inline constexpr int ID_FREE_TRANSFORM_PERSPECTIVE = 4252;
inline constexpr int ID_INSERT_CALENDAR = 3379;
inline constexpr int ID_INSERT_PHOTO_FRAME = 3392;
inline constexpr int ID_TOOL_GRADIENT = 1353;
inline constexpr int ID_CANVAS_SIZE = 1432;
inline constexpr int ID_STRETCH_SQUEEZE = 3339;
inline constexpr int ID_VIEW_LAYER_PANEL = 1554;
inline constexpr int ID_VIEW_QUICK_EDIT = 1511;
inline constexpr int ID_VIEW_STRETCH = 1405;
inline constexpr int ID_VIEW_ZOOM_IN = 1420;
inline constexpr int ID_VIEW_ZOOM_OUT = 1421;
inline constexpr int ID_VIEW_ZOOM_ACTUAL = 1422;
inline constexpr int ID_VIEW_GRID = 1572;
inline constexpr int ID_MOVIE_MAKER = 4201;
inline constexpr int ID_WINDOW_DUPLICATE = 1412;
inline constexpr int ID_WINDOW_NEW = 57648;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_WINDOW_CLOSE_ALL = 1426;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_HELP_WEBSITE = 2074;

// ---- the recent-file list (nine entries) ----------------------------------------------------------
inline constexpr int ID_FILE_MRU_FILE1 = 57616;
inline constexpr int ID_FILE_MRU_FILE9 = 57624;
inline constexpr int kRecentFileCount = 9;

// ---- commands of the layers panel, accelerators and the application -------------------------------
inline constexpr int ID_LAYER_RENAME = 3994;
inline constexpr int ID_CHANNEL_VIEW_RGB = 1441;  // "RGB구분" in the 영상(I) menu
inline constexpr int ID_LAYER_EFFECT_REMOVE = 2068;
inline constexpr int ID_CODEC_PAGE = 4204;
inline constexpr int ID_COLOR_FOREGROUND = 1384;
inline constexpr int ID_COLOR_BACKGROUND = 1385;
inline constexpr int ID_COLOR_SWAP = 1386;
inline constexpr int ID_TOOL_BRUSH_SIZE = 1510;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;

// ---- commands that no menu item, key or tool-bar button sends ---------------------------------------
inline constexpr int ID_VIEW_MEASURE_TOOLS = 2531;
inline constexpr int ID_FRAME_CLOSE = 5008;
inline constexpr int ID_MULTIFOCUS_COMPOSE = 3309;
inline constexpr int ID_GUIDE_POINT_TOOL4 = 5622;

// ---- the guide path's tools and its strip -----------------------------------------------------------
inline constexpr int ID_PATH_SETTINGS = 1509;
inline constexpr int ID_PATH_MAKE = 5615;
inline constexpr int ID_PATH_MOVE_ANCHOR = 5616;
inline constexpr int ID_PATH_ADD_ANCHOR = 5620;
inline constexpr int ID_PATH_REMOVE_ANCHOR = 5621;
inline constexpr int ID_PATH_TO_SELECTION = 5623;
inline constexpr int ID_PATH_STROKE = 5625;
inline constexpr int ID_MEASURE_PATTERN = 3344;

// ---- tool-bar controls with update rules ------------------------------------------------------------
inline constexpr int IDC_TOOLBAR_INFO = 5007;
inline constexpr int IDC_FILTER_COMBO = 1388;

// One row of the command table: every id above that a menu, accelerator or handler uses.
struct CommandInfo {
    int id;
    const char* name;
};
std::span<const CommandInfo> CommandTable();
// Null when the id is not a command of the table.
const CommandInfo* FindCommand(int id);
