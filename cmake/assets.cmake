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

# The metronome's tick and accent, synthesised by a small program of ours.
add_executable(make_metronome_samples ${CMAKE_SOURCE_DIR}/scripts/make_metronome_samples.cpp)
set_target_properties(make_metronome_samples PROPERTIES AUTOMOC OFF)
set(_tick "${CMAKE_SOURCE_DIR}/assets/audio/metronome_tick.wav")
set(_accent "${CMAKE_SOURCE_DIR}/assets/audio/metronome_accent.wav")
add_custom_command(OUTPUT ${_tick} ${_accent}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_SOURCE_DIR}/assets/audio
    COMMAND make_metronome_samples ${_tick} ${_accent}
    DEPENDS make_metronome_samples
    COMMENT "Generating the metronome samples")
add_custom_target(melodrift_metronome_samples DEPENDS ${_tick} ${_accent})
add_dependencies(melodrift_assets melodrift_metronome_samples)

# The step-transition sound ("lock"), synthesised the same way.
add_executable(make_lock_sound ${CMAKE_SOURCE_DIR}/scripts/make_lock_sound.cpp)
set_target_properties(make_lock_sound PROPERTIES AUTOMOC OFF)
set(_lock "${CMAKE_SOURCE_DIR}/assets/audio/lock.wav")
add_custom_command(OUTPUT ${_lock}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_SOURCE_DIR}/assets/audio
    COMMAND make_lock_sound ${_lock}
    DEPENDS make_lock_sound
    COMMENT "Generating the transition sound")
add_custom_target(melodrift_lock_sound DEPENDS ${_lock})
add_dependencies(melodrift_assets melodrift_lock_sound)

# The coach's voice lines, spoken by espeak-ng into assets/voice/ with their manifest.
find_program(ESPEAK_NG_PROGRAM espeak-ng)
if(NOT ESPEAK_NG_PROGRAM)
    message(FATAL_ERROR "espeak-ng is missing (it speaks the coach's lines); run scripts/setup.sh")
endif()
set(_voice_manifest "${CMAKE_SOURCE_DIR}/assets/voice/voice_lines.json")
add_custom_command(OUTPUT ${_voice_manifest}
    COMMAND ${CMAKE_COMMAND} -DESPEAK=${ESPEAK_NG_PROGRAM}
        -DLINES=${CMAKE_SOURCE_DIR}/scripts/voice_lines.txt
        -DOUT=${CMAKE_SOURCE_DIR}/assets/voice
        -P ${CMAKE_SOURCE_DIR}/scripts/make_voice_lines.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/voice_lines.txt ${CMAKE_SOURCE_DIR}/scripts/make_voice_lines.cmake
    COMMENT "Speaking the coach's voice lines")
add_custom_target(melodrift_voice_lines DEPENDS ${_voice_manifest})
add_dependencies(melodrift_assets melodrift_voice_lines)
