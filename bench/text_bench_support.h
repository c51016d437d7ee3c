// What the text benchmarks stand on: the program's virtual file system over the build's game folder,
// the shipped fonts, the null graphics back end, a glyph atlas and a text formatter.
#pragma once

#include "tests/test_paths.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gui/text/vlm_font_atlas.h"
#include "vlm_gui/text/vlm_text_formatter.h"

#include <vector>

// Made once per benchmark program and never destroyed.
struct STextBenchSystem
{
    explicit STextBenchSystem(const char* programName)
    {
        std::vector<char*> argv = {const_cast<char*>(programName)};
        CreateCommandLine(static_cast<int>(argv.size()), argv.data());
        InitVirtualFileSystem();
        MountVfsDirectory(BuildPath("/game"));
        fonts = CreateFontContext("l_english");
        LoadFonts(fonts, false);
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_NULL;
        CreateGfxSystem(&backEnd, properties);
        atlas = new CVlmFontAtlas(fonts);
        formatter = new CVlmTextFormatter(atlas, fonts);
    }

    // The shipped default font at that size, or null.
    SFontSize* DefaultFont(int32_t size) const
    {
        SFont* font = FindFont(fonts, "default");
        return font ? AcquireFontSize(font, size, 0) : nullptr;
    }

    CGfxNullMasterContext backEnd;
    FontContextFONT* fonts = nullptr;
    CVlmFontAtlas* atlas = nullptr;
    CVlmTextFormatter* formatter = nullptr;
};
