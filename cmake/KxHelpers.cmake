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
      gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60)
    else()
      gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60)
    endif()
  endforeach()
endfunction()
