# Finds libseccomp, the library for Linux's seccomp filters, and defines Libseccomp::Libseccomp. With
# Libseccomp_USE_STATIC_LIBS, its static library, for programs linked statically. Sets Libseccomp_VERSION from
# its header.
find_path(Libseccomp_INCLUDE_DIR seccomp.h)
if(Libseccomp_USE_STATIC_LIBS)
    find_library(Libseccomp_LIBRARY NAMES libseccomp.a)
else()
    find_library(Libseccomp_LIBRARY NAMES seccomp)
endif()
if(Libseccomp_INCLUDE_DIR)
    file(STRINGS ${Libseccomp_INCLUDE_DIR}/seccomp.h version_lines REGEX "^#define SCMP_VER_(MAJOR|MINOR|MICRO)")
    set(Libseccomp_VERSION "")
    foreach(line IN LISTS version_lines)
        string(REGEX REPLACE "^#define SCMP_VER_[A-Z]+[ \t]+([0-9]+).*" "\\1" number "${line}")
        string(APPEND Libseccomp_VERSION ".${number}")
    endforeach()
    string(SUBSTRING "${Libseccomp_VERSION}" 1 -1 Libseccomp_VERSION)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libseccomp
    REQUIRED_VARS Libseccomp_LIBRARY Libseccomp_INCLUDE_DIR
    VERSION_VAR Libseccomp_VERSION)
if(Libseccomp_FOUND AND NOT TARGET Libseccomp::Libseccomp)
    add_library(Libseccomp::Libseccomp UNKNOWN IMPORTED)
    set_target_properties(Libseccomp::Libseccomp PROPERTIES
        IMPORTED_LOCATION ${Libseccomp_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${Libseccomp_INCLUDE_DIR})
endif()
mark_as_advanced(Libseccomp_INCLUDE_DIR Libseccomp_LIBRARY)
