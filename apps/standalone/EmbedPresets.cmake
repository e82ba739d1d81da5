# Writes OUTPUT, a C++ source that holds the preset files given in PRESETS (separated by '|', in
# the bank's order) as byte arrays, and quarn::standalone::getEmbeddedFactoryPresets(), which lists them in
# that order. Run in script mode by the build (apps/standalone/Standalone.cmake).

set (text "// Written by apps/standalone/EmbedPresets.cmake from the factory presets the build wrote.\n\n")
string (APPEND text "#include \"EmbeddedPresets.h\"\n\nnamespace quarn::standalone\n{\n\nnamespace\n{\n")

set (index 0)
set (entries "")

string (REPLACE "|" ";" presets "${PRESETS}")

foreach (preset IN LISTS presets)
    file (READ "${preset}" bytes HEX)
    string (LENGTH "${bytes}" hexLength)
    math (EXPR size "${hexLength} / 2")
    string (REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    string (REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n        " bytes "${bytes}")
    string (APPEND text "    const unsigned char preset${index}[] = {\n        ${bytes}\n    };\n\n")
    string (APPEND entries "        { preset${index}, ${size} },\n")
    math (EXPR index "${index} + 1")
endforeach()

string (APPEND text "}\n\nstd::vector<EmbeddedPreset> getEmbeddedFactoryPresets()\n{\n    return {\n${entries}    };\n}\n\n} // namespace quarn::standalone\n")

file (WRITE "${OUTPUT}.tmp" "${text}")
file (RENAME "${OUTPUT}.tmp" "${OUTPUT}")
