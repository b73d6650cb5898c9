// Compiles only the test programs' shared precompiled header.
