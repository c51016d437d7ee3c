// FreeImage's functions, looked up when the library is opened: FreeImage and its codecs (OpenEXR,
// TIFF, WebP, JPEG XR, RAW...) are a dozen libraries that would otherwise be loaded and relocated
// before the program's first line runs. The start-up opens it on a thread of its own, so that its
// loading runs beside the rest of the start-up, well before the first image is read.
#pragma once

#include <FreeImage.h>

// The SONAME of FreeImage 3.
constexpr const char* kImageLibraryFileName = "libfreeimage.so.3";

// The functions the loaders and savers call, named as FreeImage names them without "FreeImage_".
// clang-format off
#define VLM_IMAGE_LIBRARY_FUNCTIONS(X)                                                                 \
    X(Initialise) X(DeInitialise)                                                                      \
    X(OpenMemory) X(CloseMemory) X(GetFileTypeFromMemory) X(FIFSupportsReading) X(LoadFromMemory)      \
    X(ConvertFromRawBits) X(SaveToHandle) X(Unload)                                                    \
    X(GetWidth) X(GetHeight) X(GetBPP) X(GetColorType) X(GetScanLine)                                  \
    X(ConvertTo24Bits) X(ConvertTo32Bits) X(FlipVertical)
// clang-format on

struct SImageLibrary
{
#define VLM_IMAGE_FUNCTION_POINTER(name) decltype(&FreeImage_##name) name = nullptr;
    VLM_IMAGE_LIBRARY_FUNCTIONS(VLM_IMAGE_FUNCTION_POINTER)
#undef VLM_IMAGE_FUNCTION_POINTER
};

// Opens the library file and looks up every function; false, with one error logged, when the file
// cannot be opened or lacks one of them.
bool LoadImageLibrary(const char* fileName, SImageLibrary& library);

// FreeImage, opened on the first call (from any thread; a second caller waits for the first) and
// initialised when it is not; null when it cannot be opened, which is logged once.
const SImageLibrary* GetImageLibrary();

// Opens the library on a thread of its own. FinishImageLibrary waits for that thread and
// de-initialises the library; a later read initialises it again.
void StartImageLibrary();
void FinishImageLibrary();
