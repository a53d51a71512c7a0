# fw_layer(NAME DIR <folder> LABEL <ctest label> DEPS <targets...>)
#
# A layer is one static library built from every .cpp below <folder>, except
# files inside tests/ or bench/ folders. Its tests are every .cpp inside a
# tests/ folder below <folder>; they are linked into one executable
# <NAME>_tests with the shared test main, and each test case becomes one ctest
# test carrying <label>. A folder with no sources yet defines nothing, so
# layers can be declared before their code lands.
function(fw_layer name)
  cmake_parse_arguments(L "" "DIR;LABEL" "DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${L_DIR})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(src IN LISTS all_sources)
    file(RELATIVE_PATH rel ${dir} ${src})
    if(rel MATCHES "(^|/)tests/")
      list(APPEND test_sources ${src})
    elseif(NOT rel MATCHES "(^|/)bench/")
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  set(deps)
  foreach(d IN LISTS L_DEPS)
    if(TARGET ${d})
      list(APPEND deps ${d})
    endif()
  endforeach()
  if(lib_sources)
    add_library(${name} STATIC ${lib_sources})
    target_link_libraries(${name} PUBLIC ${deps})
  else()
    # Nothing built yet: an interface target keeps dependants linking.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
  # Headers are included by their path from the project root
  # ("Platform/Foundation/Value.h").
  if(lib_sources)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
  if(FW_BUILD_TESTS AND test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} fw_test_support)
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${L_LABEL}
                 ENVIRONMENT "OMP_THREAD_LIMIT=1;FOLIOWRIGHT_HOME=${CMAKE_BINARY_DIR}/test-home-guard"
                 TIMEOUT 300)
  endif()
endfunction()
