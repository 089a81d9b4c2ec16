// Any bytes as a simulator script: every line is read into a command or an error, never a
// crash. The commands are then played on the real game, with long tick runs and renders cut
// short (and long skips of draws), so that any sequence of keys and commands is tried on the game itself.

#include "Platform/Object.h"
#include "tests/fuzz/OffscreenApplication.h"
#include "Platform/Random.h"
#include "Records/Script.h"
#include "tools/sim/Simulator.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view script(reinterpret_cast<const char*>(data), size);
    std::ostringstream out;
    {
        Simulator simulator(out);
        // The game view seeds from the clock; a found input must replay the same game.
        Random::srand(1);
        uint64_t ticksLeft = 2000;
        uint64_t drawsLeft = 100000;
        while (!script.empty()) {
            size_t end = script.find('\n');
            std::string_view line = script.substr(0, end);
            script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);

            Script::Result result = Script::parseLine(line);
            if (auto* error = std::get_if<Script::Error>(&result)) {
                if (error->message.empty())
                    std::abort();
                continue;
            }
            Script::Command command = std::get<Script::Command>(result);
            if (command.kind == Script::Kind::Render)
                continue;
            if (command.kind == Script::Kind::Tick) {
                command.number = std::min(command.number, ticksLeft);
                ticksLeft -= command.number;
            }
            if (command.kind == Script::Kind::Draws) {
                command.number = std::min(command.number, drawsLeft);
                drawsLeft -= command.number;
            }
            simulator.run(command);
        }
    }
    AutoreleasePool::drain();
    Random::clearQueue();
    return 0;
}
