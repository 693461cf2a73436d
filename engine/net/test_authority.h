#pragma once

// For tests that serve TLS with a certificate authority of their own: a CA trusted beside the system's store by
// every WebSocket and HTTP client that dials after the call. The app never calls these.

#include <string>

namespace engine {

// `pem` holds one or more PEM certificates. False when none could be read (nothing is added then).
bool trust_test_authority(std::string const& pem);
// Back to the system's store alone.
void forget_test_authorities();

}
