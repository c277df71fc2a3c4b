// xelvar_test_writer MODE FOLDER COUNT
//   burst: tags every file of FOLDER ("f0" .. "fCOUNT-1"), waits for the backups, prints
//          "backed-up", then rewrites the tags round after round, printing "round N", until killed.
//   quit:  tags every file once and quits at once through appIsTerminating, printing "done".

#include "xelvar/Xelvar.h"
#include "xelvar/XelvarBackup.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QString fileAt(const QString& folder, int i)
{
    return folder + QStringLiteral("/f") + QString::number(i);
}

void tagAll(const QString& folder, int count, int round)
{
    for (int i = 0; i < count; ++i) {
        Xelvar::setUserTags(QStringList{QStringLiteral("base-%1").arg(i), QStringLiteral("round-%1").arg(round)},
                            fileAt(folder, i));
        Xelvar::setRating(1 + round % 5, fileAt(folder, i));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();

    if (mode == QLatin1String("quit")) {
        tagAll(folder, count, 0);
        XelvarBackup::appIsTerminating();
        std::printf("done\n");
        return 0;
    }
    tagAll(folder, count, 0);
    XelvarBackup::waitForBackups(std::chrono::seconds(60));
    std::printf("backed-up\n");
    std::fflush(stdout);
    for (int round = 1;; ++round) {
        tagAll(folder, count, round);
        std::printf("round %d\n", round);
        std::fflush(stdout);
    }
}
