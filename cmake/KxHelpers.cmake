# kx_library(name DIR dir DEPS ...): one static library per subsystem folder.
# Sources are picked up from the folder; files ending in _gui.cpp / forms need Qt
# and go into a separate <name>_gui library so the data routines build without it.
function(kx_library name)
  cmake_parse_arguments(KX "" "" "DEPS;GUI_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _gui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_gui.cpp)
  if(_gui)
    list(REMOVE_ITEM _srcs ${_gui})
  endif()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${KX_DEPS} Threads::Threads)
    # Foundations and the header-array library call each other: let the linker
    # rescan the pair often enough to settle every cross reference.
    set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  endif()
  if(_gui)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    add_library(${name}_gui STATIC ${_gui})
    set_target_properties(${name}_gui PROPERTIES AUTOMOC ON)
    target_link_libraries(${name}_gui PUBLIC ${name} Qt6::Widgets ${KX_GUI_DEPS})
  endif()
endfunction()

# kx_test_home(var target): a home, settings, runtime and temporary folder of the
# test program's own, so that what a user or another test run left behind (settings,
# the registry store, sockets, ZKKEEP and ZKTEMP) can never change a result.
function(kx_test_home var target)
  set(_home "${PROJECT_BINARY_DIR}/testhome/${target}")
  foreach(_d home config data cache tmp keep ztemp)
    file(MAKE_DIRECTORY "${_home}/${_d}")
  endforeach()
  # Sockets live in the runtime folder: keep its path short and private.
  string(MD5 _tag "${_home}")
  string(SUBSTRING "${_tag}" 0 12 _tag)
  set(_run "/tmp/kxrt-${_tag}")
  file(MAKE_DIRECTORY "${_run}")
  file(CHMOD "${_run}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${var} "HOME=${_home}/home;XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;XDG_RUNTIME_DIR=${_run};TMPDIR=${_home}/tmp;ZKKEEP=${_home}/keep;ZKTEMP=${_home}/ztemp" PARENT_SCOPE)
endfunction()

# kx_tests(LIBS ...): one GoogleTest executable per *_test.cpp in the folder.
# Tests whose file ends in _gui_test.cpp link Qt Widgets and run offscreen.
function(kx_tests)
  cmake_parse_arguments(KX "" "" "LIBS;GUI_LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _prefix "${_rel}")
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target "${_prefix}_${_n}")
    add_executable(${_target} ${_t})
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${_target} PRIVATE
      KX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
      KX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_link_libraries(${_target} PRIVATE ${KX_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(_n MATCHES "_gui_test$")
      find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
      set_target_properties(${_target} PROPERTIES AUTOMOC ON)
      target_link_libraries(${_target} PRIVATE ${KX_GUI_LIBS} Qt6::Widgets Qt6::Test)
      # Listing the tests runs the binary too, so it needs the offscreen platform
      # then as well as when the tests run.
      set_target_properties(${_target} PROPERTIES
        CROSSCOMPILING_EMULATOR "/usr/bin/env;QT_QPA_PLATFORM=offscreen")
    endif()
    kx_test_home(_env ${_target})
    gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${_env}")
  endforeach()
endfunction()
