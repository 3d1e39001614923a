# Run by CPack on the staged install tree: completes it the way a Debian package holds a program (stripped
# program, compressed manual pages, copyright and changelog), then builds the .deb with dpkg-deb and a .tar.gz of
# the same tree. Modes, owners and times are fixed here, so that the bytes depend on the sources alone.
cmake_minimum_required(VERSION 3.25)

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

# Every time in the packages is this one: the caller's SOURCE_DATE_EPOCH, else the last commit's time, else
# (outside a git checkout) the time of the changelog's latest entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C ${CPACK_TABLECOPY_SOURCE_DIR} -c safe.directory=${CPACK_TABLECOPY_SOURCE_DIR}
            log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_failed ERROR_QUIET)
    if(git_failed OR commit_time STREQUAL "")
        execute_process(COMMAND dpkg-parsechangelog -l ${CPACK_TABLECOPY_PACKAGING_DIR}/changelog -STimestamp
            OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})

# Programs without symbols or the compiler's notes, as Debian ships them.
file(GLOB programs ${prefix}/${CPACK_TABLECOPY_BINDIR}/*)
foreach(program IN LISTS programs)
    run(${CPACK_TABLECOPY_STRIP} --remove-section=.comment --remove-section=.note ${program})
endforeach()

# Manual pages and the changelog compressed without a name or time in the gzip header; the copyright file.
file(GLOB_RECURSE manual_pages ${prefix}/${CPACK_TABLECOPY_MANDIR}/*)
foreach(page IN LISTS manual_pages)
    run(gzip -9nf ${page})
endforeach()
file(MAKE_DIRECTORY ${doc_dir})
file(COPY_FILE ${CPACK_TABLECOPY_PACKAGING_DIR}/copyright ${doc_dir}/copyright)
execute_process(COMMAND gzip -9nc ${CPACK_TABLECOPY_PACKAGING_DIR}/changelog
    OUTPUT_FILE ${doc_dir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

# Modes that do not depend on the umask: directories and programs 0755, everything else 0644.
run(chmod -R u=rwX,go=rX ${root})

# Installed-Size counts each file in whole KiB and each directory as 1, as dpkg-gencontrol does.
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${prefix} ${prefix}/*)
set(installed_kib 0)
foreach(entry IN LISTS entries)
    set(bytes 1024)
    if(NOT IS_DIRECTORY ${entry})
        file(SIZE ${entry} bytes)
    endif()
    math(EXPR installed_kib "${installed_kib} + (${bytes} + 1023) / 1024")
endforeach()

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
set(control_dir ${root}/DEBIAN)
file(MAKE_DIRECTORY ${control_dir})
set(depends "")
if(dynamic_programs)
    set(source_tree ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
    file(WRITE ${source_tree}/debian/control "Source: ${name}\n\nPackage: ${name}\nArchitecture: any\n")
    list(TRANSFORM dynamic_programs PREPEND -e)
    execute_process(COMMAND dpkg-shlibdeps -O ${dynamic_programs} WORKING_DIRECTORY ${source_tree}
        OUTPUT_VARIABLE shlibs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(shlibs MATCHES "shlibs:Depends=([^\n]+)")
        set(depends "Depends: ${CMAKE_MATCH_1}\n")
    endif()
endif()

# The extended description, one space in front of each line and " ." for a blank one.
string(STRIP "${CPACK_PACKAGE_DESCRIPTION}" description)
string(REGEX REPLACE "\n\n" "\n.\n" description "${description}")
string(REPLACE "\n" "\n " description " ${description}")

file(WRITE ${control_dir}/control
    "Package: ${name}\n"
    "Version: ${version}\n"
    "Architecture: ${architecture}\n"
    "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
    "Installed-Size: ${installed_kib}\n"
    "${depends}"
    "Section: ${CPACK_TABLECOPY_SECTION}\n"
    "Priority: ${CPACK_TABLECOPY_PRIORITY}\n"
    "Description: ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n"
    "${description}\n")
execute_process(COMMAND find usr -type f -exec md5sum {} +
    COMMAND sort -k 2
    WORKING_DIRECTORY ${root} OUTPUT_FILE ${control_dir}/md5sums COMMAND_ERROR_IS_FATAL ANY)
run(chmod 0755 ${control_dir})
run(chmod 0644 ${control_dir}/control ${control_dir}/md5sums)

set(deb ${CPACK_TOPLEVEL_DIRECTORY}/${name}_${version}_${architecture}.deb)
set(tarball ${CPACK_TOPLEVEL_DIRECTORY}/${name}-${version}-linux-${architecture}.tar.gz)
# dpkg-deb only clamps later times to SOURCE_DATE_EPOCH: every time is set to it first, the tree's own included.
run(find ${root} -exec touch --no-dereference --date=@${epoch} {} +)
run(dpkg-deb --root-owner-group --build ${root} ${deb})
file(REMOVE_RECURSE ${control_dir})
execute_process(
    COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch} --format=gnu -C ${root} -cf - usr
    COMMAND gzip -9n
    OUTPUT_FILE ${tarball} COMMAND_ERROR_IS_FATAL ANY)

set(CPACK_EXTERNAL_BUILT_PACKAGES ${deb} ${tarball})
