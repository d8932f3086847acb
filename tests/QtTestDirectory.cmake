# Every <name>_test.cpp in the including folder becomes one test executable,
# linked with the given libraries.
function(kavrun_add_qt_tests_in_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(libs ${ARG_LIBS})
  file(GLOB helper_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(source ${test_sources})
    get_filename_component(stem ${source} NAME_WE)
    kavrun_add_qt_test(${prefix}_${stem} SOURCES ${source} ${helper_sources} LIBS ${libs})
    target_include_directories(${prefix}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${prefix}_${stem} PRIVATE
      KAVRUN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  endforeach()
endfunction()
