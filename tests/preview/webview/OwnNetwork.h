#pragma once

#include <QString>

namespace penwick::test {

// Whether the test runs in a network of its own (runInOwnNetwork started it there).
bool insideOwnNetwork();

// Runs the current test again in a network of its own: loopback, and a default route into a
// pair of virtual interfaces that ends there (so that the engine has an interface to gather
// from, as on a desktop); its name server is 127.0.0.1:53. `setup` (a shell command) runs
// first, before loopback comes up. Nothing can leave the machine.
void runInOwnNetwork(const QString& setup = {});

} // namespace penwick::test
