#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rubricon::test {

class ScopedTempFolder;

// A server's certificate and its key, as files.
struct ServerCertificate {
    std::string certificate;
    std::string key;
};

// A certificate authority of the test's own, made with the openssl command
// in a folder that goes with it; nothing of the system's store is touched.
class TestAuthority {
public:
    explicit TestAuthority(const std::string& name);
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;
    ~TestAuthority();

    // The authority's own certificate, the file that a client trusts.
    const std::string& Certificate() const { return m_certificate; }

    // A certificate for the given DNS names and IP addresses ("IP:127.0.0.1"
    // stands for an address), signed by this authority; expired ones ran out yesterday.
    ServerCertificate Issue(const std::vector<std::string>& names, bool expired = false);

    // A certificate that names its host only in the subject's common name,
    // with no subjectAltName, as certificates were made before browsers
    // stopped reading the subject.
    ServerCertificate IssueWithNameOnlyInSubject(const std::string& name);

private:
    // A key and a certificate for subject "CN=commonName", signed with
    // extensions (an openssl extensions file's text) when there are any.
    ServerCertificate Sign(const std::string& commonName, const std::string& extensions, bool expired);

    std::unique_ptr<ScopedTempFolder> m_folder;
    std::string m_certificate;
    std::string m_key;
    int m_issued = 0;
};

// The authority that this process's fetches trust: made at the first call
// and named by SSL_CERT_FILE from then on, before any client context reads it.
TestAuthority& TrustedAuthority();

} // namespace rubricon::test
