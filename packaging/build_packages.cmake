# Run by CPack on the staged install tree: completes it the way a Debian package holds a program (stripped
# program, compressed manual pages, copyright and changelog), then builds the .deb with dpkg-deb and a .tar.gz of
# the same tree. A program built with debug information also gets what Debian makes of that: a -dbgsym package
# holding it under /usr/lib/debug/.build-id, where gdb finds it by the program's build ID. Modes, owners and times
# are fixed here, so that the bytes depend on the sources alone.
cmake_minimum_required(VERSION 3.25)
if(CPACK_TABLECOPY_MISSING)
    message(FATAL_ERROR "This Debian system's package is a .deb, made with dpkg-dev's tools, which are not "
        "installed: apt-get install ${CPACK_TABLECOPY_MISSING}")
endif()

set(name ${CPACK_PACKAGE_NAME})
set(version ${CPACK_PACKAGE_VERSION})
set(architecture ${CPACK_TABLECOPY_ARCHITECTURE})
set(root ${CPACK_TEMPORARY_DIRECTORY})
set(prefix ${root}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc_dir ${prefix}/share/doc/${name})
set(ENV{LC_ALL} C) # byte order wherever a tool sorts

function(run)
    execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Every time in the packages is the release's one.
include(${CPACK_TABLECOPY_PACKAGING_DIR}/reproducible.cmake)
tablecopy_source_date(epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch}) # for dpkg-deb

# The debug information of each program that has some, kept apart under its build ID before the program is
# stripped; then programs without symbols or the compiler's notes, as Debian ships them.
set(debug_root ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym)
file(REMOVE_RECURSE ${debug_root})
set(build_ids "")
file(GLOB programs ${prefix}/${CPACK_TABLECOPY_BINDIR}/*)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_TABLECOPY_READELF} --section-headers --notes ${program}
        OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    if(headers MATCHES " \\.debug_info " AND headers MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
        set(debug_file ${debug_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
        list(APPEND build_ids ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
        get_filename_component(debug_dir ${debug_file} DIRECTORY)
        file(MAKE_DIRECTORY ${debug_dir})
        run(${CPACK_TABLECOPY_OBJCOPY} --only-keep-debug --compress-debug-sections ${program} ${debug_file})
        run(chmod a-x ${debug_file}) # data for the debugger, not a program
    endif()
    tablecopy_strip_packaged(${CPACK_TABLECOPY_STRIP} ${program})
endforeach()

# Manual pages and the changelog compressed without a name or time in the gzip header; the copyright file.
file(GLOB_RECURSE manual_pages ${prefix}/${CPACK_TABLECOPY_MANDIR}/*)
foreach(page IN LISTS manual_pages)
    run(gzip -9nf ${page})
endforeach()
file(MAKE_DIRECTORY ${doc_dir})
file(COPY_FILE ${CPACK_TABLECOPY_PACKAGING_DIR}/copyright ${doc_dir}/copyright)
execute_process(COMMAND gzip -9nc ${CPACK_TABLECOPY_CHANGELOG}
    OUTPUT_FILE ${doc_dir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

# installed_kib(RESULT TREE): Installed-Size, which counts each file in whole KiB and each directory as 1, as
# dpkg-gencontrol does.
function(installed_kib result tree)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/usr ${tree}/usr/*)
    set(kib 0)
    foreach(entry IN LISTS entries)
        set(bytes 1024)
        if(NOT IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
            file(SIZE ${entry} bytes)
        endif()
        math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endforeach()
    set(${result} ${kib} PARENT_SCOPE)
endfunction()

# build_deb(TREE DEB CONTROL_LINE...): the package of TREE, with modes that do not depend on the umask
# (directories and programs 0755, everything else 0644), md5sums, and every time SOURCE_DATE_EPOCH.
function(build_deb tree deb)
    list(JOIN ARGN "" fields)
    run(chmod -R u=rwX,go=rX ${tree})
    set(control_dir ${tree}/DEBIAN)
    file(MAKE_DIRECTORY ${control_dir})
    file(WRITE ${control_dir}/control "${fields}")
    execute_process(COMMAND find usr -type f -exec md5sum {} +
        COMMAND sort -k 2
        WORKING_DIRECTORY ${tree} OUTPUT_FILE ${control_dir}/md5sums COMMAND_ERROR_IS_FATAL ANY)
    run(chmod 0755 ${control_dir})
    run(chmod 0644 ${control_dir}/control ${control_dir}/md5sums)
    # dpkg-deb only clamps later times to SOURCE_DATE_EPOCH: every time is set to it first, the tree's own included.
    run(find ${tree} -exec touch --no-dereference --date=@${epoch} {} +)
    run(dpkg-deb --root-owner-group --build ${tree} ${deb})
    file(REMOVE_RECURSE ${control_dir})
endfunction()

# Depends, computed by dpkg-shlibdeps from the shared libraries the programs need; none for static programs.
set(dynamic_programs "")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_TABLECOPY_READELF} --dynamic ${program}
        OUTPUT_VARIABLE dynamic_section COMMAND_ERROR_IS_FATAL ANY)
    if(dynamic_section MATCHES "\\(NEEDED\\)")
        list(APPEND dynamic_programs ${program})
    endif()
endforeach()
# dpkg-shlibdeps works in a source tree (debian/control), on programs in a package tree (below DEBIAN/).
set(depends "")
if(dynamic_programs)
    set(source_tree ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
    file(WRITE ${source_tree}/debian/control "Source: ${name}\n\nPackage: ${name}\nArchitecture: any\n")
    file(MAKE_DIRECTORY ${root}/DEBIAN)
    list(TRANSFORM dynamic_programs PREPEND -e)
    set(shlibdeps dpkg-shlibdeps)
    if(CPACK_TABLECOPY_LIBRARY_PACKAGES)
        # Another architecture's programs: its libraries and what they provide are in its own libc6, unpacked.
        set(shlibdeps ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${architecture} dpkg-shlibdeps
            -S${CPACK_TABLECOPY_LIBRARY_PACKAGES})
    endif()
    execute_process(COMMAND ${shlibdeps} -O ${dynamic_programs} WORKING_DIRECTORY ${source_tree}
        OUTPUT_VARIABLE shlibs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${root}/DEBIAN)
    if(shlibs MATCHES "shlibs:Depends=([^\n]+)")
        set(depends "Depends: ${CMAKE_MATCH_1}\n")
    endif()
endif()

# The extended description, one space in front of each line and " ." for a blank one.
string(STRIP "${CPACK_PACKAGE_DESCRIPTION}" description)
string(REGEX REPLACE "\n\n" "\n.\n" description "${description}")
string(REPLACE "\n" "\n " description " ${description}")

run(chmod -R u=rwX,go=rX ${root})
installed_kib(size ${root})
set(deb ${CPACK_TOPLEVEL_DIRECTORY}/${name}_${version}_${architecture}.deb)
build_deb(${root} ${deb}
    "Package: ${name}\n"
    "Version: ${version}\n"
    "Architecture: ${architecture}\n"
    "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
    "Installed-Size: ${size}\n"
    "${depends}"
    "Section: ${CPACK_TABLECOPY_SECTION}\n"
    "Priority: ${CPACK_TABLECOPY_PRIORITY}\n"
    "Description: ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n"
    "${description}\n")
set(tarball ${CPACK_TOPLEVEL_DIRECTORY}/${name}-${version}-linux-${architecture}.tar.gz)
tablecopy_pack(${root} usr ${tarball} ${epoch})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${deb} ${tarball})

# The debug symbols, with the fields Debian's own -dbgsym packages carry; its documentation directory is the
# program's, as Debian links it.
if(build_ids)
    file(MAKE_DIRECTORY ${debug_root}/usr/share/doc)
    file(CREATE_LINK ${name} ${debug_root}/usr/share/doc/${name}-dbgsym SYMBOLIC)
    installed_kib(size ${debug_root})
    list(JOIN build_ids " " build_ids)
    set(debug_deb ${CPACK_TOPLEVEL_DIRECTORY}/${name}-dbgsym_${version}_${architecture}.deb)
    build_deb(${debug_root} ${debug_deb}
        "Package: ${name}-dbgsym\n"
        "Source: ${name}\n"
        "Version: ${version}\n"
        "Auto-Built-Package: debug-symbols\n"
        "Architecture: ${architecture}\n"
        "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
        "Installed-Size: ${size}\n"
        "Depends: ${name} (= ${version})\n"
        "Section: debug\n"
        "Priority: optional\n"
        "Description: debug symbols for ${name}\n"
        "Build-Ids: ${build_ids}\n")
    list(APPEND CPACK_EXTERNAL_BUILT_PACKAGES ${debug_deb})
endif()

# The record of the build, as Debian keeps one beside its packages (dpkg-genbuildinfo, from a source tree of the
# packages' own making): their checksums, the machine that built them, its environment and the Debian packages
# installed as it did, those it was built with and what they need first. It names the build's time, so it is no part
# of what is compared for reproducibility.
set(source_tree ${CPACK_TOPLEVEL_DIRECTORY}/buildinfo/${name})
file(REMOVE_RECURSE ${CPACK_TOPLEVEL_DIRECTORY}/buildinfo)
file(MAKE_DIRECTORY ${source_tree}/debian)
file(WRITE ${source_tree}/debian/control "Source: ${name}\nMaintainer: ${CPACK_PACKAGE_CONTACT}\n"
    "Build-Depends: ${CPACK_TABLECOPY_BUILD_DEPENDS}\n\nPackage: ${name}\nArchitecture: any\n"
    "Description: ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${description}\n")
file(COPY_FILE ${CPACK_TABLECOPY_CHANGELOG} ${source_tree}/debian/changelog)
set(files "")
foreach(package IN LISTS CPACK_EXTERNAL_BUILT_PACKAGES)
    get_filename_component(package_name ${package} NAME)
    if(package_name MATCHES "-dbgsym_")
        string(APPEND files "${package_name} debug optional\n")
    elseif(package_name MATCHES "\\.deb$")
        string(APPEND files "${package_name} ${CPACK_TABLECOPY_SECTION} ${CPACK_TABLECOPY_PRIORITY}\n")
    endif()
endforeach()
file(WRITE ${source_tree}/debian/files "${files}")
set(buildinfo ${CPACK_TOPLEVEL_DIRECTORY}/${name}_${version}_${architecture}.buildinfo)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${architecture}
    dpkg-genbuildinfo --build=any -u${CPACK_TOPLEVEL_DIRECTORY} -O${buildinfo}
    WORKING_DIRECTORY ${source_tree} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${CPACK_TOPLEVEL_DIRECTORY}/buildinfo)
list(APPEND CPACK_EXTERNAL_BUILT_PACKAGES ${buildinfo})
