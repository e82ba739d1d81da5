#include "ProgramBank.h"

#include "FactoryBankTable.h"

#include <PluginSettings.h>
#include <RenderError.h>

const std::array<const char*, ProgramBank::numParameters>& ProgramBank::getParameterIds()
{
    static const std::array<const char*, numParameters> ids { "spread", "shape", "space", "dirt", "attack",
                                                              "release", "tone", "unison", "master" };
    return ids;
}

ProgramBank::ProgramBank (const quarn::vst3host::PluginInstance& plugIn)
{
    juce::StringArray rows;
    rows.addLines (factoryBankTable);
    rows.removeEmptyStrings();

    const auto header = juce::StringArray::fromTokens (rows[0], "\t", "");

    for (int row = 1; row < rows.size(); ++row)
    {
        const auto cells = juce::StringArray::fromTokens (rows[row], "\t", "");
        std::vector<ParameterSetting> settings;

        for (const auto* id : getParameterIds())
        {
            const auto column = header.indexOf (id);

            if (column < 0)
                throw RenderError (ExitCode::parameters, "The compiled-in bank has no column " + juce::String (id));

            settings.push_back ({ id, cells[column], cells[column].getDoubleValue() });
        }

        const auto changes = resolveSettings (plugIn, settings);
        Program program { cells[0], {} };
        std::copy (changes.begin(), changes.end(), program.changes.begin());
        programs.push_back (program);
    }

    if (programs.empty())
        throw RenderError (ExitCode::parameters, "The compiled-in bank is empty");
}
