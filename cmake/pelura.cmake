# One static library per folder, built from the folder's own sources.
# pelura_library(NAME DEPS...) makes target pelura_NAME; a folder with no
# sources yet gives an interface library so that users can link it already.
function(pelura_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_src)
    add_library(pelura_${name} STATIC ${_src})
    target_include_directories(pelura_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(pelura_${name} PUBLIC ${ARGN})
  else()
    add_library(pelura_${name} INTERFACE)
    target_include_directories(pelura_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(pelura_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# pelura_test(NAME LIBS...) builds every *.cpp of the current test folder into
# one GoogleTest program and registers its tests with CTest.
function(pelura_test name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(test_${name} ${_src})
  target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "PELURA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
