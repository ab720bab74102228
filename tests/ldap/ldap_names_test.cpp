// Object names read over LDAP: typed, typeless, relative to the base DN of
// the URL, with the NDS escapes and with the characters that a DN escapes;
// names of no object (-601) and names that cannot be read (-610).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ldap/ldap_program_test.h"

namespace {

class LdapNamesTest : public LdapProgramTest {
protected:
    // The URL of the shared server with this base DN.
    std::string UrlWithBase(const std::string& baseDn) const
    {
        return Server().Setting("LDAP_URL") + baseDn;
    }

    ProcessResult ReadVersion(const std::string& name, const std::string& baseDn = "")
    {
        LdapRun run = BoundRun({name, "/V"});
        run.url = UrlWithBase(baseDn);
        return RunAgainstLdap(run, Directory());
    }
};

// Against both servers, the rule's names and the eDirectory-like ones.
using LdapNames = AgainstBothServers<LdapNamesTest>;

constexpr const char* kWordPro = R"(".CN=WordPro.OU=Apps.O=Acme": {"App:Version String": "5.1"})";

struct NameCase {
    const char* baseDn;  // of the URL
    const char* name;
};

TEST_P(LdapNames, TypedTypelessAndRelativeNamesFindTheObject)
{
    LoadTree(kWordPro);
    const NameCase cases[] = {
        {"", ".CN=WordPro.OU=Apps.O=Acme"},
        {"", ".WordPro.Apps.Acme"},
        {"", ".WordPro.OU=Apps.Acme"},
        {"", ".cn=WORDPRO.ou=apps.o=ACME"},
        {"o=Acme", "WordPro.Apps"},
        {"o=Acme", "CN=WordPro.OU=Apps"},
        {"ou=Apps,o=Acme", "WordPro"},
        {"ou=Apps,o=Acme", "CN=WordPro"},
        // A complete name leaves the base DN aside.
        {"o=Other", ".WordPro.Apps.Acme"},
    };
    for (const NameCase& read : cases) {
        SCOPED_TRACE(std::string(read.name) + " under " + read.baseDn);
        ExpectRun(ReadVersion(read.name, read.baseDn), std::string("\n") + read.name + ",Ver,5.1", 0);
    }
}

TEST_P(LdapNames, NamesOfNoObject)
{
    LoadTree(kWordPro);
    struct Case {
        const char* baseDn;  // of the URL
        const char* name;
        const char* dn;      // that the name stands for
    };
    const Case cases[] = {
        {"", ".OU=WordPro.OU=Apps.O=Acme", "ou=WordPro,ou=Apps,o=Acme"},
        {"", ".WordPro.Acme", "cn=WordPro,o=Acme"},
        {"", ".WordPro.Apps.Acme.Extra", "cn=WordPro,ou=Apps,ou=Acme,o=Extra"},
        {"", ".Nobody.Apps.Acme", "cn=Nobody,ou=Apps,o=Acme"},
        // The rightmost part of a relative name is an OU, not an O.
        {"o=Acme", "WordPro.Apps.Acme", "cn=WordPro,ou=Apps,ou=Acme,o=Acme"},
        {"o=Acme", "WordPro", "cn=WordPro,o=Acme"},
        // An escaped comma stays inside the part: no DN of the object.
        {"", ".CN=WordPro\\,OU\\=Apps.O=Acme", "cn=WordPro\\,OU\\=Apps,o=Acme"},
    };
    for (const Case& read : cases) {
        SCOPED_TRACE(std::string(read.name) + " under " + read.baseDn);
        ExpectRun(ReadVersion(read.name, read.baseDn),
                  std::string("\nError! ") + read.name + "- NWDSRead returned -601.", 1,
                  ClientErrorLine(UrlWithBase(read.baseDn), std::string("search of ") + read.dn + ": No such object"));
    }
}

TEST_P(LdapNames, EscapedCharactersInsideAPart)
{
    // Each object with a version of its own, so that the report shows which was read.
    const std::vector<std::string> names = {
        ".CN=Word\\.Pro.OU=Apps.O=Acme",
        ".CN=Smith\\, John.OU=Apps.O=Acme",
        ".CN=A\\+B.OU=Apps.O=Acme",
        ".CN=C:\\\\Temp.OU=Apps.O=Acme",
        ".CN=A\\=B.OU=Apps.O=Acme",
        ".CN=WordPro.OU=Apps\\.Old.O=Acme",
        // Characters that only a DN escapes.
        ".CN=#1 \"Quoted\" <Angled>; Semi.OU=Apps.O=Acme",
    };
    std::string objects = kWordPro;
    for (std::size_t index = 0; index < names.size(); ++index)
        objects += ", " + JsonString(names[index]) + R"(: {"App:Version String": ")" + std::to_string(index) + "\"}";
    LoadTree(objects);
    for (std::size_t index = 0; index < names.size(); ++index) {
        SCOPED_TRACE(names[index]);
        ExpectRun(ReadVersion(names[index]), "\n" + names[index] + ",Ver," + std::to_string(index), 0);
    }
    ExpectRun(ReadVersion(".Word\\.Pro.Apps.Acme"), "\n.Word\\.Pro.Apps.Acme,Ver,0", 0);
}

TEST_P(LdapNames, NamesThatCannotBeRead)
{
    LoadTree(kWordPro);
    for (const char* name : {"..WordPro.Apps.Acme", ".WordPro..Acme", ".CN=.OU=Apps.O=Acme", ".=WordPro.Apps.Acme",
                             ".WordPro.Apps.Acme\\", ".", ".WordPro.Apps.Acme.", ".CN=WordPro\\,OU=Apps.O=Acme",
                             ".CN=Word+L=Pro.O=Acme", ".1CN=WordPro.O=Acme"}) {
        SCOPED_TRACE(name);
        ExpectFailedRun(ReadVersion(name), std::string("\nError! ") + name + "- NWDSRead returned -610.",
                        UrlWithBase(""));
    }
}

// A list of names keeps only the object that it reports: 100 objects with
// notes of 256 KiB each are read under an address-space limit that one of
// them needs with 11 MiB to spare, where keeping every answer would take 25.
TEST_P(LdapNames, AListOfNamesKeepsOnlyTheObjectThatItReports)
{
    if (KAVORINE_SANITIZED)
        GTEST_SKIP() << "the sanitizers' allocator does not run under a small address-space limit";
    const std::string notes(256 * 1024, 'n');
    std::string objects;
    std::string names;
    std::string reports;
    for (int index = 0; index < 100; ++index) {
        const std::string name = ".CN=App" + std::to_string(index) + ".OU=Apps.O=Acme";
        objects += (index > 0 ? ", " : "") + JsonString(name) + R"(: {"App:Administrator Notes": ")" + notes + "\"}";
        names += name + "\n";
        reports += "\n" + name + ",Admin," + notes;
    }
    LoadTree(objects);
    LdapRun run{{"-", "/A"}, Server().Setting("LDAP_URL")};
    run.tlsOff = true;
    run.addressSpaceLimit = rlim_t{32} << 20;
    run.standardInput = names;
    ExpectRun(RunAgainstLdap(run, Directory()), reports, 0, "");
}

INSTANTIATE_TEST_SUITE_P(BothServers, LdapNames, kBothSchemas, SchemaName);

}  // namespace
