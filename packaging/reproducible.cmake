# What every download shares so that its bytes depend on the commit alone: the release's version, its one time,
# and the recipe of its archives. build_packages.cmake includes it; packaging/release and check_release.sh run it:
#   cmake -P packaging/reproducible.cmake version                  the project's version
#   cmake -P packaging/reproducible.cmake source-date              the release's time, as SOURCE_DATE_EPOCH
#   cmake -P packaging/reproducible.cmake pack DIR MEMBER ARCHIVE  DIR/MEMBER packed into ARCHIVE (.tar.gz, .zip)
#   cmake -P packaging/reproducible.cmake strip BUILD PROGRAM      PROGRAM, built in BUILD, made as its download
#                                                                  holds it
#   cmake -P packaging/reproducible.cmake strip-packaged BUILD PROGRAM
#                                                                  PROGRAM as a Debian package holds it
#   cmake -P packaging/reproducible.cmake record BUILD PROGRAM RECORD
#                                                                  the digest of PROGRAM as its download holds it,
#                                                                  written to RECORD once the tests judged it
get_filename_component(tablecopy_source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

# tablecopy_version(RESULT): the version, as VERSION holds it for project() too.
function(tablecopy_version result)
    file(STRINGS ${tablecopy_source_dir}/VERSION version LIMIT_COUNT 1)
    set(${result} ${version} PARENT_SCOPE)
endfunction()

# tablecopy_source_date(RESULT): the caller's SOURCE_DATE_EPOCH, else the last commit's time, else (in a source
# archive, which has no git) the commit's time git archive wrote into packaging/source-date, else the time of the
# changelog's latest entry.
function(tablecopy_source_date result)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(${result} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND git -C ${tablecopy_source_dir} -c safe.directory=${tablecopy_source_dir} log -1 --format=%ct
        OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_failed ERROR_QUIET)
    if(git_failed OR time STREQUAL "")
        file(READ ${tablecopy_source_dir}/packaging/source-date time)
        string(STRIP "${time}" time)
    endif()
    if(NOT time MATCHES "^[0-9]+$")
        # The entry's version is the build's to fill in, which dpkg-parsechangelog warns of: only its time is read.
        execute_process(COMMAND dpkg-parsechangelog -l ${tablecopy_source_dir}/packaging/changelog.in -STimestamp
            OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE warnings RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "dpkg-parsechangelog could not read packaging/changelog.in: ${warnings}")
        endif()
    endif()
    set(${result} ${time} PARENT_SCOPE)
endfunction()

# tablecopy_pack(DIRECTORY MEMBER ARCHIVE EPOCH): MEMBER of DIRECTORY in ARCHIVE (an absolute path), every entry root's, 0644 or 0755,
# at EPOCH, in byte order; a .zip (which records local times) in UTC, a .tar.gz with no name or time in its header.
function(tablecopy_pack directory member archive epoch)
    foreach(command IN ITEMS "chmod;-R;u=rwX,go=rX;${member}"
            "find;${member};-exec;touch;--no-dereference;--date=@${epoch};{};+")
        execute_process(COMMAND ${command} WORKING_DIRECTORY ${directory} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(REMOVE ${archive})
    if(archive MATCHES "\\.zip$")
        execute_process(COMMAND find ${member} COMMAND env LC_ALL=C sort COMMAND env TZ=UTC zip -X -q ${archive} -@
            WORKING_DIRECTORY ${directory} COMMAND_ERROR_IS_FATAL ANY)
    else()
        execute_process(
            COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch} --format=gnu -cf - ${member}
            COMMAND gzip -9n
            WORKING_DIRECTORY ${directory} OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
    endif()
endfunction()

# tablecopy_strip(BUILD PROGRAM): PROGRAM as a download holds it: without symbols or the compiler's notes, by the
# strip tool of the build that made it; a WebAssembly module as its build made it, stripped already.
function(tablecopy_strip build program)
    if(program MATCHES "\\.wasm$")
        return()
    endif()
    load_cache(${build} READ_WITH_PREFIX build_ CMAKE_STRIP)
    if(NOT build_CMAKE_STRIP)
        message(FATAL_ERROR "${build} names no strip tool (CMAKE_STRIP)")
    endif()
    # A Windows program's header is given the time it is stripped, or SOURCE_DATE_EPOCH's: zero, as its link wrote.
    # Besides the compiler's notes, MIPS's procedure descriptors go, which only debuggers read (binutils' strip
    # keeps them).
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
        ${build_CMAKE_STRIP} --strip-all --remove-section=.comment --remove-section=.pdr ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# tablecopy_strip_packaged(STRIP PROGRAM): PROGRAM as a Debian package holds it, by STRIP, its build's strip tool:
# without symbols or the compiler's notes (its debug information goes apart first, into the -dbgsym package).
function(tablecopy_strip_packaged strip program)
    execute_process(COMMAND ${strip} --remove-section=.comment --remove-section=.note ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# tablecopy_record(BUILD PROGRAM RECORD): writes to RECORD the SHA-256 of PROGRAM as a download holds it
# (tablecopy_strip, on a copy beside RECORD), then a space and PROGRAM.
function(tablecopy_record build program record)
    get_filename_component(name ${program} NAME)
    set(copy ${record}.${name})
    file(COPY_FILE ${program} ${copy})
    tablecopy_strip(${build} ${copy})
    file(SHA256 ${copy} digest)
    file(REMOVE ${copy})
    file(WRITE ${record} "${digest} ${program}\n")
    message(STATUS "tested, as a download holds it: ${digest} ${program}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    set(arguments "")
    set(after_script OFF)
    math(EXPR last "${CMAKE_ARGC} - 1")
    foreach(index RANGE ${last})
        if(after_script)
            list(APPEND arguments "${CMAKE_ARGV${index}}")
        elseif(CMAKE_ARGV${index} STREQUAL "-P")
            set(after_script ON)
        endif()
    endforeach()
    list(REMOVE_AT arguments 0) # the script itself
    list(POP_FRONT arguments what)
    if(what STREQUAL "version")
        tablecopy_version(value)
    elseif(what STREQUAL "source-date")
        tablecopy_source_date(value)
    elseif(what STREQUAL "pack" AND arguments MATCHES "^[^;]+;[^;]+;[^;]+$")
        tablecopy_source_date(epoch)
        tablecopy_pack(${arguments} ${epoch})
        return()
    elseif(what STREQUAL "strip" AND arguments MATCHES "^[^;]+;[^;]+$")
        tablecopy_strip(${arguments})
        return()
    elseif(what STREQUAL "strip-packaged" AND arguments MATCHES "^[^;]+;[^;]+$")
        list(GET arguments 0 build)
        load_cache(${build} READ_WITH_PREFIX build_ CMAKE_STRIP)
        list(GET arguments 1 program)
        tablecopy_strip_packaged(${build_CMAKE_STRIP} ${program})
        return()
    elseif(what STREQUAL "record" AND arguments MATCHES "^[^;]+;[^;]+;[^;]+$")
        tablecopy_record(${arguments})
        return()
    else()
        message(FATAL_ERROR "usage: cmake -P packaging/reproducible.cmake version|source-date|pack DIR MEMBER ARCHIVE|"
            "strip BUILD PROGRAM|strip-packaged BUILD PROGRAM|record BUILD PROGRAM RECORD")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${value}")
endif()
