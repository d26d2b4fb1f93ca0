# Shared helpers for the project's CMake files.

function(luvo_add_area dir)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct subfolder of `dir` that has a CMakeLists.txt, in name order.
function(luvo_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Qt headers are compiled once into a precompiled header that every Qt target reuses.
function(luvo_qt_target target)
  if(TARGET luvo_qt_pch)
    target_precompile_headers(${target} REUSE_FROM luvo_qt_pch)
  endif()
endfunction()

# luvo_add_test(NAME area SOURCES a.cpp ... LIBS lib ... [QT] [ENV K=V ...] [TIMEOUT s] [LABELS l ...])
# One executable per area, registered with CTest. QT tests run on the offscreen platform.
function(luvo_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  set(exe test_${T_NAME})
  add_executable(${exe} ${T_SOURCES})
  target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_QT)
    luvo_qt_target(${exe})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${exe})
  set(env
    QT_QPA_PLATFORM=offscreen
    QTWEBENGINE_DISABLE_SANDBOX=1
    LUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    LUVO_FIXTURES_DIR=${LUVO_FIXTURES_DIR}
    ${T_ENV})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

find_package(GTest REQUIRED)

# Sample media made elsewhere sit beside the checkout; a clone elsewhere falls back to the
# machine's shared copy.
set(LUVO_FIXTURES_DIR "")
foreach(candidate ${CMAKE_SOURCE_DIR}/../shared/fixtures /work/shared/fixtures)
  if(NOT LUVO_FIXTURES_DIR AND IS_DIRECTORY ${candidate}/media)
    get_filename_component(LUVO_FIXTURES_DIR ${candidate} ABSOLUTE)
  endif()
endforeach()
if(NOT LUVO_FIXTURES_DIR)
  message(WARNING "Sample media not found; the tests that read them will fail")
endif()
