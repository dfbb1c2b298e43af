# Generated bridge code for the component that includes this file.
#
# safecore/CMakeLists.txt includes it after safecore_internal and
# orbalen_core_library exist: the generated records, codec and value bodies
# join safecore_internal, and bridgegen_core_table names the generated wire
# table, to pass as the TABLE of a core shared library.
#
# apps/orbalen/CMakeLists.txt includes it after the `app` library exists:
# the UI's generated records, codec, API object and wrappers join `app`.
#
# The generator runs from tools/bridgegen/CMakeLists.txt, added by the first
# include; the C++ tests of the generated code are registered here.

if(NOT TARGET bridgegen_generate)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/bridgegen ${PROJECT_BINARY_DIR}/tools/bridgegen)
endif()
get_property(bridgegen_ui_api_sources GLOBAL PROPERTY BRIDGEGEN_UI_API_SOURCES)

if(CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/safecore")
  target_link_libraries(safecore_internal PUBLIC safecore_bridge_generated)
  set(bridgegen_core_table $<TARGET_OBJECTS:safecore_wire_table>)

  if(ORBALEN_BUILD_TESTS)
    file(GLOB bridgegen_core_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/safecore/tests/bridgegen/*.cpp)
    # The end-to-end cases run the dispatcher over the generated table on
    # this process's own core state, with the core tests' helpers.
    set(bridgegen_core_test_helpers
      ${PROJECT_SOURCE_DIR}/safecore/tests/account_fixture.cpp
      ${PROJECT_SOURCE_DIR}/safecore/tests/bridge_test_support.cpp
      ${PROJECT_SOURCE_DIR}/safecore/tests/core_test_support.cpp
      ${PROJECT_SOURCE_DIR}/safecore/tests/sync_device_support.cpp)
    orbalen_add_tests(safecore.bridgegen
      SOURCES ${bridgegen_core_tests} ${bridgegen_core_test_helpers} $<TARGET_OBJECTS:safecore_wire_table>
      LIBS safecore_internal safecore_bridge_test_support
      PCH ${orbalen_pch_item_model})
  endif()
endif()

if(CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/apps/orbalen")
  target_sources(app PRIVATE ${bridgegen_ui_api_sources})
  set_source_files_properties(${bridgegen_ui_api_sources} TARGET_DIRECTORY app PROPERTIES COMPILE_OPTIONS -Werror)
  target_link_libraries(app PUBLIC app_bridge_generated)
  add_dependencies(app bridgegen_generate)

  if(ORBALEN_BUILD_TESTS)
    get_property(bridgegen_ui_fake_sources GLOBAL PROPERTY BRIDGEGEN_UI_FAKE_SOURCES)
    add_library(app_bridge_fake STATIC ${bridgegen_ui_fake_sources})
    orbalen_warnings(app_bridge_fake)
    orbalen_test_target(app_bridge_fake)
    target_compile_options(app_bridge_fake PRIVATE -Werror)
    target_link_libraries(app_bridge_fake PUBLIC app)
    add_dependencies(app_bridge_fake bridgegen_generate)
  endif()

  if(ORBALEN_BUILD_TESTS)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    file(GLOB bridgegen_ui_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apps/orbalen/tests/bridgegen/*.cpp)
    orbalen_add_tests(app.bridgegen
      SOURCES ${bridgegen_ui_tests}
      LIBS app app_bridge_test_support safecore_bridge_test_support Qt6::Test ${CMAKE_DL_LIBS})
    # The UI's wrappers are checked against the core users get, loaded by
    # path as the program loads it.
    add_dependencies(app.bridgegen_tests safecore)
    target_compile_definitions(app.bridgegen_tests PRIVATE
      BRIDGEGEN_CORE_PATH="$<TARGET_FILE:safecore>"
      BRIDGEGEN_CORE_NAME="$<TARGET_FILE_NAME:safecore>")
  endif()
endif()
