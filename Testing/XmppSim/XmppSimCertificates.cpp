/*
 * Builds a self-signed authority and a server certificate issued by it, both in memory, and
 * returns them as PEM text with the server's key. The authority's key is not part of the result
 * and is freed when generate returns, so nothing more can be issued under it. Each certificate
 * gets its fields and extensions first and is signed last, because the signature covers the
 * content as it is at that moment.
 */
#include "Testing/XmppSim/XmppSimCertificates.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// The free function is part of the deleter's type, so objects are also released when a later step
// throws.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Cert = Owned<X509, X509_free>;

Key makeKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("key generation failed");
    return Key(key);
}

// `value` is in OpenSSL's configuration syntax, such as `critical,CA:TRUE`. The context names
// subject and issuer because some values are computed from them: `hash` needs the subject's public
// key to be set already.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("certificate extension failed");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
}

Cert makeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, long serial) {
    Cert cert(X509_new());
    // Versions count from zero: 2 stands for X.509 v3, the first with extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago, which tolerates a clock that is slightly behind, until seven days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

std::string pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // The memory belongs to the BIO, so it is copied out before the BIO is freed.
    std::string out(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return out;
}

std::string pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return out;
}

}  // namespace

XmppSimCertificates XmppSimCertificates::generate(const std::vector<std::string>& names) {
    Key caKey = makeKey();
    Cert ca = makeCert(caKey.get(), "Test Authority", nullptr, 1);
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    X509_sign(ca.get(), caKey.get(), EVP_sha256());

    Key serverKey = makeKey();
    Cert server = makeCert(serverKey.get(), names.empty() ? "localhost" : names.front(), ca.get(), 2);
    std::string alternatives;
    for (const auto& entry : names) {
        if (!alternatives.empty()) alternatives += ",";
        bool address = entry.find_first_not_of("0123456789.:") == std::string::npos;
        alternatives += (address ? "IP:" : "DNS:") + entry;
    }
    addExtension(server.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    if (!alternatives.empty()) addExtension(server.get(), ca.get(), NID_subject_alt_name, alternatives);
    X509_sign(server.get(), caKey.get(), EVP_sha256());

    return {pem(ca.get()), pem(server.get()), pem(serverKey.get())};
}

std::string XmppSimCertificates::writeCaFile() const {
    static std::atomic<int> counter{0};
    // The process id separates test processes running at the same time, the counter separates
    // calls within one. The file is not removed here.
    auto path = std::filesystem::temp_directory_path() /
                ("xmppsim-ca-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".pem");
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(path) << caPem;
    return path.string();
}
