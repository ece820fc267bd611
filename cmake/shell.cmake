# The window executable `vantora`: GTK 3 + WebKitGTK 4.1 around the native core, with the front
# end's build (VANTORA_ASSET_DIR, normally app/dist) embedded as a Brotli-compressed table.

pkg_check_modules(SHELL REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 javascriptcoregtk-4.1 libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

# Development builds may load the page from the front end's dev server (VANTORA_DEV_URL).
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(VANTORA_DEV_SERVER_DEFAULT ON)
else()
  set(VANTORA_DEV_SERVER_DEFAULT OFF)
endif()
option(VANTORA_DEV_SERVER "Honour VANTORA_DEV_URL (load the page from a dev server)"
  ${VANTORA_DEV_SERVER_DEFAULT})

# Build-time tool that writes the asset table.
add_executable(vantora-embed tools/embed/embed.cpp src/shell/mime_types.cpp)
target_include_directories(vantora-embed PRIVATE src)
target_compile_options(vantora-embed PRIVATE ${VANTORA_WARNINGS})
target_link_libraries(vantora-embed PRIVATE PkgConfig::BROTLIENC)

if(NOT EXISTS "${VANTORA_ASSET_DIR}/index.html")
  message(FATAL_ERROR "${VANTORA_ASSET_DIR}/index.html is missing: build the front end first "
    "(cd app && npm run build), or pass -DVANTORA_ASSET_DIR=<folder> or -DVANTORA_BUILD_SHELL=OFF")
endif()
file(GLOB_RECURSE VANTORA_ASSET_FILES CONFIGURE_DEPENDS "${VANTORA_ASSET_DIR}/*")
set(VANTORA_ASSET_TABLE "${CMAKE_CURRENT_BINARY_DIR}/generated/asset_table.gen.cpp")
add_custom_command(
  OUTPUT "${VANTORA_ASSET_TABLE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND vantora-embed "${VANTORA_ASSET_DIR}" "${VANTORA_ASSET_TABLE}"
  DEPENDS vantora-embed ${VANTORA_ASSET_FILES}
  COMMENT "Embedding the front end from ${VANTORA_ASSET_DIR}"
  VERBATIM)

file(GLOB VANTORA_SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
add_executable(vantora src/main.cpp ${VANTORA_SHELL_SOURCES} "${VANTORA_ASSET_TABLE}")
target_compile_options(vantora PRIVATE ${VANTORA_WARNINGS})
# GTK's struct initialisers trip -Wmissing-field-initializers; the generated table is data.
target_compile_options(vantora PRIVATE -Wno-missing-field-initializers)
set_source_files_properties("${VANTORA_ASSET_TABLE}" PROPERTIES COMPILE_OPTIONS "-w")
if(VANTORA_DEV_SERVER)
  target_compile_definitions(vantora PRIVATE VANTORA_DEV_SERVER)
endif()
target_include_directories(vantora PRIVATE "${VANTORA_SHELL_INCLUDE}")
target_link_libraries(vantora PRIVATE vantora_core PkgConfig::SHELL)

# Desktop integration: `cmake --install` puts the binary, icons and desktop entry in place.
include(GNUInstallDirs)
install(TARGETS vantora vantora-bridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/org.vantora.Vantora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/icons/vantora.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME org.vantora.Vantora.svg)
foreach(size 32 128 256)
  install(FILES packaging/icons/vantora-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME org.vantora.Vantora.png)
endforeach()
