#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// Reference-counted object. A new object holds one reference, its creator's; the last
// release deletes it (the destructor is its dealloc). autorelease hands a reference to the
// pool, which gives it up after the current event has been handled.
class Object {
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Object* retain();
    void release();
    Object* autorelease();
    int32_t retainCount() const { return m_retainCount; }

    // Objects alive right now, in the whole program.
    static int64_t liveObjects();

protected:
    virtual ~Object();

private:
    void checkAlive(const char* operation) const;

    int32_t m_retainCount { 1 };
    uint32_t m_canary;
};

class AutoreleasePool {
public:
    // Gives up every reference handed to autorelease so far, including those handed over by
    // the deallocations it causes. The run loop calls it after every event it delivers.
    static void drain();
    static size_t pendingCount();
};

// Owning reference: holds one retain on its object while it points at it.
template<typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) { }
    // Takes a reference of its own, like a retaining setter.
    Ref(T* object)
        : m_object(object)
    {
        if (m_object)
            m_object->retain();
    }
    // Takes over the creator's reference of a newly made object.
    static Ref adopt(T* object)
    {
        Ref ref;
        ref.m_object = object;
        return ref;
    }
    Ref(const Ref& other)
        : Ref(other.m_object)
    {
    }
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref()
    {
        if (m_object)
            m_object->release();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const T* other) const { return m_object == other; }

private:
    T* m_object { nullptr };
};
