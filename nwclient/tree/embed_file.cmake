# Writes a C++ source that holds the bytes of INPUT as kSampleTreeText and
# their number as kSampleTreeSize.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
    "// Generated from ${INPUT}.\n"
    "#include \"nwclient/tree/sample_tree.h\"\n"
    "extern const unsigned char kSampleTreeText[] = {${bytes}};\n"
    "extern const std::size_t kSampleTreeSize = ${size};\n")
