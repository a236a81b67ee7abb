// Feeds arbitrary bytes to the readers of the two settings files ("Veltmar_370.ini" and
// "FirstShow.ini"). Whatever values come out must write and read back as the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/frame_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool complete = false;
    const FrameSettings s = ParseFrameSettings(bytes, &complete);
    bool again = false;
    if (!(ParseFrameSettings(SerializeFrameSettings(s), &again) == s) || !again) std::abort();

    FirstShowFlags flags;
    flags.firstShow = 7;
    flags.updateCheck = 9;
    if (!ParseFirstShow(bytes, flags)) {
        if (flags.firstShow != 7 || flags.updateCheck != 9) std::abort();  // a refusal changes nothing
        return 0;
    }
    FirstShowFlags back;
    if (!ParseFirstShow(SerializeFirstShow(flags.updateCheck), back) || back.updateCheck != flags.updateCheck)
        std::abort();
    return 0;
}
