#pragma once

#include <SDL.h>

// A game controller made by SDL itself, in this process: every button and axis a game
// controller has, in SDL's own order, so button b of the pad is controller button b. Gives
// its index among SDL's devices, or -1 (SDL_GetError says why).
inline int attachVirtualPad()
{
    SDL_VirtualJoystickDesc desc {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.name = "test pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}
