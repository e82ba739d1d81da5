#pragma once

#include <pluginterfaces/vst/vsttypes.h>

#include <string>

namespace quarn::vst3host
{

/** Converts a null-terminated UTF-16 string, such as a String128, to UTF-8. */
std::string toUtf8 (const Steinberg::char16* utf16);

/** Writes text (UTF-8) into a String128 as UTF-16, truncating if needed. */
void toString128 (const std::string& utf8, Steinberg::Vst::String128 destination);

} // namespace quarn::vst3host
