// The playback fakes, built into this folder's test program too.
#include "features/playback/playback_fixture.cpp"
