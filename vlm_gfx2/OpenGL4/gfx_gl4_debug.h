// The OpenGL debug output: the callback that writes driver messages to the engine log and the names
// of their sources and types.
#pragma once

#include <GL/glew.h>

struct SGfxGL4Context;

// With GL_KHR_debug and the "gfxdebug" option: installs the callback on the context.
void EnableGLDebugOutput(SGfxGL4Context* context);
void GLAPIENTRY OnGLDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                 const GLchar* message, const void* user);
// Empty for a code outside the tables.
const char* GetGLDebugSourceName(GLenum source);
const char* GetGLDebugTypeName(GLenum type);
const char* GetGLDebugSeverityName(GLenum severity);
// Whether the command line has "gfxdebug".
bool HasGfxDebugOption();
