// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland compositor's outputs as they describe themselves: their
// places, current modes, scales and names. A toolkit keeps only each
// output's logical size and a whole-number scale, which at 125 % is 2:
// the mode is what tells the panel's own pixels, and the mode over the
// logical size the scale the user chose.
#include "common/display_monitors.h"

#include "xdg_output_client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct output_state {
    wl_output *output = nullptr;
    uint32_t version = 0;
    zxdg_output_v1 *xdg_output = nullptr;
    display_monitor monitor;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    bool current = false; // its current mode has come
    int scale = 1;        // wl_output's whole number
    std::string xdg_name; // xdg-output's, where wl_output gives none
    // xdg-output's place, which wlroots gives only there: its wl_output
    // geometry puts every output at 0,0.
    bool xdg_placed = false;
    int xdg_x = 0, xdg_y = 0;
    int xdg_width = 0, xdg_height = 0; // its logical size; 0 until it comes
};

struct output_query {
    std::vector<std::unique_ptr<output_state>> outputs;
    zxdg_output_manager_v1 *xdg_manager = nullptr;
};

void output_geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                     const char *, int32_t transform)
{
    auto *state = static_cast<output_state *>(data);
    state->monitor.x = x;
    state->monitor.y = y;
    state->transform = transform;
}

void output_mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    auto *state = static_cast<output_state *>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    state->monitor.width = width;
    state->monitor.height = height;
    state->current = true;
}

void output_done(void *, wl_output *) {}

void output_scale(void *data, wl_output *, int32_t factor)
{
    static_cast<output_state *>(data)->scale = std::max(1, factor);
}

void output_name(void *data, wl_output *, const char *name)
{
    static_cast<output_state *>(data)->monitor.name = name;
}

void output_description(void *, wl_output *, const char *) {}

const wl_output_listener output_listener = {output_geometry, output_mode, output_done, output_scale, output_name,
                                            output_description};

void xdg_logical_position(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
{
    auto *state = static_cast<output_state *>(data);
    state->xdg_placed = true;
    state->xdg_x = x;
    state->xdg_y = y;
}

void xdg_logical_size(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
    auto *state = static_cast<output_state *>(data);
    state->xdg_width = width;
    state->xdg_height = height;
}

void xdg_done(void *, zxdg_output_v1 *) {}

void xdg_name(void *data, zxdg_output_v1 *, const char *name)
{
    static_cast<output_state *>(data)->xdg_name = name;
}

void xdg_description(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener xdg_output_listener = {xdg_logical_position, xdg_logical_size, xdg_done, xdg_name,
                                                     xdg_description};

void registry_global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *query = static_cast<output_query *>(data);
    if (strcmp(interface, wl_output_interface.name) == 0) {
        // Version 4 names the output; older compositors (wlroots 0.15)
        // name it only through xdg-output.
        auto state = std::make_unique<output_state>();
        state->version = std::min<uint32_t>(version, 4);
        state->output = static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface,
                                                                  state->version));
        wl_output_add_listener(state->output, &output_listener, state.get());
        query->outputs.push_back(std::move(state));
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !query->xdg_manager) {
        query->xdg_manager = static_cast<zxdg_output_manager_v1 *>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 3)));
    }
}

void registry_global_remove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {registry_global, registry_global_remove};

bool turned(int transform)
{
    return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270
           || transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

// The output's size in the layout and its scale. Where the logical size is
// the mode's at a scale above 1, the compositor lays out in device pixels
// (mutter's default, "physical" layout): the scale is then wl_output's, not
// the mode over the logical size, which is 1. Without xdg-output the
// layout is the mode over wl_output's scale, as the toolkit takes it.
void lay_out(output_state &state)
{
    display_monitor &monitor = state.monitor;
    monitor.scale = state.scale;
    if (state.xdg_width <= 0 || state.xdg_height <= 0) {
        monitor.layout_width = monitor.width / state.scale;
        monitor.layout_height = monitor.height / state.scale;
        return;
    }
    monitor.layout_width = state.xdg_width;
    monitor.layout_height = state.xdg_height;
    if (state.xdg_width != monitor.width || state.xdg_height != monitor.height)
        monitor.scale = double(monitor.width) / state.xdg_width;
}

} // namespace

std::vector<display_monitor> wayland_outputs(wl_display *display)
{
    std::vector<display_monitor> monitors;
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    output_query query;
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_registry_add_listener(registry, &registry_listener, &query);
    // The first round trip brings the globals; the second the outputs'
    // descriptions, and xdg-output's of each, asked once both are bound.
    bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    if (answered && query.xdg_manager)
        for (auto &state : query.outputs) {
            state->xdg_output = zxdg_output_manager_v1_get_xdg_output(query.xdg_manager, state->output);
            zxdg_output_v1_add_listener(state->xdg_output, &xdg_output_listener, state.get());
        }
    answered = answered && wl_display_roundtrip_queue(display, queue) >= 0;
    for (auto &state : query.outputs) {
        display_monitor &monitor = state->monitor;
        if (answered && state->current) {
            if (turned(state->transform))
                std::swap(monitor.width, monitor.height);
            if (monitor.name.empty())
                monitor.name = state->xdg_name;
            if (state->xdg_placed) {
                monitor.x = state->xdg_x;
                monitor.y = state->xdg_y;
            }
            lay_out(*state);
            monitors.push_back(monitor);
        }
        if (state->xdg_output)
            zxdg_output_v1_destroy(state->xdg_output);
        if (state->version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(state->output);
        else
            wl_output_destroy(state->output);
    }
    if (query.xdg_manager)
        zxdg_output_manager_v1_destroy(query.xdg_manager);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
    return monitors;
}
