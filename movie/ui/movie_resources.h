// The movie maker's own pictures: the dialog's background tile and the help button's icon.
#pragma once
#include <QIcon>
#include <QImage>

inline constexpr int IDB_MOVIE_BACKGROUND = 4113;
inline constexpr int IDI_MOVIE_HELP = 2570;

QImage MovieBackgroundBitmap();
QIcon MovieHelpIcon();
