// The translation unit that carries the test programs' precompiled header
// (zm_use_test_pch in cmake/ZmLayers.cmake); it adds no code of its own.
