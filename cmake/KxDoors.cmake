# The doors: one routine is the only way to each guarded job, and the build
# refuses a guarded call anywhere else.
#
# KX_GUARDED: each guarded call as "name|door|how". door is the job's group:
#   process  starting a process, or finding a function by its name at run time
#   open     opening a file by its name (to read: kx::OpenToRead)
#   write    renaming, linking, cutting back, copying onto a file, or setting
#            its mode, owner, attributes or dates (the save door)
#   create   making a folder (the creation door, which gives what the system
#            gives a new entry: umask, default access list, setgid folder)
# how: "c", a C function that every compile of the tree sees declared
# deprecated (build/kxdoors.h, force-included; the build makes that use an
# error; its builtin, __builtin_NAME, where the compiler has one, poisoned
# there), or "object", a name only the objects tell (a C++ or Qt function,
# the C library's own names): the object check (ObjectDoors) refuses it in
# every object of the build tree but the doors'.
#
# KX_DOORS: the files (or folders, ending in "/") that may make guarded
# calls (a header only those the objects tell, judged where the call lies), each as "path|calls|reason" or "path|calls|reason|option"; calls
# names doors or single calls ("write" or "rename linkat"). A listed file of a
# library is compiled alone, with KX_DOOR_FILE and KX_DOOR_<call> defined
# for each call it may make, so that its object, and no other, holds them; in
# it only the functions marked KX_DOOR_FUNCTION("why") ... KX_DOOR_END make
# them (a call its line does not name stays the object check's to find). A
# door folder's files are compiled with KX_MAY_<call>, which lets the calls
# through anywhere. A file that only some configurations build names the option (of the top CMakeLists.txt) that
# builds it: a configuration with the option off passes it over, one with it
# on compiles it or stops. To add a door: its line here, with the reason.

set(KX_GUARDED
  # starting a process
  fork|process|c vfork|process|c clone|process|c _Fork|process|c daemon|process|c forkpty|process|c
  execv|process|c execve|process|c execvp|process|c execvpe|process|c execl|process|c execle|process|c
  execlp|process|c fexecve|process|c execveat|process|c posix_spawn|process|c posix_spawnp|process|c
  system|process|c popen|process|c wordexp|process|c syscall|process|c
  dlsym|process|c dlvsym|process|c dlopen|process|c dlmopen|process|c
  clone3|process|object __fork|process|object __vfork|process|object __libc_fork|process|object
  __clone|process|object __execve|process|object __libc_system|process|object _IO_popen|process|object
  _IO_proc_open|process|object
  QProcess::|process|object QDesktopServices::|process|object QLibrary::|process|object
  QPluginLoader::|process|object
  # opening a file by its name
  open|open|c open64|open|c openat|open|c openat64|open|c creat|open|c creat64|open|c
  fopen|open|c fopen64|open|c freopen|open|c freopen64|open|c open_by_handle_at|open|c
  mkstemp|open|c mkostemp|open|c mkstemps|open|c mkostemps|open|c mkstemp64|open|c mkostemp64|open|c
  tmpfile|open|c tmpfile64|open|c tmpnam|open|c mktemp|open|c "QTemporaryFile::|open|object"
  # a Qt file given a name or opened, whatever its mode: a file is read by
  # its name through the read door
  "QFile::QFile(QString const&|open|object" "QFile::setFileName(|open|object" "QFile::open(|open|object"
  # the standard file streams, whatever their mode: every open of one goes
  # through its filebuf's open, and each class's own members name it where
  # they are not inlined ("std::basic_ifstream<" names every member of each)
  "std::basic_ifstream<|open|object" "std::basic_ofstream<|open|object" "std::basic_fstream<|open|object"
  "std::basic_filebuf<|open|object"
  _IO_fopen|open|object _IO_fdopen|open|object __open|open|object __open64|open|object
  __libc_open|open|object __libc_open64|open|object __open_nocancel|open|object
  __open64_nocancel|open|object __open_2|open|object __open64_2|open|object __openat_2|open|object
  __openat64_2|open|object
  # writing a file but through the save door
  rename|write|c renameat|write|c renameat2|write|c link|write|c linkat|write|c symlink|write|c
  symlinkat|write|c truncate|write|c truncate64|write|c ftruncate|write|c ftruncate64|write|c
  chmod|write|c fchmod|write|c fchmodat|write|c lchmod|write|c chown|write|c fchown|write|c lchown|write|c
  fchownat|write|c setxattr|write|c fsetxattr|write|c lsetxattr|write|c removexattr|write|c
  fremovexattr|write|c lremovexattr|write|c utimensat|write|c futimens|write|c utimes|write|c
  futimes|write|c lutimes|write|c utime|write|c futimesat|write|c copy_file_range|write|c sendfile|write|c
  "QLockFile::|write|object"
  # a printer given a file's name writes it
  "QPrinter::setOutputFileName(|write|object"
  "std::filesystem::rename(|write|object" "std::filesystem::copy(|write|object"
  "std::filesystem::copy_file(|write|object" "std::filesystem::create_hard_link(|write|object"
  "std::filesystem::create_symlink(|write|object" "std::filesystem::resize_file(|write|object"
  "std::filesystem::copy_symlink(|write|object" "std::filesystem::create_directory_symlink(|write|object"
  "std::filesystem::permissions(|write|object"
  # the setter; the reader takes a path alone
  "std::filesystem::last_write_time(std::filesystem::__cxx11::path const&, std::chrono::time_point|write|object"
  "QFile::moveToTrash(|write|object" "QFile::resize(|write|object" "QFileDevice::resize(|write|object"
  "QFile::rename(|write|object" "QFile::copy(|write|object" "QFile::link(|write|object"
  "QDir::rename(|write|object" "QSaveFile::|write|object" "QImageWriter::|write|object"
  "QTextDocumentWriter::|write|object" "QSettings::|write|object" "QPdfWriter::|write|object"
  # a picture saved to a file by its name; to a QIODevice* (a buffer) it is not
  "QImage::save(QString const&|write|object" "QPixmap::save(QString const&|write|object"
  "QPicture::save(QString const&|write|object"
  "QFile::setPermissions(|write|object" "QFileDevice::setPermissions(|write|object"
  "QFileDevice::setFileTime(|write|object"
  # making a folder
  mkdir|create|c mkdirat|create|c mkdtemp|create|c
  "std::filesystem::create_directory(|create|object" "std::filesystem::create_directories(|create|object"
  "QDir::mkdir(|create|object" "QDir::mkpath(|create|object"
)

set(KX_DOORS
  "src/platform/process.cpp|process open|the launcher, whose keeper reads /proc after fork, where nothing may allocate"
  "src/platform/readfile.cpp|open|the read door: read-only, closed across exec, no mode a caller could make"
  "src/platform/userfile.cpp|open write|the save door"
  "src/platform/userfile_print_gui.h|QPrinter::setOutputFileName(|the save door's print: the printer writes a temporary beside the file, or a file in memory"
  "src/foundations/printsetup_gui.h|QPrinter::setOutputFileName(|a print goes to the file asked for through the save door, and a fresh printer takes the user's choices"
  "src/platform/newentry.cpp|open create fchmod|the creation door: new files and folders asked 0666/0777 of the system, which gives what the umask, the folder's default access list and its setgid bit give"
  "src/platform/stagedfile.cpp|open futimens|the door's locked temporaries and its backup of a file it replaces (with its dates)"
  "src/platform/zipfile.cpp|rename futimens|extracts into a staging folder of its own (new names and their dates), each whole file put in place from there"
  "src/platform/inifile.cpp|open|the settings files' lock file"
  "src/platform/msgchannel.cpp|open|the lock files of the message channel's listeners and of the records a process keeps there for its life"
  "src/platform/batchrun.cpp|open ftruncate|reads how the interpreter's standard error is open, and takes a heading of the batch's own error file taken away when its program said nothing"
  "src/subs/runtime.cpp|open rename renameat2 link ftruncate fchmod|the console programs' units: staged files, held names, committed together at the end"
  "src/subs/rtcommit.cpp|open renameat renameat2 linkat fchmod|the console programs' commit: every staged file in place, or none, the old file kept as its backup"
  "src/subs/foreign.cpp|open|a conversion's output into the temporary name the run reserved, created empty and locked"
  "src/foundations/oneinst.cpp|open ftruncate fchmod|the single-instance and program folder's lock files"
  "src/foundations/vyutil.cpp|open|new temporary files in the program's own temporary folder, and a started computation's standard error in its batch's error file"
  "src/hardata/locdirs.cpp|open|the probe that the temporary folder can be written"
  "src/analysis/analyseu.cpp|open|reserves the name of a work file in the program's temporary folder"
  "src/analysis/anloader.cpp|open|a started job's standard error, in a file of the job's own in the program's temporary folder"
  "src/frontend/guards.cpp|open futimens|opens the model's files only to prove write access and dates them: nothing is written"
  "apps/dravik/gendemo.cpp|open write create|the build's generator of the sample files, with the tests' file builders|KX_BUILD_TESTS"
  "samples/morlane/gen/makesample.cpp|open write create|the build's generator of the sample program folder"
  "tests/|process open write create|the tests make their fixtures and start the programs they test"
  "bench/|process open write create|the benchmarks make their folders of files and start the programs they time"
  "fuzz/|open write create|the fuzz targets' seeds are written by the tests' file builders"
)

set(KX_DOOR_GROUPS process open write create)

# The guarded C functions the compiler also knows as builtins
# (__builtin_fork), which no deprecation reaches: g++'s whole list.
set(KX_BUILTINS fork execl execle execlp execv execve execvp)

# kx_door_calls(var path [FILES]): the calls the door list lets the source
# file or folder (a path from the tree's top, a folder's ending in "/") make,
# "" for none; with FILES, only what the list names the file itself.
function(kx_door_calls var path)
  set(_calls "")
  foreach(_d ${KX_DOORS})
    string(REPLACE "|" ";" _d "${_d}")
    list(GET _d 0 _p)
    list(GET _d 1 _c)
    if(_p STREQUAL path OR (NOT "FILES" IN_LIST ARGN AND _p MATCHES "/$" AND path MATCHES "^${_p}"))
      string(REPLACE " " ";" _c "${_c}")
      list(APPEND _calls ${_c})
    endif()
  endforeach()
  set(${var} "${_calls}" PARENT_SCOPE)
endfunction()

# The header every compile of the tree is given first, and the lists the
# object check and the planted cases read.
function(kx_write_doors)
  set(_bans "")
  set(_names "")
  foreach(_g ${KX_GUARDED})
    string(REPLACE "|" ";" _g "${_g}")
    list(GET _g 0 _name)
    list(GET _g 1 _door)
    list(GET _g 2 _how)
    string(APPEND _names "${_name}\t${_door}\n")
    if(_how STREQUAL "c")
      set(_poison "")
      if(_name IN_LIST KX_BUILTINS)
        set(_poison "#pragma GCC poison __builtin_${_name}\n")
      endif()
      string(APPEND _bans "#if defined(KX_MAY_${_door}) || defined(KX_MAY_${_name})\n"
                          "#elif defined(KX_DOOR_${_door}) || defined(KX_DOOR_${_name})\n"
                          "KX_ONLY_${_door}(${_name}) decltype(::${_name}) ${_name};\n"
                          "#else\n"
                          "KX_ONLY_${_door}(${_name}) decltype(::${_name}) ${_name};\n${_poison}"
                          "#endif\n")
    endif()
  endforeach()
  set(KX_BANS "${_bans}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kxdoors.h.in ${PROJECT_BINARY_DIR}/kxdoors.h @ONLY)
  set(_doors "")
  foreach(_d ${KX_DOORS})
    string(REPLACE "|" "\t" _d "${_d}")
    string(APPEND _doors "${_d}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/kxdoors_guarded.txt "${_names}")
  file(WRITE ${PROJECT_BINARY_DIR}/kxdoors_allowed.txt "${_doors}")
endfunction()
kx_write_doors()
add_compile_options("SHELL:-include ${PROJECT_BINARY_DIR}/kxdoors.h" -Werror=deprecated-declarations)

# Every target of the folder and those below it.
function(kx_all_targets var dir)
  get_property(_t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s ${_subs})
    kx_all_targets(_more ${_s})
    list(APPEND _t ${_more})
  endforeach()
  set(${var} "${_t}" PARENT_SCOPE)
endfunction()

# kx_apply_doors(): called once every target is made. Each door file gets
# its KX_MAY_ definitions, each target of a door folder its folder's; a door
# file compiled in a unit with others, one that no target compiles where its
# option (if any) is on, or one whose option is no option, stops the
# configuration.
function(kx_apply_doors)
  kx_all_targets(_targets ${PROJECT_SOURCE_DIR})
  set(_seen "")
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_dir ${_t} SOURCE_DIR)
    file(RELATIVE_PATH _reldir ${PROJECT_SOURCE_DIR} ${_dir})
    kx_door_calls(_folder "${_reldir}/")
    if(_folder)
      list(TRANSFORM _folder PREPEND KX_MAY_)
      target_compile_definitions(${_t} PRIVATE ${_folder})
      continue()
    endif()
    get_target_property(_srcs ${_t} SOURCES)
    foreach(_s ${_srcs})
      if(_s MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${_s}")
        set(_s "${_dir}/${_s}")
      endif()
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_s})
      kx_door_calls(_calls "${_rel}")
      if(NOT _calls)
        continue()
      endif()
      get_property(_inunit SOURCE ${_s} TARGET_DIRECTORY ${_t} PROPERTY HEADER_FILE_ONLY)
      if(_inunit)
        message(FATAL_ERROR "${_rel} is a door (cmake/KxDoors.cmake) but ${_t} compiles it in a unit with others")
      endif()
      list(TRANSFORM _calls PREPEND KX_DOOR_)
      set_property(SOURCE ${_s} TARGET_DIRECTORY ${_t} APPEND PROPERTY COMPILE_DEFINITIONS KX_DOOR_FILE ${_calls})
      list(APPEND _seen ${_rel})
    endforeach()
  endforeach()
  foreach(_d ${KX_DOORS})
    string(REPLACE "|" ";" _d "${_d}")
    list(GET _d 0 _p)
    list(LENGTH _d _fields)
    if(_fields GREATER 3)
      list(GET _d 3 _option)
      get_property(_known CACHE ${_option} PROPERTY TYPE)
      if(NOT _known STREQUAL "BOOL")
        message(FATAL_ERROR "cmake/KxDoors.cmake builds ${_p} with ${_option}, which is no option")
      endif()
      if(NOT ${_option})
        continue()
      endif()
    endif()
    if(_p MATCHES "\\.h$")
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${_p})
        message(FATAL_ERROR "cmake/KxDoors.cmake names ${_p} as a door, but there is no such file")
      endif()
    elseif(NOT _p MATCHES "/$" AND NOT _p IN_LIST _seen)
      message(FATAL_ERROR "cmake/KxDoors.cmake names ${_p} as a door, but no target compiles it")
    endif()
  endforeach()
endfunction()
