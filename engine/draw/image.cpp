/*
 * Turns PNG, JPEG and WebP bytes into RGBA pixels, and pixels back into PNG bytes. read_image
 * loads a file under the size cap and hands it to decode_image, which picks a decoder by the first
 * bytes. Each decoder learns the picture's size from its header and passes it through too_large
 * before the pixels are allocated. Failures travel as Result values with a why word and a detail;
 * those of libjpeg arrive by longjmp and are turned into one in decode_jpeg.
 */
#include "engine/draw/image.h"

#include "engine/io/atomic_file.h"
#include "engine/io/file.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

namespace engine {

namespace {

std::uint8_t to_8bit(double channel)
{
    // The clamp keeps channels such as 1.2 from wrapping in the cast, and rounding, not
    // truncation, gives back the byte that rgb8 divided by 255.
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
}

bool too_large(std::uint64_t width, std::uint64_t height)
{
    // The sides are tested first and || stops there, so the product is at most 2^14 * 2^14 = 2^28
    // and cannot overflow. 16384 x 4096 is exactly 2^26 pixels and passes; one more row does not.
    return width > static_cast<std::uint64_t>(Image::MAX_SIDE) || height > static_cast<std::uint64_t>(Image::MAX_SIDE)
        || width * height > Image::MAX_PIXELS;
}

Result<Image> too_large_failure(std::uint64_t width, std::uint64_t height)
{
    return Result<Image>::failure(
        "too_large", "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
}

bool is_png(std::span<std::uint8_t const> bytes)
{
    static constexpr std::uint8_t SIGNATURE[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    return bytes.size() >= sizeof SIGNATURE && std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), bytes.begin());
}

bool is_jpeg(std::span<std::uint8_t const> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

bool is_webp(std::span<std::uint8_t const> bytes)
{
    // Bytes 4 to 7 hold the RIFF chunk's length and are not compared. The size test must come
    // first, as the comparisons read up to byte 11.
    return bytes.size() >= 12 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF")
        && std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP");
}

Result<Image> decode_webp(std::span<std::uint8_t const> bytes)
{
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height))
        return Result<Image>::failure("bad_image", "WebP: not a picture libwebp reads");
    // Signs are tested before the casts, since a negative side would turn into a huge unsigned
    // number.
    if (width <= 0 || height <= 0 || too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return too_large_failure(
            static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)));
    Image image(width, height);
    auto out = image.bytes();
    // Image rows have no padding, so libwebp can write straight into them with a stride of width *
    // 4.
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.data(), out.size(), width * 4))
        return Result<Image>::failure("bad_image", "WebP: the picture's data is damaged");
    return image;
}

Result<Image> decode_png(std::span<std::uint8_t const> bytes)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        std::string why = png.message;
        png_image_free(&png);
        return Result<Image>::failure("bad_image", "PNG: " + why);
    }
    if (too_large(png.width, png.height)) {
        // Only the decoder's private state is released here; width and height stay readable for
        // the message.
        png_image_free(&png);
        return too_large_failure(png.width, png.height);
    }
    // Must be set between the two read calls: the first fills in the file's own format, the second
    // converts to the one found here, so palette, grey and 16-bit files all come out as 8-bit
    // RGBA.
    png.format = PNG_FORMAT_RGBA;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    // A row stride of 0 means tightly packed rows, as Image keeps them. This call also cleans up
    // the decoder's state, so the way out on success needs no png_image_free.
    if (!png_image_finish_read(&png, nullptr, image.bytes().data(), 0, nullptr)) {
        std::string why = png.message;
        png_image_free(&png);
        return Result<Image>::failure("bad_image", "PNG: " + why);
    }
    return image;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the decoder.
struct JpegErrors {
    // Must stay the first member: info.err points at it, and jpeg_fatal casts that pointer back to
    // the whole JpegErrors.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fatal(j_common_ptr info)
{
    // The text is formatted into the struct before the jump, because it outlives this call and
    // decode_jpeg_into reads it afterwards.
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (a cut file, say) are kept quiet: the picture decodes as far as it goes.
void jpeg_quiet(j_common_ptr) { }

// No object with a destructor lives between setjmp and the jumps back to it: `image` is the caller's.
bool decode_jpeg_into(std::span<std::uint8_t const> bytes, Image& image, std::string& why)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    // The handlers go in before jpeg_create_decompress, which can itself fail through error_exit.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpeg_fatal;
    errors.base.output_message = jpeg_quiet;
    // setjmp returns 0 when first reached and 1 when jpeg_fatal jumps back. As info began zeroed,
    // the destroy call finds nothing to free if creation had failed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        why = errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (too_large(info.image_width, info.image_height)) {
        // The size leaves as text in `why`, which decode_jpeg parses back into numbers for the
        // "too_large" result.
        std::snprintf(errors.message, sizeof errors.message, "too_large %u %u", info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        why = errors.message;
        return false;
    }
    // A libjpeg-turbo colour space with four bytes a pixel and alpha at 255. It goes after
    // jpeg_read_header, which sets a default, and before jpeg_start_decompress, which acts on it.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // No scaling is asked for, so these sides equal the ones checked above.
    image = Image(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::size_t const stride = static_cast<std::size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines moves output_scanline on, so the row's address is worked out afresh
        // each round and the loop needs no counter.
        JSAMPROW row = image.bytes().data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

Result<Image> decode_jpeg(std::span<std::uint8_t const> bytes)
{
    Image image;
    std::string why;
    if (decode_jpeg_into(bytes, image, why))
        return image;
    unsigned width = 0;
    unsigned height = 0;
    // Both numbers must follow the marker for a count of 2; a message of any other form goes on to
    // "bad_image".
    if (std::sscanf(why.c_str(), "too_large %u %u", &width, &height) == 2)
        return too_large_failure(width, height);
    return Result<Image>::failure("bad_image", "JPEG: " + why);
}

}

// Members are initialised in the order the class declares them, so the buffer's size is computed
// from sides already held at 0 or more. The cast makes the product a size_t one.
Image::Image(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_rgba(static_cast<std::size_t>(m_width) * m_height * 4, 0)
{
}

Color Image::pixel(int x, int y) const
{
    std::uint8_t const* p = at(x, y);
    return Color::rgb8(p[0], p[1], p[2], p[3]);
}

void Image::set_pixel(int x, int y, Color const& color)
{
    std::uint8_t* p = at(x, y);
    p[0] = to_8bit(color.r);
    p[1] = to_8bit(color.g);
    p[2] = to_8bit(color.b);
    p[3] = to_8bit(color.a);
}

void Image::fill(Color const& color)
{
    std::uint8_t const channels[4] = { to_8bit(color.r), to_8bit(color.g), to_8bit(color.b), to_8bit(color.a) };
    for (std::size_t i = 0; i < m_rgba.size(); i += 4)
        std::memcpy(&m_rgba[i], channels, 4);
}

Result<Image> decode_image(std::span<std::uint8_t const> bytes)
{
    if (is_png(bytes))
        return decode_png(bytes);
    if (is_jpeg(bytes))
        return decode_jpeg(bytes);
    if (is_webp(bytes))
        return decode_webp(bytes);
    return Result<Image>::failure("unknown_format", "neither a PNG, a JPEG nor a WebP picture");
}

Result<Image> read_image(std::filesystem::path const& path)
{
    auto bytes = read_bytes(path, Image::MAX_FILE_BYTES);
    if (!bytes.ok())
        return Result<Image>::failure(bytes.why(), bytes.detail());
    auto image = decode_image(bytes.value());
    // The decoder sees only bytes, so the path is added to its detail here.
    if (!image.ok())
        return Result<Image>::failure(image.why(), path.string() + ": " + image.detail());
    return image;
}

Result<Bytes> encode_png(Image const& image)
{
    if (image.is_empty())
        return Result<Bytes>::failure("empty", "a picture without pixels");
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This macro runs the whole encoder without storing its output, just to learn the size, so a
    // picture is compressed twice.
    if (!png_image_write_get_memory_size(png, size, 0, image.bytes().data(), 0, nullptr))
        return Result<Bytes>::failure("encode_failed", png.message);
    Bytes out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.bytes().data(), 0, nullptr))
        return Result<Bytes>::failure("encode_failed", png.message);
    // The write sets size to the bytes it really wrote.
    out.resize(size);
    return out;
}

Result<void> write_png(Image const& image, std::filesystem::path const& path)
{
    // Encoding ends before the target is touched, so a failure here leaves an existing file as it
    // was.
    auto bytes = encode_png(image);
    if (!bytes.ok())
        return Result<void>::failure(bytes.why(), bytes.detail());
    return write_atomic(path, bytes.value());
}

}
