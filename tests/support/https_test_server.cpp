/*
 * Makes a throwaway certificate chain with OpenSSL and serves HTTPS with it inside the test
 * process. TestCertificates creates a self-signed authority, then a server certificate signed with
 * the authority's key, and writes the PEM files that HttpsTestServer loads by path, so it has to
 * be built first. The server's constructor binds the port, start() runs the accept loop on its own
 * thread, and the destructor stops that loop and joins it. Requests are recorded on the server's
 * threads and read from the test's, hence the mutex around the list and the atomic counter.
 */
#include "support/https_test_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace quillory::test {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePtr = std::unique_ptr<X509, CertificateDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

KeyPtr new_key() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "key generation");
    return key;
}

// `value` is in OpenSSL's configuration syntax. "hash" is computed from the certificate's public
// key and "keyid" is taken from the issuer's key identifier, so the subject key must be set before
// this is called, and the issuer must already carry its own extensions.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    // X509_add_ext stores a copy (-1 appends it), so the original is freed here in either case,
    // before require() can throw.
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    require(added == 1, "adding an extension");
}

// A certificate for `subject_key` named `common_name`; self-signed when no issuer is given.
CertificatePtr make_certificate(EVP_PKEY* subject_key, const char* common_name, long serial,
                                X509* issuer, EVP_PKEY* issuer_key) {
    CertificatePtr certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    X509* c = certificate.get();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    require(X509_set_version(c, 2) == 1, "version");
    require(ASN1_INTEGER_set(X509_get_serialNumber(c), serial) == 1, "serial");
    // Valid from one hour ago to 24 hours ahead, so a clock that runs slightly behind still
    // accepts the certificate.
    require(X509_gmtime_adj(X509_getm_notBefore(c), -3600) != nullptr, "not before");
    require(X509_gmtime_adj(X509_getm_notAfter(c), 24L * 3600) != nullptr, "not after");
    require(X509_set_pubkey(c, subject_key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(c);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0) == 1,
            "subject");
    // With no issuer the certificate names itself as issuer, which is why the subject has to be
    // filled in before this point.
    X509* signer = issuer != nullptr ? issuer : c;
    require(X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1, "issuer");
    if (issuer == nullptr) {
        add_extension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(c, signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(c, signer, NID_key_usage, "critical,digitalSignature");
        add_extension(c, signer, NID_ext_key_usage, "serverAuth");
        // Clients check an IP address in a URL against an IP entry here, not against a DNS name;
        // it must match the host in base_url().
        add_extension(c, signer, NID_subject_alt_name, "IP:127.0.0.1");
        add_extension(c, signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field set above. On success X509_sign
    // returns the signature's size, not 1, hence the comparison with 0.
    require(X509_sign(c, issuer_key != nullptr ? issuer_key : subject_key, EVP_sha256()) > 0, "signing");
    return certificate;
}

BioPtr open_for_writing(const std::filesystem::path& file) {
    BioPtr bio(BIO_new_file(file.c_str(), "w"));
    require(bio != nullptr, "opening a PEM file");
    return bio;
}

void write_certificate(const std::filesystem::path& file, X509* certificate) {
    auto bio = open_for_writing(file);
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "writing a certificate");
}

void write_key(const std::filesystem::path& file, EVP_PKEY* key) {
    auto bio = open_for_writing(file);
    // No cipher and no passphrase: the key is written unencrypted, so the server can load it
    // without a prompt.
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "writing a key");
}

}  // namespace

TestCertificates::TestCertificates() {
    // The authority's key stays in memory and is freed when the constructor ends; only its
    // certificate reaches the disk, so nothing more can be signed by this authority later.
    const KeyPtr authority_key = new_key();
    const CertificatePtr authority =
        make_certificate(authority_key.get(), "Quillory Test Authority", 1, nullptr, nullptr);
    const KeyPtr server_key = new_key();
    const CertificatePtr server =
        make_certificate(server_key.get(), "127.0.0.1", 2, authority.get(), authority_key.get());
    write_certificate(authority_file(), authority.get());
    write_certificate(server_certificate_file(), server.get());
    write_key(server_key_file(), server_key.get());
}

HttpsTestServer::HttpsTestServer(const TestCertificates& certificates)
    : _server(std::make_unique<httplib::SSLServer>(certificates.server_certificate_file().c_str(),
                                                   certificates.server_key_file().c_str())) {
    // A client that hangs up mid-reply must end the reply, not the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (!_server->is_valid()) {
        throw std::runtime_error("The test HTTPS server could not load its certificate");
    }
    // Runs before route matching, so a request for a path without a route is recorded too.
    // Unhandled lets the normal routing go on. The counter rises before the entry is stored, so
    // requests_handled() can briefly be ahead of seen().
    _server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        ++_handled;
        std::lock_guard lock(_mutex);
        _seen.push_back({request.method, request.path, request.get_header_value("Authorization"), request.remote_port});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The port is known from here on, so base_url() can be used before start().
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) {
        throw std::runtime_error("Could not bind the test HTTPS server");
    }
}

HttpsTestServer::~HttpsTestServer() {
    _server->stop();
    // The thread is joinable only if start() ran. Destroying a joinable std::thread would
    // terminate the program.
    if (_thread.joinable()) {
        _thread.join();
    }
}

void HttpsTestServer::start() {
    // The thread borrows the raw server pointer, which stays valid because the destructor joins
    // before `_server` is released.
    _thread = std::thread([server = _server.get()] { server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!_server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<SeenRequest> HttpsTestServer::seen() const {
    std::lock_guard lock(_mutex);
    return _seen;
}

std::string HttpsTestServer::base_url() const {
    return "https://127.0.0.1:" + std::to_string(_port);
}

}  // namespace quillory::test
