#pragma once

#include <string>

// Finds the program's resource files by name and type.
class Bundle {
public:
    static Bundle* mainBundle();
    // Every class of the game lives in the program's own bundle.
    template<typename Class>
    static Bundle* bundleForClass(const Class&) { return mainBundle(); }

    // The file's full path, or empty when there is no such resource.
    std::string pathForResource(const std::string& name, const std::string& type) const;

    const std::string& resourcePath() const { return m_resourcePath; }
    // Tests and tools point the bundle at another folder.
    void setResourcePath(std::string path) { m_resourcePath = std::move(path); }

private:
    std::string m_resourcePath;
};
