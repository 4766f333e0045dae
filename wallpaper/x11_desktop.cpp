// SPDX-License-Identifier: GPL-3.0-or-later
// Any other X11 desktop: the root window's background pixmap, each
// monitor's picture at its place, published as _XROOTPMAP_ID and
// ESETROOT_PMAP_ID so that terminals and compositors find it. The pixmap
// is made on a connection of its own whose resources the server keeps
// after it closes; the previous setter's is freed by ending its client, as
// setters do with each other's.
#include "wallpaper/program.h"

#include "common/program_names.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// A picture read whole, three bytes a pixel.
struct rgb_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// A picture and where its top-left corner goes on the root window.
struct placed_picture {
    const rgb_picture *picture;
    int x, y;
};

bool read_picture(const std::string &path, rgb_picture &picture, std::string &error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Grey pictures (the exporter's) come out with each value in all three
    // channels.
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        image.format = PNG_FORMAT_RGB;
        picture.width = int(image.width);
        picture.height = int(image.height);
        picture.pixels.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
            return true;
    }
    error = "cannot read the picture " + path + ": " + image.message;
    png_image_free(&image);
    return false;
}

// The X errors of the requests since the last reset: the server answers
// asynchronously, so errors are gathered here and looked at after XSync.
int x_error_code = 0;

int gather_x_error(Display *, XErrorEvent *event)
{
    if (!x_error_code)
        x_error_code = event->error_code;
    return 0;
}

struct x_connection {
    Display *display = nullptr;
    int (*previous_handler)(Display *, XErrorEvent *) = nullptr;
    ~x_connection()
    {
        if (display) {
            XCloseDisplay(display);
            XSetErrorHandler(previous_handler);
        }
    }
};

bool open_display(x_connection &connection, std::string &error)
{
    connection.display = XOpenDisplay(nullptr);
    if (!connection.display) {
        const char *name = XDisplayName(nullptr);
        error = std::string("cannot open the X display ") + (name && *name ? name : "(DISPLAY is not set)");
        return false;
    }
    connection.previous_handler = XSetErrorHandler(gather_x_error);
    x_error_code = 0;
    return true;
}

// The pixmap a property of the root window names; None where it names none.
Pixmap root_pixmap_property(Display *display, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Pixmap pixmap = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_PIXMAP, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1)
        pixmap = Pixmap(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pixmap;
}

// The pixmap the last setter published, freed with its client: only where
// both properties name it, which says that its setter made it to be freed
// so. An id no longer there is no error.
void free_previous_pixmap(Display *display, Atom root_id, Atom esetroot_id)
{
    Pixmap previous = root_pixmap_property(display, root_id);
    if (previous != None && previous == root_pixmap_property(display, esetroot_id)) {
        XKillClient(display, previous);
        XSync(display, False);
        x_error_code = 0;
    }
}

// A channel's mask as its shift and the largest value it holds.
void mask_shape(unsigned long mask, int &shift, unsigned long &largest)
{
    shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    largest = mask;
}

// The root window's size in a pixmap of its depth, black where no monitor
// is, each picture put at its place in bands of rows that fit one request.
bool build_pixmap(Display *display, const std::vector<placed_picture> &pictures, Pixmap &pixmap, std::string &error)
{
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    Visual *visual = DefaultVisual(display, screen);
    int depth = DefaultDepth(display, screen);
    int screen_width = DisplayWidth(display, screen), screen_height = DisplayHeight(display, screen);
    if (visual->c_class != TrueColor) {
        error = "the root window's visual is not TrueColor, for which the pictures cannot be written";
        return false;
    }
    int shifts[3];
    unsigned long largest[3];
    mask_shape(visual->red_mask, shifts[0], largest[0]);
    mask_shape(visual->green_mask, shifts[1], largest[1]);
    mask_shape(visual->blue_mask, shifts[2], largest[2]);

    pixmap = XCreatePixmap(display, root, unsigned(screen_width), unsigned(screen_height), unsigned(depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XFillRectangle(display, pixmap, gc, 0, 0, unsigned(screen_width), unsigned(screen_height));
    // A request's longest, less its header.
    long request_bytes = XMaxRequestSize(display) * 4 - 64;
    for (const placed_picture &placed : pictures) {
        const rgb_picture &picture = *placed.picture;
        // The part of the picture on the screen.
        int left = std::max(0, -placed.x), top = std::max(0, -placed.y);
        int right = std::min(picture.width, screen_width - placed.x);
        int bottom = std::min(picture.height, screen_height - placed.y);
        if (right <= left || bottom <= top)
            continue;
        int width = right - left;
        XImage *image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(width), 1, 32, 0);
        if (!image) {
            error = "cannot make an image of the root window's depth";
            XFreeGC(display, gc);
            return false;
        }
        int band = int(std::clamp(request_bytes / image->bytes_per_line, 1L, long(bottom - top)));
        std::vector<char> rows(std::size_t(image->bytes_per_line) * std::size_t(band));
        image->data = rows.data();
        for (int row = top; row < bottom; row += band) {
            int count = std::min(band, bottom - row);
            image->height = count;
            for (int r = 0; r < count; r++) {
                const unsigned char *source =
                    picture.pixels.data() + (std::size_t(row + r) * std::size_t(picture.width) + std::size_t(left)) * 3;
                for (int x = 0; x < width; x++, source += 3) {
                    unsigned long value = 0;
                    for (int c = 0; c < 3; c++)
                        value |= (source[c] * largest[c] + 127) / 255 << shifts[c];
                    XPutPixel(image, x, r, value);
                }
            }
            XPutImage(display, pixmap, gc, image, 0, 0, placed.x + left, placed.y + row, unsigned(width),
                      unsigned(count));
        }
        // The rows are the vector's, not Xlib's to free.
        image->data = nullptr;
        XDestroyImage(image);
    }
    XFreeGC(display, gc);
    XSync(display, False);
    if (x_error_code) {
        char text[256];
        XGetErrorText(display, x_error_code, text, sizeof text);
        error = std::string("the X server could not make the background: ") + text;
        return false;
    }
    return true;
}

// Publishes the pixmap, whole by now, in both properties, shows it as the
// root window's background, and keeps it after this connection closes.
// It is one step for every other client: the server is grabbed, so none
// sees the previous pixmap freed before the new one is named, nor one
// property naming it and the other not. None of these requests fails on a
// pixmap that was made.
void publish(Display *display, Pixmap pixmap)
{
    Window root = DefaultRootWindow(display);
    Atom root_id = XInternAtom(display, "_XROOTPMAP_ID", False);
    Atom esetroot_id = XInternAtom(display, "ESETROOT_PMAP_ID", False);
    XGrabServer(display);
    free_previous_pixmap(display, root_id, esetroot_id);
    unsigned long id = pixmap;
    for (Atom property : {root_id, esetroot_id})
        XChangeProperty(display, root, property, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&id), 1);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XUngrabServer(display);
    XSetCloseDownMode(display, RetainPermanent);
    XSync(display, False);
}

std::vector<std::string> plan(const wallpaper_set &set)
{
    std::vector<std::string> lines;
    for (const display_monitor &monitor : set.monitors)
        lines.push_back("the root window's background at " + std::to_string(monitor.x) + "," +
                        std::to_string(monitor.y) + ": " + file_for(set, monitor).path);
    lines.push_back("_XROOTPMAP_ID and ESETROOT_PMAP_ID name the new background; the previous one is freed");
    return lines;
}

// The previous setter's pixmap is freed when the new one is published, and
// with it the picture it held; so save keeps a copy of that picture in the
// state folder, and restore publishes the copy again in a pixmap of its
// own. Where no setter had published one, restore gives back the server's
// own background.
std::string copy_path()
{
    return user_folder("XDG_STATE_HOME", ".local/state") + "/stillframe/x11-previous-root.png";
}

// The pixmap's picture as three bytes a pixel; false where the server has
// no such pixmap of the root window's depth.
bool read_pixmap(Display *display, Pixmap pixmap, rgb_picture &picture)
{
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    x_error_code = 0;
    if (!XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth) || x_error_code ||
        int(depth) != DefaultDepth(display, DefaultScreen(display)))
        return false;
    XImage *image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    int shifts[3];
    unsigned long largest[3];
    mask_shape(visual->red_mask, shifts[0], largest[0]);
    mask_shape(visual->green_mask, shifts[1], largest[1]);
    mask_shape(visual->blue_mask, shifts[2], largest[2]);
    picture.width = int(width);
    picture.height = int(height);
    picture.pixels.resize(std::size_t(width) * height * 3);
    unsigned char *out = picture.pixels.data();
    for (int row = 0; row < picture.height; row++)
        for (int column = 0; column < picture.width; column++) {
            unsigned long value = XGetPixel(image, column, row);
            for (int c = 0; c < 3; c++) {
                unsigned long level = (value >> shifts[c]) & largest[c];
                *out++ = static_cast<unsigned char>(largest[c] ? level * 255 / largest[c] : 0);
            }
        }
    XDestroyImage(image);
    return true;
}

// The copy, written under a temporary name and renamed into place.
bool write_copy(const std::string &path, const rgb_picture &picture, std::string &error)
{
    // Each folder on the way, as the state folder may not be there yet.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    std::string temporary = path + ".part";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, picture.pixels.data(), 0, nullptr) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot keep a copy of the root window's background in " + path +
                (image.message[0] ? std::string(": ") + image.message : std::string(": ") + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool save(const wallpaper_set &, std::vector<std::string> &saved, std::string &error)
{
    x_connection connection;
    if (!open_display(connection, error))
        return false;
    Display *display = connection.display;
    Pixmap previous = root_pixmap_property(display, XInternAtom(display, "_XROOTPMAP_ID", False));
    rgb_picture picture;
    if (previous == None || !read_pixmap(display, previous, picture)) {
        saved.push_back("root background: the server's own");
        return true;
    }
    // Only the first run saves, so this is never this program's own.
    std::string path = copy_path();
    if (!write_copy(path, picture, error))
        return false;
    saved.push_back("root background: a copy in " + path);
    return true;
}

bool check(const wallpaper_set &, std::vector<std::string> &notes, std::string &error)
{
    x_connection connection;
    if (!open_display(connection, error))
        return false;
    if (DefaultVisual(connection.display, DefaultScreen(connection.display))->c_class != TrueColor) {
        error = "the root window's visual is not TrueColor, for which the pictures cannot be written";
        return false;
    }
    // What keeps it at every login: --follow run from ~/.xsession, which
    // --autostart gives the line for; it also draws each monitor anew at
    // its own pixels when the monitors change.
    std::string self = command_self_anywhere(program_name);
    notes.push_back("the X server keeps this background until it ends; for every login, " + self +
                    " --autostart prints the line that runs " + self + " --follow from ~/.xsession, which sets it "
                    "again and keeps each monitor at its own pixels as the monitors change");
    return true;
}

// Beside the two properties, the program names the pixmap it published in
// one of its own, with a fingerprint of the pixmap's pixels: the
// background is the program's while _XROOTPMAP_ID names that pixmap and
// its pixels are those still. The fingerprint tells the program's pixmap
// from another setter's that the server gave the same id, as it may once
// the program's client is gone and its ids are handed out again. Another
// setter publishes its own pixmap in _XROOTPMAP_ID and leaves this
// property alone.
constexpr char own_property[] = "_STILLFRAME_WALLPAPER_PMAP";

// Three rows of the pixmap, a quarter, a half and three quarters down, as
// the server gives them back; false where it has no such pixmap.
bool fingerprint(Display *display, Pixmap pixmap, std::uint64_t &hash)
{
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    x_error_code = 0;
    if (!XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth) || x_error_code)
        return false;
    hash = 14695981039346656037ull;
    for (unsigned row : {height / 4, height / 2, height * 3 / 4}) {
        XImage *image = XGetImage(display, pixmap, 0, int(row), width, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        for (unsigned column = 0; column < width; column++) {
            unsigned long value = XGetPixel(image, int(column), 0);
            for (int byte = 0; byte < 4; byte++)
                hash = (hash ^ ((value >> (8 * byte)) & 0xff)) * 1099511628211ull;
        }
        XDestroyImage(image);
    }
    XSync(display, False);
    return !x_error_code;
}

void mark_own(Display *display, Pixmap pixmap)
{
    std::uint64_t hash = 0;
    if (!fingerprint(display, pixmap, hash))
        return;
    // Format 32 is given as longs, each holding 32 bits.
    unsigned long values[3] = {pixmap, (unsigned long)(hash & 0xffffffffu), (unsigned long)(hash >> 32)};
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, own_property, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(values), 3);
    XSync(display, False);
}

// Nothing changes before the pixmap is whole: every picture read and
// checked, then the pixmap made and synced with no error. Publishing it is
// then the one change, in one step, and cannot fail halfway: there is
// nothing to put back.
apply_outcome apply(const wallpaper_set &set, std::string &error)
{
    // Every picture is read before the server is asked anything.
    std::vector<rgb_picture> pictures(set.files.size());
    for (std::size_t i = 0; i < set.files.size(); i++)
        if (!read_picture(set.files[i].path, pictures[i], error))
            return apply_outcome::unchanged;
    std::vector<placed_picture> placed;
    for (const display_monitor &monitor : set.monitors) {
        const wallpaper_file &file = file_for(set, monitor);
        std::size_t i = std::size_t(&file - set.files.data());
        if (pictures[i].width != monitor.width || pictures[i].height != monitor.height) {
            error = "the picture " + file.path + " is " + size_text(pictures[i].width, pictures[i].height)
                    + ", not the monitor's " + size_text(monitor.width, monitor.height);
            return apply_outcome::unchanged;
        }
        placed.push_back({&pictures[i], monitor.x, monitor.y});
    }
    x_connection connection;
    Pixmap pixmap = None;
    if (!open_display(connection, error) || !build_pixmap(connection.display, placed, pixmap, error))
        return apply_outcome::unchanged;
    publish(connection.display, pixmap);
    mark_own(connection.display, pixmap);
    return apply_outcome::set;
}

background_owner owner(const wallpaper_set &, std::string &error)
{
    x_connection connection;
    if (!open_display(connection, error))
        return background_owner::unknown;
    Display *display = connection.display;
    Pixmap shown = root_pixmap_property(display, XInternAtom(display, "_XROOTPMAP_ID", False));
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long own[3] = {None, 0, 0};
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, own_property, False), 0, 3,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 3)
        std::memcpy(own, data, sizeof own);
    if (data)
        XFree(data);
    std::uint64_t hash = 0;
    if (shown == None || shown != own[0] || !fingerprint(display, shown, hash))
        return background_owner::other;
    // Xlib hands format 32 back in longs, sign-extended.
    std::uint64_t marked = std::uint64_t(own[2] & 0xffffffffu) << 32 | (own[1] & 0xffffffffu);
    return hash == marked ? background_owner::program : background_owner::other;
}

// The copy of the picture before the first run published again, or the
// server's own background: the properties removed, and the pixmap they
// name freed where it is a setter's to free.
bool restore(const std::vector<std::string> &saved, std::string &error)
{
    // The copy is read from and removed at its own place only, never at a
    // path the saved file names.
    std::string copy;
    for (const std::string &line : saved) {
        if (line == "root background: a copy in " + copy_path()) {
            copy = copy_path();
        } else if (line != "root background: the server's own") {
            error = "the saved X11 settings hold a line this program does not write here: " + line;
            return false;
        }
    }
    rgb_picture picture;
    if (!copy.empty() && !read_picture(copy, picture, error))
        return false;
    x_connection connection;
    if (!open_display(connection, error))
        return false;
    Display *display = connection.display;
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, own_property, False));
    if (!copy.empty()) {
        Pixmap pixmap = None;
        if (!build_pixmap(display, {{&picture, 0, 0}}, pixmap, error))
            return false;
        publish(display, pixmap);
        std::remove(copy.c_str());
        return true;
    }
    Window root = DefaultRootWindow(display);
    Atom root_id = XInternAtom(display, "_XROOTPMAP_ID", False);
    Atom esetroot_id = XInternAtom(display, "ESETROOT_PMAP_ID", False);
    free_previous_pixmap(display, root_id, esetroot_id);
    XDeleteProperty(display, root, root_id);
    XDeleteProperty(display, root, esetroot_id);
    // None on the root window is the server's default background.
    XSetWindowBackgroundPixmap(display, root, None);
    XClearWindow(display, root);
    XSync(display, False);
    return true;
}

} // namespace

const desktop x11_desktop = {"x11", "X11", plan, check, save, apply, restore, owner};
