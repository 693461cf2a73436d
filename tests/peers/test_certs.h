#pragma once

// A certificate authority made for one test, and a server certificate it signed, all in PEM.

#include <string>
#include <string_view>

namespace tavik::test {

struct TestCertificates {
    std::string authority; // the CA's certificate, to trust
    std::string certificate; // the server's, signed by the CA
    std::string key; // the server's private key
};

// The server certificate names `name`: as an IP address when it is one, else as a DNS name. Aborts the test
// program when OpenSSL fails, which only a broken install does.
TestCertificates make_test_certificates(std::string_view name);

}
