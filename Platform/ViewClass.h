#pragma once

#include <functional>
#include <string>

class View;

// Lets an interface file make a view by its class name, as the program's own classes
// register themselves.
namespace ViewClass {

using Allocator = std::function<View*()>;

bool registerClass(const std::string& name, Allocator allocate);
// A new, uninitialised view of that class, or none for an unknown name.
View* allocate(const std::string& name);

}
