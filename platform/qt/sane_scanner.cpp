#include "platform/qt/sane_scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/core/scan_wire.h"

extern char** environ;

namespace {

// The scanner process's name; installed it sits in libexec/quillmere.
constexpr const char* kProgramName = "quillmere-scan";
// What the scanner process hands its pipe to.
constexpr int kWireFd = 3;

// A scanner process with the read end of its pipe. Whatever happens, the process is reaped before the
// object goes: a process that does not end in time is killed.
class ScannerProcess {
  public:
    ScannerProcess() = default;
    ScannerProcess(const ScannerProcess&) = delete;
    ScannerProcess& operator=(const ScannerProcess&) = delete;
    ~ScannerProcess() { Kill(); }

    bool Start(const std::vector<std::string>& argv) {
        int fds[2];
        if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return false;
        // dup2 onto the same number would leave the close-on-exec flag set.
        if (fds[1] == kWireFd) {
            const int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kWireFd + 1);
            close(fds[1]);
            if (moved < 0) {
                close(fds[0]);
                return false;
            }
            fds[1] = moved;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], kWireFd);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The process starts with no signal blocked and a broken pipe ending it.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            return false;
        }
        m_pid = pid;
        m_fd = fds[0];
        // Waited on for the end; -1 on systems without process descriptors.
        m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        return true;
    }

    // Fills the whole buffer; false at the end of the stream or on a fault.
    bool Read(void* buffer, std::size_t size) {
        auto* p = static_cast<std::uint8_t*>(buffer);
        while (size > 0) {
            const ssize_t n = read(m_fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // After the result: the process may still close its device and the library, for `grace` at most.
    void Finish(std::chrono::milliseconds grace) {
        if (m_pid <= 0) return;
        if (!WaitForEnd(grace)) kill(m_pid, SIGKILL);
        Reap();
    }

    // On a fault: the process's word can no longer be trusted.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        Reap();
    }

  private:
    // Whether the process ended within `grace`: its process descriptor becomes readable, or, where
    // the system has none, the pipe is closed by every holder.
    bool WaitForEnd(std::chrono::milliseconds grace) {
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) return false;
            pollfd p{m_pidfd >= 0 ? m_pidfd : m_fd, POLLIN, 0};
            const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60 * 60 * 1000)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) continue;
            if (m_pidfd >= 0) return true;
            // Bytes after the result are dropped until the pipe ends.
            if (p.revents & POLLIN) {
                std::uint8_t junk[4096];
                if (read(m_fd, junk, sizeof junk) > 0) continue;
            }
            return true;
        }
    }

    void Reap() {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        if (m_fd >= 0) close(m_fd);
        if (m_pidfd >= 0) close(m_pidfd);
        m_fd = m_pidfd = -1;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    int m_pidfd = -1;
};

class ProcessScanner : public ScannerSource {
  public:
    ProcessScanner(std::vector<std::string> command, std::chrono::milliseconds grace)
        : m_command(std::move(command)), m_grace(grace) {}

    std::vector<ScannerDevice> ListDevices() override {
        std::vector<ScannerDevice> out;
        std::vector<std::string> argv = m_command;
        argv.emplace_back("list");
        ScannerProcess process;
        if (!process.Start(argv)) return out;
        ScanWireReader reader([&](void* b, std::size_t n) { return process.Read(b, n); });
        for (;;) {
            std::optional<ScanWireMessage> m = reader.Next();
            std::optional<ScannerDevice> device;
            if (m && m->tag == ScanWireTag::Device) device = DecodeScanDevice(m->payload);
            if (device) {
                out.push_back(std::move(*device));
                continue;
            }
            // A library that did not start lists nothing; a broken list keeps the devices read whole.
            if (m && m->tag == ScanWireTag::Result)
                process.Finish(m_grace);
            else
                process.Kill();
            return out;
        }
    }

    ScanOutcome Scan(const ScannerChoice& choice, const PageSink& sink, const ProgressFn& progress) override {
        ScanOutcome outcome;
        std::vector<std::string> argv = m_command;
        argv.insert(argv.end(), {"scan", choice.device, choice.source});
        ScannerProcess process;
        if (!process.Start(argv)) {
            outcome.error = "no scanner";
            return outcome;
        }
        ScanWireReader reader([&](void* b, std::size_t n) { return process.Read(b, n); });
        for (;;) {
            std::optional<ScanWireMessage> m = reader.Next();
            if (m && m->tag == ScanWireTag::Progress) {
                if (progress) progress(m->payload[0]);
            } else if (m && m->tag == ScanWireTag::Page) {
                ++outcome.pages;
                if (sink) sink(m->payload);
            } else if (m && m->tag == ScanWireTag::Result) {
                outcome.error.assign(m->payload.begin(), m->payload.end());
                process.Finish(m_grace);
                return outcome;
            } else {
                process.Kill();
                outcome.error = "scanner stopped";
                return outcome;
            }
        }
    }

  private:
    std::vector<std::string> m_command;
    std::chrono::milliseconds m_grace;
};

bool IsProgram(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindScannerProgram() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path dir = exe.parent_path();
        for (const std::filesystem::path& p :
             {dir / kProgramName, dir / ".." / "libexec" / "quillmere" / kProgramName})
            if (IsProgram(p)) return p.lexically_normal().string();
    }
#ifdef QUILL_SCAN_PROGRAM_BUILT
    // Programs of the build tree that do not sit beside it (the tests) take the one built with them.
    if (IsProgram(QUILL_SCAN_PROGRAM_BUILT)) return QUILL_SCAN_PROGRAM_BUILT;
#endif
    return {};
}

std::unique_ptr<ScannerSource> MakeProcessScanner(std::vector<std::string> command,
                                                  std::chrono::milliseconds endGrace) {
    return std::make_unique<ProcessScanner>(std::move(command), endGrace);
}

std::unique_ptr<ScannerSource> MakeSystemScanner(std::chrono::milliseconds endGrace) {
    const std::string program = FindScannerProgram();
    if (program.empty()) return std::make_unique<NullScanner>();
    return MakeProcessScanner({program}, endGrace);
}
