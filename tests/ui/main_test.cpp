// The UI tests' main: an offscreen application object, the C numeric locale, then every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "movie/ui/preview_player.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ChooseMediaBackend();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
