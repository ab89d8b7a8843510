# klcx_module(<target> <output-name> DEF <def> SOURCES ...): an add-on module DLL, its
# descriptor exported at ordinal 1 through the .def file.
#
# In the 64-bit test build a module sits at a low, fixed image base of its own: the core keeps
# descriptor addresses in 32-bit words of script images, and no module has to be moved when
# several are loaded.
set_property(GLOBAL PROPERTY KLCX_NEXT_MODULE_BASE 0x20000000)
function(klcx_module target output_name)
  cmake_parse_arguments(M "" "DEF" "SOURCES" ${ARGN})
  klcx_arch_def(def ${M_DEF})
  add_library(${target} SHARED ${M_SOURCES} ${def})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output_name})
  target_link_libraries(${target} PRIVATE klcx_sdk)
  target_link_options(${target} PRIVATE -Wl,--disable-stdcall-fixup)
  if(KLCX_TEST_BUILD)
    get_property(base GLOBAL PROPERTY KLCX_NEXT_MODULE_BASE)
    math(EXPR next "${base} + 0x100000" OUTPUT_FORMAT HEXADECIMAL)
    set_property(GLOBAL PROPERTY KLCX_NEXT_MODULE_BASE ${next})
    target_link_options(${target} PRIVATE -Wl,--image-base,${base})
  endif()
endfunction()
