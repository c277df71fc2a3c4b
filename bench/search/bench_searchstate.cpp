// Cost of a search state on the server's road: read a URL into a state and write it back (the
// round trip every request makes), build its index query string, and run the in-memory filters of
// a state over 100,000 documents' facts. Prints every case with wall time and CPU time, and the
// process's peak resident memory. Goals: under 50 microseconds per URL round trip, under 20 ms per
// 100,000 filtered documents.

#include "platform/defaults/UserDefaults.h"
#include "search/ZBSearchState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// Adds the user and system time of the whole process, so work on other threads counts too. A user
// time of 1 s and 500,000 us gives 1500 ms.
double processCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so one reading at the end of main covers every case before it.
long peakRssKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The member initialisers read both clocks, so timing starts where the object is declared. Declare
// it right before the loop to be timed, after any setup.
struct Measure {
    Clock::time_point wall = Clock::now();
    double cpu = processCpuMilliseconds();
    // Both spans are taken in milliseconds; scale turns them into the unit named. With 20,000
    // repeats and a scale of 1000, 400 ms prints as 20.00 us per repeat.
    void print(const char* what, int repeats, const char* unit, double scale) const
    {
        const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wall).count();
        const double cpuMs = processCpuMilliseconds() - cpu;
        std::printf("%-58s wall %9.2f %s  cpu %9.2f %s\n", what, wallMs * scale / repeats, unit, cpuMs * scale / repeats, unit);
    }
};

// One document's facts as the filters read them.
struct Facts {
    QString path;
    ZBTagNameRef type;
    ZBTagNameList userTags;
    ZBTagNameList keywords;
    // Seconds since the epoch, as a double.
    double mtime = 0;
};

// The fixed seed repeats the same draws on each run, so types and tags stay comparable between
// runs. Adding, removing or reordering a random() call changes all later documents.
std::vector<Facts> makeDocuments(const QString& base, int count)
{
    std::mt19937 random(42);
    const QStringList words{"beach", "sunset", "family", "caf\u00e9", "mountain", "cat", "dog", "party", "snow", "city"};
    const ZBTagNameList types = ZBTagName::arrayOfUTIsToZBTagNames(
        {"public.jpeg", "public.png", "com.compuserve.gif", "public.tiff", "com.adobe.pdf", "public.plain-text"});
    const double now = double(QDateTime::currentSecsSinceEpoch());
    std::vector<Facts> docs(count);
    for (int i = 0; i < count; ++i) {
        Facts& d = docs[i];
        // Spreads the paths over 50 folders of 7 subfolders: document 157 becomes
        // Pictures/7/3/IMG_157.jpg. The files themselves are not written to disk.
        d.path = QStringLiteral("%1/Pictures/%2/%3/IMG_%4.jpg").arg(base).arg(i % 50).arg(i % 7).arg(i);
        d.type = types[int(random() % types.size())];
        // About one document in ten gets user tags. The two words are drawn separately and may be
        // the same.
        if (random() % 10 == 0)
            d.userTags = ZBTagName::tagNamesForUserEnteredTags(QStringList{words[int(random() % words.size())], words[int(random() % words.size())]}, true);
        if (random() % 4 == 0)
            d.keywords = ZBTagName::tagNamesForUserEnteredTags(QStringList{words[int(random() % words.size())]}, true);
        // Spreads the times over the 400 days before now, in whole seconds.
        d.mtime = now - double(random() % (400 * 86400));
    }
    return docs;
}

// The chain stops at the first test that fails, so a filter that rejects by type costs less than
// one that reaches the date range. Reordering the tests changes the timings.
bool passes(const ZBSearchState& s, const Facts& d)
{
    return s.passesFileType(d.type) && s.passesConstraintFolders(d.path) && s.passesExcludeTags(d.userTags, d.keywords) &&
           s.passesTags(d.userTags, d.keywords) && s.passesFileList(d.path) && s.passesDateRange(d.mtime);
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application object so that it outlives it; the folder is removed when
    // main returns. HOME is set before the application is created.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QCoreApplication app(argc, argv);
    UserDefaults::standardUserDefaults().registerDefaults(
        {{"ZBCloudUserEntered", true}, {"ZBCloudKeywords", true}, {"ZBSearchStateAlwaysSearchSystemFiles", false}});

    const QStringList urls{
        "wt=beach&",
        "clr=12,7,3&con=/home/me/Pictures&search=caf%C3%A9%20beach.jpg&c=1&fn=1&m=1&ts=30&te=1&uti=tree_public.image&",
        "SaveStateKey_FileUTIsToExclude=com.compuserve.gif&ex=dog,snow&rat=%3E%3D3&sz=s0.3t3.0&wt=Beach,sunset,family&"
        "con=/home/me/Pictures,/media/me/Disk&m_cl=17&m_numU=40&",
    };
    std::printf("URL round trip and query string, %d repeats each\n", 20000);
    for (const QString& url : urls) {
        const int repeats = 20000;
        Measure m;
        // The lengths are summed and tested after both loops, so the results count as used and the
        // calls cannot be optimised away.
        qsizetype sink = 0;
        for (int i = 0; i < repeats; ++i)
            sink += ZBSearchState::searchStateWithURLQuery(url)->urlFormattedQuery().size();
        m.print(qPrintable("  round trip  " + url.left(40)), repeats, "us", 1000.0);
        // Started after the first print, so that output is not charged to it. This figure includes
        // reading the URL again, not the query string alone.
        Measure q;
        for (int i = 0; i < repeats; ++i)
            sink += ZBSearchState::searchStateWithURLQuery(url)->mdQueryString().size();
        q.print(qPrintable("  read + query string  " + url.left(32)), repeats, "us", 1000.0);
        if (sink == 0)
            std::printf("(empty)\n");
    }

    const QString base = home.path();
    // Only the first level of folders is made on disk; Pictures/3/3 in the filters below exists
    // only within document paths.
    for (int i = 0; i < 50; ++i)
        QDir().mkpath(QStringLiteral("%1/Pictures/%2").arg(base).arg(i));
    const std::vector<Facts> docs = makeDocuments(base, 100000);
    const QStringList filters{"", "wt=beach&", "uti=tree_public.image&SaveStateKey_FileUTIsToExclude=com.compuserve.gif&",
                              "con=" + base + "/Pictures/7&ex=dog&ts=100&te=10&", "con=" + base + "/Pictures/3/3&fi=1&wt=cat,dog&",
                              "con=/&notags=1&"};
    std::printf("In-memory filters over %zu documents' facts\n", docs.size());
    for (const QString& url : filters) {
        const ZBSearchStateRef s = ZBSearchState::searchStateWithURLQuery(url);
        passes(*s, docs.front());   // the state's derived values are made once, not timed
        const int repeats = 10;
        int passed = 0;
        Measure m;
        for (int r = 0; r < repeats; ++r) {
            for (const Facts& d : docs)
                passed += passes(*s, d) ? 1 : 0;
        }
        // The count covers all ten sweeps, so it is divided to give the matches of one. The time
        // shown is likewise for one sweep of the 100,000 documents.
        m.print(qPrintable(QStringLiteral("  %1 (%2 pass)").arg(url.isEmpty() ? "blank" : url.left(40)).arg(passed / repeats)),
                repeats, "ms", 1.0);
    }
    std::printf("peak RSS %ld KB\n", peakRssKilobytes());
    return 0;
}
