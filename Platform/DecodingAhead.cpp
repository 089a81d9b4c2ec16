#include "Platform/DecodingAhead.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <algorithm>
#include <future>
#include <vector>

namespace {

struct Ahead {
    std::string path;
    std::future<PictureFile> read;
};

std::vector<Ahead>& aheads()
{
    static std::vector<Ahead> started;
    return started;
}

// Every decode runs whole within it: its plugin looked up on the library paths, its reader made.
LibraryPathsGate& gate()
{
    static LibraryPathsGate gate;
    return gate;
}

// Set once every thread reading ahead has found Qt's image format plugins.
std::vector<std::shared_future<void>>& decodersFound()
{
    static std::vector<std::shared_future<void>> found;
    return found;
}

}

void DecodingAhead::start(const std::string& path)
{
    // Qt takes the first thread that asks for its thread data as the main one: this one.
    QThread::currentThread();
    std::promise<void> found;
    decodersFound().push_back(found.get_future().share());
    aheads().push_back({ path, std::async(std::launch::async, [path, found = std::move(found)]() mutable {
        LibraryPathsGate::Lookup lookup(gate());
        // The plugins are looked up on the library paths as they are now, the first time a
        // decoder is asked for. Asked by name, only the one for this picture is loaded.
        QBuffer nothing;
        QImageReader finder(&nothing, QFileInfo(QString::fromStdString(path)).suffix().toLatin1());
        finder.setAutoDetectImageFormat(false);
        finder.canRead();
        found.set_value();
        return readPictureFile(path, statBounded(path, pictureLimit));
    }) });
}

bool DecodingAhead::isDecoding(const std::string& path)
{
    auto& started = aheads();
    return std::any_of(started.begin(), started.end(), [&](const Ahead& ahead) { return ahead.path == path; });
}

std::optional<PictureFile> DecodingAhead::take(const std::string& path)
{
    auto& started = aheads();
    auto ahead = std::find_if(started.begin(), started.end(), [&](const Ahead& a) { return a.path == path; });
    if (ahead == started.end())
        return std::nullopt;
    PictureFile read = ahead->read.get();
    started.erase(ahead);
    return read;
}

void DecodingAhead::waitUntilDecodersFound()
{
    for (const std::shared_future<void>& found : decodersFound())
        found.wait();
}

void DecodingAhead::forget()
{
    aheads().clear();
    decodersFound().clear();
}

DecodingAhead::LibraryPathsChange::LibraryPathsChange()
    : m_change(gate())
{
}

LibraryPathsGate& DecodingAhead::libraryPathsGate()
{
    return gate();
}
