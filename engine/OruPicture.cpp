#include "engine/OruGetHttpThread.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace oru {

namespace {

// A picture larger than this box is decoded scaled down to fit it, keeping its proportions: neither the
// round picture's panel nor a photo shows more, even on a large screen.
constexpr int MaxPictureSide = 2048;
// What the decoder may allocate: a JPEG decodes straight at the scaled size; the other formats decode
// whole first (128 MiB is a 5792 x 5792 bitmap), so a small file that claims a huge picture is refused.
constexpr int MaxPictureAllocationMiB = 128;

std::string UpperExtension(std::string_view url)
{
    const size_t dot = url.find_last_of('.');
    if (dot == std::string_view::npos || url.find('/', dot) != std::string_view::npos) {
        return {};
    }
    std::string ext(url.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return ext;
}

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A 32-bit bottom-up BMP (BITMAPFILEHEADER + BITMAPINFOHEADER, BI_RGB) of an RGB32 image.
std::string WriteBmp32(const QImage& image)
{
    const uint32_t width = static_cast<uint32_t>(image.width());
    const uint32_t height = static_cast<uint32_t>(image.height());
    const uint32_t pixelBytes = width * height * 4;
    std::string out;
    out.reserve(54 + pixelBytes);
    out += "BM";
    PutLe(out, 54 + pixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, width, 4);
    PutLe(out, height, 4);
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    PutLe(out, 0, 4); // BI_RGB
    PutLe(out, pixelBytes, 4);
    PutLe(out, 2835, 4); // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // RGB32 holds each pixel as 0xffRRGGBB, which is B, G, R, 255 in memory on a little-endian machine.
    for (int y = image.height() - 1; y >= 0; --y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (uint32_t x = 0; x < width; ++x) {
            PutLe(out, row[x], 4);
        }
    }
    return out;
}

} // namespace

void LoadPictureDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* format : { "BMP", "PNG", "GIF", "JPEG" }) {
            QBuffer empty;
            empty.open(QIODevice::ReadOnly);
            QImageReader(&empty, format).canRead();
        }
    });
}

QImage DecodePicture(std::string_view url, std::string_view bytes, QSize fit)
{
    const std::string ext = UpperExtension(url);
    const char* format = nullptr;
    if (ext == ".BMP") {
        format = "BMP";
    } else if (ext == ".PNG") {
        format = "PNG";
    } else if (ext == ".GIF") {
        format = "GIF";
    } else if (ext == ".JPG" || ext == ".JPEG") {
        format = "JPEG";
    } else {
        return {};
    }
    QSize box(MaxPictureSide, MaxPictureSide);
    if (fit.isValid() && !fit.isEmpty())
        box = box.boundedTo(fit);
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(MaxPictureAllocationMiB);
    QSize target;
    if (const QSize size = reader.size();
        size.isValid() && (size.width() > box.width() || size.height() > box.height())) {
        target = size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        return {};
    }
    // A decoder that ignores the scaled size (or scales coarsely) is brought to it here, on the calling
    // thread, so that the interface only paints the result.
    if (target.isValid() && decoded.size() != target)
        decoded = decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage bitmap(decoded.size(), QImage::Format_RGB32);
    if (bitmap.isNull()) {
        return {};
    }
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, decoded);
    }
    return bitmap;
}

std::string ConvertPicture(std::string_view url, std::string_view bytes)
{
    const QImage bitmap = DecodePicture(url, bytes, QSize());
    return bitmap.isNull() ? std::string() : WriteBmp32(bitmap);
}

} // namespace oru
