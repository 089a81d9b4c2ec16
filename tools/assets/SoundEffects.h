#pragma once

#include "tools/assets/SynthSound.h"

// The game's five effects, synthesised from sines and filtered noise. Each is faded at both ends
// and peaks at -3 dBFS so they mix without clipping.
class SoundEffects
{
public:
    static constexpr double PeakDbfs = -3.0;

    static SynthSound glass(); // a level begins: a bright two-note glassy chime
    static SynthSound ping();  // the ship is lost: a heavy explosion, a crack, a boom and rolling debris
    static SynthSound bonk();  // a shot breaks a rock: a gritty crunch over a short knock
    static SynthSound basso(); // thrust: a low fluttering engine rumble
    static SynthSound pop();   // fire: a short light zap, plays many times a second
};
