#include "vst3host/SharedLibrary.h"

#include "vst3host/HostError.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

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

    // The architectures a bundle holds binaries for, other than this one's: the folders of its
    // Contents beside the one for this architecture, as "a, b".
    std::string otherArchitectures (const std::filesystem::path& binaryPath)
    {
        const auto contents = binaryPath.parent_path().parent_path();
        std::vector<std::string> names;
        std::error_code error;

        if (binaryPath.parent_path().filename() != bundleArchitecture || contents.filename() != "Contents")
            return {};

        for (const auto& entry : std::filesystem::directory_iterator (contents, error))
        {
            const auto name = entry.path().filename().string();

            if (entry.is_directory() && name != "Resources")
                names.push_back (name);
        }

        std::sort (names.begin(), names.end());
        std::string list;

        for (const auto& name : names)
            list += (list.empty() ? "" : ", ") + name;

        return list;
    }

    // The machine an ELF file is built for, as " (a binary for aarch64)", when it is not this one;
    // empty for this machine's binaries and for files that are not ELF.
    std::string foreignMachine (const std::filesystem::path& binaryPath)
    {
        unsigned char header[20] {};
        std::ifstream file (binaryPath, std::ios::binary);

        if (! file.read (reinterpret_cast<char*> (header), sizeof (header)) || std::memcmp (header, "\x7f" "ELF", 4) != 0)
            return {};

        const auto machine = header[18] | (header[19] << 8);   // e_machine, little-endian on both

       #if defined (__x86_64__)
        constexpr auto thisMachine = 62;
       #else
        constexpr auto thisMachine = 183;
       #endif

        if (machine == thisMachine)
            return {};

        const auto name = machine == 62 ? std::string ("x86-64") : machine == 183 ? std::string ("aarch64")
                        : machine == 40 ? std::string ("32-bit ARM") : machine == 3 ? std::string ("x86")
                        : "ELF machine " + std::to_string (machine);
        return " (a binary for " + name + ")";
    }
}

SharedLibrary::SharedLibrary (const std::filesystem::path& binaryPath)
{
    if (! std::filesystem::is_regular_file (binaryPath))
    {
        // A bundle built for other machines only is refused as such, naming what it holds.
        if (const auto others = otherArchitectures (binaryPath); ! others.empty())
            throw HostError ("Plug-in bundle has no binary for " + std::string (bundleArchitecture)
                             + ", only for " + others + ": " + binaryPath.parent_path().parent_path().parent_path().string());

        throw HostError ("Plug-in binary not found: " + binaryPath.string());
    }

    handle = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw HostError ("dlopen failed: " + std::string (dlerror()) + foreignMachine (binaryPath));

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
