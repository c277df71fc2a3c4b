/*
 * Opens zlib at run time through LateLibrary, by single functions and as a table of functions, and
 * checks that a missing library or function comes back as a null or false answer. The test also
 * links zlib directly, which gives it the real functions to compare with.
 */
#include "platform/dynlib/LateLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

namespace {

struct LateLibraryCase {
    const char* name;
    const char* fileName;
    const char* function;
    // resolves matters only if opens is true: without a library the loop goes on before resolve().
    bool opens;
    bool resolves;
};

// zlib stands in for any library the program opens late: every machine here has it.
const LateLibraryCase kLateLibraryCases[] = {
    {"a present function", "libz.so.1", "zlibVersion", true, true},
    {"a missing function", "libz.so.1", "vosk_no_such_function", true, false},
    {"a missing library", "libvosk-no-such-library.so.7", "zlibVersion", false, false},
};

TEST(LateLibrary, OpensWhatIsThereAndAnswersNullForWhatIsNot)
{
    for (const LateLibraryCase& c : kLateLibraryCases) {
        SCOPED_TRACE(c.name);
        void* library = LateLibrary::open(c.fileName, "a test's library cannot be used");
        ASSERT_EQ(library != nullptr, c.opens);
        if (!library)
            continue;
        // resolve() fills in this pointer; starting from null shows that a failed lookup leaves no
        // address behind.
        const char* (*version)() = nullptr;
        EXPECT_EQ(LateLibrary::resolve(library, version, c.function, "a test's library cannot be used"), c.resolves);
        EXPECT_EQ(version != nullptr, c.resolves);
        if (version) {
            EXPECT_EQ(std::strncmp(version(), "1.", 2), 0) << "the function found is the one named";
        }
    }
}

// Each name is listed once, and the table macro applies F to it to make a member of that name.
#define VOSK_TEST_ZLIB_FUNCTIONS(F) F(zlibVersion) F(crc32)
VOSK_LATE_LIBRARY_TABLE(ZlibTable, VOSK_TEST_ZLIB_FUNCTIONS);

TEST(LateLibrary, ATableCallsTheLibrarysFunctionsByTheirNames)
{
    // The program keeps its tables for good; the test's own goes with it.
    const std::unique_ptr<const ZlibTable> zlib(LateLibrary::openWithTable<ZlibTable>("libz.so.1", "a test's library cannot be used"));
    ASSERT_TRUE(zlib);
    EXPECT_STREQ(zlib->zlibVersion(), zlibVersion());
    const unsigned char text[] = "123456789";
    // A real call with arguments, so the member's type has to fit the function too.
    EXPECT_EQ(zlib->crc32(0, text, 9), 0xCBF43926u) << "the check value of CRC-32";
    EXPECT_EQ(LateLibrary::openWithTable<ZlibTable>("libvosk-no-such-library.so.7", "a test's library cannot be used"), nullptr);
}

} // namespace
