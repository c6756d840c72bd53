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
    const std::string base = m_folder->File("server" + std::to_string(++m_issued));
    ServerCertificate issued {base + ".pem", base + ".key"};
    RunOpenssl({"req", "-new", "-keyout", issued.key, "-out", base + ".csr", "-subj", "/CN=" + names.at(0)}, kNewKey,
               m_folder->Path());
    std::string altNames;
    for (const auto& name : names) {
        altNames += (altNames.empty() ? "" : ",") + (name.starts_with("IP:") ? name : "DNS:" + name);
    }
    WriteWholeFile(base + ".ext", "subjectAltName=" + altNames + "\n");
    RunOpenssl({"x509", "-req", "-in", base + ".csr", "-CA", m_certificate, "-CAkey", m_key, "-CAcreateserial", "-out",
                issued.certificate, "-extfile", base + ".ext", "-days", expired ? "-1" : "2"},
               {}, m_folder->Path());
    return issued;
}

TestAuthority& TrustedAuthority()
{
    struct Trusted {
        TestAuthority authority {"Rubricon test authority"};
        Trusted() { ::setenv("SSL_CERT_FILE", authority.Certificate().c_str(), 1); }
    };
    static Trusted trusted;
    return trusted.authority;
}

} // namespace rubricon::test
