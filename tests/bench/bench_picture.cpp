// A 4000 x 3000 round picture from its JPEG bytes to the interface, the way the client used to take it
// (decoded into a 32-bit BMP file on the transfer thread, that file read back into an image on the
// interface thread) against now (decoded and scaled to the screen on the transfer thread, handed over
// as an image). Each side's interface-thread part includes the first paint of a 640-pixel-wide picture
// slot, which the interface does in either case. Prints the interface thread's milliseconds of both
// (goal: at most 16).
#include "engine/OruGetHttpThread.h"

#include "tests/bench/TimeReporter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <random>

using namespace oru;

namespace {

const QSize Screen(1920, 1080);
const QSize Slot(640, 480);

// A photograph-like picture: smooth gradients with fine noise, so that the JPEG is of a usual size.
std::string PictureJpeg()
{
    QImage picture(4000, 3000, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int noise = static_cast<int>(random() % 24);
            row[x] = qRgb((x / 16 + noise) % 256, (y / 12 + noise) % 256, ((x + y) / 28 + noise) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

const std::string& Jpeg()
{
    static const std::string jpeg = PictureJpeg();
    return jpeg;
}

void PaintSlot(const QImage& picture)
{
    QImage slot(Slot, QImage::Format_RGB32);
    QPainter painter(&slot);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), picture.size().scaled(Slot, Qt::KeepAspectRatio)), picture);
    benchmark::DoNotOptimize(slot.constBits());
}

void TransferThreadBitmapFile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertPicture("round.jpg", Jpeg()).size());
}

void InterfaceThreadBitmapFile(benchmark::State& state)
{
    const std::string bitmap = ConvertPicture("round.jpg", Jpeg());
    for (auto _ : state) {
        QImage picture;
        picture.loadFromData(
            reinterpret_cast<const uchar*>(bitmap.data()), static_cast<int>(bitmap.size()), "BMP");
        PaintSlot(picture);
    }
}

void TransferThreadDecoded(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePicture("round.jpg", Jpeg(), Screen).width());
}

void InterfaceThreadDecoded(benchmark::State& state)
{
    const QImage decoded = DecodePicture("round.jpg", Jpeg(), Screen);
    for (auto _ : state) {
        const QImage picture = decoded;
        PaintSlot(picture);
    }
}

BENCHMARK(TransferThreadBitmapFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(InterfaceThreadBitmapFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(TransferThreadDecoded)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(InterfaceThreadDecoded)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    // The image plugins (JPEG) need an application object; no display is opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    LoadPictureDecoders();
    Jpeg();
    bench::TTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("picture: %zu bytes of JPEG, 4000 x 3000\n", Jpeg().size());
    for (const char* name : { "InterfaceThreadBitmapFile", "InterfaceThreadDecoded" })
        std::printf("%s: %.1f ms on the interface thread (goal <= 16)\n", name, reporter.Times[name]);
    for (const char* name : { "TransferThreadBitmapFile", "TransferThreadDecoded" })
        std::printf("%s: %.1f ms on the transfer thread\n", name, reporter.Times[name]);
    return 0;
}
