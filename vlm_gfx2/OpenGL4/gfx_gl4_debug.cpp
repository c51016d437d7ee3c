/*
 * Sends the OpenGL driver's debug messages to the engine log when the gfxdebug option is on the
 * command line. EnableGLDebugOutput registers OnGLDebugMessage for one context; the callback then
 * turns the source, type and severity codes into names through small tables and logs them with the
 * text.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_debug.h"

#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/OpenGL4/win/gfx_gl4_win_platform.h"

#include <cstring>

namespace
{

struct SNamedCode
{
    GLenum code;
    const char* name;
};

// An unlisted code gives an empty string, never null, so the result can go straight to a %s.
const char* FindName(const SNamedCode* table, int count, GLenum code)
{
    for (int i = 0; i < count; ++i)
        if (table[i].code == code)
            return table[i].name;
    return "";
}

// The compiler deduces the count from the array, so a table can gain entries with no other change.
template <int N>
const char* FindName(const SNamedCode (&table)[N], GLenum code)
{
    return FindName(table, N, code);
}

} // namespace

bool HasGfxDebugOption()
{
    return g_commandLine && g_commandLine->HasCommandLineOption("gfxdebug");
}

const char* GetGLDebugSourceName(GLenum source)
{
    static const SNamedCode kNames[] = {
        {GL_DEBUG_SOURCE_API, "API"},
        {GL_DEBUG_SOURCE_WINDOW_SYSTEM, "WINDOW SYSTEM"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER, "SHADER_COMPILER"},
        {GL_DEBUG_SOURCE_THIRD_PARTY, "THIRD PARTY"},
        {GL_DEBUG_SOURCE_APPLICATION, "APPLICATION"},
        {GL_DEBUG_SOURCE_OTHER, "OTHER"},
    };
    return FindName(kNames, source);
}

const char* GetGLDebugTypeName(GLenum type)
{
    static const SNamedCode kNames[] = {
        {GL_DEBUG_TYPE_ERROR, "ERROR"},
        {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, "DEPRECATED_BEHAVIOR"},
        {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, "UNDEFINED_BEHAVIOR"},
        {GL_DEBUG_TYPE_PORTABILITY, "PORTABILITY"},
        {GL_DEBUG_TYPE_PERFORMANCE, "PERFORMANCE"},
        {GL_DEBUG_TYPE_OTHER, "OTHER"},
        {GL_DEBUG_TYPE_MARKER, "MARKER"},
    };
    return FindName(kNames, type);
}

const char* GetGLDebugSeverityName(GLenum severity)
{
    static const SNamedCode kNames[] = {
        {GL_DEBUG_SEVERITY_HIGH, "HIGH"},
        {GL_DEBUG_SEVERITY_MEDIUM, "MEDIUM"},
        {GL_DEBUG_SEVERITY_LOW, "LOW"},
    };
    return FindName(kNames, severity);
}

void GLAPIENTRY OnGLDebugMessage(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei length,
                                 const GLchar* message, const void*)
{
    // Registration enables every severity, so notifications are dropped here.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    // A negative length means the text ends in a null, so it is measured; a null message prints
    // nothing. The precision in %.*s stops the log at this length.
    const int textLength = message ? (length < 0 ? int(strlen(message)) : int(length)) : 0;
    VLM_LOG_DEBUG("OpenGL: %s severity: %s\n\tSource: %s\n\t%.*s", GetGLDebugTypeName(type),
                  GetGLDebugSeverityName(severity), GetGLDebugSourceName(source), textLength,
                  message ? message : "");
}

void EnableGLDebugOutput(SGfxGL4Context* context)
{
    if (!GLEW_KHR_debug || !HasGfxDebugOption())
        return;
    // The debug settings belong to the current context, so the target is made current for them and
    // the previous one is put back at the end.
    SGfxGL4Context* previous = GetCurrentGLContext();
    const bool switched = previous != context;
    if (switched)
        MakeGLContextCurrent(context);
    // Makes the callback run on the calling thread, inside the GL call that raised the message, so
    // a breakpoint there shows the cause.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(&OnGLDebugMessage, nullptr);
    // No filter and an empty id list select every message, including low severity, which is off by
    // default.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    if (switched)
        MakeGLContextCurrent(previous);
}
