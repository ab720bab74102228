// The fuzz input of a whole run over LDAP: lines of text that give the
// command line, the run's standard input, how the run reaches its server, and
// what the played server answers. Each line is a keyword and its fields,
// separated by single blanks; a line that does not read as one is passed
// over, so that every input is a script.
//
// The run:
//   arg TEXT                a command-line argument after the program's name, up
//                           to its first zero byte
//   name TEXT               a line of the standard input: TEXT and a line feed
//   longname COUNT TEXT     a line of the standard input: TEXT COUNT times and a
//                           line feed
//   input TEXT              TEXT appended to the standard input as it is
//   bound                   the run binds as the user (over ldapi://); without it
//                           the run is anonymous over plain ldap://
//   base TEXT               the tree URL's base DN (escaped for the URL)
//
// The server's messages, in the order they are sent. Each request that the
// client sends (but an abandon or an unbind, which get no answer) is answered
// by the messages up to the next one that ends an answer: a bind, done or
// extended line, an answer, close or silent line. After an answer that holds
// no response to the request that ends it (of the request's ID and
// operation), the server closes the connection, as it does at a request that
// comes once the script is played out.
//   bind CODE               a BindResponse with the result code
//   done CODE               a SearchResultDone
//   extended CODE           an ExtendedResponse (with "id 0", a notice of
//                           disconnection)
//   matched TEXT            the matched DN of the last result
//   diagnostic TEXT         the diagnostic message of the last result
//   referral TEXT           a referral URL of the last result
//   cookie TEXT             the paged results control on the last message, with
//                           this cookie
//   control OID TEXT        a control on the last message, not critical, with the
//                           value TEXT
//   entry DN                a SearchResultEntry
//   attr NAME               an attribute description of the last entry
//   value TEXT              a value of the last attribute
//   long COUNT TEXT         a value of the last attribute: TEXT, COUNT times
//   attrs TEXT              the last entry's attribute list is these bytes (the
//                           contents of its SEQUENCE), in place of its attr lines
//   reference TEXT          a SearchResultReference to the URL TEXT
//   url TEXT                one more URL of the last reference
//   op TEXT                 a protocol operation of these bytes, in a message
//                           with the request's ID
//   raw TEXT                these bytes, sent as they stand
//   id N                    the last message's ID is N, not the request's
//   answer                  the answer ends here
//   close                   the server closes the connection here
//   silent                  the server sends nothing more on this connection and
//                           waits for the client to close it (twice a run at most:
//                           each costs the client's bound on a wait)
//
// TEXT and NAME take the escapes \n, \r, \t, \0, \\ and \xHH.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One message of the played server: bytes sent as they stand, or a protocol
// operation and its controls in an LDAP message.
struct PlayedMessage {
    bool raw = false;
    std::string bytes;              // of a raw message
    std::optional<std::string> id;  // the messageID's element; nothing: the request's
    std::string operation;
    std::string controls;           // the contents of the controls' element; none when empty
};

// What the played server does with one request.
struct PlayedAnswer {
    std::vector<PlayedMessage> messages;  // sent in turn
    enum class End {
        Answered,  // the connection goes on to the next request
        Close,     // the server closes the connection after the messages
        Silent,    // the server sends nothing more and waits for the client to close
    } end = End::Answered;
};

struct LdapRunScript {
    std::vector<std::string> arguments;
    std::string standardInput;
    bool bound = false;
    std::string baseDn;
    std::vector<PlayedAnswer> answers;
};

LdapRunScript ReadLdapRunScript(std::string_view text);
