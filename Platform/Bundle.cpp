/*
 * Settles once where the program's resources lie, then turns a name and type into the path of an
 * existing file there.
 */
#include "Platform/Bundle.h"

#include <filesystem>
#include <system_error>

#ifndef ROCKFIELD_RESOURCE_DIR
#error "ROCKFIELD_RESOURCE_DIR must name the source tree's Resources folder"
#endif
#ifndef ROCKFIELD_DATA_DIR
#error "ROCKFIELD_DATA_DIR must name the installed data folder, relative to the prefix"
#endif

namespace {

// Linux links /proc/self/exe to the running program; an empty path stands for a link that cannot
// be read.
std::filesystem::path executableDirectory()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

// An installed program finds its data beside its prefix; one run from the build tree finds
// the source tree's Resources.
std::string defaultResourcePath()
{
    std::error_code error;
    auto directory = executableDirectory();
    if (!directory.empty()) {
        // From /usr/bin/program the directory is /usr/bin and its parent, the prefix, is /usr.
        auto installed = directory.parent_path() / ROCKFIELD_DATA_DIR;
        if (std::filesystem::is_directory(installed, error))
            return installed.string();
    }
    return ROCKFIELD_RESOURCE_DIR;
}

}

Bundle* Bundle::mainBundle()
{
    // Made on the first call and kept, so the folder is not searched for again.
    static Bundle bundle = [] {
        Bundle made;
        made.m_resourcePath = defaultResourcePath();
        return made;
    }();
    return &bundle;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const
{
    // A name is a single file name, never a path.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    std::filesystem::path path = std::filesystem::path(m_resourcePath) / (type.empty() ? name : name + "." + type);
    std::error_code error;
    // With the error code, a failed lookup gives false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    return path.string();
}
