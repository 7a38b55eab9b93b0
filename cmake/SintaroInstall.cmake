# The portable folder and its archive.
#
#   cmake --install <build> --prefix <folder>   the portable folder
#   cpack -G TGZ (in <build>)                   <build>/package/Sintaro-<version>-Linux-<cpu>.tar.gz
#
# Layout of the folder (the same as <build>/bin, which is itself portable):
#   Sintaro, Ser_40920_Update, Ethernet_Update   the configurator finds the
#                                                 updaters beside itself
#   sintaro-cli, converter-sim                   scripts and the simulated converter
#   LANGUAGE/   shipped language files and their flags
#   MASTER/     sample firmware for converter-sim (never for a real device)
#   README.md, Sintaro.desktop, sintaro.png, install-desktop-entry.sh,
#   Sintaro-with-simulator.sh
# PROJECTS and Sintaro.xml are made by the configurator on its first run.
#
# Included at the end of the top-level CMakeLists.txt, when every program
# target exists. The programs link Qt from the system (no copy of Qt in the
# folder), so the folder runs where the Qt 6 packages named in its README
# are installed.
include_guard(GLOBAL)

set(SINTARO_PACKAGE_PROGRAMS Sintaro Ser_40920_Update sintaro-cli converter-sim Ethernet_Update)
# The names under which the update dialog sends firmware: the serial
# updater gets "sim40920.sim", the Ethernet job "Sim40920K.sim".
set(SINTARO_SAMPLE_FIRMWARE_NAMES sim40920.sim Sim40920K.sim)
set(SINTARO_SAMPLE_FIRMWARE_SIZE 16384)
set(SINTARO_PACKAGE_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources/package)
set(SINTARO_ICON_FILE ${CMAKE_SOURCE_DIR}/resources/icons/sintaro.png)
set(SINTARO_SAMPLE_FIRMWARE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/MakeSampleFirmware.cmake)

# --- MASTER in the build folder, so that `make run` works with converter-sim.
set(_sintaro_master_dir ${CMAKE_BINARY_DIR}/bin/MASTER)
set(_sintaro_master_outputs "")
foreach(_name ${SINTARO_SAMPLE_FIRMWARE_NAMES})
  add_custom_command(OUTPUT ${_sintaro_master_dir}/${_name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_sintaro_master_dir}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_sintaro_master_dir}/${_name}
            -DSIZE=${SINTARO_SAMPLE_FIRMWARE_SIZE} -P ${SINTARO_SAMPLE_FIRMWARE_SCRIPT}
    DEPENDS ${SINTARO_SAMPLE_FIRMWARE_SCRIPT}
    COMMENT "Writing sample firmware MASTER/${_name}"
    VERBATIM)
  list(APPEND _sintaro_master_outputs ${_sintaro_master_dir}/${_name})
endforeach()
add_custom_command(OUTPUT ${_sintaro_master_dir}/README.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_sintaro_master_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SINTARO_PACKAGE_SOURCE_DIR}/MASTER-README.txt
          ${_sintaro_master_dir}/README.txt
  DEPENDS ${SINTARO_PACKAGE_SOURCE_DIR}/MASTER-README.txt
  VERBATIM)
list(APPEND _sintaro_master_outputs ${_sintaro_master_dir}/README.txt)
add_custom_target(sintaro_sample_firmware ALL DEPENDS ${_sintaro_master_outputs})

# --- Install rules: everything at the top of the prefix.
set(_sintaro_installed_programs "")
foreach(_program ${SINTARO_PACKAGE_PROGRAMS})
  if(TARGET ${_program})
    list(APPEND _sintaro_installed_programs ${_program})
  else()
    message(WARNING "${_program} is not built here (SINTARO_SKIP?): the installed folder will lack it")
  endif()
endforeach()
install(TARGETS ${_sintaro_installed_programs} RUNTIME DESTINATION .)
if(TARGET Ethernet_Update_Window) # the stand-in's window, loaded from beside it
  install(TARGETS Ethernet_Update_Window LIBRARY DESTINATION .)
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/languages/ DESTINATION LANGUAGE
  FILES_MATCHING PATTERN "*.lng" PATTERN "*.bmp")

# The sample firmware is made again at install time (same script), so that
# installing over a folder where the user keeps real firmware under these
# names leaves that firmware alone.
install(DIRECTORY DESTINATION MASTER)
foreach(_name ${SINTARO_SAMPLE_FIRMWARE_NAMES})
  install(CODE "
    set(_out \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/MASTER/${_name}\")
    message(STATUS \"Installing: \${_out} (sample firmware)\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -DOUTPUT=\${_out} -DSIZE=${SINTARO_SAMPLE_FIRMWARE_SIZE}
                            -P \"${SINTARO_SAMPLE_FIRMWARE_SCRIPT}\"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR \"Cannot write \${_out}\")
    endif()")
endforeach()
install(FILES ${SINTARO_PACKAGE_SOURCE_DIR}/MASTER-README.txt DESTINATION MASTER RENAME README.txt)

install(FILES ${SINTARO_PACKAGE_SOURCE_DIR}/README.md
              ${SINTARO_PACKAGE_SOURCE_DIR}/Sintaro.desktop
              ${SINTARO_ICON_FILE}
              ${SINTARO_PACKAGE_SOURCE_DIR}/70-sintaro-serial.rules
        DESTINATION .)
install(PROGRAMS ${SINTARO_PACKAGE_SOURCE_DIR}/install-desktop-entry.sh
                 ${SINTARO_PACKAGE_SOURCE_DIR}/install-udev-rule.sh
                 ${SINTARO_PACKAGE_SOURCE_DIR}/Sintaro-with-simulator.sh
        DESTINATION .)

# --- CPack: one .tar.gz of the folder, with the folder as its top entry.
set(CPACK_PACKAGE_NAME Sintaro)
set(CPACK_PACKAGE_VENDOR "Sintaro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator and serial updater for the CF40920 converter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME "Sintaro-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
