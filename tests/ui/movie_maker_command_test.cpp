// The movie maker command: the application runs the dialog modally over the main frame, and the
// dialog's help and codec buttons reach the application's web-page commands.
#include <QPushButton>
#include <QTest>

#include "movie/ui/dlg_movie_maker.h"
#include "res/command_ids.h"
#include "tests/ui/app_fixture.h"

namespace {

class MovieMakerCommand : public AppFixture {};

TEST_F(MovieMakerCommand, RunsTheDialogModallyAndRoutesItsWebButtons) {
    ASSERT_TRUE(Start());
    app->m_strWebRoot = QStringLiteral("http://example.invalid/");
    QDir().mkpath(paths.startDir + QStringLiteral("/samples"));
    QString workFolder;
    ui.onModal = [&](QDialog& d) {
        auto* maker = qobject_cast<CDlg_Movie_Maker*>(&d);
        ASSERT_NE(maker, nullptr);
        workFolder = maker->WorkFolder();
        EXPECT_EQ(maker->parentWidget(), &Frame());
        QTest::mouseClick(maker->Button(IDC_MOVIE_HELP), Qt::LeftButton);
        QTest::mouseClick(maker->Button(IDC_MOVIE_CODEC_DOWNLOAD), Qt::LeftButton);
    };
    ui.dialogs.clear();  // the splash
    EXPECT_TRUE(Frame().SendCommand(ID_MOVIE_MAKER));
    EXPECT_EQ(ui.dialogs, std::vector<QString>{QStringLiteral("CDlg_Movie_Maker")});
    EXPECT_EQ(workFolder, paths.startDir + QStringLiteral("/samples"));
    EXPECT_EQ(ui.urls, (QStringList{QStringLiteral("http://example.invalid/"),
                                    QStringLiteral("http://example.invalid/InstCodec.html")}));
}

}  // namespace
