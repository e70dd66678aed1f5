# Each folder of src/ is one static library made of every .cpp file in it, so that adding a
# source file never needs a build-file edit. veltrane_core bundles the headless ones.
# DEPS are the modules and libraries its headers expose; PRIVATE_DEPS those only its sources use
# (a static library still passes them on to the final link, but not their headers).
function(veltrane_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    # A folder without sources yet still needs a linkable library for the dependency cycle.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(veltrane_${name} STATIC ${sources})
  target_include_directories(veltrane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(veltrane_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS} veltrane_warnings)
endfunction()

# One gtest executable per test folder (tests/<module>/*_test.cpp), named test_<module>.
function(veltrane_test_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${name} PRIVATE ${M_DEPS} GTest::gmock GTest::gtest_main veltrane_warnings)
  # Test code itself does little work, and optimising the framework's macro expansions was most
  # of a clean build's time (several times more under the sanitizers).
  if(VELTRANE_SANITIZE)
    target_compile_options(test_${name} PRIVATE -O0)
  else()
    target_compile_options(test_${name} PRIVATE -O1)
  endif()
  target_compile_definitions(test_${name} PRIVATE
    VELTRANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELTRANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One test per program: starting a process for every case (and listing the cases first) cost
  # more than the cases themselves, several times more under the sanitizers. A failing run shows
  # the framework's own list of failed cases; --gtest_filter picks cases when working on one.
  add_test(NAME test_${name} COMMAND test_${name} --gtest_brief=1)
  set_tests_properties(test_${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 900)
endfunction()
