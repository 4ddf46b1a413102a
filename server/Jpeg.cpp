/*
 * Runs libjpeg over a picture in memory from header to last row and drops the pixels, so damage is
 * found before the size is returned. Errors and warnings jump back into DecodeJpeg, which frees
 * the decompressor and answers nullopt.
 */
#include "server/Jpeg.h"

#include <csetjmp>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace oru {

namespace {

// Base must stay first: libjpeg holds a pointer to it, which the handlers cast back to the whole
// struct.
struct TErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TErrorManager*>(info->err)->Jump, 1);
}

// Corrupt data is only a warning to libjpeg; an upload with it is refused.
void OnMessage(j_common_ptr info, int level)
{
    if (level < 0)
        std::longjmp(reinterpret_cast<TErrorManager*>(info->err)->Jump, 1);
}

} // namespace

std::optional<TJpegSize> DecodeJpeg(std::string_view bytes, int maxSide)
{
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF
        || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    jpeg_decompress_struct info {};
    TErrorManager errors {};
    info.err = jpeg_std_error(&errors.Base);
    // Set after jpeg_std_error, which fills in the defaults; the default error_exit would end the
    // process.
    errors.Base.error_exit = OnError;
    errors.Base.emit_message = OnMessage;
    // Nothing with a destructor lives between setjmp and a longjmp back to it.
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Checked before jpeg_start_decompress allocates by picture size. With maxSide 1000, 1000x1000
    // passes and 1001x10 is refused.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > static_cast<unsigned>(maxSide)
        || info.image_height > static_cast<unsigned>(maxSide)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_start_decompress(&info);
    const TJpegSize size { static_cast<int>(info.output_width), static_cast<int>(info.output_height) };
    // Pool memory, freed by jpeg_destroy_decompress even after a jump.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
        info.output_width * static_cast<unsigned>(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    // Reads on to the end marker, so a file lacking it is refused through OnMessage.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return size;
}

} // namespace oru
