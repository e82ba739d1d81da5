// quarn-moduleinfo BUNDLE VERSION OUTPUT: loads the bundle, reads its factory and writes the
// module info to OUTPUT. The file appears only once complete; on any error the tool names the
// problem and exits with 1.

#include "ModuleInfo.h"

#include <vst3host/HostError.h>

#include <filesystem>
#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: quarn-moduleinfo BUNDLE VERSION OUTPUT\n";
        return 2;
    }

    const std::filesystem::path bundle (argv[1]), output (argv[3]);

    try
    {
        const quarn::vst3host::Module module (bundle);
        const auto info = quarn::moduleinfo::describeModule (module, bundle, argv[2]);

        std::filesystem::create_directories (output.parent_path());
        auto partial = output;
        partial += ".partial";

        {
            std::ofstream file (partial, std::ios::binary);
            file << info.dump (2) << '\n';

            if (! file.flush())
                throw quarn::vst3host::HostError ("cannot write " + partial.string());
        }

        std::filesystem::rename (partial, output);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "quarn-moduleinfo: " << error.what() << '\n';
        return 1;
    }
}
