/*
 * Checks how libcurl is opened at run time: what a load leaves in the function table and the log,
 * and when the load happens. The first test calls the loader directly on three library names. The
 * second goes through the transfer class in a child process and reports each stage by exit code.
 */
#include "vlm_crashreport2/curl_library.h"
#include "vlm_crashreport2/http_transfer.h"

#include "tests/vlm_core/log_capture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace
{
// RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does not
// itself load it.
bool IsLoaded(const char* fileName)
{
    return dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}

TEST(CurlLibraryTest, LoadsEveryFunctionOrNoneWithTheReasonLogged)
{
    struct Case
    {
        const char* file;
        bool loads;
        // Null where the load succeeds, since the log must then stay empty.
        const char* logged;
    };
    const Case cases[] = {
        {kCurlLibraryFileName, true, nullptr},
        {"libtollbeck_no_such_library.so", false, "Cannot load libtollbeck_no_such_library.so"},
        // A library that opens but is not libcurl names the first function it lacks.
        {"libz.so.1", false, "libz.so.1 has no curl_global_init"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        SCurlLibrary library;
        EXPECT_EQ(LoadCurlLibrary(c.file, library), c.loads) << c.file;
        if (c.loads)
        {
            EXPECT_TRUE(log.GetMessages().empty()) << c.file;
// For easy_init this checks library.easy_init and names curl_easy_init on failure.
#define VLM_CURL_EXPECT_FUNCTION(name) EXPECT_NE(library.name, nullptr) << c.file << " curl_" #name;
            VLM_CURL_FUNCTIONS(VLM_CURL_EXPECT_FUNCTION)
#undef VLM_CURL_EXPECT_FUNCTION
        }
        else
        {
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.logged), 1) << c.file;
            EXPECT_EQ(library.easy_init, nullptr) << c.file << ": a failed load leaves the table empty";
        }
    }
}

// In a fresh process, as a program starts: a transfer made at start-up, as the crash handler makes
// one, must not load libcurl; the first request does.
TEST(CurlLibraryTest, OnlyTheFirstRequestLoadsLibcurl)
{
    // This style re-executes the test binary; a plain fork would inherit the libcurl loaded by the
    // test above.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first failed stage sets the code and skips the rest: 1 loaded beforehand, 2 loaded by
    // the constructor, 3 PostForm returned false, 4 still not loaded after it.
    EXPECT_EXIT(
        {
            int code = IsLoaded(kCurlLibraryFileName) ? 1 : 0;
            CHTTPFormPostTransfer client("Tollbeck/0.0.0");
            if (!code && IsLoaded(kCurlLibraryFileName))
                code = 2;
            CVlmArray<char> bytes;
            bytes.Assign("x", 1);
            if (!code &&
                !client.PostForm("http://127.0.0.1:9/upload",
                                 new CHTTPFormPostFileEntry("file", "crash.zip", std::move(bytes), ""),
                                 "multipart/form-data"))
                code = 3;
            if (!code && !IsLoaded(kCurlLibraryFileName))
                code = 4;
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
