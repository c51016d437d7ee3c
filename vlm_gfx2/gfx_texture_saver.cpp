/*
 * Reads device pixels back to the processor and turns them into image files. TakeScreenshot picks
 * a free file name and hands the back buffer to SaveTextureToFile, which gets a readable copy,
 * maps it and passes the mapped rows to WriteImageFile for encoding. A multisampled buffer is
 * resolved first, and a buffer the processor cannot read is then copied into one it can. These
 * device steps need the calling thread's render context, so the console command posts its work to
 * the render thread. Failures travel upwards as empty pointers or false.
 */
#include "vlm_gfx2/gfx_texture_saver.h"

#include "vlm_core/console_command.h"
#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/image_library.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

// Room of the formatted date, as strftime is given it.
constexpr int kScreenshotDateSize = 80;
// The processor access that counts as readable here: CreateReadbackCopy returns a buffer that has
// exactly this value as it is, and the buffers made for mapping are created with it.
constexpr uint32_t kProcessorRead = 2;

// The render interface maps, copies and resolves textures, so every buffer is read through a
// texture of the default view on it.
CVlmPtr<CGfxTexture> ViewOf(CGfxMasterContext& gfx, CGfxPixelBuffer* pixelBuffer)
{
    // Stays empty when the back end makes no texture, so callers test the result before using it.
    CVlmPtr<CGfxTexture> texture;
    gfx.GetBackEnd()->CreateTexture(texture, pixelBuffer, SGfxTextureView());
    return texture;
}

// A new buffer of the source's size and format, without data.
CVlmPtr<CGfxPixelBuffer> CreateLike(CGfxMasterContext& gfx, const SGfxPixelBufferProperties& source,
                                    uint32_t access, uint32_t processorAccess)
{
    // Only size and format are taken over. The source's sample count is not, so the result can be
    // the target of a resolve.
    SGfxPixelBufferProperties properties(source.width, source.height, source.format, 0);
    properties.access = access;
    properties.processorAccess = processorAccess;
    return gfx.CreatePixelBuffer(properties, nullptr, 0);
}

// Image writer callbacks over an open file of the virtual file system.
SVfsFileHandle* HandleOf(fi_handle handle)
{
    // The handle is the address of the CVfsFile that WriteImageFile passes to SaveToHandle; the
    // cast holds only for that type.
    return static_cast<CVfsFile*>(handle)->GetHandle();
}

unsigned DLL_CALLCONV ReadImageBytes(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    const int64_t got = ReadVfsFile(HandleOf(handle), buffer, int64_t(size) * count);
    // Counts whole items, as fread does: 10 bytes read with a size of 4 give 2. An error, the end
    // of the file or a size of 0 gives 0, and the test for 0 also guards the division.
    return got <= 0 || size == 0 ? 0 : static_cast<unsigned>(got / size);
}

unsigned DLL_CALLCONV WriteImageBytes(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    // Widened before multiplying, so a large size times count does not wrap at 32 bits. A partial
    // write is reported as 0 items, which the library takes as a failure.
    const int64_t bytes = int64_t(size) * count;
    return WriteVfsFile(HandleOf(handle), buffer, bytes) == bytes ? count : 0;
}

int DLL_CALLCONV SeekImageFile(fi_handle handle, long offset, int origin)
{
    // FreeImage expects the result of fseek, 0 for success, hence the turned-round values.
    return SeekVfsFile(HandleOf(handle), origin, offset) ? 0 : -1;
}

long DLL_CALLCONV TellImageFile(fi_handle handle)
{
    return static_cast<long>(TellVfsFile(HandleOf(handle)));
}

FREE_IMAGE_FORMAT ImageFormatOf(uint32_t fileKind)
{
    switch (fileKind)
    {
    case GFX_IMAGE_FILE_TARGA:
        return FIF_TARGA;
    case GFX_IMAGE_FILE_BMP:
        return FIF_BMP;
    default:
        return FIF_PNG;
    }
}

SConsoleCommandResult ScreenshotCommand(const ConsoleArguments&)
{
    bool saved = false;
    // The task writes to the local variable through a reference, so this function must not return
    // before the task is done; the wait below ensures that.
    CVlmPtr<CGfxTask> task = PostRenderThreadTask([&saved] { saved = TakeScreenshot(); });
    if (!task->IsDone())
        task->Wait();
    SConsoleCommandResult result;
    result.success = saved;
    result.output = saved ? "Screenshot taken" : "Screenshot failed";
    return result;
}

// The initialiser runs during static initialisation, so the command is registered without any call
// from elsewhere.
const bool s_screenshotCommandRegistered = []
{
    SConsoleCommandDesc command;
    command.name = "screenshot";
    command.help = "Take screenshot";
    command.callback = &ScreenshotCommand;
    RegisterConsoleCommand(command);
    return true;
}();

} // namespace

CVlmPtr<CGfxPixelBuffer> ResolveForReadback(CGfxPixelBuffer* pixelBuffer)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!gfx || !context || !pixelBuffer)
        return CVlmPtr<CGfxPixelBuffer>();
    const SGfxPixelBufferProperties& source = pixelBuffer->GetProperties();
    if (source.sampleCount == 1)
        return CVlmPtr<CGfxPixelBuffer>(pixelBuffer);
    CVlmPtr<CGfxPixelBuffer> resolved = CreateLike(*gfx, source, 1, 1);
    if (!resolved)
        return resolved;
    // Both views must exist before the resolve. If one is missing the result is empty, so a caller
    // never gets a buffer whose pixels were not filled in.
    CVlmPtr<CGfxTexture> destination = ViewOf(*gfx, resolved.Get());
    CVlmPtr<CGfxTexture> multisampled = ViewOf(*gfx, pixelBuffer);
    if (!destination || !multisampled)
        return CVlmPtr<CGfxPixelBuffer>();
    context->ResolveTexture(destination.Get(), multisampled.Get());
    return resolved;
}

CVlmPtr<CGfxPixelBuffer> CreateReadbackCopy(CGfxPixelBuffer* pixelBuffer)
{
    CVlmPtr<CGfxPixelBuffer> resolved = ResolveForReadback(pixelBuffer);
    // A buffer resolved above was created with processor access 1, so multisampled pixels take two
    // steps: the resolve, then the copy below.
    if (!resolved || resolved->GetProperties().processorAccess == kProcessorRead)
        return resolved;
    // Not tested for null, nor is the render context below: ResolveForReadback returns a buffer
    // only when both exist.
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CVlmPtr<CGfxPixelBuffer> copy = CreateLike(*gfx, resolved->GetProperties(), 2, kProcessorRead);
    if (!copy)
        return copy;
    CVlmPtr<CGfxTexture> destination = ViewOf(*gfx, copy.Get());
    CVlmPtr<CGfxTexture> source = ViewOf(*gfx, resolved.Get());
    if (!destination || !source)
        return CVlmPtr<CGfxPixelBuffer>();
    CGfxRenderContext::GetThreadRenderContext()->GetBackEnd()->CopyTexture(destination.Get(), source.Get());
    return copy;
}

bool ReadPixelBufferTexel(CGfxPixelBuffer* pixelBuffer, uint32_t x, uint32_t y, uint8_t* texel,
                          uint32_t texelBytes)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!gfx || !context || !pixelBuffer)
        return false;
    const SGfxPixelBufferProperties& properties = pixelBuffer->GetProperties();
    // Checked before any device work. The size limit keeps the memcpy below inside the single
    // mapped texel: a 32-bit format allows at most 4 bytes.
    if (x >= properties.width || y >= properties.height ||
        texelBytes > GetFormatBitsPerPixel(properties.format) / 8)
        return false;
    CVlmPtr<CGfxPixelBuffer> resolved = ResolveForReadback(pixelBuffer);
    SGfxPixelBufferProperties single = properties;
    single.width = single.height = 1;
    // Each step passes an empty pointer on when the one before it failed, so the single test of
    // source and destination covers them all.
    CVlmPtr<CGfxPixelBuffer> readable = resolved ? CreateLike(*gfx, single, 2, kProcessorRead) : resolved;
    CVlmPtr<CGfxTexture> source = resolved ? ViewOf(*gfx, resolved.Get()) : CVlmPtr<CGfxTexture>();
    CVlmPtr<CGfxTexture> destination = readable ? ViewOf(*gfx, readable.Get()) : CVlmPtr<CGfxTexture>();
    if (!source || !destination)
        return false;
    CGfxRenderContextInterface* backEnd = context->GetBackEnd();
    const SGfxPixelBufferData firstSubresource;
    SGfxOffset origin;
    SGfxOffset from;
    from.x = x;
    from.y = y;
    // Moves one texel only, so the cost of the copy does not grow with the buffer: with x = 5 and
    // y = 3, that texel lands at (0, 0) of the 1 x 1 buffer.
    backEnd->CopyTextureRegion(destination.Get(), origin, firstSubresource, source.Get(), from,
                               firstSubresource, SGfxExtent{1, 1, 1});
    SGfxMappedData mapped;
    backEnd->MapTexture(mapped, destination.Get(), GFX_MAP_READ, firstSubresource, 0);
    if (!mapped.data)
        return false;
    // The bytes are taken before the unmap, after which the mapped pointer must not be used.
    std::memcpy(texel, mapped.data, texelBytes);
    backEnd->UnmapTexture(destination.Get(), firstSubresource);
    return true;
}

bool SaveTextureToFile(const char* path, CGfxPixelBuffer* pixelBuffer)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!gfx || !context)
        return false;
    // A null pixelBuffer also ends up here as an empty copy. No view is made then, nothing is
    // mapped, and the null data pointer leads to the logged failure below.
    CVlmPtr<CGfxPixelBuffer> copy = CreateReadbackCopy(pixelBuffer);
    CVlmPtr<CGfxTexture> view = copy ? ViewOf(*gfx, copy.Get()) : CVlmPtr<CGfxTexture>();
    SGfxMappedData mapped;
    const SGfxPixelBufferData firstSubresource;
    if (view)
        context->GetBackEnd()->MapTexture(mapped, view.Get(), GFX_MAP_READ, firstSubresource, 0);
    if (!mapped.data)
    {
        VLM_LOG_ERROR("Could not read back the pixels to save as %s", path);
        return false;
    }
    SGfxImageFileDescription description;
    description.width = copy->GetProperties().width;
    description.height = copy->GetProperties().height;
    description.bitsPerPixel = 32;
    description.fileKind = GFX_IMAGE_FILE_PNG;
    description.format = copy->GetProperties().format;
    description.topDown = true;
    // The writer reads straight from the mapped memory, so the unmap has to follow it. Keeping the
    // result in a variable lets the unmap happen after a failed write too.
    const bool written = WriteImageFile(CString(path), mapped.data, mapped.rowPitch, description);
    context->GetBackEnd()->UnmapTexture(view.Get(), firstSubresource);
    return written;
}

bool WriteImageFile(const CString& path, const void* pixels, uint32_t rowPitch,
                    const SGfxImageFileDescription& description)
{
    // Opened before the conversion, so a path that cannot be written fails before any pixel work
    // is done.
    CVfsFile file(path, VFS_OPEN_WRITE);
    if (!file.IsOpen())
    {
        VLM_LOG_ERROR("Failed to open file for writing: %s", path.c_str());
        return false;
    }
    const uint32_t width = description.width;
    const uint32_t height = description.height;
    const uint32_t step = description.bitsPerPixel / 8;
    // Red first in memory for these two; every other format is blue first.
    const bool redFirst = description.format == GFX_FORMAT_R8G8B8A8_UNORM ||
                          description.format == GFX_FORMAT_R8G8B8A8_UNORM_SRGB;
    // Packed rows of 3 bytes a pixel without padding: 1920 x 1080 takes 6,220,800 bytes. The cast
    // to size_t keeps the product from wrapping at 32 bits.
    std::vector<uint8_t> rows(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Source rows are rowPitch bytes apart, which may be more than width * step because a
        // device can pad its rows; target rows are always width * 3 apart.
        const uint8_t* source = static_cast<const uint8_t*>(pixels) + size_t(y) * rowPitch;
        uint8_t* target = rows.data() + size_t(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x, source += step, target += 3)
        {
            // The target is blue, green, red, to agree with the masks given to ConvertFromRawBits.
            // A red-first source pixel of 10, 20, 30, 255 becomes 30, 20, 10.
            target[0] = source[redFirst ? 2 : 0];
            target[1] = source[1];
            target[2] = source[redFirst ? 0 : 2];
        }
    }
    const SImageLibrary* fi = GetImageLibrary();
    FIBITMAP* bitmap = fi ? fi->ConvertFromRawBits(rows.data(), int(width), int(height), int(width * 3), 24,
                                                   0xFF0000, 0x00FF00, 0x0000FF, description.topDown)
                          : nullptr;
    FreeImageIO io = {&ReadImageBytes, &WriteImageBytes, &SeekImageFile, &TellImageFile};
    // A bitmap exists only if the library was opened, so fi needs no test of its own. The
    // callbacks use file during this call, so it must still be open.
    const bool saved = bitmap && fi->SaveToHandle(ImageFormatOf(description.fileKind), bitmap, &io, &file, 0);
    if (!saved)
        VLM_LOG_ERROR("Failed saving screenshot: %s", path.c_str());
    // The bitmap is freed whether or not the save succeeded.
    if (bitmap)
        fi->Unload(bitmap);
    return saved;
}

bool TakeScreenshot()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxSwapChain* swapChain = gfx ? gfx->GetMainSwapChain() : nullptr;
    CGfxRenderTarget* backBuffer = swapChain ? swapChain->GetBackBuffer() : nullptr;
    if (!backBuffer || !backBuffer->GetPixelBuffer())
    {
        VLM_LOG_ERROR("No main swap chain to take a screenshot of");
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own structure, unlike localtime, whose shared result another thread could
    // overwrite.
    localtime_r(&now, &local);
    char date[kScreenshotDateSize];
    std::strftime(date, sizeof(date), "%Y_%m_%d", &local);
    const CString prefix = CString(kScreenshotFolder) + date + "_";
    CString path;
    // Stops at the first free name, so gaps are filled: with numbers 1 and 3 taken, the next
    // screenshot gets 2. An empty path after the loop means that no number was free.
    for (int number = 1; number <= kMaxScreenshotsPerDay && path.empty(); ++number)
    {
        CString candidate = prefix + std::to_string(number) + ".png";
        if (!VfsFileExists(candidate))
            path = candidate;
    }
    if (path.empty())
    {
        VLM_LOG_ERROR("Every screenshot name of the day is taken: %s1.png to %s%d.png", prefix.c_str(),
                      prefix.c_str(), kMaxScreenshotsPerDay);
        return false;
    }
    // The folder must exist before the file in it is opened for writing.
    CreateVfsDirectories(kScreenshotFolder);
    if (!SaveTextureToFile(path.c_str(), backBuffer->GetPixelBuffer()))
        return false;
    VLM_LOG_DEBUG("Saved screenshot %s: ", path.c_str());
    return true;
}
