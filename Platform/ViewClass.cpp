/*
 * Maps class names to functions that make views; a name registered twice keeps its first function.
 */
#include "Platform/ViewClass.h"

#include <map>

namespace {
std::map<std::string, ViewClass::Allocator>& classes()
{
    // Built on first use, so registrations made during static initialisation find it ready.
    static std::map<std::string, ViewClass::Allocator> registered;
    return registered;
}
}

bool ViewClass::registerClass(const std::string& name, Allocator allocate)
{
    return classes().emplace(name, std::move(allocate)).second;
}

View* ViewClass::allocate(const std::string& name)
{
    auto found = classes().find(name);
    return found == classes().end() ? nullptr : found->second();
}
