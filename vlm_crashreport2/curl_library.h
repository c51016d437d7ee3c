// libcurl's functions, looked up when the first transfer is made: only an upload needs libcurl, and
// loading it with its TLS and login libraries at every start would slow every dialog's start-up.
#pragma once

#include <curl/curl.h>

// The SONAME libcurl has kept since its interface version 4.
constexpr const char* kCurlLibraryFileName = "libcurl.so.4";

// The functions the transfers call, named as libcurl names them without the "curl_" prefix.
// clang-format off
#define VLM_CURL_FUNCTIONS(X)                                                                          \
    X(global_init)                                                                                     \
    X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_cleanup) X(slist_append) X(slist_free_all)     \
    X(mime_init) X(mime_addpart) X(mime_name) X(mime_filename) X(mime_data_cb) X(mime_type)            \
    X(mime_free)                                                                                       \
    X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform)         \
    X(multi_poll) X(multi_info_read) X(multi_wakeup)
// clang-format on

struct SCurlLibrary
{
#define VLM_CURL_FUNCTION_POINTER(name) decltype(&curl_##name) name = nullptr;
    VLM_CURL_FUNCTIONS(VLM_CURL_FUNCTION_POINTER)
#undef VLM_CURL_FUNCTION_POINTER
};

// Opens the library file and looks up every function; false, with one error logged, when the file
// cannot be opened or lacks one of them.
bool LoadCurlLibrary(const char* fileName, SCurlLibrary& library);

// libcurl, loaded and its global state made on the first call (from any thread); null when it
// cannot be loaded, which is logged once.
const SCurlLibrary* GetCurlLibrary();
