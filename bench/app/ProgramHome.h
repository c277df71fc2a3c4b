#pragma once

// What the benchmarks that run the real program from outside over a large home share: a home of
// their own holding the large tree (generated, or moved in from a kept one and put back at the
// end; options --images N (100000) and --tree DIR) and an X server of their own, and the
// environment that points a program at both.

#include "BenchWindow.h"
#include "ProgramRun.h"

#include "support/BenchOptions.h"
#include "support/BenchXvfb.h"

#include <QTemporaryDir>

#include <optional>

class ProgramHome {
public:
    ProgramHome(int argc, char** argv)
        : _images(benchOption(argc, argv, "--images", "100000").toInt())
        , _keptTree(QString::fromLocal8Bit(benchOption(argc, argv, "--tree")))
    {
    }

    int images() const { return _images; }
    // Places the tree and starts the X server; false (said on stdout) when either fails.
    bool ready()
    {
        _tree.emplace(_home.path(), _keptTree, _images);
        return _tree->placed() && _xvfb.start();
    }
    QString path() const { return _home.path(); }
    QStringList environment() const { return environmentForHome(_home.path(), _xvfb.display()); }

private:
    const int _images;
    const QString _keptTree;
    // In this order: the tree goes back before its home goes, and the server stops last.
    BenchXvfb _xvfb;
    QTemporaryDir _home;
    std::optional<BenchWindow::PlacedTree> _tree;
};
