// SPDX-License-Identifier: GPL-3.0-or-later
// Part of the toolkit-free core. An OpenGL 4.3 core context with no window
// system, through EGL (libepoxy): the exporter draws with it, and so do the
// GPU tests.
#include "render/picture.h"

#include <epoxy/egl.h>

#include <cstring>

namespace {

// An initialised display of the platform, or none. The _EXT entry point:
// libepoxy resolves it from the client extension, where the EGL 1.5 one
// needs a display to tell the version first.
EGLDisplay initialised_display(EGLenum platform, void *native)
{
    EGLDisplay display = eglGetPlatformDisplayEXT(platform, native, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
        return display;
    return EGL_NO_DISPLAY;
}

// A hardware device from the EGL device platform, or none. Mesa lists its
// software renderer there too, marked as such; that one is better had
// through the surfaceless platform, as everywhere else.
EGLDisplay hardware_display()
{
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration")
        || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device"))
        return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!eglQueryDevicesEXT(16, devices, &count))
        return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; i++) {
        const char *extensions = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
        if (extensions && strstr(extensions, "EGL_MESA_device_software"))
            continue;
        EGLDisplay display = initialised_display(EGL_PLATFORM_DEVICE_EXT, devices[i]);
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    return EGL_NO_DISPLAY;
}

EGLDisplay surfaceless_display()
{
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        return EGL_NO_DISPLAY;
    return initialised_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
}

// A 4.3 core context on the display, current with no surface, or a reason.
bool make_current(EGLDisplay display, std::string &reason)
{
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reason = "EGL offers no desktop OpenGL";
        return false;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        reason = "no OpenGL 4.3 core context";
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        reason = "the context cannot be made current without a surface";
        return false;
    }
    return true;
}

} // namespace

bool offscreen_context(std::string &reason)
{
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
        reason = "EGL has no platform displays (EGL_EXT_platform_base)";
        return false;
    }
    EGLDisplay hardware = hardware_display();
    if (hardware != EGL_NO_DISPLAY && make_current(hardware, reason))
        return true;
    EGLDisplay display = surfaceless_display();
    if (display == EGL_NO_DISPLAY) {
        reason = "no EGL display without a window system (neither a GPU device nor Mesa's surfaceless platform)";
        return false;
    }
    return make_current(display, reason);
}
