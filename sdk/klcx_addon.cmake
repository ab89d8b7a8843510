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
#                          [SCRIPTS <targets...>] [FILES <files...>])
#       ${CMAKE_BINARY_DIR}/core: a copy of the core folder (KLCX_CORE, default the one that
#       holds this sdk) with Q_AP\<file.q_ap> and <folder>\ holding the modules, the images,
#       their sources (simhost --watch assembles a changed one) and FILES.
#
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

function(klcx_addon_module name)
  cmake_parse_arguments(M "" "DEF;IMAGE_BASE" "SOURCES" ${ARGN})
  if(NOT M_IMAGE_BASE)
    set(M_IMAGE_BASE ${KLCX_ADDON_IMAGE_BASE})
  endif()
  add_library(${name} SHARED ${M_SOURCES} ${M_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_include_directories(${name} PRIVATE ${KLCX_SDK_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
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
  cmake_parse_arguments(C "" "PACKAGE" "MODULES;SCRIPTS;FILES" ${ARGN})
  set(core ${CMAKE_BINARY_DIR}/core)
  set(copied ${CMAKE_BINARY_DIR}/core.copied)
  # The core is copied once, and again whenever it is built anew.
  add_custom_command(OUTPUT ${copied}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${core}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KLCX_CORE} ${core}
    COMMAND ${CMAKE_COMMAND} -E touch ${copied}
    DEPENDS ${KLCX_CORE}/KLCX_AP.dll VERBATIM)
  set(files ${C_FILES})
  foreach(module ${C_MODULES})
    list(APPEND files $<TARGET_FILE:${module}>)
  endforeach()
  foreach(script ${C_SCRIPTS})
    get_target_property(images ${script} KLCX_IMAGES)
    get_target_property(sources ${script} KLCX_SOURCES)
    foreach(source ${sources})
      get_filename_component(source ${source} ABSOLUTE)
      list(APPEND files ${source})
    endforeach()
    list(APPEND files ${images})
  endforeach()
  get_filename_component(package ${C_PACKAGE} ABSOLUTE)
  add_custom_target(${folder}_core_folder ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${core}/Q_AP ${core}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${package} ${core}/Q_AP/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${core}/${folder}/
    DEPENDS ${copied} ${package} VERBATIM)
  add_dependencies(${folder}_core_folder ${C_MODULES} ${C_SCRIPTS})
  message(STATUS "the add-on is laid out in ${core}")
endfunction()
