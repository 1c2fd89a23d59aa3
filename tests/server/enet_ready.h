#pragma once

#include <enet/enet.h>

namespace zm_test {

// ENet started once for the whole test program, before any test runs; the
// tests that open sockets assert it is 0 first. One definition for all the
// files of a program, since they may share a translation unit.
inline const int kEnetReady = enet_initialize();

}  // namespace zm_test
