# Shared helpers for the project's CMake files.

function(luvo_add_area dir)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct subfolder of `dir` that has a CMakeLists.txt, in name order, after the ones
# named after FIRST (those that others use).
function(luvo_add_subfolders dir)
  cmake_parse_arguments(S "" "" "FIRST" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  list(TRANSFORM S_FIRST PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/)
  list(REMOVE_ITEM children ${S_FIRST})
  list(PREPEND children ${S_FIRST})
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

include(UnityAlone)

# A Qt target reuses the shared precompiled header of the common Qt classes; TEST takes the one that
# adds GoogleTest (for code that links it). Loading that header (some 170 MB, mapped page by page)
# still costs a small object about as much as its own code, so with LUVO_UNITY_BUILD=ON Qt targets
# compile in unity batches: a few sources per object, the header loaded once per batch.
function(luvo_qt_target target)
  cmake_parse_arguments(Q "TEST" "" "" ${ARGN})
  if(Q_TEST AND TARGET luvo_qt_test_pch)
    target_precompile_headers(${target} REUSE_FROM luvo_qt_test_pch)
  elseif(TARGET luvo_qt_pch)
    target_precompile_headers(${target} REUSE_FROM luvo_qt_pch)
  endif()
  if(LUVO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUVO_UNITY_BATCH})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(file ${sources})
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${source_dir} NORMALIZE)
      # A using-directive at file scope would reach the batch's later sources too.
      set(directives "")
      if(file MATCHES "\\.cpp$" AND EXISTS ${file})
        file(STRINGS ${file} directives REGEX "^using namespace ")
      endif()
      if(file IN_LIST LUVO_UNITY_ALONE OR directives)
        set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# luvo_add_test(NAME area SOURCES a.cpp ... LIBS lib ... [QT] [ENV K=V ...] [TIMEOUT s] [LABELS l ...])
# One executable per area, registered with CTest. QT tests run on the offscreen platform. Labels
# for the servers it needs come from luvo_label_test_suites; LABELS adds ones its links do not show.
function(luvo_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  set(exe test_${T_NAME})
  add_executable(${exe} ${T_SOURCES})
  target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_QT)
    luvo_qt_target(${exe} TEST)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${exe})
  set(env
    QT_QPA_PLATFORM=offscreen
    QTWEBENGINE_DISABLE_SANDBOX=1
    LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp
    LUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    LUVO_FIXTURES_DIR=${LUVO_FIXTURES_DIR}
    ${T_ENV})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  # Labelled once the folder is done, when every library the suite links is known (a deferred
  # call reads its variables when it runs: the values are written into it here).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL luvo_label_test_suite ${T_NAME} ${T_LABELS})")
endfunction()

# Every target `target` links, directly or through other targets, into `out`.
function(luvo_link_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(usage ${current} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND links ${usage})
    endif()
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "^\\$<")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Labels suite `name` by the outside servers it reaches through what it links, so a subset runs
# without them: `browser` (Qt WebEngine), `xmpp` (Prosody), `media` (nginx with RTMP), `sound`
# (PulseAudio), `desktop` (Xvfb with Openbox), `devserver` (the local servers in-process), and `unit` for a suite that needs none of these.
# Further labels (a suite that starts one of them by other means) come after the name.
# The harness's libraries (tests/support) must be defined before any suite's folder ends.
function(luvo_label_test_suite name)
  set(labels ${ARGN})
  luvo_link_closure(test_${name} closure)
  # A room feature's suite runs on the fake room context without the web engine: a feature whose own
  # library links the browser again stops here (its pages open through the room, which has it).
  if(luvo_test_roomfeature IN_LIST closure AND luvo_platform_webview IN_LIST closure)
    message(FATAL_ERROR "${name} runs on the fake room context (luvo_test_roomfeature) and reaches "
                        "luvo_platform_webview: a room feature's library must not link the browser")
  endif()
  set(markers
    browser luvo_platform_webview
    xmpp luvo_test_xmpp_server
    media luvo_test_rtmp_server
    sound luvo_test_sound_server
    desktop luvo_test_desktop
    dbus luvo_test_session_bus
    devserver luvo_test_devserver)
  while(markers)
    list(POP_FRONT markers label library)
    if(library IN_LIST closure)
      list(APPEND labels ${label})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES labels)
  if(NOT labels)
    set(labels unit)
  endif()
  set_property(TEST ${name} PROPERTY LABELS ${labels})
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

# luvo_add_fuzzer(NAME reader SOURCES a.cpp ... LIBS lib ...)
# A libFuzzer target fuzz_<reader> for one reader of outside bytes, built only in the clang
# sanitizer build (-DLUVO_SANITIZE=ON with clang). Its seeds are corpus/<reader>/ beside the
# caller's CMakeLists.txt; CTest runs a bounded pass of LUVO_FUZZ_SECONDS (label "fuzz").
# A longer campaign: build/bin/fuzz_<reader> -max_total_time=600 <scratch> tests/<area>/corpus/<reader>
set(LUVO_FUZZ_SECONDS 10 CACHE STRING "Seconds of each bounded fuzz pass under CTest")
function(luvo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT (LUVO_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
  endif()
  set(exe fuzz_${F_NAME})
  add_executable(${exe} ${F_SOURCES})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${exe} PRIVATE ${F_LIBS})
  target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${exe} PROPERTIES AUTOMOC OFF)
  # libFuzzer writes what it finds into its first corpus folder: a scratch folder in the build
  # tree, so the committed seeds stay as they are.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${exe}_scratch)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${exe}
    COMMAND ${exe} -max_total_time=${LUVO_FUZZ_SECONDS} -seed=1 -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${scratch}/ ${scratch} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  set_tests_properties(${exe} PROPERTIES LABELS fuzz TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
