#include <QApplication>
#include <QLabel>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Numbers are written and read without the locale.
    std::setlocale(LC_NUMERIC, "C");
    QLabel label(QString::fromUtf8("Quillmere"));
    label.show();
    return app.exec();
}
