# The sources of the script tools and the network client, shared by the Windows build
# (tools/CMakeLists.txt) and the build machine's (tools/host/CMakeLists.txt). The includer sets
# KLCX_ROOT to the repository's root first.
set(klcx_tools_dir ${KLCX_ROOT}/tools)
# qtzdump checks headers with the core's own loader code, which needs no Windows header.
set(klcx_qtzasm_sources ${klcx_tools_dir}/qtzasm.cpp ${klcx_tools_dir}/qtz_assembler.cpp
  ${klcx_tools_dir}/image_file.cpp
  ${klcx_tools_dir}/qtz_check.cpp ${klcx_tools_dir}/qtz_instruction_text.cpp)
set(klcx_qtzcheck_sources ${klcx_tools_dir}/qtzcheck.cpp ${klcx_tools_dir}/qtz_check.cpp
  ${klcx_tools_dir}/qtz_instruction_text.cpp ${klcx_tools_dir}/qts_line_map.cpp)
set(klcx_qtzdump_sources ${klcx_tools_dir}/qtzdump.cpp ${KLCX_ROOT}/src/script/loaded_script.cpp
  ${klcx_tools_dir}/qtz_instruction_text.cpp ${klcx_tools_dir}/qts_line_map.cpp)
# qtzc compiles the script language; its output passes through qtzcheck's checks.
set(klcx_qtzc_sources ${klcx_tools_dir}/qtzc.cpp ${klcx_tools_dir}/qts_compiler.cpp
  ${klcx_tools_dir}/image_file.cpp
  ${klcx_tools_dir}/qts_line_map.cpp ${klcx_tools_dir}/qtz_check.cpp
  ${klcx_tools_dir}/qtz_instruction_text.cpp)
set(klcx_qtzline_sources ${klcx_tools_dir}/qtzline.cpp ${klcx_tools_dir}/qts_line_map.cpp)
set(klcx_qtz_tools qtzasm qtzdump qtzcheck qtzc qtzline)
# The project headers they include, all with quotes.
set(klcx_tool_include_dirs ${KLCX_ROOT}/src/script ${KLCX_ROOT}/src/core ${KLCX_ROOT}/sdk
  ${klcx_tools_dir})
set(klcx_koltnet_client_source ${klcx_tools_dir}/koltnet_client/koltnet_client.c)
