#pragma once

#include <filesystem>

namespace quarn::vst3host
{

/** The platform layer: where a bundle keeps its binary, how the binary is
    loaded, and which module entry and exit functions it exports.

    Each platform implements this in its own SharedLibrary_<platform>.cpp.
*/
class SharedLibrary
{
public:
    /** Loads the binary and calls its module entry function.
        Throws HostError if either fails.
    */
    explicit SharedLibrary (const std::filesystem::path& binaryPath);

    /** Calls the module exit function and unloads the binary. */
    ~SharedLibrary();

    SharedLibrary (const SharedLibrary&) = delete;
    SharedLibrary& operator= (const SharedLibrary&) = delete;

    /** Returns the exported function, or nullptr if there is none. */
    void* findFunction (const char* name) const;

    /** Resolves a `.vst3` bundle folder to the binary inside it for this
        platform; any other path is returned as it is.
    */
    static std::filesystem::path findBinaryInBundle (const std::filesystem::path& bundleOrBinary);

private:
    void* handle = nullptr;
};

} // namespace quarn::vst3host
