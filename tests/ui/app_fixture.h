// A started program under the offscreen platform with its folders in a private temporary folder and
// scripted UI services.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/qt/app_paths.h"
#include "shell/dornapp.h"
#include "shell/mainfrm.h"
#include "tests/ui/scripted_ui.h"

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        CMainFrame::s_leaveEventLoop = [] {};
        ASSERT_TRUE(dir.isValid());
        paths = AppPaths::UnderRoot(dir.path());
        for (const QString& d : {paths.configDir, paths.dataDir, paths.startDir}) QDir().mkpath(d);
    }
    void TearDown() override {
        if (app) app->ExitInstance();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool Start(const QStringList& args = {}) {
        app = std::make_unique<CDornApp>(ui, paths);
        AnswerNewImagePlainly(*app);
        return app->InitInstance(args);
    }
    CMainFrame& Frame() { return *app->MainFrame(); }
    // Tests not about the new-image dialog answer it with a white 640 x 480 picture under the name
    // already asked for.
    static void AnswerNewImagePlainly(CDornApp& a) {
        a.m_newImageDialog = [](CMainFrame& f) {
            FrameValues& v = f.Values();
            v.m_nNewWidth = 640;
            v.m_nNewHeight = 480;
            v.m_nNewBackground = 0;
            v.m_nNewBpp = 24;
            return true;
        };
    }
    void WriteConfigFile(const QString& name, const QByteArray& bytes) {
        QFile f(paths.configDir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadConfigFile(const QString& name) {
        QFile f(paths.configDir + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lets windows closed by the last command go (deferred deletion).
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QTemporaryDir dir;
    AppPaths paths;
    ScriptedUi ui;
    std::unique_ptr<CDornApp> app;
};
