#pragma once
// A prompter for runs where no question may come up (the benchmarks): any box
// ends the program with its text, so a figure never hides a failure.

#include "Prompter.h"

#include <cstdio>
#include <cstdlib>

namespace kvr::test {

class FailingPrompter : public Prompter {
public:
    BoxAnswer message(const MessageBoxRequest& request) override
    {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(request.text));
        std::exit(1);
    }
    void beep() override {}
    QStringList openFiles(const OpenFilesRequest&) override { return {}; }
    DirectoryChoice pickDirectory() override { return {}; }
    OverwriteAnswer askOverwrite(const QString&) override { return OverwriteAnswer::No; }
};

}  // namespace kvr::test
