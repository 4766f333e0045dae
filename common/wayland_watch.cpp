// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland compositor's outputs watched: a wl_output global added or
// removed, any of an output's own events (geometry, mode, scale, name,
// done), and xdg-output's logical place and size, each of which may mean a
// monitor came, went, or changed its mode, scale, turn or place. What the
// outputs are is asked again afterwards (wayland_outputs); the watch only
// says that something changed.
#include "common/monitor_watch.h"

#include "xdg_output_client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct watch_state;

struct watched_output {
    watch_state *watch = nullptr;
    uint32_t name = 0; // the global's
    uint32_t version = 0;
    wl_output *output = nullptr;
    zxdg_output_v1 *xdg_output = nullptr;
};

struct watch_state {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    zxdg_output_manager_v1 *xdg_manager = nullptr;
    std::vector<std::unique_ptr<watched_output>> outputs;
    bool changed = false;
};

void output_changed(void *data)
{
    static_cast<watched_output *>(data)->watch->changed = true;
}

void output_geometry(void *data, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                     const char *, int32_t)
{
    output_changed(data);
}
void output_mode(void *data, wl_output *, uint32_t, int32_t, int32_t, int32_t) { output_changed(data); }
void output_done(void *data, wl_output *) { output_changed(data); }
void output_scale(void *data, wl_output *, int32_t) { output_changed(data); }
void output_name(void *data, wl_output *, const char *) { output_changed(data); }
void output_description(void *, wl_output *, const char *) {}

const wl_output_listener output_listener = {output_geometry, output_mode, output_done, output_scale, output_name,
                                            output_description};

void xdg_position(void *data, zxdg_output_v1 *, int32_t, int32_t) { output_changed(data); }
void xdg_size(void *data, zxdg_output_v1 *, int32_t, int32_t) { output_changed(data); }
void xdg_done(void *data, zxdg_output_v1 *) { output_changed(data); }
void xdg_name(void *data, zxdg_output_v1 *, const char *) { output_changed(data); }
void xdg_description(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener xdg_output_listener = {xdg_position, xdg_size, xdg_done, xdg_name, xdg_description};

void watch_xdg_output(watch_state *state, watched_output *output)
{
    output->xdg_output = zxdg_output_manager_v1_get_xdg_output(state->xdg_manager, output->output);
    zxdg_output_v1_add_listener(output->xdg_output, &xdg_output_listener, output);
}

void forget(watched_output &output)
{
    if (output.xdg_output)
        zxdg_output_v1_destroy(output.xdg_output);
    if (output.version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.output);
    else
        wl_output_destroy(output.output);
}

void registry_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *state = static_cast<watch_state *>(data);
    if (strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<watched_output>();
        output->watch = state;
        output->name = name;
        output->version = std::min<uint32_t>(version, 4);
        output->output =
            static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface, output->version));
        wl_output_add_listener(output->output, &output_listener, output.get());
        if (state->xdg_manager)
            watch_xdg_output(state, output.get());
        state->outputs.push_back(std::move(output));
        state->changed = true;
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !state->xdg_manager) {
        state->xdg_manager = static_cast<zxdg_output_manager_v1 *>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 3)));
        for (auto &output : state->outputs)
            watch_xdg_output(state, output.get());
    }
}

void registry_global_remove(void *data, wl_registry *, uint32_t name)
{
    auto *state = static_cast<watch_state *>(data);
    auto found = std::find_if(state->outputs.begin(), state->outputs.end(),
                              [name](const std::unique_ptr<watched_output> &output) { return output->name == name; });
    if (found == state->outputs.end())
        return;
    forget(**found);
    state->outputs.erase(found);
    state->changed = true;
}

const wl_registry_listener registry_listener = {registry_global, registry_global_remove};

watch_news news(watch_state *state, bool failed)
{
    if (failed)
        return watch_news::gone;
    bool changed = state->changed;
    state->changed = false;
    return changed ? watch_news::changed : watch_news::nothing;
}

watch_news prepare(monitor_watch &watch)
{
    auto *state = static_cast<watch_state *>(watch.state);
    bool failed = wl_display_dispatch_pending(state->display) < 0 ||
                  (wl_display_flush(state->display) < 0 && errno != EAGAIN);
    return news(state, failed);
}

// fd is readable: this reads it without waiting and handles the events.
watch_news read_events(monitor_watch &watch)
{
    auto *state = static_cast<watch_state *>(watch.state);
    return news(state, wl_display_dispatch(state->display) < 0);
}

void close_watch(monitor_watch &watch)
{
    auto *state = static_cast<watch_state *>(watch.state);
    for (auto &output : state->outputs)
        forget(*output);
    if (state->xdg_manager)
        zxdg_output_manager_v1_destroy(state->xdg_manager);
    wl_registry_destroy(state->registry);
    wl_display_disconnect(state->display);
    delete state;
    watch.state = nullptr;
    watch.fd = -1;
}

} // namespace

bool wayland_watch(monitor_watch &watch, std::string &error)
{
    errno = 0;
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        error = std::string("cannot connect to the Wayland display: ") + (errno ? strerror(errno) : "no compositor answers");
        return false;
    }
    auto *state = new watch_state;
    state->display = display;
    state->registry = wl_display_get_registry(display);
    wl_registry_add_listener(state->registry, &registry_listener, state);
    // The globals, then each output's first description: what is there
    // now, which is no change.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        watch.state = state;
        close_watch(watch);
        error = "the Wayland compositor did not answer";
        return false;
    }
    state->changed = false;
    watch.state = state;
    watch.fd = wl_display_get_fd(display);
    watch.prepare = prepare;
    watch.read = read_events;
    watch.close = close_watch;
    return true;
}
