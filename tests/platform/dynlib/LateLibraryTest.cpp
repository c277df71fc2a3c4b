#include "platform/dynlib/LateLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct LateLibraryCase {
    const char* name;
    const char* fileName;
    const char* function;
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
        const char* (*version)() = nullptr;
        EXPECT_EQ(LateLibrary::resolve(library, version, c.function, "a test's library cannot be used"), c.resolves);
        EXPECT_EQ(version != nullptr, c.resolves);
        if (version) {
            EXPECT_EQ(std::strncmp(version(), "1.", 2), 0) << "the function found is the one named";
        }
    }
}

} // namespace
