# On Linux, links the static libpng and libjpeg in QUARN_IMAGE_LIBS_PREFIX (made by
# `scripts/build-image-libs.sh linux` from pinned Debian sources) and the static zlib instead of the
# system's shared libraries, which other distributions name and version differently: the module
# then needs only the C and C++ runtimes and FreeType from the system.
set (QUARN_IMAGE_LIBS_PREFIX "" CACHE PATH "Static libpng and libjpeg to link on Linux (empty: the system's)")

if (QUARN_IMAGE_LIBS_PREFIX AND NOT WIN32)
    find_library (QUARN_STATIC_ZLIB libz.a REQUIRED)

    # Debian's JUCE gives every target the pkg-config view of the system's libpng and libjpeg.
    set_target_properties (pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${QUARN_IMAGE_LIBS_PREFIX}/include"
        INTERFACE_LINK_LIBRARIES "${QUARN_IMAGE_LIBS_PREFIX}/lib/libpng16.a;${QUARN_IMAGE_LIBS_PREFIX}/lib/libjpeg.a;${QUARN_STATIC_ZLIB};m"
        INTERFACE_LINK_OPTIONS ""
        INTERFACE_COMPILE_OPTIONS "")

    # ... and links the shared zlib into juce_core by name.
    get_target_property (coreLibraries juce_core INTERFACE_LINK_LIBRARIES)
    list (TRANSFORM coreLibraries REPLACE "^z$" "${QUARN_STATIC_ZLIB}")
    set_target_properties (juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${coreLibraries}")
endif()
