#pragma once

#include <stdexcept>

namespace quarn::vst3host
{

/** Thrown when a plug-in cannot be loaded or does not behave as a host needs. */
class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace quarn::vst3host
