# shellcheck shell=bash
# The tree of many objects of the benchmarks, sourced by bench.sh and many.sh.
#
# write_objects_tree COUNT
#   Prints a tree file of COUNT application objects, .CN=App1.OU=Apps.O=Acme
#   to .CN=AppCOUNT.OU=Apps.O=Acme, all in one container, each with a caption,
#   a path and an icon order (/T /P /I).

write_objects_tree() {
    awk -v count="$1" 'BEGIN {
        printf "{\"objects\": {"
        for (i = 1; i <= count; i++)
            printf "%s\n\".CN=App%d.OU=Apps.O=Acme\": {\"App:Caption\": \"Application %d\", \"App:Path\": \"F:\\\\APPS\\\\APP%d.EXE\", \"App:Icon Order\": %d}", (i > 1 ? "," : ""), i, i, i, i
        printf "}}\n"
    }'
}
