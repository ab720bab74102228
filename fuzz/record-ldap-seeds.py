#!/usr/bin/python3
"""Records the seed corpus of the ldap_run fuzz target (fuzz/ldap_run_script.h)
from what a private slapd (scripts/private-slapd.sh, without TLS) really
answers: the program runs each scenario against the server through a proxy
of this script's own, which keeps every message that the server sends, and
each scenario's script is written with those messages, in the order they
came, as the played server sends them: bound runs over ldapi:// (the proxy's
socket), anonymous ones over plain ldap:// (a loopback port of the proxy's).

Each message becomes the script's structured lines where it reads as one of
the operations they make (a BindResponse, a SearchResultDone, an
ExtendedResponse, a SearchResultEntry, a SearchResultReference, with the
paged results control), which the played server sends in its own encoding,
and an "op" line of the operation's bytes otherwise. One more seed of the
bound read keeps slapd's own bytes of each message ("raw" lines).

Usage: record-ldap-seeds.py PROGRAM OUTPUT_FOLDER
  PROGRAM is the built kavorine (build/linux/kavorine); the folder gets one
  file a scenario, named recorded-*. The server's folder is made in TMPDIR
  and removed again.
"""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SLAPD = os.path.join(HERE, "..", "scripts", "private-slapd.sh")

PAGED_RESULTS = b"1.2.840.113556.1.4.319"


# --- BER -------------------------------------------------------------------

def element(data, at):
    """The element at `at`: (tag, contents, next offset); one-byte tags."""
    tag = data[at]
    length = data[at + 1]
    at += 2
    if length & 0x80:
        octets = length & 0x7F
        length = int.from_bytes(data[at:at + octets], "big")
        at += octets
    return tag, data[at:at + length], at + length


def elements(data):
    at = 0
    while at < len(data):
        tag, contents, at = element(data, at)
        yield tag, contents


def integer(contents):
    return int.from_bytes(contents, "big", signed=True)


def escaped(data):
    """Bytes as a script's TEXT: printable ASCII as it stands, the rest \\xHH."""
    text = ""
    for byte in data:
        if 0x20 <= byte < 0x7F and byte != 0x5C:
            text += chr(byte)
        else:
            text += "\\x%02X" % byte
    return text


def result_lines(keyword, contents):
    parts = list(elements(contents))
    lines = ["%s %d" % (keyword, integer(parts[0][1]))]
    if parts[1][1]:
        lines.append("matched " + escaped(parts[1][1]))
    if parts[2][1]:
        lines.append("diagnostic " + escaped(parts[2][1]))
    for tag, urls in parts[3:]:
        if tag == 0xA3:
            lines += ["referral " + escaped(url) for _, url in elements(urls)]
    return lines


def control_lines(controls):
    lines = []
    for _, control in elements(controls):
        parts = list(elements(control))
        kind = parts[0][1]
        value = [contents for tag, contents in parts[1:] if tag == 0x04]
        if kind == PAGED_RESULTS and value:
            _, cookie = list(elements(list(elements(value[0]))[0][1]))
            lines.append("cookie " + escaped(cookie[1]))
        else:
            lines.append("control %s %s" % (kind.decode(), escaped(value[0] if value else b"")))
    return lines


def message_lines(message):
    """The script's lines of one LDAP message of the server's."""
    parts = list(elements(element(message, 0)[1]))
    tag, contents = parts[1]
    if tag == 0x61:
        lines = result_lines("bind", contents)
    elif tag == 0x65:
        lines = result_lines("done", contents)
    elif tag == 0x78:
        lines = result_lines("extended", contents)
    elif tag == 0x64:
        fields = list(elements(contents))
        lines = ["entry " + escaped(fields[0][1])]
        for _, attribute in elements(fields[1][1]):
            description, values = list(elements(attribute))
            lines.append("attr " + escaped(description[1]))
            lines += ["value " + escaped(value) for _, value in elements(values[1])]
    elif tag == 0x73:
        urls = [url for _, url in elements(contents)]
        lines = ["reference " + escaped(urls[0])] + ["url " + escaped(url) for url in urls[1:]]
    else:
        operation = message[len(message) - len(element(message, 0)[1]):]
        lines = ["op " + escaped(operation)]
    for tag, controls in parts[2:]:
        if tag == 0xA0:
            lines += control_lines(controls)
    return lines


def split_messages(stream):
    messages = []
    at = 0
    while at < len(stream):
        _, _, end = element(stream, at)
        messages.append(stream[at:end])
        at = end
    return messages


# --- the proxy ---------------------------------------------------------------

class Proxy:
    """Takes the program's connections and forwards each to the server,
    keeping what the server sent on each."""

    def __init__(self, listener, connect):
        self.listener = listener
        self.connect = connect
        self.streams = []
        self.threads = []
        self.accepting = threading.Thread(target=self.accept, daemon=True)
        self.accepting.start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = self.connect()
            stream = bytearray()
            self.streams.append(stream)
            for source, target, kept in ((client, server, None), (server, client, stream)):
                thread = threading.Thread(target=self.pump, args=(source, target, kept), daemon=True)
                thread.start()
                self.threads.append(thread)

    @staticmethod
    def pump(source, target, kept):
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            if not data:
                try:
                    target.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            if kept is not None:
                kept += data
            target.sendall(data)

    def finish(self):
        for thread in self.threads:
            thread.join(10)
        self.threads = []
        streams, self.streams = self.streams, []
        return streams


# --- the scenarios -------------------------------------------------------------

SCENARIOS = [
    # name, bound, arguments, standard input names, password file ("wrong": a wrong one)
    ("bound-read", True, [".CN=WordPro.OU=Apps.O=Acme", "/T", "/P", "/I", "/A", "/D", "/G", "/Q", "/V", "/W"], [], None),
    ("anonymous-read", False, ["WordPro.Apps.Acme", "/T", "/W", "/I"], [], None),
    ("bound-names", True, ["-", "/T", "/I", "/Q"],
     [".CN=WordPro.OU=Apps.O=Acme", ".CN=Spreadsheet.OU=Apps.O=Acme", ".CN=Nobody.OU=Apps.O=Acme"], None),
    ("bound-listing", True, ["*.OU=Apps.O=Acme", "/T", "/P"], [], None),
    ("anonymous-subtree", False, ["**.O=Acme", "/T", "/D"], [], None),
    ("paged-listing", True, ["*.OU=Pages.O=Acme", "/I"], [], None),
    ("referral-read", True, [".CN=Far.OU=Away.OU=Apps.O=Acme", "/T"], [], None),
    ("admin-limit", True, ["*.OU=Many.O=Acme", "/T", "/I"], [], None),
    ("no-such-object", True, [".CN=Nobody.OU=Apps.O=Acme", "/T"], [], None),
    ("no-such-container", False, ["*.OU=Nowhere.O=Acme", "/T"], [], None),
    ("listing-of-no-container", False, ["**.CN=WordPro.OU=Apps.O=Acme", "/T"], [], None),
    ("invalid-dn-syntax", True, [".FOO=Bar.O=Acme", "/T"], [], None),
    ("invalid-credentials", True, [".CN=WordPro.OU=Apps.O=Acme", "/T"], [], "wrong"),
    ("bind-of-an-entry-without-password", True, [".CN=WordPro.OU=Apps.O=Acme", "/T"], [], "nopassword"),
    ("insufficient-access", True, [".CN=Secret.OU=Locked.O=Acme", "/T"], [], None),
    ("unwilling-to-perform", True, [".CN=WordPro.OU=Apps.O=Acme", "/T"], [], None),
    ("size-limit", True, ["*.OU=Many.O=Acme", "/T"], [], None),
]

TREE = """{"objects": {
  ".CN=Mail.OU=Apps.O=Acme": {"App:Caption": "Mail", "App:Path": "F:\\\\APPS\\\\MAIL.EXE"},
  ".CN=Spreadsheet.OU=Apps.O=Acme": {"App:Caption": "Spreadsheet",
    "App:Description": ["Sums, tables and charts.", "Second description, stepped over."],
    "App:Icon Order": -1, "App:Path": "F:\\\\APPS\\\\CALC\\\\CALC.EXE", "App:Parameters": ["/r", "/safe"]},
  ".CN=WordPro.OU=Apps.O=Acme": {"App:Administrator Notes": "Installed for the whole office.\\r\\nAsk first.\\r\\n",
    "App:Caption": "Word Processor", "App:Description": "Writes letters.", "App:GUID": "{2A5F8C31}",
    "App:Icon Order": 3, "App:Path": "F:\\\\APPS\\\\WP.EXE", "App:Parameters": "/nologo",
    "App:Version String": "5.1", "App:Working Directory": "F:\\\\APPS\\\\WP"},
  ".CN=Deep.OU=Deeper.OU=Apps.O=Acme": {"App:Caption": "Deep"},
  ".CN=One.OU=Many.O=Acme": {"App:Caption": "One", "App:Icon Order": 1},
  ".CN=Two.OU=Many.O=Acme": {"App:Caption": "Two", "App:Icon Order": 2},
  ".CN=Three.OU=Many.O=Acme": {"App:Caption": "Three", "App:Icon Order": 3},
  ".CN=Four.OU=Many.O=Acme": {"App:Caption": "Four", "App:Icon Order": 4},
  ".CN=Five.OU=Many.O=Acme": {"App:Caption": "Five", "App:Icon Order": 5},
  ".CN=Secret.OU=Locked.O=Acme": {"App:Caption": "Secret"},
  %s
}}""" % ",\n  ".join('".CN=P%d.OU=Pages.O=Acme": {"App:Icon Order": %d}' % (n, n) for n in range(1, 503))

# A listing of more than one page (the client asks for pages of 500 entries)
# keeps this many entries of each page in its seed, so that the seed stays
# small; the pages' results are slapd's, cookie and all.
ENTRIES_KEPT_OF_A_PAGE = 3

# What each scenario needs of the server besides the tree: LDIF for
# ldapmodify over ldapi:// as the loading identity (with -M, so that a
# referral object is an entry of its own).
REFERRALS = """dn: ou=Away,ou=Apps,o=Acme
changetype: add
objectClass: referral
objectClass: extensibleObject
ou: Away
ref: ldap://elsewhere.example/ou=Away,o=Acme
"""


def config_changes(scenario):
    """cn=config changes before a scenario (the database is {1}mdb): pages
    of 2 entries for the paged listing, a size limit of 2 for the size limit
    scenario, searches refused for the unwilling one."""
    limits = {"paged-listing": "size.soft=unlimited size.hard=unlimited size.pr=unlimited size.prtotal=unlimited",
              "admin-limit": "size.soft=unlimited size.hard=unlimited size.pr=2 size.prtotal=unlimited",
              "size-limit": "size.soft=2 size.hard=2 size.pr=noEstimate size.prtotal=2"}
    change = ("dn: olcDatabase={1}mdb,cn=config\nchangetype: modify\nreplace: olcSizeLimit\nolcSizeLimit: %s\n-\n"
              % limits.get(scenario, "500"))
    if scenario == "unwilling-to-perform":
        return change + "add: olcRestrict\nolcRestrict: read\n"
    if scenario == "after unwilling-to-perform":
        return change + "delete: olcRestrict\n"
    return change


def main():
    program, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    work = tempfile.mkdtemp(prefix="seeds-")
    server_dir = os.path.join(work, "s")
    settings = {}
    try:
        started = subprocess.run(["bash", SLAPD, "start", server_dir, "--no-tls", "--owner", str(os.getpid())],
                                 check=True, capture_output=True, text=True).stdout
        settings = dict(line.split("=", 1) for line in started.splitlines() if "=" in line)
        tree = os.path.join(work, "tree.json")
        with open(tree, "w") as file:
            file.write(TREE)
        subprocess.run(["bash", SLAPD, "load", server_dir, tree], check=True)
        loader = ["-H", settings["LDAPI_URL"], "-Y", "EXTERNAL", "-Q"]
        environment = {"LDAPNOINIT": "1", "PATH": os.environ["PATH"]}
        subprocess.run(["ldapmodify", *loader, "-M"], input=REFERRALS, text=True, check=True,
                       capture_output=True, env=environment)
        access = ("dn: olcDatabase={1}mdb,cn=config\nchangetype: modify\nadd: olcAccess\n"
                  "olcAccess: {0}to dn.subtree=\"ou=Locked,o=Acme\" by * disclose\n")
        subprocess.run(["ldapmodify", *loader], input=access, text=True, check=True, capture_output=True,
                       env=environment)
        with open(os.path.join(work, "wrong"), "w") as file:
            file.write("not the password\n")
        os.chmod(os.path.join(work, "wrong"), 0o600)

        port = int(settings["LDAP_PORT"])
        ldapi = urllib.parse.unquote(settings["LDAPI_URL"][len("ldapi://"):].rstrip("/"))
        tcp = socket.socket()
        tcp.bind(("127.0.0.1", 0))
        tcp.listen(8)
        local_path = os.path.join(work, "p")
        local = socket.socket(socket.AF_UNIX)
        local.bind(local_path)
        local.listen(8)

        def to_tcp():
            return socket.create_connection(("127.0.0.1", port))

        def to_local():
            server = socket.socket(socket.AF_UNIX)
            server.connect(ldapi)
            return server

        proxies = {False: Proxy(tcp, to_tcp), True: Proxy(local, to_local)}
        for name, bound, arguments, names, password in SCENARIOS:
            subprocess.run(["ldapmodify", *loader], input=config_changes(name), text=True, check=True,
                           capture_output=True, env=environment)
            environment_of_run = {"PATH": os.environ["PATH"], "HOME": work, "LDAPCONF": "/dev/null",
                                  "LDAPRC": "kavorine-no-ldaprc"}
            if bound:
                environment_of_run["NWHOST_TREE"] = "ldapi://%s/" % urllib.parse.quote(local_path, safe="")
                # An entry without a password for the bind that no password fits.
                environment_of_run["NWHOST_USER"] = (settings["USER_DN"] if password != "nopassword"
                                                     else "cn=Mail,ou=Apps,o=Acme")
                environment_of_run["NWHOST_PASSWORD_FILE"] = (os.path.join(work, "wrong") if password
                                                              else settings["USER_PASSWORD_FILE"])
            else:
                environment_of_run["NWHOST_TREE"] = "ldap://127.0.0.1:%d/" % tcp.getsockname()[1]
                environment_of_run["NWHOST_TLS"] = "off"
            run = subprocess.run([program, *arguments], input="".join(n + "\n" for n in names).encode(),
                                 capture_output=True, env=environment_of_run)
            streams = proxies[bound].finish()
            if name == "unwilling-to-perform":
                subprocess.run(["ldapmodify", *loader], input=config_changes("after " + name), text=True,
                               check=True, capture_output=True, env=environment)
            lines = ["arg " + escaped(argument.encode()) for argument in arguments]
            lines += ["name " + escaped(n.encode()) for n in names]
            if bound:
                lines.append("bound")
            raw_lines = list(lines)
            for number, stream in enumerate(streams):
                if number > 0:
                    lines.append("close")
                    raw_lines.append("close")
                kept = 0
                for message in split_messages(bytes(stream)):
                    first = message_lines(message)[0].split(" ")[0]
                    kept = 0 if first == "done" else kept + (first == "entry")
                    if kept > ENTRIES_KEPT_OF_A_PAGE:
                        continue
                    lines += message_lines(message)
                    raw_lines.append("raw " + escaped(message))
                    if message_lines(message)[0].split(" ")[0] not in ("bind", "done", "extended"):
                        raw_lines.append("")  # a raw message does not end an answer on its own
                    else:
                        raw_lines.append("answer")
            with open(os.path.join(output, "recorded-" + name), "w") as file:
                file.write("\n".join(lines) + "\n")
            if name in ("bound-read", "paged-listing"):
                with open(os.path.join(output, "recorded-" + name + "-raw"), "w") as file:
                    file.write("\n".join(line for line in raw_lines if line) + "\n")
            print("%-30s status %d: %s| %s" % (name, run.returncode, run.stdout.decode(errors="replace").strip()[:70],
                                             run.stderr.decode(errors="replace").strip()[:120]))
        tcp.close()
        local.close()
    finally:
        subprocess.run(["bash", SLAPD, "stop", server_dir], check=False)
        subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    main()
