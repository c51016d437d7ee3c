/*
 * Checks that the FreeImage function table is filled completely or not at all, and that decoding
 * works whatever the state of start-up and shutdown. One test loads libraries by name into a table
 * of its own; the other uses the shared table, reached through GetImageLibrary from several
 * threads. The PNG for the second test is made in memory with direct FreeImage calls, then decoded
 * at each stage and compared byte for byte.
 */
#include "vlm_gfx2/gfx_texture_loader.h"
#include "vlm_gfx2/image_library.h"

#include "tests/vlm_core/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(ImageLibraryTest, LoadsEveryFunctionOrNoneWithTheReasonLogged)
{
    struct Case
    {
        const char* file;
        bool loads;
        const char* logged;
    };
    // The success row may leave its message null because that column is read only when the load is
    // expected to fail.
    const Case cases[] = {
        {kImageLibraryFileName, true, nullptr},
        {"libtollbeck_no_such_library.so", false, "Cannot load libtollbeck_no_such_library.so"},
        // A library that opens but is not FreeImage names the first function it lacks.
        {"libz.so.1", false, "libz.so.1 has no FreeImage_Initialise"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture and a fresh table for each row keep one library's messages and functions
        // out of the next row's checks.
        CLogCapture log;
        SImageLibrary library;
        EXPECT_EQ(LoadImageLibrary(c.file, library), c.loads) << c.file;
        if (c.loads)
        {
            EXPECT_TRUE(log.GetMessages().empty()) << c.file;
// The list macro applies this check to every function it names, so a function added to the list is
// tested without touching this code.
#define VLM_IMAGE_EXPECT_FUNCTION(name) EXPECT_NE(library.name, nullptr) << c.file << " FreeImage_" #name;
            VLM_IMAGE_LIBRARY_FUNCTIONS(VLM_IMAGE_EXPECT_FUNCTION)
#undef VLM_IMAGE_EXPECT_FUNCTION
        }
        else
        {
            // Exactly one message is expected: loading stops at the first missing function instead
            // of reporting each one.
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.logged), 1) << c.file;
            EXPECT_EQ(library.LoadFromMemory, nullptr) << c.file << ": a failed load leaves the table empty";
        }
    }
}

// A 2 x 1 PNG, left pixel opaque red, right pixel half-transparent green.
std::string TwoPixelPng()
{
    FIBITMAP* bitmap = FreeImage_Allocate(2, 1, 32);
    BYTE* row = FreeImage_GetScanLine(bitmap, 0);
    const BYTE pixels[2][4] = {{0, 0, 255, 255}, {0, 255, 0, 128}}; // blue, green, red, alpha
    for (int x = 0; x < 2; ++x)
    {
        // The FI_RGBA constants place the channels because FreeImage's byte order within a pixel
        // depends on the platform.
        row[x * 4 + FI_RGBA_BLUE] = pixels[x][0];
        row[x * 4 + FI_RGBA_GREEN] = pixels[x][1];
        row[x * 4 + FI_RGBA_RED] = pixels[x][2];
        row[x * 4 + FI_RGBA_ALPHA] = pixels[x][3];
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The acquired pointer refers to memory owned by the stream, so the bytes are copied before
    // the stream is closed. The explicit size matters because a PNG contains zero bytes.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

void ExpectTwoPixelsDecoded(const std::string& png, const char* when)
{
    SGfxImageData image;
    ASSERT_TRUE(DecodeImageWithImageLibrary(image, png.data(), png.size(), "two.png")) << when;
    EXPECT_EQ(image.width, 2u) << when;
    EXPECT_EQ(image.height, 1u) << when;
    // Two pixels of four bytes make 8. This has to be an ASSERT, since the comparison below reads
    // eight bytes from the pointer.
    ASSERT_EQ(image.pixels.GetSize(), 8) << when;
    // Decoded pixels are blue, green, red, alpha: opaque red is 0, 0, 255, 255. The alpha of 128
    // must come through without changing the green beside it.
    const std::vector<uint8_t> expected = {0, 0, 255, 255, 0, 255, 0, 128};
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.GetData(), image.pixels.GetData() + 8), expected) << when;
}

// The start-up opens the library on its own thread and the shutdown de-initialises it; images are
// read the same before, between and after, and every thread finds the one table.
TEST(ImageLibraryTest, ReadsImagesAcrossStartAndFinishFromAnyThread)
{
    const std::string png = TwoPixelPng();
    StartImageLibrary();
    // Sized in full before the threads start, so each writes its own element with no lock and the
    // vector never moves. The values are read only after the joins.
    std::vector<const SImageLibrary*> seen(4, nullptr);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&seen, i] { seen[i] = GetImageLibrary(); });
    for (std::thread& reader : readers)
        reader.join();
    ExpectTwoPixelsDecoded(png, "while the start-up's thread opens it");
    FinishImageLibrary();
    for (const SImageLibrary* library : seen)
        EXPECT_EQ(library, seen[0]);
    // The loop above found all pointers equal to the first, so one null check covers the four.
    EXPECT_NE(seen[0], nullptr);
    ExpectTwoPixelsDecoded(png, "after the library was finished once");
    // The second finish comes after another decode, so finishing must work again once the library
    // has been used since the first time.
    FinishImageLibrary();
    ExpectTwoPixelsDecoded(png, "after a second finish");
}
} // namespace
