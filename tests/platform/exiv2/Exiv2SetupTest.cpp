#include "platform/exiv2/Exiv2Setup.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string packet(int n)
{
    const std::string id = std::to_string(n);
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:t"
        + id + "=\"http://example.com/vosk/t" + id + "/\"><dc:subject><rdf:Bag><rdf:li>keyword " + id
        + "</rdf:li></rdf:Bag></dc:subject><t" + id + ":note>note " + id
        + "</t" + id + ":note></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Threads that each set exiv2 up and read XMP with a namespace of their own at once: the setup
// runs once, and the toolkit's shared namespace registry, which every packet's unknown namespace
// is added to, survives them (ThreadSanitizer sees the registry's races without the lock).
TEST(Exiv2SetupTest, ThreadsReadXmpWithNewNamespacesAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::vector<std::string> subjects(kThreads);
    std::vector<std::string> notes(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Exiv2Setup::ensureReady();
            for (int round = 0; round < kRounds; ++round) {
                const int n = t * kRounds + round;
                Exiv2::XmpData data;
                if (Exiv2::XmpParser::decode(data, packet(n)) != 0) {
                    ++failures[t];
                    continue;
                }
                subjects[t] = data["Xmp.dc.subject"].toString();
                notes[t] = data["Xmp.t" + std::to_string(n) + ".note"].toString();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const std::string last = std::to_string(t * kRounds + kRounds - 1);
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        EXPECT_EQ(subjects[t], "keyword " + last);
        EXPECT_EQ(notes[t], "note " + last);
    }
}

} // namespace
