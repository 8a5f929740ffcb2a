# Assets that are produced at build time rather than committed.
set(MELODRIFT_SOUNDFONT_SOURCE "/usr/share/sounds/sf2/TimGM6mb.sf2" CACHE FILEPATH
    "General MIDI SoundFont copied to assets/sf2/melodrift_gm.sf2")
set(_sf2 "${CMAKE_SOURCE_DIR}/assets/sf2/melodrift_gm.sf2")
add_custom_command(OUTPUT ${_sf2}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_SOURCE_DIR}/assets/sf2
    COMMAND ${CMAKE_COMMAND} -E copy ${MELODRIFT_SOUNDFONT_SOURCE} ${_sf2}
    DEPENDS ${MELODRIFT_SOUNDFONT_SOURCE}
    COMMENT "Copying the General MIDI SoundFont asset")
add_custom_target(melodrift_assets DEPENDS ${_sf2})
