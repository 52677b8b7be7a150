# Reference files come from anywhere: on Linux they are read by libsndfile (a decoder made and
# fuzzed for untrusted audio); on macOS by the system's audio-file services.
if(NOT APPLE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
    target_link_libraries(Velto PRIVATE PkgConfig::SNDFILE)
endif()
