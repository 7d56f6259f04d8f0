// The process-wide table of the OpenGL entry points the program calls.
//
// Filled by name once a context is current (load_gl_api). An entry that the
// driver does not provide points to a function that stops the program with
// "gl function was not loaded". Tests may swap single entries to inject
// faults that a real driver cannot produce, or to observe call order.
#pragma once

#include <GL/glcorearb.h>

namespace kelvo {

// X(type, member, "glName")
#define KELVO_GL_FUNCTIONS(X)                                                                 \
    X(PFNGLGETERRORPROC, GetError, "glGetError")                                              \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, "glGetIntegerv")                                     \
    X(PFNGLGETSTRINGPROC, GetString, "glGetString")                                           \
    X(PFNGLFINISHPROC, Finish, "glFinish")                                                    \
    X(PFNGLCLEARCOLORPROC, ClearColor, "glClearColor")                                        \
    X(PFNGLCLEARPROC, Clear, "glClear")                                                       \
    X(PFNGLENABLEPROC, Enable, "glEnable")                                                    \
    X(PFNGLDISABLEPROC, Disable, "glDisable")                                                 \
    X(PFNGLISENABLEDPROC, IsEnabled, "glIsEnabled")                                           \
    X(PFNGLBLENDFUNCPROC, BlendFunc, "glBlendFunc")                                           \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, "glDepthFunc")                                           \
    X(PFNGLVIEWPORTPROC, Viewport, "glViewport")                                              \
    X(PFNGLREADPIXELSPROC, ReadPixels, "glReadPixels")                                        \
    X(PFNGLREADBUFFERPROC, ReadBuffer, "glReadBuffer")                                        \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, "glPixelStorei")                                     \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, "glDrawArrays")                                        \
    X(PFNGLGENTEXTURESPROC, GenTextures, "glGenTextures")                                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, "glDeleteTextures")                            \
    X(PFNGLISTEXTUREPROC, IsTexture, "glIsTexture")                                           \
    X(PFNGLBINDTEXTUREPROC, BindTexture, "glBindTexture")                                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                               \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, "glTexImage2D")                                        \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, "glTexSubImage2D")                               \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, "glTexParameteri")                               \
    X(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv, "glGetTexParameteriv")                   \
    X(PFNGLGETTEXLEVELPARAMETERIVPROC, GetTexLevelParameteriv, "glGetTexLevelParameteriv")    \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage, "glGetTexImage")                                     \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap, "glGenerateMipmap")                            \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                        \
    X(PFNGLFENCESYNCPROC, FenceSync, "glFenceSync")                                           \
    X(PFNGLGETSYNCIVPROC, GetSynciv, "glGetSynciv")                                           \
    X(PFNGLDELETESYNCPROC, DeleteSync, "glDeleteSync")                                        \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")                               \
    X(PFNGLISBUFFERPROC, IsBuffer, "glIsBuffer")                                              \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                        \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                        \
    X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData, "glGetBufferSubData")                      \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                         \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, "glDeleteVertexArrays")                \
    X(PFNGLISVERTEXARRAYPROC, IsVertexArray, "glIsVertexArray")                               \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                         \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray") \
    X(PFNGLGETVERTEXATTRIBIVPROC, GetVertexAttribiv, "glGetVertexAttribiv")                   \
    X(PFNGLGETVERTEXATTRIBPOINTERVPROC, GetVertexAttribPointerv, "glGetVertexAttribPointerv") \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                                  \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                                  \
    X(PFNGLISSHADERPROC, IsShader, "glIsShader")                                              \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                                  \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                               \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")                      \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                               \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")                               \
    X(PFNGLISPROGRAMPROC, IsProgram, "glIsProgram")                                           \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                                  \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                                  \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog")                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                        \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation, "glGetAttribLocation")                   \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")                \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform, "glGetActiveUniform")                      \
    X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib, "glGetActiveAttrib")                         \
    X(PFNGLGETUNIFORMFVPROC, GetUniformfv, "glGetUniformfv")                                  \
    X(PFNGLGETUNIFORMIVPROC, GetUniformiv, "glGetUniformiv")                                  \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv, "glUniform1fv")                                        \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv, "glUniform2fv")                                        \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv, "glUniform3fv")                                        \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv, "glUniform4fv")                                        \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv, "glUniformMatrix2fv")                      \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv, "glUniformMatrix3fv")                      \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, "glUniformMatrix4fv")                      \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")

namespace detail {
[[noreturn]] void gl_function_not_loaded();

// Left without a body on purpose: only the specialization below can be used. A row of the function
// list whose type is not a plain pointer to a function with GL's calling convention picks this
// incomplete template, and naming its `call` in the GlApi member initializer stops the build. With
// GLenum as a row's type, for instance, NotLoaded<GLenum> has no members to name, so the mistake
// shows at compile time and not at the first call.
template <class F>
struct NotLoaded;
// Takes a GL function pointer type apart into its return type R and its parameter types A, so one
// template serves every signature in the list. PFNGLCLEARPROC, a pointer to void(GLbitfield),
// gives R = void and A = {GLbitfield}; PFNGLGETERRORPROC gives R = GLenum and an empty A.
// APIENTRYP is the calling convention plus the star. It has to be in the pattern because, where
// APIENTRY is not empty, as on 32-bit Windows, the convention is part of the type and a pattern
// without it would not match.
template <class R, class... A>
struct NotLoaded<R(APIENTRYP)(A...)> {
    static R APIENTRY call(A...) { gl_function_not_loaded(); }
};
}  // namespace detail

struct GlApi {
#define KELVO_GL_MEMBER(type, member, name) type member = &detail::NotLoaded<type>::call;
    KELVO_GL_FUNCTIONS(KELVO_GL_MEMBER)
#undef KELVO_GL_MEMBER
};

// The one table. Read by every GL call of the program; not const, since
// load_gl_api fills it once a context exists and tests swap single entries.
extern GlApi gl;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

using GlGetProcAddress = void* (*)(const char* name);

// Looks every entry up by name; an entry the driver lacks gets the stopping
// stand-in. Returns the number of entries that were not found.
int load_gl_api(GlGetProcAddress get_proc_address);

}  // namespace kelvo
