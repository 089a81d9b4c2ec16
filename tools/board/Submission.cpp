#include "tools/board/Submission.h"

#include "tools/board/BoardName.h"

#include <QCryptographicHash>
#include <charconv>

namespace Submission {

Prepared prepare(std::string_view body, std::string_view name)
{
    if (body.size() > maxBodyBytes)
        return Refusal { "larger than " + std::to_string(maxBodyBytes) + " bytes" };
    Replay::ReadResult read = Replay::read(body);
    if (auto* refusal = std::get_if<std::string>(&read))
        return Refusal { *refusal };
    Upload upload;
    upload.recording = std::move(std::get<Replay::Recording>(read));
    if (upload.recording.endTick > maxTicks)
        return Refusal { "the game runs to tick " + std::to_string(upload.recording.endTick) + ", longer than the board plays ("
            + std::to_string(maxTicks) + " ticks)" };
    if (upload.recording.draws > maxDraws)
        return Refusal { "draws " + std::to_string(upload.recording.draws) + " before the game: more than the board takes ("
            + std::to_string(maxDraws) + ")" };
    upload.name = boardName(name);
    if (upload.name.empty())
        return Refusal { "no name: give one with ?name=" };
    upload.text = Replay::write(upload.recording);
    QByteArray digest = QCryptographicHash::hash(QByteArray::fromRawData(upload.text.data(), static_cast<qsizetype>(upload.text.size())),
        QCryptographicHash::Sha256);
    upload.hash = digest.toHex().toStdString();
    return upload;
}

std::string outcomeLine(const Outcome& outcome)
{
    auto numbers = std::to_string(outcome.tick) + ' ' + std::to_string(outcome.score) + ' ' + std::to_string(outcome.level);
    std::string detail;
    for (char c : outcome.detail)
        detail += c == '\n' || c == '\r' ? ' ' : c;
    switch (outcome.kind) {
    case Outcome::Kind::Agrees:
        return "agrees " + numbers + '\n';
    case Outcome::Kind::Disagrees:
        return "disagrees " + numbers + ' ' + detail + '\n';
    case Outcome::Kind::Refused:
        return "refused " + numbers + ' ' + detail + '\n';
    case Outcome::Kind::Failed:
        break;
    }
    return "failed " + numbers + ' ' + detail + '\n';
}

std::optional<Outcome> readOutcomeLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    auto word = [&]() {
        size_t end = line.find(' ');
        std::string_view taken = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
        return taken;
    };
    Outcome outcome;
    std::string_view kind = word();
    if (kind == "agrees")
        outcome.kind = Outcome::Kind::Agrees;
    else if (kind == "disagrees")
        outcome.kind = Outcome::Kind::Disagrees;
    else if (kind == "refused")
        outcome.kind = Outcome::Kind::Refused;
    else if (kind == "failed")
        outcome.kind = Outcome::Kind::Failed;
    else
        return std::nullopt;
    auto number = [&](auto& value) {
        std::string_view text = word();
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    if (!number(outcome.tick) || !number(outcome.score) || !number(outcome.level))
        return std::nullopt;
    outcome.detail = std::string(line);
    return outcome;
}

}
