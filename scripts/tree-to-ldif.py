#!/usr/bin/python3
"""Writes the objects of an nwclient tree file (docs/tree-file.md, "Tree file format")
as LDIF for the tests' private slapd (tests/ldap/slapd/): each object an
appApplication entry under the DN that its name gives, the organizations and
organizational units above it made where the tree does not hold them, parents
before children. Names are read as nwclient reads an NDS name: complete
(from the root) with or without the leading dot, typed or typeless (the
leftmost part a CN, the rightmost an O, those between OUs), with the escapes
\\. \\= \\+ \\, and \\\\ inside a part. Every value is written in base64, so that
any bytes pass (CR LF, zero bytes), the icon order in decimal. A tree with
fault settings is refused: an LDAP server has none. Nothing is written unless
the whole tree converts.

With --edirectory, the entries are written for the eDirectory-like
server (tests/ldap/slapd/edirectory-schema.ldif): by its LDAP names, each
object a kavApplication entry, and each value of App:Caption written a
second time, "Decoy: " before it, in the decoy attribute appCaption.

Usage: tree-to-ldif.py [--edirectory] TREE.json > TREE.ldif
"""

import base64
import json
import sys

# NDS name (in lower case) -> (LDAP name, takes numbers, takes several values)
ATTRIBUTES = {
    "app:administrator notes": ("appAdministratorNotes", False, False),
    "app:caption": ("appCaption", False, True),
    "app:description": ("appDescription", False, True),
    "app:guid": ("appGUID", False, True),
    "app:icon order": ("appIconOrder", True, True),
    "app:path": ("appPath", False, True),
    "app:parameters": ("appParameters", False, True),
    "app:version string": ("appVersionString", False, True),
    "app:working directory": ("appWorkingDirectory", False, True),
}

# The LDAP names of the eDirectory-like server where they differ.
EDIRECTORY_NAMES = {
    "appAdministratorNotes": "kavNotes",
    "appCaption": "kavTitle",
    "appIconOrder": "kavIconOrder",
    "appPath": "kavProgramPath",
    "appVersionString": "kavVersion",
    "appWorkingDirectory": "kavStartIn",
    "appApplication": "kavApplication",
}
DECOY = ("appCaption", b"Decoy: ")

# The entry made for a container part that the tree does not hold.
CONTAINER_CLASSES = {"o": "organization", "ou": "organizationalUnit"}

NDS_ESCAPED = ".=+,\\"


class TreeProblem(Exception):
    pass


def split_name(name):
    """The parts of an NDS name, leftmost first, each as (type or None, value)."""
    text = name[1:] if name.startswith(".") else name
    parts = []
    current = ""
    part_type = None
    index = 0
    while index <= len(text):
        letter = text[index] if index < len(text) else "."
        if letter == "\\":
            if index + 1 >= len(text) or text[index + 1] not in NDS_ESCAPED:
                raise TreeProblem("a backslash escapes none of . = + , \\")
            current += text[index + 1]
            index += 2
            continue
        if letter == "+":
            raise TreeProblem("a part of several names (+)")
        if letter == "=" and part_type is None:
            if not current:
                raise TreeProblem("a part with an empty type")
            part_type = current.lower()
            current = ""
        elif letter == ".":
            if not current:
                raise TreeProblem("an empty part")
            parts.append((part_type, current))
            current = ""
            part_type = None
        else:
            current += letter
        index += 1
    return parts


def typed_parts(name):
    """The parts of a complete name, each as (LDAP type, value)."""
    parts = split_name(name)
    if len(parts) < 2:
        raise TreeProblem("an application object needs a container")
    typed = []
    for position, (part_type, value) in enumerate(parts):
        implied = "cn" if position == 0 else "o" if position == len(parts) - 1 else "ou"
        if part_type is None:
            part_type = implied
        if position == 0 and part_type != "cn":
            raise TreeProblem("the object's own part must be a CN")
        if position > 0 and part_type not in CONTAINER_CLASSES:
            raise TreeProblem("a container part must be an O or an OU")
        typed.append((part_type, value))
    return typed


def escape_dn_value(value):
    """An attribute value as a DN holds it (RFC 4514)."""
    escaped = ""
    for position, letter in enumerate(value):
        if letter in '"+,;<>\\=' or (letter == "#" and position == 0):
            escaped += "\\" + letter
        elif letter == " " and position in (0, len(value) - 1):
            escaped += "\\ "
        elif letter == "\0":
            escaped += "\\00"
        else:
            escaped += letter
    return escaped


def dn_of(parts):
    return ",".join(part_type + "=" + escape_dn_value(value) for part_type, value in parts)


def ldif_line(attribute, data):
    """attribute:: base64, for any bytes; an empty value has nothing after the colon."""
    if not data:
        return attribute + ":"
    return attribute + ":: " + base64.b64encode(data).decode("ascii")


def value_lines(where, ldap_name, takes_numbers, values, edirectory=False):
    if edirectory and ldap_name == DECOY[0]:
        lines = value_lines(where, EDIRECTORY_NAMES[ldap_name], takes_numbers, values)
        for value in values:
            lines.append(ldif_line(DECOY[0], DECOY[1] + value.encode("utf-8")))
        return lines
    if edirectory:
        ldap_name = EDIRECTORY_NAMES.get(ldap_name, ldap_name)
    lines = []
    for value in values:
        if takes_numbers:
            if type(value) is not int:
                raise TreeProblem(where + " takes whole numbers")
            if not -2**31 <= value < 2**31:
                raise TreeProblem(where + " takes signed 32-bit numbers")
            lines.append(ldap_name + ": " + str(value))
        else:
            if not isinstance(value, str):
                raise TreeProblem(where + " takes strings")
            lines.append(ldif_line(ldap_name, value.encode("utf-8")))
    return lines


def object_entry(name, attributes, parts, edirectory):
    where = "object " + json.dumps(name)
    if not isinstance(attributes, dict):
        raise TreeProblem(where + " must hold an object of attributes")
    object_class = EDIRECTORY_NAMES["appApplication"] if edirectory else "appApplication"
    lines = [ldif_line("dn", dn_of(parts).encode("utf-8")), "objectClass: " + object_class,
             ldif_line("cn", parts[0][1].encode("utf-8"))]
    seen = set()
    for attribute_name, values in attributes.items():
        attribute_where = where + ": attribute " + json.dumps(attribute_name)
        key = attribute_name.lower()
        if key not in ATTRIBUTES:
            raise TreeProblem(attribute_where + " is not an application attribute")
        if key in seen:
            raise TreeProblem(attribute_where + " is given twice")
        seen.add(key)
        ldap_name, takes_numbers, several = ATTRIBUTES[key]
        if isinstance(values, list):
            if not several:
                raise TreeProblem(attribute_where + " takes one value")
            if not values:
                raise TreeProblem(attribute_where + " has no value")
        else:
            values = [values]
        lines += value_lines(attribute_where, ldap_name, takes_numbers, values, edirectory)
    return lines


def container_entry(parts):
    part_type, value = parts[0]
    return [ldif_line("dn", dn_of(parts).encode("utf-8")), "objectClass: " + CONTAINER_CLASSES[part_type],
            ldif_line(part_type, value.encode("utf-8"))]


def dn_key(parts):
    return tuple((part_type, value.lower()) for part_type, value in parts)


def convert(document, edirectory=False):
    """The LDIF entries of the tree in the order of its objects, each one's
    containers (outermost first) before the first object in them, so that a
    server that gives entries in the order they were added lists them as the
    tree file does."""
    if not isinstance(document, dict) or not isinstance(document.get("objects"), dict):
        raise TreeProblem('the file must hold an object with "objects"')
    if "faults" in document:
        raise TreeProblem('"faults" cannot be served from an LDAP server')
    for key in document:
        if key != "objects":
            raise TreeProblem("unknown setting " + json.dumps(key))

    objects = {}  # dn_key -> (parts, lines)
    for name, attributes in document["objects"].items():
        try:
            parts = typed_parts(name)
        except TreeProblem as problem:
            raise TreeProblem("object " + json.dumps(name) + " is not a readable name: " + str(problem))
        key = dn_key(parts)
        if key in objects:
            raise TreeProblem("object " + json.dumps(name) + " names an object given before")
        objects[key] = (parts, object_entry(name, attributes, parts, edirectory))
    entries = {}  # dn_key -> lines, in the order to add them
    for key, (parts, lines) in objects.items():
        for depth in range(len(parts) - 1, 0, -1):
            container = parts[depth:]
            container_key = dn_key(container)
            if container_key not in entries:
                # An object of the tree that is also a container keeps its own entry.
                entries[container_key] = objects[container_key][1] if container_key in objects \
                    else container_entry(container)
        entries.setdefault(key, lines)
    return "".join("\n".join(lines) + "\n\n" for lines in entries.values())


def main():
    arguments = sys.argv[1:]
    edirectory = arguments[:1] == ["--edirectory"]
    if edirectory:
        arguments = arguments[1:]
    if len(arguments) != 1:
        sys.exit("usage: tree-to-ldif.py [--edirectory] TREE.json > TREE.ldif")
    path = arguments[0]
    try:
        with open(path, encoding="utf-8") as tree_file:
            ldif = convert(json.load(tree_file), edirectory)
    except (OSError, ValueError, TreeProblem) as problem:
        sys.exit("tree-to-ldif.py: " + path + ": " + str(problem))
    sys.stdout.write(ldif)


if __name__ == "__main__":
    main()
