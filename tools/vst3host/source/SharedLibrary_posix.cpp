#include "vst3host/SharedLibrary.h"

#include "vst3host/HostError.h"

#include <dlfcn.h>

namespace quarn::vst3host
{

namespace
{
   #if defined (__x86_64__)
    constexpr auto bundleArchitecture = "x86_64-linux";
   #elif defined (__aarch64__)
    constexpr auto bundleArchitecture = "aarch64-linux";
   #else
    #error "Unknown VST3 bundle architecture for this platform"
   #endif

    using ModuleEntryFunction = bool (*) (void*);
    using ModuleExitFunction = bool (*)();
}

SharedLibrary::SharedLibrary (const std::filesystem::path& binaryPath)
{
    if (! std::filesystem::is_regular_file (binaryPath))
        throw HostError ("Plug-in binary not found: " + binaryPath.string());

    handle = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw HostError ("dlopen failed: " + std::string (dlerror()));

    const auto entry = reinterpret_cast<ModuleEntryFunction> (findFunction ("ModuleEntry"));

    if (entry == nullptr || findFunction ("ModuleExit") == nullptr)
    {
        dlclose (handle);
        throw HostError ("Plug-in does not export ModuleEntry and ModuleExit: " + binaryPath.string());
    }

    if (! entry (handle))
    {
        dlclose (handle);
        throw HostError ("ModuleEntry failed: " + binaryPath.string());
    }
}

SharedLibrary::~SharedLibrary()
{
    reinterpret_cast<ModuleExitFunction> (findFunction ("ModuleExit")) ();
    dlclose (handle);
}

void* SharedLibrary::findFunction (const char* name) const
{
    return dlsym (handle, name);
}

std::filesystem::path SharedLibrary::findBinaryInBundle (const std::filesystem::path& bundleOrBinary)
{
    if (! std::filesystem::is_directory (bundleOrBinary))
        return bundleOrBinary;

    const auto bundleName = bundleOrBinary.filename().empty() ? bundleOrBinary.parent_path().stem()
                                                              : bundleOrBinary.stem();

    return bundleOrBinary / "Contents" / bundleArchitecture / (bundleName.string() + ".so");
}

} // namespace quarn::vst3host
