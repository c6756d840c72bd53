#include "engine/http/tls_client.h"

#include "engine/http/reply_reader.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/error.hpp>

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

std::string Bare(const std::string& host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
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

} // namespace

net::ssl::context& TlsClientContext()
{
    static net::ssl::context context = MakeClientContext();
    return context;
}

void ExpectPeer(SSL* ssl, const std::string& host)
{
    const std::string name = Bare(host);
    if (IsIpAddress(name)) {
        // An address is checked against the certificate's IP entries; SNI never carries one.
        ::X509_VERIFY_PARAM_set1_ip_asc(::SSL_get0_param(ssl), name.c_str());
        return;
    }
    ::SSL_set_tlsext_host_name(ssl, name.c_str());
    // A wildcard stands for one whole label, as browsers read it.
    ::SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    ::SSL_set1_host(ssl, name.c_str());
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
    failure.host = Bare(host);
    return FetchError(std::move(failure));
}

} // namespace rubricon::http
