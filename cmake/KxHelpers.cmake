# kx_library(name DEPS ... [GUI_DEPS ...] [ALONE file ...]): one static library
# per subsystem folder. Sources are picked up from the folder; files ending in
# _gui.cpp / forms need Qt and go into a separate <name>_gui library so the data
# routines build without it. Each library's files are compiled some sixteen to
# a unit: the headers they share (Qt, the standard library), and the inline
# code and templates of them, are compiled once for the unit, which costs a
# fifth of compiling each file alone. No two files of a library may give one
# name to helpers of their own (kx_own_names_check): in a unit a call of one
# file's helper could go to the other's. A file the object check allows a
# guarded call (starting a process, putting a file in place) is built ALONE,
# so that its object, and no other, holds the call.
set(KX_FILES_PER_UNIT 16)

# kx_units(target): the target's .cpp files (but those marked
# SKIP_UNITY_BUILD_INCLUSION) compiled KX_FILES_PER_UNIT to a unit, in the
# order the target lists them; each stays among the target's sources, as a
# header. CMake's own unity build names each file in its unit by its full
# path, so that no second checkout of the tree could take a unit from the
# compiler cache: these units name them from the unit's own folder, which
# lies as far from them in every checkout of the tree.
function(kx_units target)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_files "")
  foreach(_s ${_srcs})
    if(NOT _s MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${_s}")
      set(_s "${_dir}/${_s}")
    endif()
    get_source_file_property(_skip "${_s}" SKIP_UNITY_BUILD_INCLUSION)
    if(NOT _skip)
      list(APPEND _files "${_s}")
    endif()
  endforeach()
  set(_unitdir "${CMAKE_CURRENT_BINARY_DIR}/${target}_units")
  set(_units "")
  set(_text "")
  set(_in 0)
  list(LENGTH _files _left)
  foreach(_f ${_files})
    file(RELATIVE_PATH _rel "${_unitdir}" "${_f}")
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _in "${_in} + 1")
    math(EXPR _left "${_left} - 1")
    if(_in EQUAL KX_FILES_PER_UNIT OR _left EQUAL 0)
      list(LENGTH _units _n)
      set(_unit "${_unitdir}/unit_${_n}.cxx")
      file(GENERATE OUTPUT "${_unit}" CONTENT "/* ${target}: files compiled together (kx_units) */\n${_text}")
      list(APPEND _units "${_unit}")
      set(_text "")
      set(_in 0)
    endif()
  endforeach()
  set_source_files_properties(${_files} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${_units})
endfunction()

function(kx_library_units target)
  kx_units(${target})
  set_property(GLOBAL APPEND PROPERTY KX_UNIT_LIBRARIES ${target})
endfunction()

# kx_own_names_check(name [TESTS] files): a check that no two of the files
# compiled together give one name to something of their own; with TESTS, that
# none of the test files changes the program they share before its tests
# start (tests/support/unitnames.cpp).
function(kx_own_names_check name)
  cmake_parse_arguments(KX "TESTS" "" "" ${ARGN})
  set(_flag "")
  if(KX_TESTS)
    set(_flag --tests)
  endif()
  add_test(NAME ${name}.OwnNamesEach COMMAND kx_unitnames ${_flag} ${KX_UNPARSED_ARGUMENTS})
endfunction()
function(kx_library name)
  cmake_parse_arguments(KX "" "" "DEPS;GUI_DEPS;ALONE" ${ARGN})
  foreach(_f ${KX_ALONE})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_f})
      message(FATAL_ERROR "kx_library(${name}): ALONE names ${_f}, which the folder does not hold")
    endif()
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _gui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_gui.cpp)
  if(_gui)
    list(REMOVE_ITEM _srcs ${_gui})
  endif()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    kx_library_units(${name})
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
    kx_library_units(${name}_gui)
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
  set(_leaks "")
  if(KX_SANITIZE)
    set(_leaks "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp;")
  endif()
  set(${var} "${_leaks}TMPDIR=${KX_TEST_TMP};KX_TEST_RUN=${KX_TEST_TMP};KX_TEST_SHORT=${KX_TEST_SHORT};HOME=${_home}/home;XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;XDG_RUNTIME_DIR=${_named};ZKKEEP=${_home}/keep;ZKTEMP=${_home}/ztemp;FONTCONFIG_FILE=${KX_FONT_CONF_${KX_BASE_FONT_RUN}}" PARENT_SCOPE)
endfunction()

# kx_test_paths(target): the folders of the tree and the programs the tests
# start (KX_BINARY_DIR, DRAVIK_PATH, ...), named in tests/support/buildtree.h,
# which every file of the target is compiled with first.
function(kx_test_paths target)
  target_compile_options(${target} PRIVATE -include support/buildtree.h)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE kx_buildtree)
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
  # Literals pooled, as optimised code has them: the check of one definition
  # each reads a literal a function uses by its text.
  target_compile_options(${target} PRIVATE -O0 -fmerge-constants -pipe)
  kx_test_paths(${target})
  if(KX_HAVE_GOLD AND NOT KX_FUZZ)
    target_link_options(${target} PRIVATE -fuse-ld=gold)
  endif()
  if(NOT KX_TEST_DEBUG AND NOT KX_SANITIZE AND NOT KX_FUZZ)
    target_compile_options(${target} PRIVATE -g0)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# kx_test_suites(var filter count source): the GoogleTest suites a test file
# defines, from its TEST macros, the filter that selects their tests (plain,
# and with an instantiation's or a type's part in the name), and how many tests
# the macros define.
function(kx_test_suites var filter count source)
  file(STRINGS "${source}" _defs REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
  list(LENGTH _defs _count)
  set(${count} ${_count} PARENT_SCOPE)
  set(_suites "")
  foreach(_d IN LISTS _defs)
    if(_d MATCHES "\\([ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND _suites ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  set(_filter "")
  foreach(_s IN LISTS _suites)
    list(APPEND _filter "${_s}.*" "*/${_s}.*" "${_s}/*" "*/${_s}/*")
  endforeach()
  string(REPLACE ";" ":" _filter "${_filter}")
  set(${var} "${_suites}" PARENT_SCOPE)
  set(${filter} "${_filter}" PARENT_SCOPE)
endfunction()

# kx_test_parts(name program count env [filter]): a test file's base run, as
# ctest tests of some KX_TESTS_PER_PART of its tests each: <name> when one part
# holds them all, else <name>.part1, .part2, ... (GoogleTest's sharding of the
# tests the filter selects, counted from the TEST macros in its source). A
# process for each test would cost some half a second of start-up per window
# test, much of a run's time; one for a whole program would leave the run's
# cores idle behind the longest. Each runs through env with the environment of
# kx_test_home (env).
set(KX_TESTS_PER_PART 8)
function(kx_test_parts name program count env)
  set(_select "")
  if(ARGC GREATER 4 AND NOT "${ARGV4}" STREQUAL "")
    set(_select "--gtest_filter=${ARGV4}")
  endif()
  math(EXPR _parts "(${count} + ${KX_TESTS_PER_PART} - 1) / ${KX_TESTS_PER_PART}")
  if(_parts LESS 1)
    set(_parts 1)
  endif()
  foreach(_i RANGE 1 ${_parts})
    math(EXPR _index "${_i} - 1")
    set(_name ${name}.part${_i})
    set(_part GTEST_TOTAL_SHARDS=${_parts} GTEST_SHARD_INDEX=${_index})
    if(_parts EQUAL 1)
      set(_name ${name})
      set(_part "")
    endif()
    add_test(NAME ${_name} COMMAND /usr/bin/env ${env} ${_part} $<TARGET_FILE:${program}> ${_select}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${_name} PROPERTIES FIXTURES_REQUIRED ${KX_TEST_FIXTURE})
  endforeach()
endfunction()

# kx_test_program(var name): the program that holds the tests of the test
# file called name (<folder>_<file's stem>), for the settings one file's
# tests need (a program they start, a definition, a library).
function(kx_test_program var name)
  get_property(_p GLOBAL PROPERTY KX_TEST_PROGRAM_${name})
  if(NOT _p)
    message(FATAL_ERROR "kx_test_program: no test file is called ${name}")
  endif()
  set(${var} ${_p} PARENT_SCOPE)
endfunction()

# The settings every test program has; a window test program (kind gui) links
# the window libraries and Qt's too.
function(kx_test_executable target kind libs guilibs)
  if(kind STREQUAL "gui")
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    list(APPEND libs ${guilibs} Qt6::Widgets Qt6::Test)
  endif()
  kx_test_compile(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${libs} kx_test_handrun kx_test_sources GTest::gtest GTest::gmock
    GTest::gtest_main)
endfunction()

# kx_tests(LIBS ...): the folder's *_test.cpp files. Their tests are built
# into two programs, <folder>_tests and, for the files ending in
# _gui_test.cpp, which link Qt Widgets and run offscreen, <folder>_gui_tests;
# each program's files are compiled some sixteen to a unit, so that the
# headers they share (GoogleTest, Qt, the standard library: most of a test
# file's compile time) are read once for them. A file that changes its
# process before its tests start (its own main, its own application, an
# environment variable set at start) is a program of its own,
# <folder>_<file's stem>. Either way each file's tests run as ctest tests
# named <folder>_<file's stem> (kx_test_parts), in a home of their own, and
# no suite may be defined in two files of one program (each file's tests are
# selected by their suites). With FONT_RUNS a window test file's tests also
# run once more under each further font. A test program defines no Qt object
# of its own, so none has a moc step.
function(kx_tests)
  cmake_parse_arguments(KX "FONT_RUNS" "" "LIBS;GUI_LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _prefix "${_rel}")
  set(_group_con ${_prefix}_tests)
  set(_group_gui ${_prefix}_gui_tests)
  set(_files_con "")
  set(_files_gui "")
  set(_suites_con "")
  set(_suites_gui "")
  foreach(_t ${_tests})
    # Its suites and its count of tests are read here: an edit configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_t})
    get_filename_component(_n ${_t} NAME_WE)
    set(_name "${_prefix}_${_n}")
    set(_kind con)
    if(_n MATCHES "_gui_test$")
      set(_kind gui)
    endif()
    file(STRINGS "${_t}" _alone
         REGEX "^int[ \t]+main[ \t]*\\(|AddGlobalTestEnvironment|^[^ \t/#}]([^\n]*[^A-Za-z0-9_])?(setenv|putenv|unsetenv|clearenv|qputenv|qunsetenv|umask|chdir)[ \t]*\\(")
    kx_test_suites(_suites _filter _count ${_t})
    if(_alone)
      set(_filter "")
      set(_program ${_name})
      add_executable(${_program} ${_t})
      kx_test_executable(${_program} ${_kind} "${KX_LIBS}" "${KX_GUI_LIBS}")
    else()
      set(_program ${_group_${_kind}})
      list(APPEND _files_${_kind} ${_t})
      foreach(_s IN LISTS _suites)
        if(_s IN_LIST _suites_${_kind})
          get_property(_other GLOBAL PROPERTY KX_TEST_SUITE_FILE_${_program}_${_s})
          message(FATAL_ERROR "${_t}: the suite ${_s} is defined in ${_other} too, another file of ${_program}; "
                              "each file's tests are selected by their suites")
        endif()
        set_property(GLOBAL PROPERTY KX_TEST_SUITE_FILE_${_program}_${_s} ${_t})
      endforeach()
      list(APPEND _suites_${_kind} ${_suites})
    endif()
    set_property(GLOBAL PROPERTY KX_TEST_PROGRAM_${_name} ${_program})
    set_property(GLOBAL PROPERTY KX_TEST_FILTER_${_name} "${_filter}")
    kx_test_home(_env ${_name})
    if(_kind STREQUAL "gui")
      list(APPEND _env "QT_QPA_PLATFORM=offscreen")
      if(KX_FONT_RUNS)
        kx_font_runs(${_name})
      endif()
    endif()
    kx_test_parts(${_name} ${_program} ${_count} "${_env}" "${_filter}")
  endforeach()
  foreach(_kind con gui)
    if(NOT _files_${_kind})
      continue()
    endif()
    set(_program ${_group_${_kind}})
    add_executable(${_program} ${_files_${_kind}})
    kx_units(${_program})
    # A file's fixture in its unnamed namespace is the file's own in a unit
    # too: the compiler takes the files a unit includes for headers.
    target_compile_options(${_program} PRIVATE -Wno-subobject-linkage)
    kx_test_executable(${_program} ${_kind} "${KX_LIBS}" "${KX_GUI_LIBS}")
    # Every test the program holds must be in one file's parts: a suite the
    # TEST macros did not show (one a macro of the file's own defines, say)
    # would run in none.
    kx_test_home(_env ${_program})
    add_test(NAME ${_program}.EveryTestInAPart
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${_program}> "-DSUITES=${_suites_${_kind}}"
                     "-DENV=${_env}" -P ${PROJECT_SOURCE_DIR}/cmake/KxTestSuites.cmake)
    set_tests_properties(${_program}.EveryTestInAPart PROPERTIES FIXTURES_REQUIRED ${KX_TEST_FIXTURE})
    kx_own_names_check(${_program} TESTS ${_files_${_kind}})
    # Two files of the program that each give one name of the suite a body of
    # their own compile cleanly apart; linked together, one body silently
    # serves both.
    add_test(NAME ${_program}.OneDefinitionEach
             COMMAND kx_onedefinition $<TARGET_OBJECTS:${_program}>
             COMMAND_EXPAND_LISTS)
  endforeach()
endfunction()

# kx_font_runs(name [ARGS ...] [NAME test]): the tests of a window test file
# (name as for kx_test_program), or a window test program, once more, whole,
# under each further font, as tests <test>.<run> (test defaults to name). Each
# run has its own home; its pictures get the suffix "-<run>"
# (testutil::ShotName).
function(kx_font_runs target)
  cmake_parse_arguments(KX "" "NAME" "ARGS" ${ARGN})
  if(NOT KX_NAME)
    set(KX_NAME ${target})
  endif()
  set(_program ${target})
  get_property(_grouped GLOBAL PROPERTY KX_TEST_PROGRAM_${target})
  if(_grouped)
    set(_program ${_grouped})
    get_property(_filter GLOBAL PROPERTY KX_TEST_FILTER_${target})
    if(_filter)
      list(APPEND KX_ARGS "--gtest_filter=${_filter}")
    endif()
  endif()
  foreach(_run ${KX_EXTRA_FONT_RUNS})
    kx_test_home(_env "${KX_NAME}-${_run}")
    add_test(NAME ${KX_NAME}.${_run}
             COMMAND /usr/bin/env ${_env} QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE=${KX_FONT_CONF_${_run}}
                     KX_TEST_FONT_RUN=${_run} $<TARGET_FILE:${_program}> ${KX_ARGS}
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
