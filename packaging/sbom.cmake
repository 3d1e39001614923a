# The bill of materials of each download (CycloneDX 1.5, JSON), made from what its build knows: the program, the
# C library it links (statically, so contained in it, or dynamically, so a dependency), the compiler it was built
# with, each as the Debian package that holds it, and for the WebAssembly download the shim its page bundles, as
# web/package-lock.json pins it.
#   include(packaging/sbom.cmake) + tablecopy_sbom_facts()    at configure: BUILD/sbom-facts.json
#   cmake -P packaging/sbom.cmake BUILD DOWNLOAD PROGRAM OUTPUT
#                                                              the bill of DOWNLOAD (an archive or a .deb holding
#                                                              PROGRAM, its path inside, or "-"), made by BUILD
#                                                              (or "-", the source archive), in OUTPUT
cmake_minimum_required(VERSION 3.25)
get_filename_component(tablecopy_packaging_dir ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)

# tablecopy_debian_package(FILE PREFIX): PREFIX_PACKAGE, PREFIX_VERSION, PREFIX_ARCHITECTURE, PREFIX_SOURCE and
# PREFIX_SOURCE_VERSION of the Debian package that installed FILE, or that a build fetched it in; unset where none
# did.
function(tablecopy_debian_package file prefix)
    foreach(field IN ITEMS PACKAGE VERSION ARCHITECTURE SOURCE SOURCE_VERSION)
        unset(${prefix}_${field} PARENT_SCOPE)
    endforeach()
    file(REAL_PATH ${file} real)
    # With /usr merged, dpkg may know a file by its /lib path.
    string(REGEX REPLACE "^/usr(/(bin|sbin|lib[^/]*)/)" "/\\1" unmerged "${real}")
    # A package fetched into a build tree (cmake/DebianPackages.cmake), never installed: the one of its .debs that
    # holds the file.
    if(real MATCHES "^(.*/debian-packages/[^/]+)/root/(.*)$")
        set(relative ${CMAKE_MATCH_2})
        file(GLOB debs ${CMAKE_MATCH_1}/debs/*.deb)
        foreach(deb IN LISTS debs)
            execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE contents COMMAND_ERROR_IS_FATAL ANY)
            string(FIND "${contents}" " ./${relative}\n" at)
            if(at GREATER -1)
                execute_process(COMMAND dpkg-deb -f ${deb} Package Version Architecture Source
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
                foreach(field IN ITEMS Package Version Architecture Source)
                    string(REGEX MATCH "(^|\n)${field}: ([^\n]*)" _ "${fields}")
                    set(${field} ${CMAKE_MATCH_2})
                endforeach()
                if(NOT Source)
                    set(Source ${Package})
                endif()
                string(REGEX REPLACE " .*" "" Source "${Source}") # "NAME (VERSION)" where the versions differ
                set(${prefix}_PACKAGE ${Package} PARENT_SCOPE)
                set(${prefix}_VERSION ${Version} PARENT_SCOPE)
                set(${prefix}_ARCHITECTURE ${Architecture} PARENT_SCOPE)
                set(${prefix}_SOURCE ${Source} PARENT_SCOPE)
                set(${prefix}_SOURCE_VERSION ${Version} PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endif()
    foreach(path IN ITEMS ${real} ${unmerged})
        execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET
            OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT failed AND owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
            execute_process(COMMAND dpkg-query -W
                "-f=${CMAKE_MATCH_1}\t\${Version}\t\${Architecture}\t\${source:Package}\t\${source:Version}"
                ${CMAKE_MATCH_1}${CMAKE_MATCH_2}
                OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
            string(REPLACE "\t" ";" fields "${fields}")
            foreach(field IN ITEMS PACKAGE VERSION ARCHITECTURE SOURCE SOURCE_VERSION)
                list(POP_FRONT fields value)
                set(${prefix}_${field} ${value} PARENT_SCOPE)
            endforeach()
            return()
        endif()
    endforeach()
endfunction()

# tablecopy_sbom_facts(): tablecopy_c_library_package and tablecopy_compiler_package, the Debian packages of each
# (empty where none holds it); and at configure, BUILD/sbom-facts.json: {"c_library": PACKAGE, "compiler": PACKAGE,
# "linked": "static"|"dynamic"}, each PACKAGE {"file", "package", "version", "architecture", "source",
# "source_version"}, or null where no Debian package holds it.
function(tablecopy_sbom_facts)
    # The C library's archive, as the compiler finds it for this build's flags (musl's and the boards' are the
    # toolchain's own), and the compiler itself.
    set(library_name libc.a)
    if(WIN32)
        set(library_name libmsvcrt.a) # MinGW-w64's import library of Windows' C library
    endif()
    if(TABLECOPY_MUSL_LIBC)
        set(c_library ${TABLECOPY_MUSL_LIBC})
    else()
        separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
        if(CMAKE_CXX_COMPILER_TARGET)
            list(APPEND flags --target=${CMAKE_CXX_COMPILER_TARGET})
        endif()
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -print-file-name=${library_name}
            OUTPUT_VARIABLE c_library OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(facts "{}")
    foreach(part IN ITEMS c_library compiler)
        set(file ${c_library})
        if(part STREQUAL "compiler")
            set(file ${CMAKE_CXX_COMPILER})
        endif()
        set(entry null)
        if(IS_ABSOLUTE "${file}" AND EXISTS "${file}")
            tablecopy_debian_package(${file} found)
        endif()
        if(found_PACKAGE)
            set(entry "{}")
            string(JSON entry SET "${entry}" file "\"${file}\"")
            foreach(field IN ITEMS PACKAGE VERSION ARCHITECTURE SOURCE SOURCE_VERSION)
                string(TOLOWER ${field} key)
                string(JSON entry SET "${entry}" ${key} "\"${found_${field}}\"")
            endforeach()
        endif()
        string(JSON facts SET "${facts}" ${part} "${entry}")
        set(tablecopy_${part}_package ${found_PACKAGE} PARENT_SCOPE)
        unset(found_PACKAGE)
    endforeach()
    set(linked dynamic)
    if(TABLECOPY_STATIC)
        set(linked static)
    endif()
    string(JSON facts SET "${facts}" linked "\"${linked}\"")
    # The C library by the name the build's facts give it (tablecopy-build's), else by its Debian source package's.
    set(name ${build_c_library})
    if(NOT name OR name STREQUAL "-")
        string(JSON name ERROR_VARIABLE missing GET "${facts}" c_library source)
    endif()
    string(JSON facts SET "${facts}" c_library_name "\"${name}\"")
    file(WRITE ${PROJECT_BINARY_DIR}/sbom-facts.json "${facts}\n")
endfunction()

# json_string(RESULT TEXT): TEXT as a JSON string.
function(json_string result text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${result} "\"${text}\"" PARENT_SCOPE)
endfunction()

# json_object(RESULT "KEY;VALUE"...): the JSON object of each KEY and its VALUE, itself JSON.
function(json_object result)
    set(object "{}")
    math(EXPR last "${ARGC} - 1")
    foreach(index RANGE 1 ${last}) # each argument whole: a list of them would split each pair's value again
        set(pair "${ARGV${index}}")
        list(POP_FRONT pair key)
        string(JSON object SET "${object}" ${key} "${pair}")
    endforeach()
    set(${result} "${object}" PARENT_SCOPE)
endfunction()

# debian_component(RESULT FACTS REF TYPE NAME DESCRIPTION): the CycloneDX component of one Debian package of FACTS,
# by NAME (or, where that is "-", the package's own) at the package's version.
function(debian_component result facts ref type name description)
    string(JSON package GET "${facts}" package)
    string(JSON version GET "${facts}" version)
    string(JSON architecture GET "${facts}" architecture)
    string(JSON source GET "${facts}" source)
    string(JSON source_version GET "${facts}" source_version)
    json_string(description "${description}")
    if(name STREQUAL "-")
        set(name ${package})
    endif()
    json_object(component "type;\"${type}\"" "bom-ref;\"${ref}\"" "name;\"${name}\"" "version;\"${version}\""
        "description;${description}" "supplier;{\"name\":\"Debian\",\"url\":[\"https://www.debian.org\"]}"
        "purl;\"pkg:deb/debian/${package}@${version}?arch=${architecture}\"")
    set(${result} "${component}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    set(arguments "")
    foreach(index RANGE 3 ${CMAKE_ARGC})
        if(index LESS CMAKE_ARGC)
            list(APPEND arguments "${CMAKE_ARGV${index}}")
        endif()
    endforeach()
    list(LENGTH arguments count)
    if(NOT count EQUAL 4)
        message(FATAL_ERROR "usage: cmake -P packaging/sbom.cmake BUILD DOWNLOAD PROGRAM OUTPUT")
    endif()
    list(GET arguments 0 build)
    list(GET arguments 1 download)
    list(GET arguments 2 program)
    list(GET arguments 3 output)
    include(${tablecopy_packaging_dir}/reproducible.cmake)
    tablecopy_version(version)
    tablecopy_source_date(epoch)
    set(facts "{\"c_library\":null,\"compiler\":null,\"linked\":null,\"c_library_name\":null}") # a source archive's
    if(NOT build STREQUAL "-")
        file(READ ${build}/sbom-facts.json facts)
    endif()
    get_filename_component(download_name ${download} NAME)
    file(SHA256 ${download} download_digest)
    # The document's serial number, a UUID named by the download's digest, and its time the release's, so that the
    # same download always has the same bill.
    string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${download_name}:${download_digest}"
        TYPE SHA1)
    set(ENV{SOURCE_DATE_EPOCH} ${epoch}) # which string(TIMESTAMP) gives
    string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)

    # The download itself, and the program in it.
    json_string(download_json "${download_name}")
    json_object(root "type;\"application\"" "bom-ref;\"tablecopy\"" "name;\"tablecopy\"" "version;\"${version}\""
        "description;${download_json}" "licenses;[{\"license\":{\"id\":\"MIT\"}}]"
        "purl;\"pkg:generic/tablecopy@${version}\"" "hashes;[{\"alg\":\"SHA-256\",\"content\":\"${download_digest}\"}]")

    set(components "[]")
    set(depends "[{\"ref\":\"tablecopy\",\"dependsOn\":[]}]")
    # What the download holds, as it holds it.
    set(unpacked ${output}.unpacked)
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})
    # By the archive's own tools: CMake's libarchive cannot open a path with a letter beyond ASCII in the C locale.
    if(download MATCHES "\\.deb$")
        execute_process(COMMAND dpkg-deb -x ${download} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
    elseif(download MATCHES "\\.zip$")
        execute_process(COMMAND unzip -q ${download} -d ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
    else()
        execute_process(COMMAND tar -xf ${download} -C ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(NOT program STREQUAL "-")
        if(NOT EXISTS ${unpacked}/${program})
            message(FATAL_ERROR "${download_name} holds no ${program}")
        endif()
        file(SHA256 ${unpacked}/${program} program_digest)
        json_string(program_json "${program}")
        json_object(file_component "type;\"file\"" "bom-ref;\"program\"" "name;${program_json}"
            "version;\"${version}\"" "hashes;[{\"alg\":\"SHA-256\",\"content\":\"${program_digest}\"}]")
        string(JSON components SET "${components}" 0 "${file_component}")
        string(JSON depends SET "${depends}" 0 dependsOn "[\"program\"]")
        set(program_depends "[]")
        string(JSON c_library GET "${facts}" c_library)
        string(JSON linked GET "${facts}" linked)
        if(NOT c_library STREQUAL "null" AND NOT c_library STREQUAL "")
            set(how "linked statically: its code is in the program")
            if(linked STREQUAL "dynamic")
                set(how "linked dynamically: the program's system provides it")
            endif()
            string(JSON name GET "${facts}" c_library_name)
            debian_component(component "${c_library}" c-library library ${name} "The C library, ${how}")
            string(JSON length LENGTH "${components}")
            string(JSON components SET "${components}" ${length} "${component}")
            string(JSON program_depends SET "${program_depends}" 0 "\"c-library\"")
        endif()
        string(JSON length LENGTH "${depends}")
        string(JSON depends SET "${depends}" ${length} "{\"ref\":\"program\",\"dependsOn\":${program_depends}}")
    endif()

    # The page's shim, bundled into browser_wasi_shim.js, where the download holds it.
    file(GLOB_RECURSE shim_bundle ${unpacked}/*/browser_wasi_shim.js)
    file(REMOVE_RECURSE ${unpacked})
    if(shim_bundle)
        file(READ ${tablecopy_source_dir}/web/package-lock.json lock)
        string(JSON shim_version GET "${lock}" packages node_modules/@bjorn3/browser_wasi_shim version)
        string(JSON shim_license GET "${lock}" packages node_modules/@bjorn3/browser_wasi_shim license)
        string(JSON shim_integrity GET "${lock}" packages node_modules/@bjorn3/browser_wasi_shim integrity)
        set(shim "{\"type\":\"library\",\"bom-ref\":\"shim\",\"name\":\"browser_wasi_shim\",\"group\":\"@bjorn3\",\
\"version\":\"${shim_version}\",\"description\":\"Bundled into the page's browser_wasi_shim.js\",\
\"licenses\":[{\"expression\":\"${shim_license}\"}],\"purl\":\"pkg:npm/%40bjorn3/browser_wasi_shim@${shim_version}\",\
\"externalReferences\":[{\"type\":\"distribution\",\"url\":\"https://registry.npmjs.org/@bjorn3/browser_wasi_shim\",\
\"comment\":\"npm integrity ${shim_integrity}\"}]}")
        string(JSON length LENGTH "${components}")
        string(JSON components SET "${components}" ${length} "${shim}")
        string(JSON root_depends GET "${depends}" 0 dependsOn)
        string(JSON length LENGTH "${root_depends}")
        string(JSON root_depends SET "${root_depends}" ${length} "\"shim\"")
        string(JSON depends SET "${depends}" 0 dependsOn "${root_depends}")
    endif()

    # What built it: the compiler, as a tool.
    set(tools "[]")
    string(JSON compiler GET "${facts}" compiler)
    if(NOT compiler STREQUAL "null" AND NOT compiler STREQUAL "")
        debian_component(component "${compiler}" compiler application - "The compiler the program was built with")
        string(JSON tools SET "${tools}" 0 "${component}")
    endif()

    set(metadata "{}")
    string(JSON metadata SET "${metadata}" timestamp "\"${created}\"")
    string(JSON metadata SET "${metadata}" tools "{\"components\":${tools}}")
    string(JSON metadata SET "${metadata}" component "${root}")
    set(bom "{\"bomFormat\":\"CycloneDX\",\"specVersion\":\"1.5\"}")
    string(JSON bom SET "${bom}" serialNumber "\"urn:uuid:${serial}\"")
    string(JSON bom SET "${bom}" version 1)
    string(JSON bom SET "${bom}" metadata "${metadata}")
    string(JSON bom SET "${bom}" components "${components}")
    string(JSON bom SET "${bom}" dependencies "${depends}")
    file(WRITE ${output} "${bom}\n")
endif()
