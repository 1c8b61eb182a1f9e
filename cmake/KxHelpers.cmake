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

# kx_test_home(var name): the environment of a test program of its own: a home,
# settings, data, cache, runtime, keep and work folder, so that what a user or
# another test run left behind (settings, the registry store, sockets, ZKKEEP
# and ZKTEMP) can never change a result. var gets "NAME=value" items. TMPDIR
# stays the machine's: the tests make their own folders in it, and several
# compare messages whose line breaks depend on the length of those paths.
function(kx_test_home var name)
  set(_home "${PROJECT_BINARY_DIR}/testhome/${name}")
  foreach(_d home config data cache keep ztemp)
    file(MAKE_DIRECTORY "${_home}/${_d}")
  endforeach()
  # Sockets live in the runtime folder: keep its path short and private.
  string(MD5 _tag "${_home}")
  string(SUBSTRING "${_tag}" 0 12 _tag)
  set(_run "/tmp/kxrt-${_tag}")
  file(MAKE_DIRECTORY "${_run}")
  file(CHMOD "${_run}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${var} "HOME=${_home}/home;XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;XDG_RUNTIME_DIR=${_run};ZKKEEP=${_home}/keep;ZKTEMP=${_home}/ztemp" PARENT_SCOPE)
endfunction()

# kx_tests(LIBS ...): one GoogleTest executable per *_test.cpp in the folder.
# Tests whose file ends in _gui_test.cpp link Qt Widgets and run offscreen;
# with SECOND_FONT they also run once more with the second font.
# Every program runs, for listing its tests and for each test, through env
# with the environment of kx_test_home (a list property such as ENVIRONMENT
# would not survive the test discovery whole).
function(kx_tests)
  cmake_parse_arguments(KX "SECOND_FONT" "" "LIBS;GUI_LIBS" ${ARGN})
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
    kx_test_home(_env ${_target})
    set(_run "/usr/bin/env;${_env}")
    if(_n MATCHES "_gui_test$")
      find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
      set_target_properties(${_target} PROPERTIES AUTOMOC ON)
      target_link_libraries(${_target} PRIVATE ${KX_GUI_LIBS} Qt6::Widgets Qt6::Test)
      list(APPEND _run "QT_QPA_PLATFORM=offscreen")
      if(KX_SECOND_FONT)
        kx_second_font_run(${_target})
      endif()
    endif()
    set_target_properties(${_target} PROPERTIES CROSSCOMPILING_EMULATOR "${_run}")
    gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# kx_second_font_run(target): the window test program once more, whole, with a
# second application font (see tests/support/second_font.conf.in): every
# family the suite asks for resolves to a proportional font with wide digits.
# Its pictures get the suffix "-second_font" (testutil::ShotName).
set(KX_SECOND_FONT_FAMILY "Cantarell" CACHE STRING "Family of the window tests' second font")
function(kx_second_font_run target)
  execute_process(COMMAND fc-list "${KX_SECOND_FONT_FAMILY}" family OUTPUT_VARIABLE _found
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _found)
    message(WARNING "${target}: no second-font run, font \"${KX_SECOND_FONT_FAMILY}\" is not installed (./setup.sh installs it)")
    return()
  endif()
  set(_conf "${PROJECT_BINARY_DIR}/testfonts/second_font.conf")
  set(KX_SECOND_FONT_CACHE "${PROJECT_BINARY_DIR}/testfonts/cache")
  set(KX_SECOND_FONT "${KX_SECOND_FONT_FAMILY}")
  configure_file("${PROJECT_SOURCE_DIR}/tests/support/second_font.conf.in" "${_conf}" @ONLY)
  kx_test_home(_env "${target}-second_font")
  add_test(NAME ${target}.second_font
           COMMAND /usr/bin/env ${_env} QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE=${_conf}
                   KX_TEST_FONT_RUN=second_font $<TARGET_FILE:${target}>
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
