# Building a KLCX add-on outside the core's source tree. Include this file (it lies in the
# sdk folder of a core folder: the 32-bit dist/ or the 64-bit stage) from the add-on's
# CMakeLists.txt, with a mingw-w64 C compiler of the core's architecture:
#
#   klcx_addon_module(<name> DEF <file.def> SOURCES <files...> [IMAGE_BASE <hex>])
#       <name>.dll: the sdk's headers, the C runtime linked in statically (nothing but system
#       DLLs next to it), the descriptor exported at ordinal 1 by the .def. A 64-bit module is
#       linked at a fixed image base below 4 GB (default 0x30000000; give each module of an
#       add-on its own), because script images keep module addresses in 32-bit words.
#   klcx_addon_script(<target> <source.qts or source.qtz>...)
#       each source compiled into <source>.QTZ with qtzc (the script language, .qts) or
#       assembled with qtzasm --check (the text form, .qtz), findings at source lines.
#   klcx_addon_core_folder(<folder> PACKAGE <file.q_ap> MODULES <targets...>
#                          [SCRIPTS <targets...>] [FILES <files...>] [SOUNDS <files.wav...>])
#       ${CMAKE_BINARY_DIR}/core: a copy of the core folder (KLCX_CORE, default the one that
#       holds this sdk) with Q_AP\<file.q_ap> and <folder>\ holding the modules, the images,
#       their sources (simhost --watch assembles a changed one) and FILES. SOUNDS go where the
#       core looks for a sound's name: the simulator's SOUND folder, which is sim\SOUND in the
#       stand-in. The same call makes the target <folder>_package (not built by default):
#       ${CMAKE_BINARY_DIR}/<folder>.zip, laid out as it is unpacked into a pilot's core
#       folder: Q_AP\<file.q_ap>, <folder>\ with the stripped modules, the images and FILES,
#       and the sounds in KLCX_PACKAGE_SOUNDS (default SOUND, the simulator's folder when the
#       core lies in it); no sources, no configuration files. The modules as built, with
#       their debug information, stay in ${CMAKE_BINARY_DIR}/<folder>-debug for addr2line.
#
# Modules are compiled with -g: the fault record's offset reads back to a source line.
# KLCX_QTZASM and KLCX_QTZC name a qtzasm and a qtzc for the build machine; by default they are
# looked up next to the core folder (build/<arch>/host-tools of the core's build) and on the
# PATH.
cmake_minimum_required(VERSION 3.16)
set(KLCX_SDK_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(klcx_default_core ${KLCX_SDK_DIR}/.. ABSOLUTE)
set(KLCX_CORE ${klcx_default_core} CACHE PATH "the core folder the add-on is laid into")
find_program(KLCX_QTZASM qtzasm
  HINTS ${KLCX_CORE}/../host-tools ${KLCX_CORE}/../build/x86_64/host-tools
        ${KLCX_CORE}/../build/i686/host-tools)
if(NOT KLCX_QTZASM)
  message(FATAL_ERROR "no qtzasm for this machine: set KLCX_QTZASM (the core's build makes "
                      "one in build/<arch>/host-tools)")
endif()
find_program(KLCX_QTZC qtzc
  HINTS ${KLCX_CORE}/../host-tools ${KLCX_CORE}/../build/x86_64/host-tools
        ${KLCX_CORE}/../build/i686/host-tools)
set(KLCX_ADDON_IMAGE_BASE 0x30000000)
set(KLCX_PACKAGE_SOUNDS SOUND CACHE STRING
  "where the package puts SOUNDS, from the pilot's core folder")

function(klcx_addon_module name)
  cmake_parse_arguments(M "" "DEF;IMAGE_BASE" "SOURCES" ${ARGN})
  if(NOT M_IMAGE_BASE)
    set(M_IMAGE_BASE ${KLCX_ADDON_IMAGE_BASE})
  endif()
  add_library(${name} SHARED ${M_SOURCES} ${M_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_include_directories(${name} PRIVATE ${KLCX_SDK_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra -g)
  target_link_options(${name} PRIVATE -static -static-libgcc -Wl,--disable-stdcall-fixup)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${name} PRIVATE -Wl,--image-base,${M_IMAGE_BASE}
      -Wl,--disable-dynamicbase -Wl,--disable-high-entropy-va)
  endif()
endfunction()

function(klcx_addon_script target)
  set(images)
  foreach(source ${ARGN})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME_WE)
    set(image ${CMAKE_CURRENT_BINARY_DIR}/${name}.QTZ)
    if(source MATCHES "\\.qts$")
      if(NOT KLCX_QTZC)
        message(FATAL_ERROR "no qtzc for this machine: set KLCX_QTZC (the core's build makes "
                            "one in build/<arch>/host-tools)")
      endif()
      set(build_image ${KLCX_QTZC} ${source} ${image})
    else()
      set(build_image ${KLCX_QTZASM} --check ${source} ${image})
    endif()
    add_custom_command(OUTPUT ${image}
      COMMAND ${build_image}
      DEPENDS ${source} VERBATIM)
    list(APPEND images ${image})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${images})
  set_target_properties(${target} PROPERTIES KLCX_IMAGES "${images}" KLCX_SOURCES "${ARGN}")
endfunction()

function(klcx_addon_core_folder folder)
  cmake_parse_arguments(C "" "PACKAGE" "MODULES;SCRIPTS;FILES;SOUNDS" ${ARGN})
  set(core ${CMAKE_BINARY_DIR}/core)
  set(copied ${CMAKE_BINARY_DIR}/core.copied)
  # The core is copied once, and again whenever it is built anew.
  add_custom_command(OUTPUT ${copied}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${core}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KLCX_CORE} ${core}
    COMMAND ${CMAKE_COMMAND} -E touch ${copied}
    DEPENDS ${KLCX_CORE}/KLCX_AP.dll VERBATIM)
  set(modules)
  foreach(module ${C_MODULES})
    list(APPEND modules $<TARGET_FILE:${module}>)
  endforeach()
  set(images)
  set(sources)
  foreach(script ${C_SCRIPTS})
    get_target_property(script_images ${script} KLCX_IMAGES)
    get_target_property(script_sources ${script} KLCX_SOURCES)
    foreach(source ${script_sources})
      get_filename_component(source ${source} ABSOLUTE)
      list(APPEND sources ${source})
    endforeach()
    list(APPEND images ${script_images})
  endforeach()
  set(sounds)
  foreach(sound ${C_SOUNDS})
    get_filename_component(sound ${sound} ABSOLUTE)
    list(APPEND sounds ${sound})
  endforeach()
  set(sound_commands)
  if(sounds)
    set(sound_commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${core}/sim/SOUND
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sounds} ${core}/sim/SOUND/)
  endif()
  get_filename_component(package ${C_PACKAGE} ABSOLUTE)
  add_custom_target(${folder}_core_folder ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${core}/Q_AP ${core}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${package} ${core}/Q_AP/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${C_FILES} ${modules} ${sources} ${images}
            ${core}/${folder}/
    ${sound_commands}
    DEPENDS ${copied} ${package} ${sounds} VERBATIM)
  add_dependencies(${folder}_core_folder ${C_MODULES} ${C_SCRIPTS})
  message(STATUS "the add-on is laid out in ${core}")
  klcx_addon_package_target(${folder})
endfunction()

# <folder>_package: the zip for a pilot, from the lists klcx_addon_core_folder was given (its
# variables). Only what the core reads goes in: the package file, the stripped modules, the
# images, FILES and the sounds; sources and the configuration files that runs leave do not.
macro(klcx_addon_package_target folder)
  set(stage ${CMAKE_BINARY_DIR}/package)
  set(zip ${CMAKE_BINARY_DIR}/${folder}.zip)
  set(debug ${CMAKE_BINARY_DIR}/${folder}-debug)
  set(strip_commands)
  foreach(module ${C_MODULES})
    list(APPEND strip_commands
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${module}> ${debug}/
      COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/${folder}/$<TARGET_FILE_NAME:${module}>
              $<TARGET_FILE:${module}>)
  endforeach()
  set(zipped Q_AP ${folder})
  set(sound_commands)
  if(sounds)
    list(APPEND zipped ${KLCX_PACKAGE_SOUNDS})
    set(sound_commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${KLCX_PACKAGE_SOUNDS}
      COMMAND ${CMAKE_COMMAND} -E copy ${sounds} ${stage}/${KLCX_PACKAGE_SOUNDS}/)
  endif()
  set(copied_files)
  if(C_FILES OR images)
    set(copied_files COMMAND ${CMAKE_COMMAND} -E copy ${C_FILES} ${images} ${stage}/${folder}/)
  endif()
  add_custom_target(${folder}_package
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${debug} ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/Q_AP ${stage}/${folder} ${debug}
    COMMAND ${CMAKE_COMMAND} -E copy ${package} ${stage}/Q_AP/
    ${copied_files}
    ${strip_commands}
    ${sound_commands}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
            ${zipped}
    COMMAND ${CMAKE_COMMAND} -E echo "${zip}: the add-on for a pilot's core folder; the modules "
            "with their debug information in ${debug}"
    DEPENDS ${package} ${sounds} VERBATIM)
  add_dependencies(${folder}_package ${C_MODULES} ${C_SCRIPTS})
endmacro()
