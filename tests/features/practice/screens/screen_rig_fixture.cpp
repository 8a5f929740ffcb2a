// The session rig, built into this folder's test program too.
#include "features/practice/providers/session_rig_fixture.cpp"
