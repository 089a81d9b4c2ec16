#pragma once

#include <cstdint>
#include <string>

class ZDGameView;

// A short fingerprint of the whole game state: the counters, whether the timer runs, every
// field of the ship, each asteroid in list order and each shot, floats by their exact bits.
// Two games that differ anywhere in these give different digests (but for a 2^-64 chance).
uint64_t stateDigest(const ZDGameView& gameView);

// Sixteen lower-case hexadecimal digits, as a replay's check lines hold it.
std::string formatDigest(uint64_t digest);
