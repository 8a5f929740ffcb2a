# The timeline engine's pure sources and their tests, for builds that compile
# them alone (the sanitizer test program and the fuzz targets).
set(MELODRIFT_TIMELINE_SOURCES
    ${CMAKE_SOURCE_DIR}/src/features/playback/number_reading.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/xml_lookup.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/measure_order.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/expression.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/musicxml_reader.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/smf_reader.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/fingering_assigner.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/playback_state.cpp
    ${CMAKE_SOURCE_DIR}/src/features/audio_import/data/models/stem_type.cpp
    ${CMAKE_SOURCE_DIR}/src/shared/utils/midi_writer.cpp
    ${CMAKE_SOURCE_DIR}/src/app/log.cpp
    ${CMAKE_SOURCE_DIR}/src/app/errors.cpp)
set(MELODRIFT_TIMELINE_TESTS
    ${CMAKE_SOURCE_DIR}/tests/features/playback/measure_order_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/midi_generator_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/expression_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/smf_reader_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/fingering_assigner_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/playback_state_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/real_files_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/shared/utils/midi_writer_test.cpp)
set(MELODRIFT_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
