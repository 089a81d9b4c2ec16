#include <QCoreApplication>
#include <QTimer>
#if ROCKFIELD_PACING_RUN_LOOP
#include "Platform/Field/QtRunLoop.h"
#include "Platform/Timer.h"
#endif
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// rockfield-pacing [--seconds S] [--json FILE]: runs the game's 0.03-second repeating timer on the
// application's run loop (QtRunLoop; a bare precise QTimer where the platform has none) for S seconds (default 20) and tells how evenly it fired: the mean firing rate,
// the drift of the last firing from where 30 ms steps from the start put it, and the spread
// of the intervals about 30 ms.
namespace {

using Clock = std::chrono::steady_clock;
constexpr double intervalMs = 30.0;

#if ROCKFIELD_PACING_RUN_LOOP
constexpr const char* timerName = "QtRunLoop";

// Stands in for the game view: notes the time of every firing of its timer.
struct Recorder {
    std::vector<Clock::time_point>* firings;
    void fired(Timer*) { firings->push_back(Clock::now()); }
};
#else
constexpr const char* timerName = "QTimer PreciseTimer";
#endif

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

}

int main(int argc, char** argv)
{
    double seconds = 20;
    std::string jsonPath;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(seconds >= 1 && seconds <= 3600)) {
                std::fprintf(stderr, "rockfield-pacing: --seconds wants a number from 1 to 3600\n");
                return 2;
            }
        } else if (argument == "--json" && i + 1 < argc) {
            jsonPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: rockfield-pacing [--seconds S] [--json FILE]\n");
            return 2;
        }
    }

    QCoreApplication application(argc, argv);
    std::vector<Clock::time_point> firings;
    firings.reserve(static_cast<size_t>(seconds * 1000 / intervalMs) + 16);

    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &application, &QCoreApplication::quit);
#if ROCKFIELD_PACING_RUN_LOOP
    // The game's tick, scheduled as the game view schedules it.
    QtRunLoop runLoop;
    Recorder recorder { &firings };
    Clock::time_point start = Clock::now();
    Timer* timer = Timer::scheduledTimerWithTimeInterval(0.03, &recorder, &Recorder::fired, nullptr, true);
    if (!timer) {
        std::fprintf(stderr, "rockfield-pacing: the run loop would not take the timer\n");
        return 1;
    }
    application.exec();
    timer->invalidate();
#else
    // The application's tick: a precise repeating timer of 30 ms.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [&] { firings.push_back(Clock::now()); });
    Clock::time_point start = Clock::now();
    timer.start();
    application.exec();
    timer.stop();
#endif

    if (firings.size() < 2) {
        std::fprintf(stderr, "rockfield-pacing: the timer fired %zu times in %.0f s\n", firings.size(), seconds);
        return 1;
    }
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> deviations;
    deviations.reserve(firings.size());
    for (size_t i = 1; i < firings.size(); ++i)
        deviations.push_back(std::abs(ms(firings[i] - firings[i - 1]) - intervalMs));
    size_t count = firings.size();
    double span = ms(firings.back() - firings.front());
    double rate = static_cast<double>(count - 1) / (span / 1000);
    // The n-th firing is due n intervals after the start; how late each one is, and how that
    // lateness grows over the run (a least-squares line through it), tell whether the timer drifts.
    std::vector<double> lateness;
    for (size_t i = 0; i < count; ++i)
        lateness.push_back(ms(firings[i] - start) - static_cast<double>(i + 1) * intervalMs);
    double meanIndex = static_cast<double>(count - 1) / 2;
    double meanLate = 0;
    for (double late : lateness)
        meanLate += late / static_cast<double>(count);
    double covariance = 0;
    double variance = 0;
    for (size_t i = 0; i < count; ++i) {
        double di = static_cast<double>(i) - meanIndex;
        covariance += di * (lateness[i] - meanLate);
        variance += di * di;
    }
    double driftPerSecond = covariance / variance * (1000 / intervalMs);
    double drift = driftPerSecond * seconds;
    double firstLate = lateness.front();
    double lastLate = lateness.back();
    double worstLate = *std::max_element(lateness.begin(), lateness.end());
    double p50 = percentile(deviations, 0.50);
    double p99 = percentile(deviations, 0.99);
    double worst = *std::max_element(deviations.begin(), deviations.end());

    std::printf("timer: %s, 30 ms, %.0f s\n", timerName, seconds);
    std::printf("firings:            %zu (%.1f expected)\n", count, seconds * 1000 / intervalMs);
    std::printf("mean rate:          %.3f firings/s (33.333 wanted)\n", rate);
    std::printf("lateness:           first %.3f ms, last %.3f ms, worst %.3f ms (after start + n x 30 ms)\n", firstLate, lastLate, worstLate);
    std::printf("drift:              %.3f ms over the run (trend of the lateness)\n", drift);
    std::printf("interval deviation: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n", p50, p99, worst);

    if (!jsonPath.empty()) {
        FILE* file = std::fopen(jsonPath.c_str(), "w");
        if (!file) {
            std::perror(("rockfield-pacing: " + jsonPath).c_str());
            return 1;
        }
        std::fprintf(file,
            "{\"timer\":\"%s\",\"seconds\":%.0f,\"firings\":%zu,\"rate\":%.4f,\"first_late_ms\":%.4f,"
            "\"last_late_ms\":%.4f,\"worst_late_ms\":%.4f,\"drift_ms\":%.4f,\"deviation_p50_ms\":%.4f,\"deviation_p99_ms\":%.4f,\"deviation_max_ms\":%.4f}\n",
            timerName, seconds, count, rate, firstLate, lastLate, worstLate, drift, p50, p99, worst);
        std::fclose(file);
    }
    return 0;
}
