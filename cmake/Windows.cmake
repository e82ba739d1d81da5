# What the Windows build of the VST3 module needs beyond the shared juce_add_plugin call.

# Only static libraries, so the module and the test programs need no MinGW DLL beside them.
set (CMAKE_FIND_LIBRARY_SUFFIXES .a)
add_link_options (-static -static-libgcc -static-libstdc++)
target_link_options (Quarn_VST3 PRIVATE -static -static-libgcc -static-libstdc++
                     "LINKER:--subsystem,windows" $<$<CONFIG:Release>:-s>)

# Debian's JUCE links the system's libpng and libjpeg on Linux only; on Windows the framework's
# image decoders get the cross-built ones.
find_package (PNG REQUIRED)
find_package (JPEG REQUIRED)
target_link_libraries (juce_graphics INTERFACE PNG::PNG JPEG::JPEG)

# The module exports the three VST3 entry points by name and nothing else: the .def file names them
# and stops the linker from exporting every symbol. GNU ld still adds whatever the code marks
# dllexport, which in the framework is exactly these three; tests/module/exports.sh checks the
# resulting table. The module's only resource is a manifest requesting "asInvoker": JUCE adds no
# version resource to a plug-in.
target_sources (Quarn_VST3 PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/vst3-exports.def"
    "${CMAKE_CURRENT_LIST_DIR}/Quarn.rc")
