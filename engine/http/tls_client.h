#pragma once

#include "engine/http/http_get.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

#include <openssl/ssl.h>

#include <string>

namespace rubricon::http {

// The one client context of the process: TLS 1.2 or later, the peer's
// chain verified against the system's store (OpenSSL's default paths, so
// SSL_CERT_FILE and SSL_CERT_DIR apply). Loading the store costs more than
// a handshake, so it is done once.
boost::asio::ssl::context& TlsClientContext();

// Makes the connection ssl ask for host's certificate: SNI names it, and
// the chain's verification fails unless the certificate's subjectAltName
// is for host. host comes without brackets. Throws FetchError when OpenSSL
// cannot be told to check host, since the handshake would then check nothing.
void ExpectPeer(SSL* ssl, const std::string& host);

// The failure that a failed handshake with host (without brackets) stands
// for, by what the verification of its certificate found.
FetchError HandshakeError(SSL* ssl, const std::string& host, const boost::system::error_code& error);

} // namespace rubricon::http
