// SPDX-License-Identifier: GPL-3.0-or-later
// The caption page through the PostScript library at a scale.
#include "support/library_page.h"

#include "caption/caption.h"

#include <libspectre/spectre.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Writes the embedded caption page to a temporary file, has libspectre render its first page at
// the given scale, and copies the bitmap into the returned struct. A failure sets error and leaves
// pixels empty. Once the file exists, every path runs on to the cleanup at the end, which frees
// the document and removes the file.
library_page rasterise_library_page(double scale)
{
    library_page page;
    char path[] = "/tmp/caption_page_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        page.error = "no file for the page";
        return page;
    }
    bool written = write(fd, CAPTION_PAGE, CAPTION_PAGE_LENGTH) == ssize_t(CAPTION_PAGE_LENGTH);
    close(fd);
    SpectreDocument *document = spectre_document_new();
    if (written)
        spectre_document_load(document, path);
    // After a short write nothing was loaded, so the test stops before asking for a status.
    SpectrePage *spectre_page = written && spectre_document_status(document) == SPECTRE_STATUS_SUCCESS
                                    ? spectre_document_get_page(document, 0)
                                    : nullptr;
    if (!spectre_page) {
        page.error = "the page could not be loaded";
    } else {
        SpectreRenderContext *context = spectre_render_context_new();
        spectre_render_context_set_scale(context, scale, scale);
        unsigned char *pixels = nullptr;
        spectre_page_render(spectre_page, context, &pixels, &page.row_length);
        if (spectre_page_status(spectre_page) != SPECTRE_STATUS_SUCCESS || !pixels) {
            page.error = spectre_status_to_string(spectre_page_status(spectre_page));
        } else {
            spectre_page_get_size(spectre_page, &page.width, &page.height);
            // The size comes back unscaled; a width of 101 at scale 1.5 gives 151.5, rounded to
            // 152.
            page.width = int(page.width * scale + 0.5);
            page.height = int(page.height * scale + 0.5);
            // Copies whole rows of row_length bytes, the stride red() steps by.
            page.pixels.assign(pixels, pixels + std::size_t(page.row_length) * page.height);
        }
        free(pixels);
        spectre_render_context_free(context);
        spectre_page_free(spectre_page);
    }
    spectre_document_free(document);
    unlink(path);
    return page;
}
