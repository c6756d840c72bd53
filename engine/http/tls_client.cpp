#include "engine/http/tls_client.h"

#include "engine/http/reply_reader.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/error.hpp>

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace rubricon::http {

namespace net = boost::asio;

namespace {

net::ssl::context MakeClientContext()
{
    net::ssl::context context(net::ssl::context::tls_client);
    // Nothing older than TLS 1.2, whatever the system's configuration allows.
    ::SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    context.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_compression);
    // A missing store is no reason to stop here: every verification then
    // fails with an unknown authority, which tells the user what is wrong.
    boost::system::error_code ignored;
    context.set_default_verify_paths(ignored);
    context.set_verify_mode(net::ssl::verify_peer);
    return context;
}

bool IsIpAddress(const std::string& host)
{
    boost::system::error_code error;
    net::ip::make_address(host, error);
    return !error;
}

FetchFailureKind KindOfVerification(long result)
{
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return FetchFailureKind::certificateExpired;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED: return FetchFailureKind::unknownAuthority;
    default: return FetchFailureKind::certificateInvalid;
    }
}

// A set-up call that OpenSSL refused: no certificate could then be checked
// for host, so the exchange must not go on.
[[noreturn]] void RefuseHost(const std::string& host, const std::string& step)
{
    const char* reason = ::ERR_reason_error_string(::ERR_get_error());
    // What is left queued would be taken for the cause of a later failure on this thread.
    ::ERR_clear_error();
    FetchFailure failure;
    failure.kind = FetchFailureKind::handshakeFailed;
    failure.technical = step + ": " + (reason ? reason : "refused");
    failure.host = host;
    throw FetchError(std::move(failure));
}

} // namespace

net::ssl::context& TlsClientContext()
{
    static net::ssl::context context = MakeClientContext();
    return context;
}

void ExpectPeer(SSL* ssl, const std::string& host)
{
    if (IsIpAddress(host)) {
        // A zone index names the interface to go out by, not the server: the
        // certificate is checked against the address alone.
        const std::string address = host.substr(0, host.find('%'));
        // An address is checked against the certificate's IP entries; SNI never carries one.
        if (::X509_VERIFY_PARAM_set1_ip_asc(::SSL_get0_param(ssl), address.c_str()) != 1) {
            RefuseHost(host, "certificate address check");
        }
        return;
    }
    // SNI takes no name longer than a DNS name can be.
    if (::SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) {
        RefuseHost(host, "server name indication");
    }
    // A wildcard stands for one whole label, and a name only in the subject
    // counts for nothing, as browsers read a certificate.
    ::SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    if (::SSL_set1_host(ssl, host.c_str()) != 1) {
        RefuseHost(host, "certificate name check");
    }
}

FetchError HandshakeError(SSL* ssl, const std::string& host, const boost::system::error_code& error)
{
    if (error == boost::beast::error::timeout) {
        return StepError("handshake", error);
    }
    const long verification = ::SSL_get_verify_result(ssl);
    FetchFailure failure;
    if (verification != X509_V_OK) {
        failure.kind = KindOfVerification(verification);
        failure.technical = std::string("certificate: ") + ::X509_verify_cert_error_string(verification);
    } else {
        failure.kind = FetchFailureKind::handshakeFailed;
        failure.technical = "handshake: " + error.message();
    }
    failure.host = host;
    return FetchError(std::move(failure));
}

} // namespace rubricon::http
