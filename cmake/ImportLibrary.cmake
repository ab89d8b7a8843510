# Import libraries for DLLs we do not link from source (the simulator's, SimConnect's).
#
# One .def source serves both builds: entries are written the i686 way (`Name@8 @13 NONAME`);
# for x86_64, which has no stdcall decoration, the `@8` after the name is dropped.

find_program(KLCX_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${KLCX_TRIPLE}-dlltool REQUIRED)

# klcx_arch_def(<out-var> <def-source>): the .def for this build, written at configure time.
function(klcx_arch_def out_var def_source)
  get_filename_component(name ${def_source} NAME)
  set(out ${CMAKE_BINARY_DIR}/def/${name})
  file(READ ${def_source} text)
  if(KLCX_TEST_BUILD)
    string(REGEX REPLACE "([A-Za-z0-9_])@[0-9]+" "\\1" text "${text}")
  endif()
  file(WRITE ${out}.tmp "${text}")
  configure_file(${out}.tmp ${out} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_source})
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# klcx_import_library(<target> <dll-name> <def-source>): an IMPORTED target whose import
# library dlltool makes from the .def; NONAME entries are imported by ordinal only.
function(klcx_import_library target dll_name def_source)
  klcx_arch_def(def ${def_source})
  set(lib ${CMAKE_BINARY_DIR}/lib/lib${target}.a)
  set(kill_at)
  if(NOT KLCX_TEST_BUILD)
    set(kill_at --kill-at)
  endif()
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${KLCX_DLLTOOL} ${kill_at} --input-def ${def} --dllname ${dll_name} --output-lib ${lib}
    DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_implib DEPENDS ${lib})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${lib})
  add_dependencies(${target} ${target}_implib)
endfunction()
