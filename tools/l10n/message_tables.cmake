# A program's message table: one class with an accessor a row, made from a
# messages.tsv by gen_messages.py at build time (a row without both its
# texts stops the build), compiled into the target.
#
#   orbalen_message_table(<target> TABLE <messages.tsv> NAMESPACE <ns>
#                         CLASS <name> HEADER generated/<path>.hpp)
#
# The header lands under the target's `generated/` include root, so an
# include line shows that its file is made from a table. Included by each
# folder that makes a table: the interpreter's target is the folder's own.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(orbalen_message_table target)
  cmake_parse_arguments(ARG "" "TABLE;NAMESPACE;CLASS;HEADER" "" ${ARGN})
  set(root ${CMAKE_CURRENT_BINARY_DIR}/include)
  set(header ${root}/${ARG_HEADER})
  string(REGEX REPLACE "\\.hpp$" ".cpp" source ${header})
  get_filename_component(header_dir ${header} DIRECTORY)
  file(RELATIVE_PATH origin ${PROJECT_SOURCE_DIR} ${ARG_TABLE})
  set(generator ${PROJECT_SOURCE_DIR}/tools/l10n/gen_messages.py)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${header_dir}
    COMMAND Python3::Interpreter -B ${generator} --namespace ${ARG_NAMESPACE} --class ${ARG_CLASS}
            --include ${ARG_HEADER} --origin ${origin} ${ARG_TABLE} ${header} ${source}
    DEPENDS ${ARG_TABLE} ${generator}
    COMMENT "Generating ${ARG_CLASS} from ${origin}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
