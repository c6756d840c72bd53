/*
 * Makes short-lived certificates by running the openssl command: first a self-signed authority,
 * then server certificates signed with its key. The runs pass their results on as files in the
 * authority's folder, and callers get paths, not contents. Both public ways of issuing end in Sign
 * and differ in whether a subjectAltName goes along.
 */
#include "test_authority.h"

#include "run_program.h"
#include "scoped_temp_folder.h"

#include <cstdlib>
#include <stdexcept>

namespace rubricon::test {

namespace {

// Elliptic-curve keys: made in a moment, where RSA keys take a noticeable while.
const std::vector<std::string> kNewKey {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

void RunOpenssl(std::vector<std::string> arguments, const std::vector<std::string>& extra, const std::string& folder)
{
    // The extra options go in right after the subcommand, so {"req", "-x509"} becomes req -newkey
    // ... -x509; arguments must therefore hold at least one element.
    arguments.insert(arguments.begin() + 1, extra.begin(), extra.end());
    const ProgramOutcome outcome = RunProgram("/usr/bin/openssl", arguments, {}, folder);
    if (outcome.status != 0) {
        throw std::runtime_error("openssl " + arguments[0] + " failed: " + outcome.err);
    }
}

} // namespace

TestAuthority::TestAuthority(const std::string& name) : m_folder(std::make_unique<ScopedTempFolder>(false))
{
    m_certificate = m_folder->File("authority.pem");
    m_key = m_folder->File("authority.key");
    RunOpenssl({"req", "-x509", "-keyout", m_key, "-out", m_certificate, "-subj", "/CN=" + name, "-days", "2"}, kNewKey,
               m_folder->Path());
}

TestAuthority::~TestAuthority() = default;

ServerCertificate TestAuthority::Issue(const std::vector<std::string>& names, bool expired)
{
    std::string altNames;
    for (const auto& name : names) {
        altNames += (altNames.empty() ? "" : ",") + (name.starts_with("IP:") ? name : "DNS:" + name);
    }
    // The first name doubles as the common name; at() throws when the list is empty.
    return Sign(names.at(0), "subjectAltName=" + altNames + "\n", expired);
}

ServerCertificate TestAuthority::IssueWithNameOnlyInSubject(const std::string& name)
{
    return Sign(name, {}, false);
}

ServerCertificate TestAuthority::Sign(const std::string& commonName, const std::string& extensions, bool expired)
{
    // Counting up gives each certificate its own files, server1, server2 and so on, so a later one
    // never overwrites an earlier one.
    const std::string base = m_folder->File("server" + std::to_string(++m_issued));
    ServerCertificate issued {base + ".pem", base + ".key"};
    RunOpenssl({"req", "-new", "-keyout", issued.key, "-out", base + ".csr", "-subj", "/CN=" + commonName}, kNewKey,
               m_folder->Path());
    std::vector<std::string> extensionFile;
    if (!extensions.empty()) {
        WriteWholeFile(base + ".ext", extensions);
        extensionFile = {"-extfile", base + ".ext"};
    }
    RunOpenssl({"x509", "-req", "-in", base + ".csr", "-CA", m_certificate, "-CAkey", m_key, "-CAcreateserial", "-out",
                issued.certificate, "-days", expired ? "-1" : "2"},
               extensionFile, m_folder->Path());
    return issued;
}

TestAuthority& TrustedAuthority()
{
    struct Trusted {
        TestAuthority authority {"Rubricon test authority"};
        Trusted() { ::setenv("SSL_CERT_FILE", authority.Certificate().c_str(), 1); }
    };
    // Built once, at the first call; SSL_CERT_FILE is set only after the certificate file has been
    // made.
    static Trusted trusted;
    return trusted.authority;
}

} // namespace rubricon::test
