/*
 * Builds the state as JSON text in one pass, appending to a single string. stateJson fixes the
 * order of the members and lends its JsonWriter to writePlayer, writeRoids and writeShots, each of
 * which appends exactly one value for the key written just before. The writer tracks whether a
 * comma is due but does not check the structure, so callers must close what they open and give
 * each key one value.
 */
#include "Records/StateJson.h"

#include "Source/ZDGameView.h"

#include <charconv>
#include <cmath>

namespace {

// Writes one JSON object; commas go in between the members by themselves.
class JsonWriter {
public:
    // Moves the text out, so it is the last call on a writer.
    std::string take() { return std::move(m_text); }

    void beginObject()
    {
        separate();
        m_text += '{';
        m_first = true;
    }
    void endObject()
    {
        m_text += '}';
        // The closed object counts as an item of whatever holds it, so the next item there needs a
        // comma.
        m_first = false;
    }
    void beginArray()
    {
        separate();
        m_text += '[';
        m_first = true;
    }
    void endArray()
    {
        m_text += ']';
        // Needed above all for an empty array, where nothing else has cleared the flag: without it
        // "sounds":[] would run into the next key with no comma.
        m_first = false;
    }
    // The name is written without escaping, so it must hold no quote, backslash or control
    // character.
    void key(const char* name)
    {
        separate();
        m_text += '"';
        m_text += name;
        m_text += "\":";
        // The value after the colon takes no comma, and writing it clears the flag again. For two
        // members a and b: key a, no comma; its value, no comma; key b, comma.
        m_first = true;
    }
    void value(int64_t number)
    {
        separate();
        m_text += std::to_string(number);
    }
    void value(float number)
    {
        separate();
        m_text += formatFloat(number);
    }
    // A string literal would land here and print true, because a pointer converts to bool before
    // it converts to std::string; pass a std::string for text.
    void value(bool flag)
    {
        separate();
        m_text += flag ? "true" : "false";
    }
    void value(const std::string& text)
    {
        separate();
        m_text += '"';
        for (char c : text) {
            // Unsigned, so that bytes from 0x80 up are not mistaken for control characters; they
            // are copied as they are, which keeps UTF-8 text whole.
            unsigned char byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_text += '\\';
                m_text += c;
            } else if (byte < 0x20) {
                constexpr char hex[] = "0123456789abcdef";
                m_text += "\\u00";
                m_text += hex[byte >> 4];
                m_text += hex[byte & 15];
            } else {
                m_text += c;
            }
        }
        m_text += '"';
    }
    // Writes a value or null, never nothing, so a key before it is not left without a value.
    template<typename T>
    void value(const std::optional<T>& maybe)
    {
        if (maybe)
            value(*maybe);
        else
            null();
    }
    // Without this overload an int32_t would be ambiguous between int64_t, float and bool.
    void value(int32_t number) { value(static_cast<int64_t>(number)); }
    void null()
    {
        separate();
        m_text += "null";
    }
    void point(Point p)
    {
        beginArray();
        value(p.x);
        value(p.y);
        endArray();
    }
    void rect(const Rect& r)
    {
        beginArray();
        value(r.origin.x);
        value(r.origin.y);
        value(r.size.width);
        value(r.size.height);
        endArray();
    }

private:
    void separate()
    {
        if (!m_first)
            m_text += ',';
        m_first = false;
    }

    std::string m_text;
    // True when the next item takes no comma: at the start, after an opening bracket and after a
    // key. One flag serves all depths, since closing a level always sets it to false.
    bool m_first { true };
};

// With no player the value is null, while writeShots gives an empty array.
void writePlayer(JsonWriter& json, ZDPlayer* player)
{
    if (!player) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("loc");
    json.point(player->spriteLoc());
    json.key("speed");
    json.point(player->spriteSpeed());
    json.key("frame");
    json.rect(player->frame());
    json.key("angle");
    json.value(player->currentAngle());
    json.key("age");
    json.value(player->age());
    json.key("shielded");
    json.value(player->shielded());
    json.key("updateCycle");
    json.value(player->updateCycle());
    json.key("numShots");
    json.value(player->numShots());
    // The four flags have no names in the output; their order of left, right, up, fire is what
    // tells them apart.
    json.key("keys");
    json.beginArray();
    json.value(player->leftKeyPressed());
    json.value(player->rightKeyPressed());
    json.value(player->upKeyPressed());
    json.value(player->fireKeyPressed());
    json.endArray();
    json.endObject();
}

void writeRoids(JsonWriter& json, ZDRoid* first)
{
    json.beginArray();
    for (ZDSprite* sprite = first; sprite; sprite = sprite->nextSprite()) {
        // Unchecked, as nextSprite gives a plain ZDSprite: each object in the list has to be a
        // ZDRoid.
        auto* roid = static_cast<ZDRoid*>(sprite);
        json.beginObject();
        json.key("size");
        json.value(roid->size());
        json.key("loc");
        json.point(roid->spriteLoc());
        json.key("speed");
        json.point(roid->spriteSpeed());
        json.key("frame");
        json.rect(roid->frame());
        json.key("angle");
        json.value(roid->currentAngle());
        json.key("rotateSpeed");
        json.value(roid->rotateSpeed());
        json.endObject();
    }
    json.endArray();
}

void writeShots(JsonWriter& json, ZDPlayer* player)
{
    json.beginArray();
    for (ZDSprite* sprite = player ? player->firstShot() : nullptr; sprite; sprite = sprite->nextSprite()) {
        auto* shot = static_cast<ZDShot*>(sprite);
        json.beginObject();
        json.key("loc");
        json.point(shot->spriteLoc());
        json.key("speed");
        json.point(shot->spriteSpeed());
        json.key("frame");
        json.rect(shot->frame());
        json.key("age");
        json.value(shot->age());
        json.endObject();
    }
    json.endArray();
}

}

std::string formatFloat(float value)
{
    if (!std::isfinite(value))
        return "null";
    // Ample for the shortest form of a float, such as "0.1" for 0.1f. to_chars adds no terminating
    // null, so the string is built up to end.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return "null";
    return std::string(buffer, end);
}

// The optional extras appear as null when unset, so the object has the same keys at each call.
std::string stateJson(ZDGameView& gameView, const SimulatorState& extras)
{
    JsonWriter json;
    json.beginObject();
    json.key("ticks");
    json.value(extras.ticks);
    json.key("level");
    json.value(gameView.level());
    json.key("score");
    json.value(gameView.score());
    json.key("lives");
    json.value(gameView.lives());
    json.key("numRoids");
    json.value(gameView.numRoids());
    json.key("timer");
    json.value(gameView.updateTimer() != nullptr);
    json.key("picture");
    json.value(extras.picture);
    json.key("scoreDisplay");
    json.value(extras.scoreDisplay);
    json.key("livesDisplay");
    json.value(extras.livesDisplay);
    json.key("sounds");
    json.beginArray();
    for (const std::string& name : extras.sounds)
        json.value(name);
    json.endArray();
    json.key("objects");
    json.value(extras.objects);
    json.key("player");
    writePlayer(json, gameView.player());
    json.key("roids");
    writeRoids(json, gameView.firstRoid());
    json.key("shots");
    writeShots(json, gameView.player());
    json.endObject();
    return json.take();
}
