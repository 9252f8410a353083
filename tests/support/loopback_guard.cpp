// Linked into test executables that run the engine, so no lookup or
// connection of theirs can leave this machine, whatever URL a test uses.
#include "support/loopback_only_network.h"
