// Worker threads that sleep when idle. OpenMP's default wait policy keeps each worker spinning for a
// while after every parallel region, so an editor that blurs or saves burns processor time long after
// the work is done (and is slower under load). The OpenMP runtime reads its environment once, from its
// own initialiser, which the loader runs before main and before the C library has even taken over the
// environment, so no setenv of ours can reach it. Instead the program's pre-initialisation entry, which
// runs before every library initialiser, starts the program again with the passive policy added to
// its environment when none is set. A policy the user set stays as it is; when the new start fails the
// program runs on with the runtime's default.
#include <alloca.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char kPolicyName[] = "OMP_WAIT_POLICY=";

void StartWithPassiveThreads(int, char** argv, char** envp) {
    if (!argv || !envp) return;
    int count = 0;
    for (; envp[count]; ++count)
        if (std::strncmp(envp[count], kPolicyName, sizeof kPolicyName - 1) == 0) return;
    // The C library is not set up yet: the new environment is built on the stack, not the heap.
    static char passive[] = "OMP_WAIT_POLICY=passive";
    auto** env = static_cast<char**>(alloca((static_cast<std::size_t>(count) + 2) * sizeof(char*)));
    for (int i = 0; i < count; ++i) env[i] = envp[i];
    env[count] = passive;
    env[count + 1] = nullptr;
    execve("/proc/self/exe", argv, env);
}

}  // namespace

// Every executable is linked with this symbol marked undefined, which pulls the entry out of the
// library; a pre-initialisation entry only runs from the executable itself.
extern "C" {
[[gnu::used,
  gnu::section(".preinit_array")]] void (*quill_passive_thread_policy)(int, char**,
                                                                       char**) = &StartWithPassiveThreads;
}
