# The timeline engine's pure sources and their tests, for builds that compile
# them alone (the sanitizer test program and the fuzz targets).
set(MELODRIFT_TIMELINE_SOURCES
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/number_reading.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/xml_lookup.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/measure_order.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/expression.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/musicxml_reader.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/musicxml_document_scan.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/musicxml_note_facts.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/musicxml_measure_reading.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/musicxml_note_reading.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/smf_reader.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/fingering_assigner.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/playback_state.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/stem_type.cpp
    ${CMAKE_SOURCE_DIR}/src/features/playback/timeline/midi_writer.cpp
    ${CMAKE_SOURCE_DIR}/src/core/log.cpp
    ${CMAKE_SOURCE_DIR}/src/core/display_text.cpp
    ${CMAKE_SOURCE_DIR}/src/core/errors.cpp)
set(MELODRIFT_TIMELINE_TESTS
    ${CMAKE_SOURCE_DIR}/tests/features/playback/timeline/measure_order_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/timeline/midi_generator_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/timeline/expression_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/timeline/smf_reader_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/timeline/fingering_assigner_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/playback_state_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/timeline/real_files_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/features/playback/timeline/midi_writer_test.cpp)
set(MELODRIFT_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
