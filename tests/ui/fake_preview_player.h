// A player for the movie maker's tests: records the calls it gets; each kind of call can be told to fail.
#pragma once
#include <string>
#include <vector>

#include "movie/ui/preview_player.h"

// Records the player calls; each call can be told to fail.
class FakePlayer : public PreviewPlayer {
  public:
    struct Log {
        std::vector<std::string> calls;
        bool failRender = false;
        bool failRun = false;
        bool hasVideo = true;
    };
    explicit FakePlayer(Log& log) : m_log(log) {}
    bool Render(const QString& path, QString*) override {
        m_log.calls.push_back("Render " + path.toStdString());
        return !m_log.failRender;
    }
    void Release() override { m_log.calls.emplace_back("Release"); }
    bool HasVideo() const override { return m_log.hasVideo; }
    bool Run() override {
        m_log.calls.emplace_back("Run");
        return !m_log.failRun;
    }
    bool Pause() override {
        m_log.calls.emplace_back("Pause");
        return true;
    }
    bool Stop() override {
        m_log.calls.emplace_back("Stop");
        return true;
    }
    bool SeekToStart() override {
        m_log.calls.emplace_back("Seek0");
        return true;
    }
    bool StopWhenReady() override {
        m_log.calls.emplace_back("StopWhenReady");
        return true;
    }

  private:
    Log& m_log;
};
