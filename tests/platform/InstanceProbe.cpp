// Holds the single-instance lock of its own executable name until its stdin closes, printing one line:
// "first" (then "raised" whenever a later copy asks it to come to the front), "another raised" or
// "another" when a copy of the same name already runs, "error: ..." when the lock cannot be checked.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    oru::TSingleInstance guard(oru::TSingleInstance::ExecutableFileName());
    auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    switch (guard.Acquire()) {
    case oru::TSingleInstance::TResult::AnotherRuns:
        say(guard.RaisePriorInstance() ? "another raised" : "another");
        return 0;
    case oru::TSingleInstance::TResult::Error:
        std::printf("error: %s\n", guard.ErrorText().c_str());
        return 2;
    case oru::TSingleInstance::TResult::First:
        break;
    }
    if (!guard.Listen([&] { say("raised"); })) {
        std::printf("error: %s\n", guard.ErrorText().c_str());
        return 2;
    }
    say("first");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
