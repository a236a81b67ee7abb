// Qt's Korean translation: installed from Qt's folder, Qt's own texts come out in Korean, and a folder
// without the file leaves Qt in English.
#include "platform/qt/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>

TEST(QtTranslations, KoreanTextsForQtsOwnDialogs) {
    const QString english = QCoreApplication::translate("QFileSystemModel", "Name");
    ASSERT_EQ(english, QStringLiteral("Name"));
    QTranslator* t = InstallQtKoreanTranslator();
    ASSERT_NE(t, nullptr) << "Qt's Korean translation (qtbase_ko.qm) is not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Name"), QString::fromUtf8("이름"));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Other tests expect Qt's English texts.
    QCoreApplication::removeTranslator(t);
    delete t;
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("Name"));
}

TEST(QtTranslations, MissingFileLeavesQtInEnglish) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(InstallQtKoreanTranslator(empty.path()), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("Name"));
}
