#include "vst3host/StringConversion.h"

#include <cstdint>

namespace quarn::vst3host
{

namespace
{
    void appendUtf8 (std::string& out, std::uint32_t codePoint)
    {
        if (codePoint < 0x80)
        {
            out += static_cast<char> (codePoint);
        }
        else if (codePoint < 0x800)
        {
            out += static_cast<char> (0xc0 | (codePoint >> 6));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += static_cast<char> (0xe0 | (codePoint >> 12));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (codePoint >> 18));
            out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
    }

    bool isHighSurrogate (std::uint32_t unit)  { return unit >= 0xd800 && unit < 0xdc00; }
    bool isLowSurrogate (std::uint32_t unit)   { return unit >= 0xdc00 && unit < 0xe000; }

    constexpr std::uint32_t replacementCharacter = 0xfffd;
}

std::string toUtf8 (const Steinberg::char16* utf16)
{
    std::string result;

    for (auto* p = utf16; *p != 0; ++p)
    {
        const auto unit = static_cast<std::uint32_t> (*p);

        if (isHighSurrogate (unit) && isLowSurrogate (static_cast<std::uint32_t> (p[1])))
        {
            const auto low = static_cast<std::uint32_t> (*++p);
            appendUtf8 (result, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
        }
        else
        {
            appendUtf8 (result, isHighSurrogate (unit) || isLowSurrogate (unit) ? replacementCharacter : unit);
        }
    }

    return result;
}

void toString128 (const std::string& utf8, Steinberg::Vst::String128 destination)
{
    constexpr size_t capacity = 128;
    size_t length = 0;

    const auto push = [&] (std::uint32_t unit)
    {
        destination[length++] = static_cast<Steinberg::char16> (unit);
    };

    for (size_t i = 0; i < utf8.size();)
    {
        const auto lead = static_cast<unsigned char> (utf8[i]);
        const size_t extraBytes = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        std::uint32_t codePoint = extraBytes == 0 ? lead : (lead & (0x3fu >> extraBytes));

        for (size_t k = 1; k <= extraBytes && i + k < utf8.size(); ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char> (utf8[i + k]) & 0x3fu);

        i += extraBytes + 1;

        if (codePoint >= 0x10000)
        {
            if (length + 2 >= capacity)
                break;

            push (0xd800 + ((codePoint - 0x10000) >> 10));
            push (0xdc00 + ((codePoint - 0x10000) & 0x3ff));
        }
        else
        {
            if (length + 1 >= capacity)
                break;

            push (codePoint);
        }
    }

    destination[length] = 0;
}

} // namespace quarn::vst3host
