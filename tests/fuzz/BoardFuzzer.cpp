// Any bytes as a board submission: the bytes up to the first NUL are the name given, the rest
// the body. What the board takes must be a replay it can write and read back unchanged, with a
// clean name; a game of ten minutes or less is then played as the verifier plays it, and its
// outcome line must read back as it was written.

#include "tools/board/BoardName.h"
#include "tests/fuzz/OffscreenApplication.h"
#include "tools/sim/Simulator.h"
#include "tools/board/Submission.h"
#include "tools/sim/VerifyReplay.h"
#include "Source/ZDGameView.h"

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
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t split = bytes.find('\0');
    std::string_view name = split == std::string_view::npos ? std::string_view() : bytes.substr(0, split);
    std::string_view body = split == std::string_view::npos ? bytes : bytes.substr(split + 1);

    Submission::Prepared prepared = Submission::prepare(body, name);
    if (auto* refusal = std::get_if<Submission::Refusal>(&prepared)) {
        if (refusal->message.empty())
            std::abort();
        return 0;
    }
    const Submission::Upload& upload = std::get<Submission::Upload>(prepared);
    if (upload.name.empty() || boardName(upload.name) != upload.name || upload.hash.size() != 64)
        std::abort();
    // The text kept is one the board takes again as the same game.
    Submission::Prepared again = Submission::prepare(upload.text, upload.name);
    if (!std::holds_alternative<Submission::Upload>(again) || std::get<Submission::Upload>(again).text != upload.text
        || std::get<Submission::Upload>(again).hash != upload.hash)
        std::abort();
    if (upload.recording.endTick > 20'000 || upload.recording.draws > 100'000)
        return 0;

    Submission::Outcome outcome;
    {
        std::ostringstream out;
        Simulator simulator(out);
        Verdict verdict = verifyReplay(upload.recording, simulator);
        outcome.kind = verdict.agrees ? Submission::Outcome::Kind::Agrees : Submission::Outcome::Kind::Disagrees;
        outcome.tick = verdict.tick;
        outcome.score = simulator.gameView()->score();
        outcome.level = simulator.gameView()->level();
        outcome.detail = verdict.detail;
        if (verdict.tick < 0 || verdict.tick > upload.recording.endTick)
            std::abort();
    }
    auto line = Submission::outcomeLine(outcome);
    auto read = Submission::readOutcomeLine(line);
    if (!read || read->kind != outcome.kind || read->tick != outcome.tick || read->score != outcome.score || read->level != outcome.level)
        std::abort();
    return 0;
}
