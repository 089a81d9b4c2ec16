/*
 * Counts references and deletes an object when its count reaches zero; the autorelease pool is a
 * list of pointers, each standing for one release still owed. Retain, release and autorelease
 * first check the canary and the count, and abort on a mismatch. The live count and the list are
 * unlocked statics, so use must stay on one thread.
 */
#include "Platform/Object.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t aliveCanary = 0x0b1ec7ed;
constexpr uint32_t deadCanary = 0xdeadbeef;

int64_t s_liveObjects = 0;

std::vector<Object*>& pendingReleases()
{
    static std::vector<Object*> pending;
    return pending;
}

}

Object::Object()
    : m_canary(aliveCanary)
{
    ++s_liveObjects;
}

Object::~Object()
{
    m_canary = deadCanary;
    --s_liveObjects;
}

void Object::checkAlive(const char* operation) const
{
    if (m_canary != aliveCanary || m_retainCount <= 0) {
        std::fprintf(stderr, "rockfield: %s on an object that is already freed\n", operation);
        std::abort();
    }
}

Object* Object::retain()
{
    checkAlive("retain");
    ++m_retainCount;
    return this;
}

void Object::release()
{
    checkAlive("release");
    if (--m_retainCount == 0)
        delete this;
}

Object* Object::autorelease()
{
    checkAlive("autorelease");
    // The count is unchanged; an object autoreleased twice is listed and released twice.
    pendingReleases().push_back(this);
    return this;
}

int64_t Object::liveObjects()
{
    return s_liveObjects;
}

void AutoreleasePool::drain()
{
    // Walked by index: a release may append here and move the storage, which would invalidate
    // iterators.
    auto& pending = pendingReleases();
    // A release may free an object whose dealloc autoreleases more; those go in this drain too.
    for (size_t i = 0; i < pending.size(); ++i)
        pending[i]->release();
    pending.clear();
}

size_t AutoreleasePool::pendingCount()
{
    return pendingReleases().size();
}
