# `cmake --install build`: the VST3 and LV2 bundles and the Standalone where hosts and shells look.
#   prefix /usr/local (default) or any other: <prefix>/lib/vst3, <prefix>/lib/lv2, <prefix>/bin
#   prefix = your home folder (--prefix ~):   ~/.vst3, ~/.lv2, ~/bin
# The choice is made when installing, so `--prefix` given to `cmake --install` decides it.
set(_velto_artefacts "${CMAKE_BINARY_DIR}/Velto_artefacts/$<CONFIG>")

set(_velto_install_code [[
    get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" REALPATH)
    get_filename_component(_home "$ENV{HOME}" REALPATH)
    if(DEFINED ENV{HOME} AND _prefix STREQUAL _home)
        set(_vst3 "${CMAKE_INSTALL_PREFIX}/.vst3")
        set(_lv2 "${CMAKE_INSTALL_PREFIX}/.lv2")
    else()
        set(_vst3 "${CMAKE_INSTALL_PREFIX}/lib/vst3")
        set(_lv2 "${CMAKE_INSTALL_PREFIX}/lib/lv2")
    endif()
    # A bundle left from an older install could hold files this one no longer has.
    foreach(_old "${_vst3}/Velto.vst3" "${_lv2}/Velto.lv2")
        if(IS_DIRECTORY "$ENV{DESTDIR}${_old}")
            file(REMOVE_RECURSE "$ENV{DESTDIR}${_old}")
        endif()
    endforeach()
]])
if(TARGET Velto_VST3)
    string(APPEND _velto_install_code
        "file(INSTALL DESTINATION \"\${_vst3}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS FILES \"${_velto_artefacts}/VST3/Velto.vst3\")\n")
endif()
if(TARGET Velto_LV2)
    string(APPEND _velto_install_code
        "file(INSTALL DESTINATION \"\${_lv2}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS FILES \"${_velto_artefacts}/LV2/Velto.lv2\")\n")
endif()
install(CODE "${_velto_install_code}")

if(TARGET Velto_Standalone)
    install(PROGRAMS "${_velto_artefacts}/Standalone/Velto" DESTINATION bin)
endif()
