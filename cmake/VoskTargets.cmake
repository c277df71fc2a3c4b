# Every library of the program is one folder: all its .cpp files, built as one static library
# that links what it names. Tests are one executable per folder under tests/, run through CTest.

set(VOSK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# The Qt headers nearly every file includes, precompiled once per target for targets of at least
# VOSK_PCH_MIN_SOURCES files: a precompiled header costs about as much as parsing those headers for
# four files, and writes some 150 MB, so small targets build faster without one.
set(VOSK_PCH_MIN_SOURCES 5)
set(VOSK_PCH_HEADERS <QString> <QStringList> <QVariant> <QVariantMap> <QHash> <QList> <QByteArray> <QDebug>
    <memory> <mutex> <atomic> <functional> <optional>)

function(vosk_maybe_precompile name sources)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count GREATER_EQUAL VOSK_PCH_MIN_SOURCES)
    target_precompile_headers(${name} PRIVATE ${VOSK_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# vosk_library(NAME [DEPS target...])
# Builds the .cpp files of the calling folder into the static library NAME. Headers are included
# as "folder/File.h" relative to src/.
function(vosk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${VOSK_WARNINGS})
  target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_DEPS})
  vosk_maybe_precompile(${name} "${sources}")
endfunction()

# vosk_test(NAME [DEPS target...])
# Builds the test files of the calling folder into the executable NAME with the shared test main
# (offscreen Qt application, temporary HOME and XDG folders) and registers every case with CTest.
function(vosk_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VOSK_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE vosk_testsupport ${ARG_DEPS})
  vosk_maybe_precompile(${name} "${sources}" <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
