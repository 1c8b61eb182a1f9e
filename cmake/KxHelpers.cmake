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

# The window tests' fonts. Each run has a font configuration of its own, made
# here from tests/support/test_fonts.conf.in: it sees only the files of fonts
# that setup.sh installs, and resolves every family the suite asks for to the
# run's interface font. The base run (every test) uses DejaVu Sans; the other
# common desktop interface fonts run the programs given to kx_font_runs once
# more each. Per run: the interface family, its fixed-pitch face (the
# interface font itself where its package has none), its folder and files.
set(KX_BASE_FONT_RUN dejavu)
set(KX_EXTRA_FONT_RUNS noto liberation cantarell)
set(KX_FONT_dejavu "DejaVu Sans;DejaVu Sans Mono;/usr/share/fonts/truetype/dejavu;DejaVuSans.ttf DejaVuSans-*.ttf")
set(KX_FONT_noto "Noto Sans;Noto Sans;/usr/share/fonts/truetype/noto;NotoSans-*.ttf")
set(KX_FONT_liberation "Liberation Sans;Liberation Mono;/usr/share/fonts/truetype/liberation;LiberationSans-*.ttf LiberationMono-*.ttf")
set(KX_FONT_cantarell "Cantarell;Cantarell;/usr/share/fonts/opentype/cantarell;Cantarell-*.otf")
function(kx_make_font_conf run)
  list(GET KX_FONT_${run} 0 KX_FONT)
  list(GET KX_FONT_${run} 1 _mono)
  list(GET KX_FONT_${run} 2 _dir)
  list(GET KX_FONT_${run} 3 _files)
  file(GLOB _found "${_dir}/*")
  if(NOT _found)
    message(WARNING "Window tests: the font folder ${_dir} is missing (./setup.sh installs its package); "
                    "the ${run} run falls back to other fonts")
  endif()
  set(KX_FONT_CACHE "${PROJECT_BINARY_DIR}/testfonts/cache")
  set(KX_FONT_DIRS "  <dir>/usr/share/fonts/truetype/dejavu</dir>")
  if(NOT _dir STREQUAL "/usr/share/fonts/truetype/dejavu")
    string(APPEND KX_FONT_DIRS "\n  <dir>${_dir}</dir>")
  endif()
  set(KX_FONT_GLOBS "")
  string(REPLACE " " ";" _files "${_files}")
  foreach(_f ${_files})
    string(APPEND KX_FONT_GLOBS "      <glob>${_dir}/${_f}</glob>\n")
  endforeach()
  set(KX_FONT_RULES "")
  foreach(_pair "Arial=${KX_FONT}" "Sans Serif=${KX_FONT}" "sans-serif=${KX_FONT}" "serif=${KX_FONT}"
                "Courier New=${_mono}" "Fixedsys=${_mono}" "monospace=${_mono}")
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _asked)
    list(GET _pair 1 _given)
    string(APPEND KX_FONT_RULES
      "  <match target=\"pattern\">\n"
      "    <test qual=\"any\" name=\"family\"><string>${_asked}</string></test>\n"
      "    <edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>${_given}</string></edit>\n"
      "  </match>\n")
  endforeach()
  set(_conf "${PROJECT_BINARY_DIR}/testfonts/${run}.conf")
  configure_file("${PROJECT_SOURCE_DIR}/tests/support/test_fonts.conf.in" "${_conf}" @ONLY)
  set(KX_FONT_CONF_${run} "${_conf}" PARENT_SCOPE)
endfunction()
foreach(_run ${KX_BASE_FONT_RUN} ${KX_EXTRA_FONT_RUNS})
  kx_make_font_conf(${_run})
  # Filled once here, so that test programs starting together never each
  # scan the font folders.
  find_program(KX_FC_CACHE fc-cache)
  if(KX_FC_CACHE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${KX_FONT_CONF_${_run}} ${KX_FC_CACHE}
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endforeach()

# The run's folder for the tests' temporary files, and the ctest fixture of
# the run's first and last test that every test requires.
set(KX_TEST_TMP "${PROJECT_BINARY_DIR}/testtmp")
set(KX_TEST_FIXTURE kxrun)
# The same folder by a short name, for the few tests that need one wherever
# the build tree lies (sockets, Morlane's home of at most 30 characters): a
# link in /tmp, one per build tree, that the run's first test makes and its
# last takes away.
string(MD5 _kx_short "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${_kx_short}" 0 6 _kx_short)
set(KX_TEST_SHORT "/tmp/kxr-${_kx_short}")

# kx_test_home(var name): the environment of a test program of its own: a home,
# settings, data, cache, runtime, keep and work folder, so that what a user or
# another test run left behind (settings, the registry store, sockets, ZKKEEP
# and ZKTEMP) can never change a result, and the tests' base font
# configuration, so that neither can the machine's fonts. var gets
# "NAME=value" items. TMPDIR is the run's folder in the build tree
# (KX_TEST_TMP), where every test makes its folders, so that what a killed
# child leaves stays there; KX_TEST_RUN names the run to the first and last
# test (tests/support/testrun.cpp).
function(kx_test_home var name)
  set(_home "${PROJECT_BINARY_DIR}/testhome/${name}")
  foreach(_d home config data cache keep ztemp)
    file(MAKE_DIRECTORY "${_home}/${_d}")
  endforeach()
  # Sockets live in the runtime folder: keep its path short and private. It
  # lies in the build tree, so a test run leaves nothing in /tmp. Where the
  # tree's own path is too long for a socket's name, the tests name it
  # through the run's short link in /tmp, which lives only while a run does.
  string(MD5 _tag "${_home}")
  string(SUBSTRING "${_tag}" 0 10 _tag)
  string(LENGTH "${PROJECT_BINARY_DIR}" _len)
  if(_len LESS 40)
    set(_runs "${PROJECT_BINARY_DIR}/rt")
    set(_named "${_runs}/${_tag}")
  else()
    set(_runs "${KX_TEST_TMP}/rt")
    set(_named "${KX_TEST_SHORT}/rt/${_tag}")
  endif()
  set(_run "${_runs}/${_tag}")
  file(MAKE_DIRECTORY "${_run}")
  foreach(_d "${_runs}" "${_run}")
    file(CHMOD "${_d}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endforeach()
  file(MAKE_DIRECTORY "${KX_TEST_TMP}")
  set(${var} "TMPDIR=${KX_TEST_TMP};KX_TEST_RUN=${KX_TEST_TMP};KX_TEST_SHORT=${KX_TEST_SHORT};HOME=${_home}/home;XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;XDG_RUNTIME_DIR=${_named};ZKKEEP=${_home}/keep;ZKTEMP=${_home}/ztemp;FONTCONFIG_FILE=${KX_FONT_CONF_${KX_BASE_FONT_RUN}}" PARENT_SCOPE)
endfunction()

# kx_test_compile(target): a test program's own code is built for a quick
# build, not for speed: unoptimised (well under half the compile time at the
# build's optimisation, which is most of a fresh build's cost) and through
# pipes rather than temporary files. The libraries under test keep the
# build's optimisation, as the programs a user runs have them. Unless
# KX_TEST_DEBUG is on (or a sanitizer wants it for its reports), a test
# program carries no debug information: each would otherwise hold its own
# copy of the libraries' (some 20 MB apiece, 6 GB for the suite).
# Test programs are linked by gold where the toolchain has it: some three
# times less work than the default linker for each of the suite's hundreds.
option(KX_TEST_DEBUG "Keep debug information in the test programs" OFF)
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=gold" KX_HAVE_GOLD)
function(kx_test_compile target)
  target_compile_options(${target} PRIVATE -O0 -pipe)
  if(KX_HAVE_GOLD AND NOT KX_FUZZ)
    target_link_options(${target} PRIVATE -fuse-ld=gold)
  endif()
  if(NOT KX_TEST_DEBUG AND NOT KX_SANITIZE AND NOT KX_FUZZ)
    target_compile_options(${target} PRIVATE -g0)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# kx_test_parts(target source env): the test program's base run, as ctest
# tests of some KX_TESTS_PER_PART of its tests each: <target> when one part
# holds them all, else <target>.part1, .part2, ... (GoogleTest's sharding,
# counted from the TEST macros in its source). A process for each test would
# cost some half a second of start-up per window test, much of a run's time;
# one for a whole program would leave the run's cores idle behind the
# longest. Each runs through env with the environment of kx_test_home (env).
set(KX_TESTS_PER_PART 8)
function(kx_test_parts target source env)
  file(STRINGS "${source}" _defs REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
  list(LENGTH _defs _count)
  math(EXPR _parts "(${_count} + ${KX_TESTS_PER_PART} - 1) / ${KX_TESTS_PER_PART}")
  if(_parts LESS 1)
    set(_parts 1)
  endif()
  foreach(_i RANGE 1 ${_parts})
    math(EXPR _index "${_i} - 1")
    set(_name ${target}.part${_i})
    set(_part GTEST_TOTAL_SHARDS=${_parts} GTEST_SHARD_INDEX=${_index})
    if(_parts EQUAL 1)
      set(_name ${target})
      set(_part "")
    endif()
    add_test(NAME ${_name} COMMAND /usr/bin/env ${env} ${_part} $<TARGET_FILE:${target}>
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${_name} PROPERTIES FIXTURES_REQUIRED ${KX_TEST_FIXTURE})
  endforeach()
endfunction()

# kx_tests(LIBS ...): one GoogleTest executable per *_test.cpp in the folder.
# Tests whose file ends in _gui_test.cpp link Qt Widgets and run offscreen;
# with FONT_RUNS they also run once more under each further font. A test
# program defines no Qt object of its own, so none has a moc step.
function(kx_tests)
  cmake_parse_arguments(KX "FONT_RUNS" "" "LIBS;GUI_LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _prefix "${_rel}")
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target "${_prefix}_${_n}")
    add_executable(${_target} ${_t})
    kx_test_compile(${_target})
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${_target} PRIVATE
      KX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
      KX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_link_libraries(${_target} PRIVATE ${KX_LIBS} kx_test_handrun kx_test_sources GTest::gtest GTest::gmock
      GTest::gtest_main)
    kx_test_home(_env ${_target})
    if(_n MATCHES "_gui_test$")
      find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
      target_link_libraries(${_target} PRIVATE ${KX_GUI_LIBS} Qt6::Widgets Qt6::Test)
      list(APPEND _env "QT_QPA_PLATFORM=offscreen")
      if(KX_FONT_RUNS)
        kx_font_runs(${_target})
      endif()
    endif()
    kx_test_parts(${_target} ${_t} "${_env}")
  endforeach()
endfunction()

# kx_font_runs(target [ARGS ...] [NAME name]): the window test program once
# more, whole, under each further font, as tests NAME.<run> (NAME defaults to
# the target). Each run has its own home; its pictures get the suffix "-<run>"
# (testutil::ShotName).
function(kx_font_runs target)
  cmake_parse_arguments(KX "" "NAME" "ARGS" ${ARGN})
  if(NOT KX_NAME)
    set(KX_NAME ${target})
  endif()
  foreach(_run ${KX_EXTRA_FONT_RUNS})
    kx_test_home(_env "${KX_NAME}-${_run}")
    add_test(NAME ${KX_NAME}.${_run}
             COMMAND /usr/bin/env ${_env} QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE=${KX_FONT_CONF_${_run}}
                     KX_TEST_FONT_RUN=${_run} $<TARGET_FILE:${target}> ${KX_ARGS}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${KX_NAME}.${_run} PROPERTIES FIXTURES_REQUIRED ${KX_TEST_FIXTURE})
  endforeach()
endfunction()

# kx_split_debug(): every program linked in the calling folder and below keeps
# only what runs; its debug information goes to <program>.debug beside it,
# which the program names (.gnu_debuglink), so that a debugger started on the
# program in the build tree finds it. Copies of the program (the companions
# staged beside others, Morlane's program folder) are lean. Part of the link
# step, so that whatever copies a program copies it split.
macro(kx_split_debug)
  if(KX_SPLIT_DEBUG AND CMAKE_OBJCOPY)
    string(APPEND CMAKE_CXX_LINK_EXECUTABLE
      " && ${CMAKE_OBJCOPY} --only-keep-debug <TARGET> <TARGET>.debug"
      " && ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded --add-gnu-debuglink=<TARGET>.debug <TARGET>")
  endif()
endmacro()
