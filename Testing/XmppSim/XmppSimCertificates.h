#pragma once

#include <string>
#include <vector>

// A throw-away certificate authority and a server certificate signed by it, made with OpenSSL at
// test time so no key material lives in the repository.
struct XmppSimCertificates {
    std::string caPem;          // the authority's certificate (the client's trust store)
    std::string serverCertPem;  // the server certificate
    std::string serverKeyPem;   // its private key

    // `names` go into the server certificate's subjectAltName (DNS names or IP addresses).
    static XmppSimCertificates generate(const std::vector<std::string>& names);
    // Writes caPem to a fresh file in the temporary folder and returns its path.
    std::string writeCaFile() const;
};
