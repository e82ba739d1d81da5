# What makes the built bundle the released one.

# The released module carries no symbol table (the Windows build strips its own).
if (NOT WIN32)
    target_link_options (Quarn_VST3 PRIVATE $<$<CONFIG:Release>:-s>)
endif()

# `cmake --install build --prefix /usr/local` puts the bundle where Linux hosts look for plug-ins
# installed for the whole system: <prefix>/lib/vst3/Quarn.vst3.
install (DIRECTORY "${QUARN_BUNDLE}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)

# The Windows module's header carries no link time, so that builds of one commit are the same bytes.
if (WIN32)
    target_link_options (Quarn_VST3 PRIVATE "LINKER:--no-insert-timestamp")
endif()

# A change of SOURCE_DATE_EPOCH rebuilds what it goes into, so that a build tree made at another
# commit gives the same bytes as a fresh one.
include ("${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake")
