// The text worker with members that fail on purpose: "crash.txt" dies of a
// segmentation fault, "hog.txt" allocates until the worker's memory limit
// stops it, "spin.txt" computes and never ends, "stall.txt" waits and never
// ends. Every other member is read as the real worker reads it.

#include "TextWorker.h"

#include <csignal>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    return kvr::text::runTextWorker(argc, argv, [](const QString& name, const QByteArray& bytes) {
        if (name.endsWith(QLatin1String("crash.txt"))) {
            // A sanitizer build catches the signal and exits with 1; a parser
            // that crashes in the program dies of the signal itself.
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        }
        if (name.endsWith(QLatin1String("hog.txt"))) {
            std::vector<std::vector<char>> held;
            for (;;)
                held.emplace_back(64 * 1024 * 1024, 'x');
        }
        if (name.endsWith(QLatin1String("spin.txt"))) {
            volatile unsigned long turns = 0;
            for (;;)
                turns = turns + 1;
        }
        if (name.endsWith(QLatin1String("stall.txt")))
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        return kvr::text::extractText(name, bytes);
    });
}
