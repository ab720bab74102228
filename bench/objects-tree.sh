# shellcheck shell=bash
# The tree of many objects of the benchmarks, sourced by bench.sh and many.sh.
#
# write_objects_tree COUNT [NOTES_BYTES]
#   Prints a tree file of COUNT application objects, .CN=App1.OU=Apps.O=Acme
#   to .CN=AppCOUNT.OU=Apps.O=Acme, all in one container, each with a caption,
#   a path and an icon order (/T /P /I); with NOTES_BYTES, each also with
#   administrator notes (/A) of that many bytes, lines of 50 bytes ending in
#   CR LF.

write_objects_tree() {
    awk -v count="$1" -v notes_bytes="${2:-0}" 'BEGIN {
        line = "A line of the administrator notes, ending in CR LF"   # 50 bytes, then CR LF
        piece = line "\\r\\n"   # the notes: int(NOTES_BYTES / 52) pieces, joined by doubling
        for (lines = int(notes_bytes / 52); lines > 0; lines = int(lines / 2)) {
            if (lines % 2 == 1)
                notes = notes piece
            piece = piece piece
        }
        for (written = int(notes_bytes / 52) * 52; written < notes_bytes; written++)
            notes = notes "x"
        printf "{\"objects\": {"
        for (i = 1; i <= count; i++) {
            printf "%s\n\".CN=App%d.OU=Apps.O=Acme\": {\"App:Caption\": \"Application %d\", \"App:Path\": \"F:\\\\APPS\\\\APP%d.EXE\", \"App:Icon Order\": %d", (i > 1 ? "," : ""), i, i, i, i
            if (notes_bytes > 0)
                printf ", \"App:Administrator Notes\": \"%s\"", notes
            printf "}"
        }
        printf "}}\n"
    }'
}
