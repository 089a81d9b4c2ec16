// Any bytes as the asteroid's picture, read through the game's own loading path: the
// asteroid gets a picture or none, draws either way, and nothing crashes or leaks.

#include "Platform/Bundle.h"
#include "Platform/Image.h"
#include "Platform/Random.h"
#include "Platform/Graphics.h"
#include "Source/ZDRoid.h"

#include <QGuiApplication>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
std::filesystem::path s_folder;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication application(*argc, *argv);
    // The image decoders complain about every broken input; that is expected here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { });
    s_folder = std::filesystem::temp_directory_path() / ("rockfield-fuzz-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(s_folder);
    std::atexit([] { std::filesystem::remove_all(s_folder); });
    Bundle::mainBundle()->setResourcePath(s_folder.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(s_folder / "roid.tiff", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A picture file of the same size and time is not read again: each input gets a time of its own.
    static int64_t inputs = 0;
    std::filesystem::last_write_time(s_folder / "roid.tiff", std::filesystem::file_time_type(std::chrono::seconds(++inputs)));
    Random::queue({ 0, 1 << 30, 0, 0, 1 << 30, 1 << 30, 1 << 30 });
    ZDRoid* roid = (new ZDRoid)->initWithPrev(nullptr, nullptr);
    if (!roid)
        std::abort();
    if (Image* image = roid->spriteImage()) {
        Size size = image->size();
        if (!(size.width > 0 && size.height > 0))
            std::abort();
    }
    QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.translate(30, 30);
        GraphicsContext context(painter);
        roid->drawRect(roid->bounds());
    }
    roid->release();
    AutoreleasePool::drain();
    return 0;
}
