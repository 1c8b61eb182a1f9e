# kx_library(name DEPS ... [GUI_DEPS ...]): one static library per subsystem
# folder. Sources are picked up from the folder; files ending in _gui.cpp /
# forms need Qt and go into a separate <name>_gui library so the data
# routines build without it. Each library file is compiled alone: a helper of
# one file's own (unnamed namespace, or static) is seen by no other file, so
# two files may give helpers one name and each call still goes to its own
# file's. A helper with external linkage that no header declares stops the
# build (kx_own_helpers), so two files' helpers never become one symbol at
# the link. A door's object (cmake/KxDoors.cmake) then holds its own guarded
# calls and no other file's. Compiling the files some to a unit took half the
# work of a fresh build of the libraries, but let one file's call go to
# another's helper; precompiled Qt and standard headers cost more than they
# save here (each compile maps the whole header image).
set(KX_FILES_PER_UNIT 16)
include(${CMAKE_CURRENT_LIST_DIR}/KxOwnFile.cmake)

# kx_units(target [OWN]): the test program's .cpp files (but those marked
# SKIP_UNITY_BUILD_INCLUSION, and doors) compiled KX_FILES_PER_UNIT to a unit,
# in the order the target lists them, so that the headers they share
# (GoogleTest, Qt, the standard library) are read once for them; each stays
# among the target's sources, as a header. CMake's own unity build names each
# file in its unit by its full path, so that no second checkout of the tree
# could take a unit from the compiler cache: these units name them from the
# unit's own folder, which lies as far from them in every checkout of the tree.
# With OWN (test files) each file's code is in a namespace of its own, named
# after the file (kx_file_<folder>_<stem>), which the file opens after its
# includes as KX_TEST_FILE (kx_own_file_text): what one file defines, another
# of its unit neither sees nor can take for its own.
function(kx_units target)
  cmake_parse_arguments(KX "OWN" "" "" ${ARGN})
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
    # a door (cmake/KxDoors.cmake) is compiled alone, so that its object, and
    # no other, holds the calls it may make
    file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_s}")
    kx_door_calls(_door "${_rel}" FILES)
    if(_door)
      set(_skip ON)
    else()
      get_source_file_property(_skip "${_s}" SKIP_UNITY_BUILD_INCLUSION)
    endif()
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
    if(KX_OWN)
      kx_own_file_text(_own "${_f}" "${_unitdir}" "${PROJECT_SOURCE_DIR}/tests")
      string(APPEND _text "${_own}")
    else()
      string(APPEND _text "#include \"${_rel}\"\n")
    endif()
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

# kx_own_helpers(target): a function the target's sources define with
# external linkage needs a declaration before it, in a header; a helper of
# one file's own goes in its unnamed namespace or is static. Two files'
# helpers of one name then never become one overload set in a unit, nor
# one symbol at the link. The flag is g++'s missing-declarations, clang's
# missing-prototypes (clang's missing-declarations is another warning).
function(kx_own_helpers target)
  target_compile_options(${target} PRIVATE
    $<IF:$<CXX_COMPILER_ID:Clang>,-Werror=missing-prototypes,-Werror=missing-declarations>)
endfunction()

function(kx_library name)
  cmake_parse_arguments(KX "" "" "DEPS;GUI_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _gui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_gui.cpp)
  if(_gui)
    list(REMOVE_ITEM _srcs ${_gui})
  endif()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    kx_own_helpers(${name})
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
    kx_own_helpers(${name}_gui)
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

# kx_test_env(var [GUI] [FONT run]): the environment every test program
# runs in, its listing of its tests included: TMPDIR is the run's folder in
# the build tree (KX_TEST_TMP), where every test makes its folders, so that
# what a killed child leaves stays there; KX_TEST_RUN names the run to the
# first and last test (tests/support/testrun.cpp) and has each test process
# make a home, settings, data, cache, runtime, keep and work folder of its
# own there (HandRunHome, tests/support/handrun.cpp), so that what a user, an
# earlier run or another test left behind (settings, the registry store,
# sockets, ZKKEEP and ZKTEMP) can never change a result. The tests' font
# configuration (the base run's, or the further font run's) keeps the
# machine's fonts from changing one either; a window test runs offscreen.
# var gets "NAME=value" items.
function(kx_test_env var)
  cmake_parse_arguments(KX "GUI" "FONT" "" ${ARGN})
  if(NOT KX_FONT)
    set(KX_FONT ${KX_BASE_FONT_RUN})
  endif()
  file(MAKE_DIRECTORY "${KX_TEST_TMP}")
  set(_env TMPDIR=${KX_TEST_TMP} KX_TEST_RUN=${KX_TEST_TMP} KX_TEST_SHORT=${KX_TEST_SHORT}
           FONTCONFIG_FILE=${KX_FONT_CONF_${KX_FONT}})
  if(NOT KX_FONT STREQUAL KX_BASE_FONT_RUN)
    list(APPEND _env KX_TEST_FONT_RUN=${KX_FONT})
  endif()
  if(KX_GUI)
    list(APPEND _env QT_QPA_PLATFORM=offscreen)
  endif()
  if(KX_SANITIZE)
    list(APPEND _env LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp)
  endif()
  set(${var} "${_env}" PARENT_SCOPE)
endfunction()

# kx_test_paths(target): the folders of the tree and the programs the tests
# start (KX_BINARY_DIR, DRAVIK_PATH, ...), named in tests/support/buildtree.h,
# which every file of the target is compiled with first.
function(kx_test_paths target)
  target_compile_options(${target} PRIVATE "SHELL:-include support/buildtree.h")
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
  # A warning stops a test's build: a test file's macro redefining one its
  # unit's other files use is only a warning to the compiler.
  target_compile_options(${target} PRIVATE -O0 -pipe -Werror)
  kx_test_paths(${target})
  # The waits a test may use: through the shared helpers only
  # (tests/support/waitrule.h, after support/buildtree.h).
  target_compile_options(${target} PRIVATE "SHELL:-include support/waitrule.h")
  if(KX_HAVE_GOLD AND NOT KX_FUZZ)
    target_link_options(${target} PRIVATE -fuse-ld=gold)
  endif()
  if(NOT KX_TEST_DEBUG AND NOT KX_SANITIZE AND NOT KX_FUZZ)
    target_compile_options(${target} PRIVATE -g0)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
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

# kx_discover_tests(program [GUI] [FONT run] [PREFIX p] [SUFFIX s]
# [FILTER f] [NAMED test...] [ARGS ...]): each test of a test program as a
# ctest test of its own, named as GoogleTest names it (Suite.Test, with
# PREFIX and SUFFIX), run alone in a process of its own with ARGS in the
# environment of kx_test_env: "ctest -R Suite" runs a suite, a crash ends
# only its own test, and ctest schedules each test by what it cost the last
# time. The program lists its tests (FILTER: only those GoogleTest's filter
# selects) as the build links it, beside the build's other work
# (cmake/KxListTests.cmake), so that ctest starts at once; a test NAMED
# that the listing lacks stops the build. The listing and the tests both
# run in front of /usr/bin/env with the environment.
function(kx_discover_tests program)
  cmake_parse_arguments(KX "GUI" "FONT;PREFIX;SUFFIX;FILTER" "ARGS;NAMED" ${ARGN})
  set(_gui "")
  if(KX_GUI)
    set(_gui GUI)
  endif()
  set(_font "")
  if(KX_FONT)
    set(_font FONT ${KX_FONT})
  endif()
  kx_test_env(_env ${_gui} ${_font})
  get_property(_n TARGET ${program} PROPERTY KX_LISTINGS)
  if(NOT _n)
    set(_n 0)
  endif()
  math(EXPR _n "${_n} + 1")
  set_property(TARGET ${program} PROPERTY KX_LISTINGS ${_n})
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${program}[${_n}]")
  add_custom_command(TARGET ${program} POST_BUILD
    BYPRODUCTS "${_base}_tests.cmake"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_TARGET=${program}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${program}>"
            -D "TEST_EXECUTOR=/usr/bin/env;${_env}"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_EXTRA_ARGS=${KX_ARGS}"
            -D "TEST_PROPERTIES=FIXTURES_REQUIRED;${KX_TEST_FIXTURE}"
            -D "TEST_PREFIX=${KX_PREFIX}"
            -D "TEST_SUFFIX=${KX_SUFFIX}"
            -D "TEST_FILTER=${KX_FILTER}"
            -D "TEST_LIST=${program}${KX_PREFIX}${KX_SUFFIX}_TESTS"
            -D "CTEST_FILE=${_base}_tests.cmake"
            -D "TEST_DISCOVERY_TIMEOUT=120"
            -D "KX_NAMED=${KX_NAMED}"
            -P "${PROJECT_SOURCE_DIR}/cmake/KxListTests.cmake"
    VERBATIM)
  file(WRITE "${_base}_include.cmake"
    "if(EXISTS \"${_base}_tests.cmake\")\n"
    "  include(\"${_base}_tests.cmake\")\n"
    "else()\n"
    "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()

# The settings every test program has; a window test program (kind gui) links
# the window libraries and Qt's too. A program that several test files share
# (SHARED) has the main that refuses to run its tests in a process one of
# them changed before they start, and its files are compiled with
# tests/support/sharedrule.h first, which refuses a global test environment
# or a GoogleTest flag of a file's own; a program of one file has
# GoogleTest's main, or the file's own.
function(kx_test_executable target kind libs guilibs)
  if(kind STREQUAL "gui")
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    list(APPEND libs ${guilibs} Qt6::Widgets Qt6::Test)
  endif()
  kx_test_compile(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if("SHARED" IN_LIST ARGN)
    target_compile_options(${target} PRIVATE "SHELL:-include support/sharedrule.h")
    set(_main kx_test_main)
  else()
    set(_main GTest::gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE ${libs} kx_test_handrun kx_test_sources GTest::gtest GTest::gmock
    ${_main})
  # Every test of a run stands between TestRun.Start and TestRun.End, whose
  # program a build of one test program builds too.
  add_dependencies(${target} kx_testrun)
endfunction()

# kx_tests(LIBS ... [GUI_LIBS ...] [ALONE file...]): the folder's
# *_test.cpp files. Their tests are built into two programs, <folder>_tests
# and, for the files ending in _gui_test.cpp, which link Qt Widgets and run
# offscreen, <folder>_gui_tests; each program's files are compiled some
# sixteen to a unit, so that the headers they share (GoogleTest, Qt, the
# standard library: most of a test file's compile time) are read once for
# them. A file that changes its process before its tests start (its own
# main, its own application, an environment variable set at start) is named
# in ALONE (its name in the folder) and is a program of its own,
# <folder>_<file's stem>; a shared program with one that is not fails to
# build (tests/support/sharedrule.h, a main of two) or to list its tests
# (tests/support/sharedmain.cpp). Either way each test runs as a ctest test
# of its own (kx_discover_tests). No file's text is read here: an edit of a
# test file rebuilds it and never configures again. A test program defines no Qt
# object of its own, so none has a moc step.
function(kx_tests)
  cmake_parse_arguments(KX "" "" "LIBS;GUI_LIBS;ALONE" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _prefix "${_rel}")
  set(_group_con ${_prefix}_tests)
  set(_group_gui ${_prefix}_gui_tests)
  set(_files_con "")
  set(_files_gui "")
  foreach(_a ${KX_ALONE})
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_a}")
      message(FATAL_ERROR "kx_tests: ALONE names ${_a}, which ${CMAKE_CURRENT_SOURCE_DIR} does not hold")
    endif()
  endforeach()
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    get_filename_component(_f ${_t} NAME)
    set(_name "${_prefix}_${_n}")
    set(_kind con)
    if(_n MATCHES "_gui_test$")
      set(_kind gui)
    endif()
    if(_f IN_LIST KX_ALONE)
      set(_program ${_name})
      add_executable(${_program} ${_t})
      kx_test_executable(${_program} ${_kind} "${KX_LIBS}" "${KX_GUI_LIBS}")
      if(_kind STREQUAL "gui")
        kx_discover_tests(${_program} GUI)
      else()
        kx_discover_tests(${_program})
      endif()
    else()
      set(_program ${_group_${_kind}})
      list(APPEND _files_${_kind} ${_t})
    endif()
    set_property(GLOBAL PROPERTY KX_TEST_PROGRAM_${_name} ${_program})
  endforeach()
  foreach(_kind con gui)
    if(NOT _files_${_kind})
      continue()
    endif()
    set(_program ${_group_${_kind}})
    add_executable(${_program} ${_files_${_kind}})
    kx_units(${_program} OWN)
    # A file's fixture in its namespace is the file's own in a unit too: the
    # compiler takes the files a unit includes for headers. A file that does
    # not open its namespace leaves its KX_TEST_FILE unused.
    target_compile_options(${_program} PRIVATE -Wno-subobject-linkage -Wunused-macros)
    kx_test_executable(${_program} ${_kind} "${KX_LIBS}" "${KX_GUI_LIBS}" SHARED)
    if(_kind STREQUAL "gui")
      kx_discover_tests(${_program} GUI)
    else()
      kx_discover_tests(${_program})
    endif()
  endforeach()
endfunction()

# kx_font_runs(name [TESTS test...] [PREFIX p] [SUFFIX s] [FILTER f]
# [ARGS ...]): the checks whose result the font decides run once more under
# each further font: the layout and placement checks (a window, or every
# caption and text of it, shown whole, on the screen, in sight or beside
# another; the sizes and places of a window's parts) and the checks of the
# face a window's text takes (fixed-pitch, a font that is not installed).
# name is a test file (as for kx_test_program), TESTS those checks of it as
# GoogleTest names them (Suite.Test, or Suite.* for a whole suite), each of
# which the file must define; or name is a window test program whose tests
# (FILTER: those GoogleTest's filter selects) are all such checks. Each runs
# as <Suite.Test>.<font> (with PREFIX and SUFFIX as for kx_discover_tests,
# the font after them) in a home of its own; its pictures get the suffix
# "-<font>" (testutil::ShotName).
function(kx_font_runs name)
  cmake_parse_arguments(KX "" "PREFIX;SUFFIX;FILTER" "TESTS;ARGS" ${ARGN})
  get_property(_program GLOBAL PROPERTY KX_TEST_PROGRAM_${name})
  set(_filter "")
  if(_program)
    if(NOT KX_TESTS)
      message(FATAL_ERROR "kx_font_runs(${name}): name the file's layout checks in TESTS")
    endif()
    string(REPLACE ";" ":" _filter "${KX_TESTS}")
  else()
    set(_program ${name})
    set(_filter "${KX_FILTER}")
  endif()
  set(_select "")
  if(_filter)
    set(_select FILTER ${_filter})
  endif()
  foreach(_run ${KX_EXTRA_FONT_RUNS})
    kx_discover_tests(${_program} GUI FONT ${_run} PREFIX "${KX_PREFIX}" SUFFIX "${KX_SUFFIX}.${_run}"
                      ${_select} NAMED ${KX_TESTS} ARGS ${KX_ARGS})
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
