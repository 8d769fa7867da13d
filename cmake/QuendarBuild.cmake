# Compiler settings shared by every target of the suite.
find_package(Threads REQUIRED)

add_compile_options(-Wall -Wextra)

if(QUENDAR_STATIC)
  add_link_options(-static)
endif()

# The obfuscated literals take their per-text multipliers and offsets from a
# seed drawn when the build tree is configured, so two builds store the same
# texts differently.
if(NOT QUENDAR_OBF_SEED)
  string(RANDOM LENGTH 9 ALPHABET 0123456789 seed)
  string(REGEX REPLACE "^0+" "" seed "${seed}1")
  set(QUENDAR_OBF_SEED "${seed}" CACHE STRING "Seed of the obfuscated literals")
endif()
add_compile_definitions(QUENDAR_OBF_SEED=${QUENDAR_OBF_SEED}u)

# quendar_use_nlohmann_json(<target>): the header-only nlohmann-json library
# (Debian's nlohmann-json3-dev), the tree's one JSON library. A cross compiler
# searches only its own sysroot, and adding all of /usr/include would mix the
# build machine's C headers into the target's: only the library's own
# directory is made visible, through a link in the build tree.
function(quendar_use_nlohmann_json target)
  find_path(NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT NLOHMANN_JSON_ROOT)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/install-deps.sh)")
  endif()
  set(include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
  if(NOT EXISTS ${include}/nlohmann)
    file(MAKE_DIRECTORY ${include})
    file(CREATE_LINK ${NLOHMANN_JSON_ROOT}/nlohmann ${include}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(${target} SYSTEM PUBLIC ${include})
endfunction()

# quendar_executable(<name> SOURCES ...): a deliverable or helper program,
# linked against the support library.
function(quendar_executable name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quendar_support ${ARG_LIBS})
  if(ARG_STATIC)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()

# quendar_embed_blob(<target> <symbol> <file> [DEPENDS <target>...]): links
# the bytes of <file> into <target> as `extern const unsigned char <symbol>[]`
# with the length in `extern const unsigned long <symbol>_len`, through the
# assembler's .incbin. When <file> is made by the build, DEPENDS names the
# targets that make it, so it exists before it is assembled. The assembler
# file is named per target, so several programs of one directory may carry
# blobs under the same symbol.
function(quendar_embed_blob target symbol file)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${target}_${symbol}_blob.S)
  set(SYM ${symbol})
  set(FILE ${file})
  file(CONFIGURE OUTPUT ${asm} @ONLY CONTENT
"    .section .rodata
    .global @SYM@
    .global @SYM@_len
    .balign 16
@SYM@:
    .incbin \"@FILE@\"
@SYM@_end:
    .balign 8
@SYM@_len:
    .quad @SYM@_end - @SYM@
    .section .note.GNU-stack,\"\",%progbits
")
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()
