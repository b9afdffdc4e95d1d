# Writes a Qt resource list of every file under DIST, served under the prefix "/web".
# Usage: cmake -DDIST=<folder> -DOUT=<file.qrc> -P make_qrc.cmake
if(NOT DIST OR NOT OUT)
    message(FATAL_ERROR "make_qrc.cmake needs -DDIST=<folder> and -DOUT=<file.qrc>")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
if(NOT files)
    message(FATAL_ERROR "make_qrc.cmake: no files under ${DIST}")
endif()

function(xml_escape text out)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/web\">\n")
foreach(file IN LISTS files)
    xml_escape("${file}" alias)
    xml_escape("${DIST}/${file}" path)
    string(APPEND qrc "    <file alias=\"${alias}\">${path}</file>\n")
endforeach()
string(APPEND qrc "</qresource>\n</RCC>\n")
file(WRITE "${OUT}" "${qrc}")
