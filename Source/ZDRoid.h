#pragma once

#include "Source/ZDSprite.h"

// An asteroid: large (3), medium (2) or small (1). A large one is made near an edge of the
// field when a level is built; a hit breaks a large or medium one into one to four fragments
// of the next smaller size, and takes a small one out of the list.
class ZDRoid : public ZDSprite {
public:
    ZDRoid* initWithPrev(ZDRoid* prev, ZDRoid* next);
    ZDRoid* initAfterDestruction(ZDRoid* oldRoid, ZDRoid* prev, ZDRoid* next);
    void destroy();
    int32_t size();

private:
    void loadImage();
    void linkBetween(ZDRoid* prev, ZDRoid* next);

    int32_t m_size { 0 };
};
