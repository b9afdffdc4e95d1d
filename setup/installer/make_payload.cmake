# Builds the installer's payload archive: the launcher as "Velmora.exe", the uninstaller as
# "uninstall.exe" and the web-view runtime folder "webView2" (the web engine's helper process,
# its resources and its locales), deflated, and prints its entry count and size.
# Arguments: OUT STAGE ZIP ZIPINFO STRIP LAUNCHER UNINSTALLER HELPER RESOURCES LOCALES.
file(REMOVE_RECURSE "${STAGE}")
file(REMOVE "${OUT}")
file(MAKE_DIRECTORY "${STAGE}/webView2/resources" "${STAGE}/webView2/qtwebengine_locales")

function(stage_program from to)
    file(COPY_FILE "${from}" "${STAGE}/${to}")
    execute_process(COMMAND "${STRIP}" --strip-debug "${STAGE}/${to}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

stage_program("${LAUNCHER}" Velmora.exe)
stage_program("${UNINSTALLER}" uninstall.exe)
set(entries Velmora.exe uninstall.exe webView2)
stage_program("${HELPER}" webView2/QtWebEngineProcess)
file(GLOB paks "${RESOURCES}/*")
file(COPY ${paks} DESTINATION "${STAGE}/webView2/resources")
file(GLOB locales "${LOCALES}/*.pak")
file(COPY ${locales} DESTINATION "${STAGE}/webView2/qtwebengine_locales")

execute_process(COMMAND "${ZIP}" -q -r -9 "${OUT}" ${entries}
    WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${ZIPINFO}" -t "${OUT}" OUTPUT_VARIABLE totals COMMAND_ERROR_IS_FATAL ANY)
# zipinfo's totals line: "<n> files, <bytes> bytes uncompressed, <bytes> bytes compressed: <r>%"
string(REGEX MATCH "^([0-9]+) files, ([0-9]+) bytes uncompressed" _ "${totals}")
math(EXPR mib "${CMAKE_MATCH_2} / 1048576")
message(STATUS "payload app.zip: ${CMAKE_MATCH_1} entries, ${CMAKE_MATCH_2} bytes (${mib} MiB) uncompressed")
