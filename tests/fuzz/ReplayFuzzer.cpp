// Any bytes as a replay file: the reader gives a recording or one printable line, never a
// crash, and a recording it gives is written back to text that reads as the same recording.

#include "Records/ReplayFile.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Replay::ReadResult read = Replay::read(text);
    if (auto* message = std::get_if<std::string>(&read)) {
        if (message->empty() || message->size() > 400)
            std::abort();
        for (char c : *message) {
            if (c < 0x20 || c >= 0x7f)
                std::abort();
        }
        return 0;
    }
    const auto& recording = std::get<Replay::Recording>(read);
    if (recording.endTick > Replay::maxTicks)
        std::abort();
    std::string written = Replay::write(recording);
    Replay::ReadResult again = Replay::read(written);
    if (!std::holds_alternative<Replay::Recording>(again) || Replay::write(std::get<Replay::Recording>(again)) != written)
        std::abort();
    return 0;
}
