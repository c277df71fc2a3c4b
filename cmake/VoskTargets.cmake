# Every library of the program is one folder: all its .cpp files, built as one static library
# that links what it names. Tests are one executable per folder under tests/, run through CTest.

set(VOSK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Winvalid-pch)
# In a unity batch every file is one GCC takes for a header, so a class in a .cpp with a member from
# that file's anonymous namespace would be reported as if it were declared in a header.
if(VOSK_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VOSK_WARNINGS -Wno-subobject-linkage)
endif()

# Test code is compiled without optimisation: the libraries it exercises keep the build type's
# flags, and optimising GoogleTest's expanded macros was nearly half of a test's compile time.
set(VOSK_TEST_OPTIONS -O0)

# Each translation unit costs some seconds before its first line (the precompiled header mapped,
# the compiler's heap set up), so a target none of whose files declares a meta-object runs no moc
# and compiles no empty moc file. Where one does, its .cpp includes "moc_<Name>.cpp", so the moc
# output is compiled in that file's unity batch and the target's own moc file is left empty: that
# one is compiled without the precompiled header, which would cost more than the file. Called once
# all targets exist, so files added to a target after it was made count too.
function(vosk_drop_needless_automoc dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(type ${target} TYPE)
    if(NOT automoc OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(needed OFF)
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
      if(source MATCHES "\\.(h|cpp)$" AND EXISTS ${source})
        file(STRINGS ${source} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hits)
          set(needed ON)
          break()
        endif()
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC ${needed})
    if(needed)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                                  TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vosk_drop_needless_automoc(${subdir})
  endforeach()
endfunction()

# The Qt and standard headers nearly every file includes, precompiled once for the whole build and
# reused by every target (a precompiled header is some 150 MB and costs as much as parsing its
# headers for four files, so one per target cost more than it saved). Tests add GoogleTest in a
# second one: the program's own code must not see the test macros. A target reuses a header only
# when it compiles with the same flags, which every target here does (-Winvalid-pch would say). The
# test support library cannot carry the tests' header: Qt Test defines each target's own folder.
set(VOSK_PCH_HEADERS <QString> <QStringList> <QVariant> <QVariantMap> <QHash> <QList> <QByteArray> <QDebug>
    <memory> <mutex> <atomic> <functional> <optional>)

function(vosk_precompiled_header name)
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeader.cpp)
  target_compile_options(${name} PRIVATE ${VOSK_WARNINGS})
  target_link_libraries(${name} PRIVATE Qt6::Core ${ARGN})
endfunction()

vosk_precompiled_header(vosk_pch)
target_precompile_headers(vosk_pch PRIVATE ${VOSK_PCH_HEADERS})
vosk_precompiled_header(vosk_test_pch GTest::gtest)
target_compile_options(vosk_test_pch PRIVATE ${VOSK_TEST_OPTIONS})
target_precompile_headers(vosk_test_pch PRIVATE ${VOSK_PCH_HEADERS} <gtest/gtest.h>)

# vosk_resources(TARGET file.qrc...)
# Compiles the resource files into TARGET. Their generated sources are byte arrays that include no
# header, so they are built without the precompiled header and outside the unity batches.
function(vosk_resources target)
  qt_add_resources(compiled ${ARGN})
  target_sources(${target} PRIVATE ${compiled})
endfunction()

# vosk_library(NAME [DEPS target...])
# Builds the .cpp files of the calling folder into the static library NAME. Headers are included
# as "folder/File.h" relative to src/.
function(vosk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources})
  if(resources)
    vosk_resources(${name} ${resources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${VOSK_WARNINGS})
  target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM vosk_pch)
endfunction()

# vosk_test(NAME [FOLDERS folder...] [DEPS target...])
# Builds the test files of the named folders (below the calling folder; the calling folder itself
# when none is named) into the executable NAME with the shared test main (offscreen Qt application,
# temporary HOME and XDG folders) and registers every case with CTest under its own name. Folders
# of neighbouring layers share one executable: each test translation unit costs several
# CPU-seconds before its first line, and the Qt, GoogleTest and library headers the folders have in
# common are compiled once instead of once per folder.
function(vosk_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;FOLDERS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${found})
  endforeach()
  add_executable(${name} ${sources})
  # One batch however many folders the executable holds: a second batch costs as much as a folder.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${name} PRIVATE ${VOSK_WARNINGS} ${VOSK_TEST_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE vosk_testsupport ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM vosk_test_pch)
  # GoogleTest exits 0 when a test skips itself; its "[  SKIPPED ]" line is what tells CTest.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
