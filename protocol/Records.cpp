/*
 * Turns the field lists of the records into bytes, back into values, and into readable text. A
 * record's Fields passes its members in order to one of three visitors: the writer appends to a
 * wire writer, the reader takes from a wire reader, the printer writes to a stream. The writer
 * ignores the labels. A failed read is remembered in the wire reader, which ReadRecord asks once
 * at the end.
 */
#include "protocol/Records.h"

#include <algorithm>
#include <iomanip>

namespace oru {

float WritingRate(int64_t typingMs, size_t textLength)
{
    if (textLength == 0)
        return 0;
    return static_cast<float>(static_cast<double>(typingMs) / static_cast<double>(textLength));
}

void TFieldWriter::Num(const char*, uint8_t v)
{
    FW.U8(v);
}

void TFieldWriter::Num(const char*, int32_t v)
{
    FW.I32(v);
}

void TFieldWriter::Num(const char*, float v)
{
    FW.F32(v);
}

void TFieldWriter::Num(const char*, double v)
{
    FW.F64(v);
}

void TFieldWriter::Short(const char*, const std::string& text, size_t n)
{
    FW.ShortText(text, n);
}

void TFieldWriter::Trailing(const char*, const std::string& text)
{
    FW.TrailingShortText(text);
}

void TFieldWriter::Pad(size_t n)
{
    FW.Zero(n);
}

void TFieldWriter::Bytes(const uint8_t* bytes, size_t count)
{
    FW.Bytes(bytes, count);
}

// The closing zero is written whichever text end is asked for, so a chat with a 5-character text
// takes 21 + 21 + 4 + 5 + 1 = 52 bytes.
void TFieldWriter::Long(const char*, const std::string& text, size_t max, TTextEnd)
{
    const size_t n = std::min(text.size(), max);
    FW.I32(static_cast<int32_t>(n));
    FW.Bytes(text.data(), n);
    FW.U8(0);
}

void TFieldReader::Long(const char*, std::string& text, size_t, TTextEnd end)
{
    text = FR.Text(FR.I32());
    // Skipping makes a missing last byte fail the read; its value is not checked.
    if (end == TTextEnd::Required)
        FR.Skip(1);
}

size_t TFieldReader::Count(size_t minSize)
{
    const int32_t n = FR.I32();
    // Dividing avoids the overflow that multiplying the count could cause. With 100 bytes left and
    // a minimum of 49, a count of 2 passes and 3 fails. minSize must not be 0.
    if (!FR.Ok() || n < 0 || static_cast<size_t>(n) > FR.Remaining() / minSize) {
        FR.Fail();
        return 0;
    }
    return static_cast<size_t>(n);
}

std::ostream& TFieldPrinter::Label(const char* label)
{
    if (!FFirst)
        FOs << ", ";
    FFirst = false;
    return FOs << label << " ";
}

void TFieldPrinter::Text(const char* label, const std::string& text)
{
    Label(label);
    if (text.size() > 40)
        FOs << std::quoted(text.substr(0, 40)) << "...(" << text.size() << " bytes)";
    else
        FOs << std::quoted(text);
}

void TFieldPrinter::Hex(const char* label, const uint8_t* bytes, size_t count)
{
    Label(label);
    // Hex and the fill character stick to the stream, so both are restored for later output; the
    // width applies to one value only.
    const auto flags = FOs.flags();
    const auto fill = FOs.fill();
    FOs << std::hex << std::setfill('0');
    for (size_t i = 0; i < count; ++i)
        FOs << std::setw(2) << int(bytes[i]);
    FOs.flags(flags);
    FOs.fill(fill);
}

} // namespace oru
