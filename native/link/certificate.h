#pragma once

// Certificates of a QUIC listener, in PEM: made at start when none is given, and their pins.

#include "engine/value/result.h"

#include <string>
#include <string_view>

namespace native {

struct CertificatePair {
    std::string certificate; // PEM
    std::string key; // PEM, the private key
};

// A fresh ECDSA P-256 key and a certificate for it, signed by itself, good for a year. Why: "tls".
engine::Result<CertificatePair> make_self_signed(std::string_view common_name = "tavik-server");

// The pin (pin.h) of the first certificate of a PEM text. Why: "bad_certificate".
engine::Result<std::string> pem_pin(std::string_view certificate_pem);

}
