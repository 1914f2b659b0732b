# corvel_library(NAME FOLDER [STATIC|INTERFACE]): one library per folder, sources found by
# glob so a new file needs no edit here; tests/ and testing/ are left to their own targets.
function(corvel_sources out folder)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c ${CMAKE_SOURCE_DIR}/${folder}/*.S)
  list(FILTER found EXCLUDE REGEX "/${folder}/(.*/)?(tests|testing)/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(corvel_library name folder)
  corvel_sources(srcs ${folder})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  corvel_precompile(${name})
endfunction()

# corvel_program(TARGET): links the program, and the tools that time its paths the same way, so
# that a tool starts as the program does. Only the shared libraries it calls into are loaded,
# and the C and C++ runtimes are named first: the loader looks each library's calls into them
# up along the list of loaded libraries, and behind the thirty that MuPDF and the fonts bring
# those look-ups were a tenth of a short tool's work.
function(corvel_program target)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  if(NOT CORVEL_SANITIZE)  # the sanitizer's runtime has to come first
    target_link_options(${target} PRIVATE
      "LINKER:--push-state,--no-as-needed,-l:libstdc++.so.6,-l:libm.so.6,-l:libc.so.6,-l:libgcc_s.so.1,--pop-state")
  endif()
endfunction()

# corvel_precompile(TARGET [HEADER...]): the standard headers that most files include, and the
# given ones, compiled once for the target. A file of ours read about 120,000 lines of headers,
# most of them the same for every file, and reading them was most of the build's time.
set(CORVEL_STANDARD_HEADERS algorithm array chrono cmath cstddef cstdint cstdio cstdlib cstring
  filesystem fstream functional iterator limits map memory mutex optional set span sstream string
  string_view system_error thread unordered_map utility variant vector)
function(corvel_precompile target)
  set(headers)
  set(wanted ${ARGN})
  get_target_property(started ${target} CORVEL_PRECOMPILED)
  if(NOT started)
    set(wanted ${CORVEL_STANDARD_HEADERS} ${ARGN})
    set_target_properties(${target} PROPERTIES CORVEL_PRECOMPILED ON)
  endif()
  foreach(header ${wanted})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# corvel_reaches(OUT FILE HEADER): whether FILE includes HEADER, itself or through headers of ours.
function(corvel_reaches out file header)
  set(key "corvel_reaches ${file} ${header}")
  get_property(known GLOBAL PROPERTY "${key}" SET)
  if(NOT known)
    set_property(GLOBAL PROPERTY "${key}" OFF)  # a header that includes itself ends here
    set(answer OFF)
    file(STRINGS ${file} lines REGEX "^#include \"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(included STREQUAL header)
        set(answer ON)
      elseif(EXISTS ${CMAKE_SOURCE_DIR}/${included})
        corvel_reaches(answer ${CMAKE_SOURCE_DIR}/${included} ${header})
      endif()
      if(answer)
        break()
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY "${key}" ${answer})
  endif()
  get_property(answer GLOBAL PROPERTY "${key}")
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# corvel_precompile_for_includers(TARGET OBJECTS HEADER LIBS...): TARGET's files that include
# HEADER move to the object library OBJECTS, built with LIBS, whose precompiled headers hold
# HEADER as well; the other files keep TARGET's. A header as large as the App's made every file
# that includes it read it afresh, but loading it into the files that do not cost them more than
# they read.
function(corvel_precompile_for_includers target objects header)
  get_target_property(sources ${target} SOURCES)
  set(moved)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$")
      corvel_reaches(reaches ${source} ${header})
      if(reaches)
        list(APPEND moved ${source})
      endif()
    endif()
  endforeach()
  list(REMOVE_ITEM sources ${moved})
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
  add_library(${objects} OBJECT ${moved})
  target_link_libraries(${objects} PRIVATE ${ARGN})
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(definitions)
    target_compile_definitions(${objects} PRIVATE ${definitions})
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    target_compile_options(${objects} PRIVATE ${options})
  endif()
  get_target_property(wanted ${target} PRECOMPILE_HEADERS)
  target_precompile_headers(${objects} PRIVATE ${wanted} "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
  foreach(property UNITY_BUILD UNITY_BUILD_BATCH_SIZE)
    get_target_property(value ${target} ${property})
    if(value)
      set_target_properties(${objects} PROPERTIES ${property} ${value})
    endif()
  endforeach()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
endfunction()

# corvel_tests(NAME FOLDER LIBS...): the folder's tests/ as one GoogleTest executable.
function(corvel_tests name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/tests/*.cpp)
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/base/testing/end_background_work.cpp
    ${CMAKE_SOURCE_DIR}/base/testing/hang_watch.cpp ${CMAKE_SOURCE_DIR}/base/testing/own_home.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  corvel_precompile(${name} gtest/gtest.h)
  # The tests' own code needs no more than this to run quickly; the code they test is built as
  # the program is.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  # Test files share their headers' inline code and templates: compiled in batches, each batch
  # instantiates and emits it once, not once a file. The files every test program shares set
  # themselves up under names of their own and stay out of the batches.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/base/testing/end_background_work.cpp
    ${CMAKE_SOURCE_DIR}/base/testing/hang_watch.cpp ${CMAKE_SOURCE_DIR}/base/testing/own_home.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_definitions(${name} PRIVATE CORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
  # ctest runs the program in shards, not once per case: every case starting a sanitized program
  # of its own spent more CPU on the start and the exit's leak check than on the tests. A shard
  # that fails prints only its failures; the larger programs' shards start first.
  list(LENGTH srcs files)
  math(EXPR shards "(${files} + 7) / 8")
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}/${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${name}/${shard} PROPERTIES COST ${files} ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};GTEST_BRIEF=1")
  endforeach()
endfunction()

# corvel_embed(TARGET SYMBOL FILE): links FILE's bytes into TARGET as
# `extern const unsigned char SYMBOL[]; extern const unsigned long SYMBOL_size;`.
function(corvel_embed target symbol file)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(WRITE ${asm}.in
    "    .section .rodata\n"
    "    .global ${symbol}\n    .global ${symbol}_size\n"
    "    .balign 16\n${symbol}:\n    .incbin \"${file}\"\n${symbol}_end:\n"
    "    .byte 0\n    .balign 8\n${symbol}_size:\n    .quad ${symbol}_end - ${symbol}\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  configure_file(${asm}.in ${asm} COPYONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
endfunction()
