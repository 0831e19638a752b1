# Shared build helpers.

# The application lives in a bundle-shaped folder: the code finds its
# resources as "executable's parent's parent, child Resources".
set(GLM_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Gleanmaster.app)
set(GLM_MACOS_DIR ${GLM_BUNDLE_DIR}/Contents/MacOS)
set(GLM_RESOURCES_DIR ${GLM_BUNDLE_DIR}/Contents/Resources)
file(MAKE_DIRECTORY ${GLM_MACOS_DIR} ${GLM_RESOURCES_DIR})
set(GLM_INSTALL_BUNDLE Gleanmaster.app)

# Adds every direct subfolder of DIR that has a CMakeLists.txt, sorted by name.
function(glm_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# glm_tool(<target> [SUBDIR <dir>]): a program shipped in the Resources folder.
function(glm_tool target)
  cmake_parse_arguments(T "" "SUBDIR" "" ${ARGN})
  set(out ${GLM_RESOURCES_DIR})
  set(dest ${GLM_INSTALL_BUNDLE}/Contents/Resources)
  if(T_SUBDIR)
    set(out ${out}/${T_SUBDIR})
    set(dest ${dest}/${T_SUBDIR})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
  install(TARGETS ${target} RUNTIME DESTINATION ${dest})
endfunction()

# glm_gtest(<target> SOURCES ... [LIBS ...] [SERIAL] [OWN_MAIN] [TIMEOUT s] [LABELS ...])
# One test executable; each GoogleTest case becomes one CTest test.
# SERIAL: its cases never run beside other SERIAL tests (pty, sudo, loop devices).
# OWN_MAIN: the sources provide main() (e.g. one that creates a QApplication).
function(glm_gtest target)
  cmake_parse_arguments(T "SERIAL;OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  if(T_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock ${T_LIBS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Tests find the tree through these (an ENVIRONMENT list would be split by gtest discovery).
  target_compile_definitions(${target} PRIVATE
    GLM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" GLM_BUILD_DIR="${CMAKE_BINARY_DIR}"
    GLM_RESOURCES_DIR="${GLM_RESOURCES_DIR}")
  set(props ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RESOURCE_LOCK glm_serial)
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
