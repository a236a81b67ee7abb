// Idle worker threads sleep: the OpenMP runtime this program loads reports a passive wait policy unless
// the user chose one. The runtime's own report (OMP_DISPLAY_ENV) is read from a child run of this test
// program, started with a clean environment, so the check is of what the runtime really uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ThisProgram() {
    std::array<char, 4096> path{};
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

// The runtime's report of its settings when this program starts with `environment` added.
std::string RuntimeReport(const std::string& environment) {
    const std::string program = ThisProgram();
    if (program.empty()) return {};
    const std::string command = "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT " + environment +
                                " OMP_DISPLAY_ENV=verbose '" + program + "' --gtest_filter=NoTest 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    pclose(pipe);
    return out;
}

TEST(ThreadPolicy, StartsPassive) {
    // Set before main by the start-up entry.
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    ASSERT_NE(policy, nullptr);
    EXPECT_STREQ(policy, "passive");
}

TEST(ThreadPolicy, RuntimeStartsPassiveWhenUnset) {
    const std::string report = RuntimeReport("");
    // The runtime names an unset policy passive too; the spin count tells them apart (0: no spinning).
    EXPECT_NE(report.find("OMP_WAIT_POLICY = 'PASSIVE'"), std::string::npos) << report;
    EXPECT_NE(report.find("GOMP_SPINCOUNT = '0'"), std::string::npos) << report;
}

TEST(ThreadPolicy, UserChoiceIsKept) {
    const std::string report = RuntimeReport("OMP_WAIT_POLICY=active");
    EXPECT_NE(report.find("OMP_WAIT_POLICY = 'ACTIVE'"), std::string::npos) << report;
    EXPECT_EQ(report.find("GOMP_SPINCOUNT = '0'"), std::string::npos) << report;
}

}  // namespace
