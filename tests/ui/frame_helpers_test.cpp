// The main frame's small helpers, as tables.
#include "shell/frame_helpers.h"

#include <gtest/gtest.h>

#include "shell/mainfrm.h"

TEST(FrameHelpers, BrushIconsPointMarksExtensionsLengthsAndCursors) {
    // A width with no icon listed for its tip comes back unchanged: 9 with tip 0 gives 9, and 3
    // with tip 2 gives 3.
    const struct {
        int width, tip, icon;
    } icons[] = {{1, 1, 1077}, {2, 1, 1075}, {7, 1, 1076}, {8, 1, 3358}, {1, 0, 2207}, {6, 0, 2202},
                 {7, 0, 2201}, {8, 0, 2208}, {9, 0, 9},    {0, 1, 0},    {3, 2, 3}};
    for (const auto& c : icons)
        EXPECT_EQ(CMainFrame::GetBrushWidthIconId(c.width, c.tip), c.icon) << c.width << "," << c.tip;

    const char16_t* marks[] = {u"\u2299", u"\u25CF", u"\u25A3", u"\u25CB", u"+", u".", u"+"};
    for (int shape = 0; shape <= 6; ++shape)
        EXPECT_EQ(CMainFrame::GetPointShapeText(shape), QString::fromUtf16(marks[shape])) << shape;

    // The extension is what follows the last dot of the file name, with its case kept. The dot in
    // the folder j.doe does not count, and a trailing dot gives an empty text.
    const std::pair<const char*, const char*> ext[] = {{"/a/b/photo.JPG", "JPG"},
                                                       {"x.tar.gz", "gz"},
                                                       {"/home/j.doe/picture", ""},
                                                       {"noext", ""},
                                                       {"dot.", ""}};
    for (const auto& [path, e] : ext)
        EXPECT_EQ(GetFileExtension(QString::fromUtf8(path)), QString::fromUtf8(e)) << path;

    EXPECT_EQ(IntVectorLength(3, 4), 5.0);
    // The exact length is about 1.41; the expected 1.0 shows that the fraction is dropped.
    EXPECT_EQ(IntVectorLength(1, 1), 1.0);
    EXPECT_EQ(IntVectorLength(-7, 0), 7.0);
    RectI r;
    // The arguments are not in RectI's member order: the third becomes the first member and the
    // first becomes the second.
    EXPECT_EQ(MakeRectFromEdges(r, 1, 2, 3, 4), (RectI{3, 1, 4, 2}));

    // Kinds outside 1 to 4, here 0 and 5, fall back to the cross.
    const std::pair<int, Qt::CursorShape> cursors[] = {{1, Qt::ArrowCursor},  {2, Qt::UpArrowCursor},
                                                       {3, Qt::BitmapCursor}, {4, Qt::IBeamCursor},
                                                       {0, Qt::CrossCursor},  {5, Qt::CrossCursor}};
    for (const auto& [kind, shape] : cursors) EXPECT_EQ(LoadCursorByType(kind).shape(), shape) << kind;
}
