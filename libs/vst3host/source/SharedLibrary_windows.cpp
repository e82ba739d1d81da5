#include "vst3host/SharedLibrary.h"

#include "vst3host/HostError.h"

#include <windows.h>

namespace quarn::vst3host
{

namespace
{
   #if defined (_M_X64) || defined (__x86_64__)
    constexpr auto bundleArchitecture = "x86_64-win";
   #elif defined (_M_ARM64) || defined (__aarch64__)
    constexpr auto bundleArchitecture = "arm64-win";
   #else
    #error "Unknown VST3 bundle architecture for this platform"
   #endif

    using InitDllFunction = bool (*)();
    using ExitDllFunction = bool (*)();

    HMODULE toModule (void* handle)
    {
        return static_cast<HMODULE> (handle);
    }

    std::string describeLastError()
    {
        return "error " + std::to_string (GetLastError());
    }
}

SharedLibrary::SharedLibrary (const std::filesystem::path& binaryPath)
{
    if (! std::filesystem::is_regular_file (binaryPath))
        throw HostError ("Plug-in binary not found: " + binaryPath.string());

    handle = LoadLibraryW (binaryPath.c_str());

    if (handle == nullptr)
        throw HostError ("LoadLibrary failed (" + describeLastError() + "): " + binaryPath.string());

    const auto initDll = reinterpret_cast<InitDllFunction> (findFunction ("InitDll"));

    if (initDll == nullptr || findFunction ("ExitDll") == nullptr)
    {
        FreeLibrary (toModule (handle));
        throw HostError ("Plug-in does not export InitDll and ExitDll: " + binaryPath.string());
    }

    if (! initDll())
    {
        FreeLibrary (toModule (handle));
        throw HostError ("InitDll failed: " + binaryPath.string());
    }
}

SharedLibrary::~SharedLibrary()
{
    reinterpret_cast<ExitDllFunction> (findFunction ("ExitDll")) ();
    FreeLibrary (toModule (handle));
}

void* SharedLibrary::findFunction (const char* name) const
{
    return reinterpret_cast<void*> (GetProcAddress (toModule (handle), name));
}

std::filesystem::path SharedLibrary::findBinaryInBundle (const std::filesystem::path& bundleOrBinary)
{
    if (! std::filesystem::is_directory (bundleOrBinary))
        return bundleOrBinary;

    const auto bundleName = bundleOrBinary.filename().empty() ? bundleOrBinary.parent_path().stem()
                                                              : bundleOrBinary.stem();

    return bundleOrBinary / "Contents" / bundleArchitecture / (bundleName.string() + ".vst3");
}

} // namespace quarn::vst3host
