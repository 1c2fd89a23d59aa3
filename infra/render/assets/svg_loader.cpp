/*
 * Turns SVG documents into pixels through librsvg and cairo. Each rasterising entry point parses
 * its document into a handle that already has a usable drawing size, draws it into a fresh ARGB32
 * surface, then converts or copies the rows into the caller's format before releasing surface and
 * handle. The variants differ in source (path or memory), placement (top-left or centred) and
 * pixel layout (straight RGBA, premultiplied RGBA or cairo's own words). The texture loader builds
 * on the straight RGBA variant.
 */
#include "infra/render/assets/svg_loader.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace infra::render_internal {
namespace {

// Turns physical units into pixels by the CSS convention, so a drawing 1in wide measures 96
// pixels.
constexpr double kDotsPerInch = 96.0;

// The drawing's own size in pixels: its width and height, else its view box.
bool DrawingSize(RsvgHandle* handle, double& width, double& height) {
    // A size in percentages has no pixel value of its own, so such a drawing falls through to its
    // view box.
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0.0 && height > 0.0) return true;
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &box);
    // Written as a negated comparison so that a NaN extent is rejected too.
    if (!hasViewBox || !(box.width > 0.0 && box.height > 0.0)) return false;
    width = box.width;
    height = box.height;
    return true;
}

// The parsed document with its drawing size, or null (nothing to free).
RsvgHandle* SizedSvg(RsvgHandle* handle, GError* error, double& width, double& height) {
    // A failed parse leaves only the error to free; doing it here spares every caller that step.
    if (handle == nullptr) {
        if (error != nullptr) g_error_free(error);
        return nullptr;
    }
    // Has to come before the size is measured, because physical units are converted with this
    // resolution.
    rsvg_handle_set_dpi(handle, kDotsPerInch);
    // Callers divide by both extents to get their scale, so a size that is missing or not finite
    // ends here, with the handle already released.
    if (!DrawingSize(handle, width, height) || !std::isfinite(width) || !std::isfinite(height)) {
        g_object_unref(handle);
        return nullptr;
    }
    return handle;
}

// The caller owns the returned handle and must unref it on every path.
RsvgHandle* OpenSvg(const char* path, double& width, double& height) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path, &error);
    return SizedSvg(handle, error, width, height);
}

// Renders the drawing of that size scaled by scale from (dx, dy) into the surface.
bool DrawSvg(RsvgHandle* handle, cairo_surface_t* surface, double scale, double dx, double dy, double width,
             double height) {
    GError* error = nullptr;
    cairo_t* cr = cairo_create(surface);
    // Translating before scaling keeps dx and dy in surface pixels; the other way round they would
    // be multiplied by scale.
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, scale, scale);
    // The viewport equals the drawing's own size, so librsvg adds no scaling and the cairo matrix
    // alone decides the fit.
    const RsvgRectangle viewport{0.0, 0.0, width, height};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != FALSE;
    if (error != nullptr) g_error_free(error);
    cairo_destroy(cr);
    // Completes pending drawing before callers read the surface memory directly.
    cairo_surface_flush(surface);
    return drawn;
}

}  // namespace

Image RasterizeSvg(const char* path, int width, int height) {
    Image out{};
    if (path == nullptr || width <= 0 || height <= 0) return out;
    double drawingWidth = 0.0, drawingHeight = 0.0;
    RsvgHandle* handle = OpenSvg(path, drawingWidth, drawingHeight);
    if (handle == nullptr) return out;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Zeroed memory matters: fully transparent pixels are skipped below and must already read as
    // 0, 0, 0, 0.
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (pixels == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::free(pixels);
        cairo_surface_destroy(surface);
        g_object_unref(handle);
        return out;
    }
    // The smaller ratio fits both sides: a 100 x 50 drawing in 192 x 192 gets min(1.92, 3.84) =
    // 1.92, covers 192 x 96 from the top-left corner and leaves the rest transparent.
    const double scale = std::min(width / drawingWidth, height / drawingHeight);
    const bool drawn = DrawSvg(handle, surface, scale, 0.0, 0.0, drawingWidth, drawingHeight);
    if (drawn) {
        // Cairo keeps premultiplied native-endian ARGB; the image wants straight RGBA bytes.
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Cairo chooses the row length in bytes and may pad it, so rows are reached by stride, not
        // by width x 4.
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                const uint32_t argb = row[x];
                const unsigned a = argb >> 24;
                unsigned char* px = pixels + (static_cast<size_t>(y) * width + x) * 4;
                // Also keeps the divisions below away from a zero alpha.
                if (a == 0) continue;
                // Divides the alpha back out, with a / 2 added to round to nearest: a stored 64 at
                // alpha 128 gives (16320 + 64) / 128 = 128. The cap holds a channel that slightly
                // exceeds its alpha.
                px[0] = static_cast<unsigned char>(std::min(255u, (((argb >> 16) & 0xFF) * 255 + a / 2) / a));
                px[1] = static_cast<unsigned char>(std::min(255u, (((argb >> 8) & 0xFF) * 255 + a / 2) / a));
                px[2] = static_cast<unsigned char>(std::min(255u, ((argb & 0xFF) * 255 + a / 2) / a));
                px[3] = static_cast<unsigned char>(a);
            }
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    if (!drawn) {
        std::free(pixels);
        return out;
    }
    // The buffer now belongs to the image, and the caller releases it with UnloadImage.
    out.data = pixels;
    out.width = width;
    out.height = height;
    out.mipmaps = 1;
    out.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    return out;
}

// The caller provides size x size x 4 bytes. They are written only after a successful draw, so a
// failure keeps the old contents.
bool RasterizeSvgIcon(const char* path, int size, unsigned char* out) {
    if (path == nullptr || out == nullptr || size <= 0) return false;
    double width = 0.0, height = 0.0;
    RsvgHandle* handle = OpenSvg(path, width, height);
    if (handle == nullptr) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        g_object_unref(handle);
        return false;
    }
    // The longer side fills the square: 100 x 50 at size 64 scales by 0.64 to 64 x 32 and is
    // shifted down by (64 - 32) / 2 = 16.
    const double scale = size / std::max(width, height);
    const bool drawn =
        DrawSvg(handle, surface, scale, (size - width * scale) / 2.0, (size - height * scale) / 2.0, width, height);
    if (drawn) {
        // Cairo's native-endian ARGB is premultiplied already: only the byte order changes.
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < size; ++x) {
                const uint32_t argb = row[x];
                unsigned char* px = out + (static_cast<size_t>(y) * size + x) * 4;
                px[0] = static_cast<unsigned char>((argb >> 16) & 0xFF);
                px[1] = static_cast<unsigned char>((argb >> 8) & 0xFF);
                px[2] = static_cast<unsigned char>(argb & 0xFF);
                px[3] = static_cast<unsigned char>(argb >> 24);
            }
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return drawn;
}

// The drawing's size is stored before the extent is checked, so width and height can change even
// when the result is false; argb changes only on success.
bool RenderSvgDocumentSquare(const unsigned char* data, size_t length, int size, double maxExtent,
                             std::vector<uint32_t>& argb, double& width, double& height) {
    if (data == nullptr || length == 0 || size <= 0) return false;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(data, length, &error);
    handle = SizedSvg(handle, error, width, height);
    if (handle == nullptr) return false;
    // Refuses oversized drawings before a surface is created or anything is rendered.
    if (width > maxExtent || height > maxExtent) {
        g_object_unref(handle);
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        g_object_unref(handle);
        return false;
    }
    const double scale = std::min(size / height, size / width);
    const bool drawn =
        DrawSvg(handle, surface, scale, (size - width * scale) / 2.0, (size - height * scale) / 2.0, width, height);
    if (drawn) {
        argb.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < size; ++y) {
            // Copies row by row because the vector is tightly packed while the surface rows may
            // carry padding.
            std::memcpy(&argb[static_cast<size_t>(y) * size], pixels + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(size) * sizeof(uint32_t));
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return drawn;
}

// Needs a live graphics context for the upload. The CPU copy is dropped straight afterwards, so
// only the texture is left for the caller to unload.
Texture2D LoadSvgAsTexture(const char* path, int width, int height) {
    Image image = RasterizeSvg(path, width, height);
    if (image.data == nullptr) return Texture2D{};
    Texture2D texture = LoadTextureFromImage(image);
    UnloadImage(image);
    if (texture.id != 0) SetTextureFilter(texture, TEXTURE_FILTER_BILINEAR);
    return texture;
}

}  // namespace infra::render_internal
