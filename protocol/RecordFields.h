#pragma once

#include "protocol/Wire.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

// The three ways a record's field list is applied: written to a payload, read from one, printed.
//
// A record lists its fields once, in wire order, in a static member template
//     template <class S, class V> static void Fields(S& self, V& v)
// that calls one of the field kinds below for each field; S is the record or the const record, V one
// of the visitors here. The kinds are:
//     Num(label, m)          uint8_t, int32_t, float, double, or an array of int32_t
//     Short(label, m, n)     a short text of n (n + 1 bytes)
//     Secret(label, m, n)    a short text of n that is printed only as "set" or "empty"
//     Trailing(label, m)     a short text of up to 255 that ends the payload
//     Long(label, m, max, end)  a long text (length, bytes, one zero), cut to max bytes on write
//     Pad(n)                 n bytes written as zeros and skipped on read
//     Raw(label, m)          an array of bytes kept as they travel
//     Record(label, m)       a record inside the record
//     List(label, m, min)    a count and that many elements of at least min bytes each
//     Runs(label, m, a, b, min)  a count, then member a of every element, then member b of every one

namespace oru {

// Whether a reader requires the zero that ends a long text: where another element follows, it does.
enum class TTextEnd : uint8_t { Optional, Required };

class TFieldWriter {
public:
    explicit TFieldWriter(TWireWriter& w)
        : FW(w)
    {
    }

    // Out of line: inlined into every record, the vector growth trips a false overflow warning.
    void Num(const char*, uint8_t v);
    void Num(const char*, int32_t v);
    void Num(const char*, float v);
    void Num(const char*, double v);
    template <size_t N> void Num(const char* label, const std::array<int32_t, N>& values)
    {
        for (int32_t v : values)
            Num(label, v);
    }
    void Short(const char*, const std::string& text, size_t n);
    void Secret(const char* label, const std::string& text, size_t n) { Short(label, text, n); }
    void Trailing(const char*, const std::string& text);
    void Long(const char*, const std::string& text, size_t max, TTextEnd end);
    void Pad(size_t n);
    template <size_t N> void Raw(const char*, const std::array<uint8_t, N>& bytes) { Bytes(bytes.data(), N); }
    template <class T> void Record(const char*, const T& record) { T::Fields(record, *this); }
    template <class T> void List(const char* label, const std::vector<T>& items, size_t)
    {
        Num(label, static_cast<int32_t>(items.size()));
        for (const T& item : items)
            T::Fields(item, *this);
    }
    template <class T, class A, class B>
    void Runs(const char* label, const std::vector<T>& items, A T::*first, B T::*second, size_t)
    {
        Num(label, static_cast<int32_t>(items.size()));
        for (const T& item : items)
            A::Fields(item.*first, *this);
        for (const T& item : items)
            B::Fields(item.*second, *this);
    }

private:
    void Bytes(const uint8_t* bytes, size_t count);

    TWireWriter& FW;
};

class TFieldReader {
public:
    explicit TFieldReader(TWireReader& r)
        : FR(r)
    {
    }

    void Num(const char*, uint8_t& v) { v = FR.U8(); }
    void Num(const char*, int32_t& v) { v = FR.I32(); }
    void Num(const char*, float& v) { v = FR.F32(); }
    void Num(const char*, double& v) { v = FR.F64(); }
    template <size_t N> void Num(const char*, std::array<int32_t, N>& values)
    {
        for (int32_t& v : values)
            v = FR.I32();
    }
    void Short(const char*, std::string& text, size_t n) { text = FR.ShortText(n); }
    void Secret(const char*, std::string& text, size_t n) { text = FR.ShortText(n); }
    void Trailing(const char*, std::string& text) { text = FR.TrailingShortText(); }
    void Long(const char*, std::string& text, size_t max, TTextEnd end);
    void Pad(size_t n) { FR.Skip(n); }
    template <size_t N> void Raw(const char*, std::array<uint8_t, N>& bytes) { FR.Bytes(bytes.data(), N); }
    template <class T> void Record(const char*, T& record) { T::Fields(record, *this); }
    template <class T> void List(const char*, std::vector<T>& items, size_t minSize)
    {
        items.assign(Count(minSize), {});
        for (T& item : items) {
            T::Fields(item, *this);
            if (!FR.Ok())
                return;
        }
    }
    template <class T, class A, class B>
    void Runs(const char*, std::vector<T>& items, A T::*first, B T::*second, size_t minSize)
    {
        items.assign(Count(minSize), {});
        for (T& item : items)
            A::Fields(item.*first, *this);
        for (T& item : items)
            B::Fields(item.*second, *this);
    }

private:
    // A list count, checked against what the rest of the payload can back at minSize bytes an element,
    // so that a lying count never reserves memory.
    size_t Count(size_t minSize);

    TWireReader& FR;
};

class TFieldPrinter {
public:
    explicit TFieldPrinter(std::ostream& os)
        : FOs(os)
    {
    }

    void Num(const char* label, uint8_t v) { Label(label) << int(v); }
    template <class N>
    requires std::is_arithmetic_v<N>
    void Num(const char* label, N v) { Label(label) << v; }
    template <size_t M> void Num(const char* label, const std::array<int32_t, M>& values)
    {
        Label(label);
        for (size_t i = 0; i < M; ++i)
            FOs << (i ? " " : "") << values[i];
    }
    void Short(const char* label, const std::string& text, size_t) { Text(label, text); }
    void Secret(const char* label, const std::string& text, size_t)
    {
        Label(label) << (text.empty() ? "empty" : "set");
    }
    void Trailing(const char* label, const std::string& text) { Text(label, text); }
    void Long(const char* label, const std::string& text, size_t, TTextEnd) { Text(label, text); }
    void Pad(size_t) { }
    template <size_t N> void Raw(const char* label, const std::array<uint8_t, N>& bytes)
    {
        Hex(label, bytes.data(), N);
    }
    template <class T> void Record(const char* label, const T& record) { Label(label) << record; }
    template <class T> void List(const char* label, const std::vector<T>& items, size_t)
    {
        Label(label) << items.size() << " [";
        for (size_t i = 0; i < items.size(); ++i)
            FOs << (i ? ", " : "") << items[i];
        FOs << "]";
    }
    template <class T, class A, class B>
    void Runs(const char* label, const std::vector<T>& items, A T::*, B T::*, size_t minSize)
    {
        List(label, items, minSize);
    }

private:
    std::ostream& Label(const char* label);
    // Quoted; a text of more than 40 bytes shows its start and its length.
    void Text(const char* label, const std::string& text);
    void Hex(const char* label, const uint8_t* bytes, size_t count);

    std::ostream& FOs;
    bool FFirst = true;
};

// A type with a field list.
template <class T>
concept FieldRecord = requires(const T& record, TFieldPrinter& printer)
{
    T::Fields(record, printer);
};

// "{label value, label value}" in the order of the field list.
template <FieldRecord T> std::ostream& operator<<(std::ostream& os, const T& record)
{
    os << "{";
    TFieldPrinter printer(os);
    T::Fields(record, printer);
    return os << "}";
}

} // namespace oru
