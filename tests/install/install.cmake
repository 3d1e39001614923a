# The install, the packages, and the build as another project's subproject.

# ---- The install and the packages --------------------------------------------------------------------------------
# The man page is clean for groff, and the installed tree and the packages hold what they must. The packages are
# left in the build's tests/packages for the lintian check, which judges the distribution's build (dynamic, hardened).
if(PROJECT_IS_TOP_LEVEL AND (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_CROSSCOMPILING))
    set(test_packages ${CMAKE_CURRENT_BINARY_DIR}/packages)
    set(package_environment "")
    if(tablecopy_target_ELF)
        # The Debian architecture the packages are labelled with, which the record's names when it claims one.
        list(JOIN tablecopy_target_ELF "," elf)
        set(package_environment TABLECOPY_TARGET_ELF=${elf} TABLECOPY_TARGET_ARCHITECTURE=${tablecopy_debian_architecture})
    endif()
    # Its tools, which the lintian check needs too, and skips for with the same reason.
    set(package_needs groff:groff-base readelf:binutils)
    if(TABLECOPY_PACKAGING STREQUAL "debian")
        list(APPEND package_needs dpkg-deb:dpkg-dev dpkg-shlibdeps:dpkg-dev)
    endif()
    tablecopy_add_check(install_and_package NEEDS ${package_needs} FIXTURES_SETUP packages
        ENVIRONMENT ${package_environment}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/install_check.sh ${PROJECT_BINARY_DIR} "$<CONFIG>"
            ${PROJECT_BINARY_DIR}/tablecopy.1 ${test_packages} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}
            ${TABLECOPY_PACKAGING} ${CMAKE_CROSSCOMPILING_EMULATOR})
    if(TABLECOPY_HARDEN AND NOT TABLECOPY_STATIC AND TABLECOPY_PACKAGING STREQUAL "debian")
        tablecopy_add_check(lintian NEEDS ${package_needs} lintian:lintian FIXTURES_REQUIRED packages
            COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/lintian_check.sh ${test_packages})
    endif()
endif()

# Embedded in another project with add_subdirectory, tablecopy keeps out of the parent's way.
if(PROJECT_IS_TOP_LEVEL AND NOT CMAKE_CROSSCOMPILING)
    tablecopy_add_check(as_subproject
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/subproject_check.sh ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
endif()
