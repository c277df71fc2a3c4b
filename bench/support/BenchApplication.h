#pragma once

// A benchmark's offscreen widget application in a temporary home of its own: the home and the
// platform are set before the application object reads them.

#include "support/BenchHome.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

class BenchApplication {
public:
    BenchApplication(int& argc, char** argv) : _home(prepareHome()), _application(argc, argv) {}

    // The temporary home; removed when the benchmark ends.
    QString homePath() const { return _home->path(); }

private:
    static std::unique_ptr<QTemporaryDir> prepareHome()
    {
        auto home = std::make_unique<QTemporaryDir>();
        pointHomeAt(home->path());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return home;
    }

    std::unique_ptr<QTemporaryDir> _home;
    QApplication _application;
};
