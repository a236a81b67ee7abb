// Helpers of the movie tests: a scratch folder, a host that records what the movie code shows, and
// running ffprobe / ffmpeg on the files written.
#pragma once
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "movie/model/movie_host.h"

namespace movie_test {

struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill_movie_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
};

class RecordingHost : public MovieHost {
  public:
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::vector<std::string> captions;
    std::vector<int> answers;  // answers to message boxes with more than one button, in order
    int previews = 0;
    int padRedraws = 0;

    int MessageBox(std::string_view text, int buttons) override {
        messages.emplace_back(text);
        if (buttons == kMbOk) return kIdOk;
        if (answers.empty()) return kIdCancel;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void SetStatusText(std::string_view text) override { statuses.emplace_back(text); }
    void SetCaption(std::string_view text) override { captions.emplace_back(text); }
    void ShowPreview(const Plaxon&) override { ++previews; }
    void RedrawZoomPad() override { ++padRedraws; }
};

// Runs a shell command and returns what it wrote to its standard output.
inline std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

inline std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

inline bool HaveFfmpeg() {
    return RunCommand("command -v ffprobe && command -v ffmpeg").find("ffmpeg") != std::string::npos;
}

// ffprobe's view of the first video stream: "key=value" lines.
inline std::string ProbeStream(const std::string& file) {
    return RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_frames,nb_read_frames,duration"
        ":stream_tags=title -of default=noprint_wrappers=1 " +
        Quote(file));
}

// Decodes frame `index` of the movie as top-down BGR bytes (width x height x 3).
inline std::vector<unsigned char> DecodeFrame(const std::string& file, int index) {
    const std::string out = RunCommand("ffmpeg -v error -i " + Quote(file) + " -vf 'select=eq(n\\," +
                                       std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
    return std::vector<unsigned char>(out.begin(), out.end());
}

}  // namespace movie_test
