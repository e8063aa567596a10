# tal_add_library(<folder> DEPS <targets...>)
# Builds src/<folder>/*.cpp (recursively) into the static library tal_<folder>.
function(tal_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/CMakeFiles/")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(compiled)
    add_library(tal_${folder} STATIC ${sources})
    target_include_directories(tal_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tal_${folder} PUBLIC ${ARG_DEPS})
  else()
    add_library(tal_${folder} INTERFACE)
    target_include_directories(tal_${folder} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tal_${folder} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tal_add_test_suite(<folder> DEPS <targets...>)
# One GoogleTest executable per folder of tests/, discovered when ctest runs.
function(tal_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${folder} ${sources})
  target_include_directories(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${folder} PRIVATE ${ARG_DEPS} tal_testsupport
                        GTest::gtest GTest::gmock)
  target_compile_definitions(test_${folder} PRIVATE
      TALVER_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
      TALVER_BIN_DIR="${TALVER_OUTPUT_DIR}")
  gtest_discover_tests(test_${folder}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC"
                 TIMEOUT 300)
endfunction()
