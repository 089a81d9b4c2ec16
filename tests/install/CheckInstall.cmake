# Installs the build into PREFIX and checks what is there.
#   BUILD, PREFIX               the build tree and a scratch prefix (emptied first)
#   BIN_DIR, DATA_DIR, SHARE_DIR where the program, its data and the desktop files go
#   LSAN_SUPPRESSIONS           the system libraries' own leaks, for a sanitizer build
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${err}")
endif()

set(wanted
  ${BIN_DIR}/rockfield
  ${DATA_DIR}/MainWindow.ui
  ${DATA_DIR}/backdrop.tiff ${DATA_DIR}/IntroScreen.tiff
  ${DATA_DIR}/ship.tiff ${DATA_DIR}/roid.tiff ${DATA_DIR}/shot.tiff
  ${DATA_DIR}/Glass.wav ${DATA_DIR}/Ping.wav ${DATA_DIR}/Bonk.wav ${DATA_DIR}/Basso.wav ${DATA_DIR}/Pop.wav
  ${DATA_DIR}/rockfield.png
  ${SHARE_DIR}/applications/rockfield.desktop
  ${SHARE_DIR}/icons/hicolor/128x128/apps/rockfield.png)
foreach(file ${wanted})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "cmake --install left out ${file}")
  endif()
endforeach()

# A spoilt interface file in the installed data folder: the installed program must name that
# file when it refuses it, so it reads its data from there and not from the source tree.
set(interface ${PREFIX}/${DATA_DIR}/MainWindow.ui)
file(WRITE ${interface} "not an interface file")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=ROCKFIELD_RESOURCES
    LSAN_OPTIONS=suppressions=${LSAN_SUPPRESSIONS}
    ${PREFIX}/${BIN_DIR}/rockfield -platform offscreen
  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 1 OR NOT err MATCHES "rockfield: the interface file ${interface} is not a valid interface file")
  message(FATAL_ERROR "the installed program, with a spoilt ${interface}: status ${status}, stderr:\n${err}")
endif()
