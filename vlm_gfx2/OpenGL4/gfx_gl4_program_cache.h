// The program cache of the OpenGL back end, under "shadercache/gl4/" in the user folder beside the
// Direct3D back end's compiled code: for each program text (the driver, then every stage's GLSL
// source) whether its stages compile and the driver's binary of the linked program, which is linked
// once when its stages are first compiled. A start whose programs are all known there runs no GLSL
// compiler at all, whatever it draws first: the driver's compiler builds several MiB of built-in
// functions the first time it runs and keeps them.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

// Folder of the program cache in the user folder.
constexpr const char* kGL4ProgramCacheFolder = "shadercache/gl4/";

struct SGfxGL4CachedProgram
{
    // The driver's binary format; 0 while the program is only known to compile.
    uint32_t format = 0;
    CVlmArray<uint8_t> binary;
};

// True when there is a user folder to keep the cache in.
bool IsGL4ProgramCacheUsable();

// Reads the current context's vendor, renderer and version for the cache texts, once per start of the
// back end: programs are then looked up on any thread, with or without a context.
void ReadGL4ProgramCacheDriver();

// The cache text of a program from its stages' sources (empty for a stage it lacks): the driver's
// vendor, renderer and version first, so another driver never meets this one's binaries.
CString MakeGL4ProgramCacheText(const CString* sources, int stageCount);

// What the cache holds for exactly this text; false when it holds nothing readable.
bool FindGL4CachedProgram(const CString& text, SGfxGL4CachedProgram& out);

// Records the program; failures go unreported (the next start compiles it again).
void StoreGL4CachedProgram(const CString& text, const SGfxGL4CachedProgram& program);
